// The bot on a small arena built from the real components: it plays each mission kind to its end
// through the player's inputs alone, a bot that stands still loses, and a run repeats exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "arena.hpp"
#include "game/bot/bot.hpp"
#include "game/progress/preferences.hpp"
#include "platform/app/screen_press.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "platform/input/input.hpp"
#include "support/engine_fixture.hpp"

namespace {

using bot_testing::ArenaOptions;
using game::bot::Bot;
using game::bot::BotOptions;
using game::bot::LevelResult;
using Outcome = LevelResult::Outcome;

class BotArena : public testing_support::EngineTest {
protected:
    // Plays the arena's level 1 from the game scene on; returns the bot after its run.
    // `eachFrame` runs after every frame.
    Bot run(const ArenaOptions& arena, BotOptions options = {}, double maxSeconds = 200,
            const std::function<void()>& eachFrame = {}) {
        bot_testing::registerArena(arena);
        game::Preferences::Instance().SetLevel(1);
        options.lastLevel = 1;
        std::string error;
        EXPECT_TRUE(engine::SceneManager::LoadSceneNow("GamePlay", &error)) << error;
        options.press = engine::ScreenPress::press;
        Bot bot(options);
        const int frames = static_cast<int>(maxSeconds * 60);
        for (int f = 0; f < frames && bot.beforeFrame(); ++f) {
            engine::World::step(1.0 / 60.0);
            if (eachFrame) eachFrame();
        }
        engine::Input::reset();
        if (::testing::Test::HasFailure() || getenv("DZ_BOT_LOG"))
            for (const auto& l : bot.log())
                std::printf("  bot: %s\n", l.c_str());
        return bot;
    }
};

TEST_F(BotArena, KillsTheZombiesAndWalksRoundTheWallIntoTheFinishPoint) {
    const Bot bot = run(ArenaOptions{});
    // Ends the test on an empty list, since results()[0] below would be out of range.
    ASSERT_EQ(bot.results().size(), 1u);
    const LevelResult& r = bot.results()[0];
    EXPECT_EQ(r.outcome, Outcome::Complete) << r.line();
    EXPECT_EQ(r.mission, game::bot::MissionKind::Clock);
    EXPECT_EQ(r.hits, 12) << r.line(); // 3 zombies, 4 hits each
    EXPECT_GE(r.shots, r.hits);
    EXPECT_GT(r.health, 0);
    EXPECT_LT(r.seconds, 120) << "inside the mission clock";
    EXPECT_TRUE(bot.allFinished());
}

struct MissionCase {
    const char* name;
    ArenaOptions arena;
};
std::vector<MissionCase> missionCases() {
    ArenaOptions sniper;
    sniper.mission = game::Mission::Mission3;
    sniper.zombies = 1;
    sniper.wall = false;
    sniper.soldiers = {{-10, 0, 25}, {12, 0, 20}, {0, 0, -20}};
    ArenaOptions hunt = sniper;
    hunt.mission = game::Mission::Mission6;
    hunt.wall = true;
    hunt.soldiers = {{0, 0, 25}, {-25, 0, -25}};
    ArenaOptions car;
    car.mission = game::Mission::Mission2;
    car.car = true;
    car.zombies = 2;
    ArenaOptions bomb;
    bomb.mission = game::Mission::Mission5;
    bomb.bomb = true;
    bomb.zombies = 2;
    bomb.zombieSpeed = 0.8f;
    return {{"sniper", sniper}, {"hunt", hunt}, {"car", car}, {"bomb", bomb}};
}
void PrintTo(const MissionCase& c, std::ostream* os) {
    *os << c.name;
}
class BotArenaMission : public BotArena, public ::testing::WithParamInterface<MissionCase> {};

TEST_P(BotArenaMission, IsPlayedToLevelComplete) {
    const MissionCase& c = GetParam();
    const Bot bot = run(c.arena);
    ASSERT_EQ(bot.results().size(), 1u);
    EXPECT_EQ(bot.results()[0].outcome, Outcome::Complete) << bot.results()[0].line();
    EXPECT_STREQ(game::bot::missionName(bot.results()[0].mission), c.name);
}
INSTANTIATE_TEST_SUITE_P(EachMissionKind, BotArenaMission, ::testing::ValuesIn(missionCases()),
                         [](const ::testing::TestParamInfo<MissionCase>& i) {
                             return std::string(i.param.name);
                         });

// The bot learns from the soldier which way "Mouse X" turns it and how far per frame, so a slow
// controller or one wired the other way round is played just as well.
class BotArenaTurning : public BotArena, public ::testing::WithParamInterface<int> {};

TEST_P(BotArenaTurning, LearnsHowTheSoldierTurns) {
    ArenaOptions arena;
    arena.turnSpeed = GetParam();
    const Bot bot = run(arena);
    ASSERT_EQ(bot.results().size(), 1u);
    EXPECT_EQ(bot.results()[0].outcome, Outcome::Complete) << bot.results()[0].line();
    EXPECT_EQ(bot.results()[0].hits, 12) << bot.results()[0].line();
}
INSTANTIATE_TEST_SUITE_P(TurnSpeeds, BotArenaTurning, ::testing::Values(-200, 90, 400),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return (i.param < 0 ? "Minus" : "") + std::to_string(std::abs(i.param));
                         });

