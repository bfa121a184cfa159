#pragma once
// Set-up of the combat tests: the flow fixture (fresh store, ad calls recorded) plus the game's layers,
// and helpers that play a level of the test scene through the character's inputs.
#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "../flow/flow_fixture.hpp"
#include "combat_level.hpp"
#include "game/combat/look_rotation.hpp"
#include "game/combat/player.hpp"
#include "game/combat/zombies.hpp"
#include "game/flow/game_manager.hpp"
#include "game/progress/preferences.hpp"
#include "platform/audio/audio.hpp"
#include "platform/core/layers.hpp"
#include "platform/input/input.hpp"

namespace combat_testing {

class CombatTest : public flow_testing::FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        engine::LayerMask::SetLayerName(8, "Shootable");
        engine::LayerMask::SetLayerName(9, "Floor");
        engine::LayerMask::SetLayerName(10, "Player");
        engine::LayerMask::SetLayerName(11, "Enemy");
        engine::Input::reset();
    }
    void TearDown() override {
        engine::Input::reset();
        FlowTest::TearDown();
    }

    // Loads the test scene for the options' level (unlocked up to it) and runs its first frame.
    void play(const LevelOptions& o) {
        registerScenes(o);
        game::Preferences::Instance().SetLevelUnlock(o.level);
        game::Preferences::Instance().SetLevel(o.level);
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GamePlay")) << logText();
        frames(2); // the set-up switches the level on in the first frame; its components start in the next
        ASSERT_TRUE(game::GameManager::Instance);
        ASSERT_TRUE(game::PlayerController::Instance_PlayerController);
    }

    std::string logText() {
        std::string s;
        for (auto& t : log->texts())
            s += t + "\n";
        return s;
    }

    static engine::GameObject& object(const std::string& path) {
        engine::GameObject* go = engine::GameObject::FindByPathIncludingInactive(path);
        EXPECT_NE(go, nullptr) << path;
        return *go;
    }
    static engine::GameObject& soldier() { return object("Players/Soldier"); }
    static bool shown(const std::string& path) {
        auto* go = engine::GameObject::FindByPathIncludingInactive(path);
        return go && go->activeInHierarchy();
    }
    // Times a sound cue of the SoundManager was heard.
    static size_t heard(const char* cueClip) {
        auto* audio = engine::Audio::nullBackend();
        return audio ? audio->playCount(cueClip) : 0;
    }
    static game::GameManager& match() { return *game::GameManager::Instance; }
    static game::PlayerController& controller() { return *game::PlayerController::Instance_PlayerController; }

    // Turns the character to face a world point (what the look drag does, done at once).
    static void face(const glm::vec3& point) {
        glm::vec3 d = point - soldier().transform().position();
        d.y = 0;
        soldier().transform().setRotation(game::lookRotation(d));
    }
    static void walk(bool on) { engine::Input::setAxis("Vertical", on ? 1.0f : 0.0f); }
    static void fire(bool on) { engine::Input::setButton("Fire1", on); }

    // Steps frames until `done` holds or `maxSeconds` of game time pass; returns whether it held.
    bool until(const std::function<bool()>& done, double maxSeconds) {
        for (int f = 0; f < static_cast<int>(maxSeconds * 60.0); ++f) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }

    // The ad calls and the two panels once a match has ended and its 2-second sequence has run.
    struct Ending {
        bool won = false, lost = false;
        bool completePanel = false, overPanel = false, playPanel = false;
    };
    Ending ending() const {
        return {match().isCompleted && !match().isOver, match().isOver && !match().isCompleted,
                shown("LevelCompletePanel"), shown("GameOverPanel"), shown("GamePlayPanel")};
    }
};

} // namespace combat_testing
