/*
 * Plays the default arena for at most 30 seconds and prints what the bot sees and presses, for a
 * person to read. The bot's own log follows, then the engine log lines that contain "av". Loading
 * the scene is the one thing it asserts, so the way the level ends does not affect the result.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "arena.hpp"
#include "game/bot/bot.hpp"
#include "platform/core/world.hpp"
#include "platform/core/time.hpp"
#include "platform/input/input.hpp"
#include "support/engine_fixture.hpp"
class BotDebug : public testing_support::EngineTest {};
TEST_F(BotDebug, Trace) {
    bot_testing::registerArena({});
    game::Preferences::Instance().SetLevel(1);
    std::string error;
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GamePlay", &error)) << error;
    game::bot::Bot bot;
    for (int f = 0; f < 60 * 30 && bot.beforeFrame(); ++f) {
        engine::World::step(1.0 / 60.0);
        // One line per 60 frames, that is per second of game time, and each frame from 401 to 429
        // for a close look at about the seventh second.
        if (f % 60 == 0 || (f > 400 && f < 430)) {
            const auto& v = bot.view();
            std::printf("t=%.1f player %.2f %.2f yaw %.1f V=%.0f MX=%.0f F=%d nav=%p zombies:", engine::Time::time(), v.playerPosition().x, v.playerPosition().z, v.playerYaw(),
              engine::Input::GetAxis("Vertical"), engine::Input::GetAxis("Mouse X"), engine::Input::GetButton("Fire1"), (const void*)v.navMesh());
            for (auto& z : v.zombies()) std::printf(" [%d %.1f,%.1f h%d]", z.alive, z.position.x, z.position.z, z.health);
            std::printf("\n");
        }
    }
    for (auto& l : bot.log()) std::printf("%s\n", l.c_str());
    for (auto& l : log->texts()) if (l.find("av") != std::string::npos) std::printf("LOG %s\n", l.c_str());
}
