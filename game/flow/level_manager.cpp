#include "game/flow/level_manager.hpp"

#include "game/progress/preferences.hpp"
#include "platform/core/log.hpp"
#include "platform/core/trace.hpp"
#include "platform/services/application.hpp"

namespace game {

void LevelManager::Start() {
    if (engine::Application::isAndroid() || engine::Application::isIPhone()) {
        testLevel = false;
        for (auto& level : Levels)
            if (level) level->SetActive(false);
    }

    auto& prefs = Preferences::Instance();
    if (testLevel) {
        curLevel = testLevelNum;
        prefs.SetLevel(testLevelNum);
    } else {
        curLevel = prefs.Level();
    }

    // The stored level can fall outside the arrays (a store edited from outside, or a scene with fewer
    // levels than the level map has buttons). Play the nearest existing level, but leave the stored
    // value as it is: the player did not choose another level, and the character's start pose and the
    // match's unlock rules follow the stored value (no start pose, no unlock past the last level).
    const int count = levelCount();
    if (count == 0) {
        engine::Debug::LogError("LevelManager: no levels in the scene; nothing to set up");
        return;
    }
    if (curLevel < 1 || curLevel > count) {
        const int clamped = curLevel < 1 ? 1 : count;
        engine::Debug::LogWarning("LevelManager: level " + std::to_string(curLevel) + " is outside 1.." +
                                  std::to_string(count) + "; playing level " + std::to_string(clamped));
        curLevel = clamped;
    }
    const size_t index = static_cast<size_t>(curLevel - 1);

    if (Player && respawnPlayer) {
        engine::GameObject* spawn = index < playerSpawns.size() ? playerSpawns[index].get() : nullptr;
        if (spawn) {
            Player->transform().setPosition(spawn->transform().position());
            Player->transform().setRotation(spawn->transform().rotation());
        } else {
            engine::Debug::LogWarning("LevelManager: no spawn point for level " + std::to_string(curLevel) +
                                      "; the player keeps its place");
        }
    }

    if (engine::GameObject* root = Levels[index].get())
        root->SetActive(true);
    else
        engine::Debug::LogWarning("LevelManager: level " + std::to_string(curLevel) + " has no root object");

    engine::Debug::Log("level " + std::to_string(prefs.Level()));
    engine::Trace::event("level_start", "level", prefs.Level());
}

void LevelManager::reflect(engine::TypeBuilder<LevelManager>& t) {
    t.field("Levels", &LevelManager::Levels)
        .field("Player", &LevelManager::Player)
        .field("respawnPlayer", &LevelManager::respawnPlayer)
        .field("playerSpawns", &LevelManager::playerSpawns)
        .field("curLevel", &LevelManager::curLevel)
        .field("testLevel", &LevelManager::testLevel)
        .field("testLevelNum", &LevelManager::testLevelNum);
}

} // namespace game