TEST_F(BotArena, SteersASoldierThatWalksInWorldAxesAndFacesThePointer) {
    ArenaOptions arena;
    arena.twinStick = true;
    // The bot gets default options here, so it has to find out the control scheme by itself, which
    // the last expectation checks.
    const Bot bot = run(arena);
    ASSERT_EQ(bot.results().size(), 1u);
    EXPECT_EQ(bot.results()[0].outcome, Outcome::Complete) << bot.results()[0].line();
    EXPECT_EQ(bot.results()[0].hits, 12) << bot.results()[0].line();
    EXPECT_TRUE(bot.view().twinStick());
}

TEST_F(BotArena, StandingStillLosesToTheZombies) {
    BotOptions still;
    still.standStill = true;
    ArenaOptions arena;
    arena.zombieSpeed = 3;
    const Bot bot = run(arena, still);
    ASSERT_EQ(bot.results().size(), 1u);
    EXPECT_EQ(bot.results()[0].outcome, Outcome::GameOver) << bot.results()[0].line();
    EXPECT_EQ(bot.results()[0].shots, 0);
    EXPECT_FALSE(bot.allFinished());
}

// The bot's margin at the bomb over several seeds. The spot is near the north edge and the zombies
// (too strong to kill) come from the south, so the way away from them leads back towards the bomb:
// when it goes off (15 s after it is planted, its blast reaching 8 m) the soldier stands well clear of
// it, at least two and a half blasts away, not just outside the blast.
class BotArenaBombSeed : public BotArena, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(BotArenaBombSeed, StandsWellClearOfTheBombWhenItGoesOff) {
    constexpr double kFuse = 15;
    constexpr float kBlast = 8, kClear = 2.5f * kBlast;
    ArenaOptions arena;
    arena.mission = game::Mission::Mission5;
    arena.bomb = true;
    arena.bombAt = {0, 0, 30};
    arena.wall = false;
    arena.zombies = 3;
    arena.zombieHealth = 100000;
    arena.spawnEvery = 0.5f;
    arena.zombieSpeed = 0.8f;
    arena.zombiesAt = {{-25, 0, -30}, {0, 0, -30}, {25, 0, -30}};
    BotOptions o;
    o.seed = GetParam();
    double plantedAt = -1;
    float distance = -1;
    run(arena, o, 40, [&] {
        const auto* bomb = engine::GameObject::FindByPathIncludingInactive("Levels/Level1/_Time_Bomb");
        if (plantedAt < 0 && bomb && !bomb->activeSelf()) plantedAt = engine::Time::time();
        const engine::GameObject* soldier = engine::GameObject::FindWithTag("Player");
        if (plantedAt >= 0 && distance < 0 && engine::Time::time() >= plantedAt + kFuse && soldier)
            distance = glm::distance(soldier->transform().position(), arena.bombAt);
    });
    ASSERT_GE(plantedAt, 0) << "planted";
    ASSERT_GE(distance, 0) << "went off";
    EXPECT_GE(distance, kClear);
}
INSTANTIATE_TEST_SUITE_P(Seeds, BotArenaBombSeed, ::testing::Values(1, 2, 3, 4, 5));

TEST_F(BotArena, SameSeedSameRun) {
    std::vector<std::string> lines[2];
    std::vector<std::string> logs[2];
    for (int i = 0; i < 2; ++i) {
        BotOptions o;
        o.seed = 7;
        const Bot bot = run(ArenaOptions{}, o);
        for (const auto& r : bot.results())
            lines[i].push_back(r.line());
        logs[i] = bot.log();
        TearDown();
        SetUp();
    }
    // Two empty lists would be equal as well, so the comparison needs at least one line.
    ASSERT_FALSE(lines[0].empty());
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(logs[0], logs[1]);
}

} // namespace
