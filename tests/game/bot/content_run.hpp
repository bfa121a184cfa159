#pragma once
// Runs the bot on the shipped content in process, the way `deadzone --bot --headless` does: the build
// list, the physics settings, the first scene, then frames of 1/60 s with the bot before each.
#include <string>

#include "game/bot/bot.hpp"
#include "game/flow/settings.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/world.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/physics.hpp"

namespace bot_testing {

inline bool startContent(std::string& error) {
    if (!engine::SceneLoader::installBuildList("build.json", error)) return false;
    if (!engine::Physics::loadSettings("settings/physics.json", error)) return false;
    game::GameSettings::current();
    return engine::SceneManager::LoadSceneNow(0, &error);
}

// Steps until the bot is done or `maxSeconds` of run time have passed.
inline void runBot(game::bot::Bot& bot, double maxSeconds) {
    const long long frames = static_cast<long long>(maxSeconds * 60);
    for (long long f = 0; f < frames && bot.beforeFrame(); ++f)
        engine::World::step(bot.frameDelta(1.0 / 60.0));
    engine::Input::reset();
}

} // namespace bot_testing
