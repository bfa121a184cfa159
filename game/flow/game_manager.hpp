#pragma once
// The match controller of the game scene: the in-game panels, pause and resume, the buttons that
// leave the level, and the two ends of a play. The first of GameOver() and LevelComplete() wins; the
// other is recorded in its flag and otherwise ignored. Neither end changes the time scale.
//
// Play states from the flags:      isCompleted  isOver
//   Playing                          false       false
//   Won                              true        false   (first LevelComplete)
//   Lost                             false       true    (first GameOver)
//   Won, late game over              true        true    (no panel change, no sequence)
//   Lost, late level complete        true        true    (no panel change, no sequence)
// The flags are never cleared; a replay or next level reloads the scene.
#include "game/flow/level_manager.hpp"
#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/data/registry.hpp"

namespace game {

class GameManager : public engine::Component {
public:
    engine::Ref<engine::GameObject> pnLevelComplete;
    engine::Ref<engine::GameObject> pnGamePlay;
    engine::Ref<engine::GameObject> pnGameOver;
    engine::Ref<engine::GameObject> pnPause;
    engine::Ref<engine::GameObject> nextButton;
    engine::Ref<engine::GameObject> pnPleaseWait;
    engine::Ref<LevelManager> levelManager; // found in the scene on the first frame when not set
    bool isCompleted = false;
    bool isOver = false;

    // The current game scene's controller; tests false once that scene has ended. Set on creation.
    inline static engine::Ref<GameManager> Instance;

    void Awake() override;
    void Start() override;

    void GameOver();
    void LevelComplete();

    void btn_pause();
    void btn_resume();
    void btn_Replay();
    void btn_Next();
    void btn_MainMenu();
    void btn_moreFun();

    // Length of levelManager's Levels; 0 without a level set-up.
    int levelCount() const;

    static void reflect(engine::TypeBuilder<GameManager>& t);

private:
    engine::Task waitGameOver();
    engine::Task waitlevelComplete();
    engine::Task lateMenuGo();
};

} // namespace game
