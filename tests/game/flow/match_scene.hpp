/*
 * Registers builders for a small set of scenes, so that flow tests can load a match without
 * content files. Nothing is created at registration: each load of "GamePlay" runs its builder and
 * makes new level roots, panels and a wired GameManager. Tests therefore register first, load
 * next, and then ask by name which panels are visible.
 */
#pragma once
// A small game scene built in code: the match controller with its panels, a level set-up with
// `levels` roots, and empty "LoadingScene" and "MainMenu" scenes to leave to.
#include <string>

#include "game/flow/game_manager.hpp"
#include "game/flow/level_manager.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"

namespace flow_testing {

struct MatchScene {
    static void registerScenes(int levels = 10) {
        using engine::GameObject;
        // The count is captured by value because the builder runs later, on each load, when
        // registerScenes() has already returned.
        engine::SceneManager::registerScene("GamePlay", [levels](engine::Scene&, std::string&) {
            GameObject& lmObj = GameObject::Create("Levels");
            auto& lm = lmObj.AddComponent<game::LevelManager>();
            for (int k = 1; k <= levels; ++k) {
                GameObject& root = GameObject::Create("Level" + std::to_string(k), &lmObj);
                // All roots start off, so any root found active was switched on by the level
                // set-up.
                root.SetActive(false);
                lm.Levels.emplace_back(&root);
            }
            GameObject& play = GameObject::Create("GamePlayPanel");
            GameObject& pause = GameObject::Create("PausePanel");
            GameObject& over = GameObject::Create("GameOverPanel");
            GameObject& complete = GameObject::Create("LevelCompletePanel");
            // A child of the level-complete panel, so it is hidden with that panel although its
            // own switch stays on.
            GameObject& next = GameObject::Create("Next", &complete);
            GameObject& wait = GameObject::Create("PleaseWait");
            for (GameObject* p : {&pause, &over, &complete})
                p->SetActive(false);
            auto& gm = GameObject::Create("GameManager").AddComponent<game::GameManager>();
            gm.pnGamePlay = &play;
            gm.pnPause = &pause;
            gm.pnGameOver = &over;
            gm.pnLevelComplete = &complete;
            gm.nextButton = &next;
            gm.pnPleaseWait = &wait;
            return true; // levelManager is left for the controller to find
        });
        engine::SceneManager::registerScene("LoadingScene",
                                            [](engine::Scene&, std::string&) { return true; });
        engine::SceneManager::registerScene("MainMenu", [](engine::Scene&, std::string&) { return true; });
    }

    // Looks at the whole parent chain, so "LevelCompletePanel/Next" counts as hidden while its
    // panel is off. A name that does not exist also gives false, just like a hidden object.
    static bool shown(const char* name) {
        auto* go = engine::GameObject::FindByPathIncludingInactive(name);
        return go && go->activeInHierarchy();
    }
};

} // namespace flow_testing
