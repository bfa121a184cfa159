/*
 * Runs a play of one level from the scene's start to its end and handles the panel buttons.
 * GameOver and LevelComplete each set their own flag, and whichever comes first starts a coroutine
 * that swaps the panels, waits two seconds of game time and then makes the ad calls. Winning also
 * moves progress forward in Preferences, which btn_Next later reads to choose the level. Leaving
 * by replay or next goes through the loading scene, while the main menu is loaded directly.
 */
#include "game/flow/game_manager.hpp"

#include "game/flow/ad_calls.hpp"
#include "game/flow/screens.hpp"
#include "game/progress/preferences.hpp"
#include "platform/audio/audio.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/core/trace.hpp"

namespace game {

namespace {
// Panels are optional: an unset reference is skipped.
void show(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}
} // namespace

void GameManager::Awake() {
    AdCalls::ShowSequence(1);
    Instance = this;
}

void GameManager::Start() {
    // Undoes what the previous scene may have left behind: btn_Replay from the pause panel keeps
    // the time scale at 0, and a won level leaves the sound paused.
    engine::Time::setTimeScale(1);
    engine::AudioListener::setPause(false);
    show(pnPleaseWait, false);
    if (!levelManager) {
        levelManager = engine::FindObjectOfType<LevelManager>();
        if (!levelManager) engine::Debug::LogWarning("GameManager: no LevelManager in the scene");
    }
    AdCalls::HideAdMobBannerView();
}

int GameManager::levelCount() const {
    // With no manager the count is 0, so a win unlocks nothing and hides the next button, and
    // btn_Next keeps the same level.
    return levelManager ? levelManager->levelCount() : 0;
}

void GameManager::GameOver() {
    if (isOver) return;
    // Set before isCompleted is tested, so a loss after a win is still recorded although it starts
    // nothing.
    isOver = true;
    engine::Debug::Log("Game Over Fun");
    if (isCompleted) return;
    engine::Trace::event("level_end", "level", Preferences::Instance().Level(), "result", "lost");
    StartCoroutine(waitGameOver(), "waitGameOver");
}

engine::Task GameManager::waitGameOver() {
    show(pnGameOver, true);
    show(pnGamePlay, false);
    // Being game time, this wait stands still while the time scale is 0.
    co_await engine::WaitForSeconds(2); // game time
    AdCalls::ShowSequence(2);
    AdCalls::ShowBanner();
}

void GameManager::LevelComplete() {
    if (isCompleted) return;
    isCompleted = true;
    engine::Debug::Log("Level Complete Fun");
    if (isOver) return;
    engine::Trace::event("level_end", "level", Preferences::Instance().Level(), "result", "won");
    StartCoroutine(waitlevelComplete(), "waitlevelComplete");
}

engine::Task GameManager::waitlevelComplete() {
    engine::Debug::Log("Level Complete");
    auto& prefs = Preferences::Instance();
    const int count = levelCount();
    // Only winning the newest unlocked level unlocks another: with 10 levels, winning 4 while 4 is
    // the newest unlocks 5, but replaying 2 changes nothing. The count keeps the unlock from
    // passing the last level.
    if (prefs.Level() == prefs.LevelUnlock() && prefs.LevelUnlock() < count)
        prefs.SetLevelUnlock(prefs.LevelUnlock() + 1);
    show(pnGamePlay, false);
    show(pnLevelComplete, true);
    if (prefs.Level() == 3) prefs.SetPlayer1(1);
    if (prefs.Level() == 7) prefs.SetPlayer2(1);
    // On the last level there is nothing to go on to, so the button is hidden.
    if (prefs.Level() >= count) show(nextButton, false);
    co_await engine::WaitForSeconds(2); // game time
    AdCalls::ShowSequence(2);
    AdCalls::ShowBanner();
    // Stays paused until the next scene's first frame (this scene again, or the main menu).
    engine::AudioListener::setPause(true);
}

void GameManager::btn_pause() {
    engine::Time::setTimeScale(0);
    show(pnGamePlay, false);
    show(pnPause, true);
    AdCalls::ShowSequence(2);
}

void GameManager::btn_resume() {
    engine::Time::setTimeScale(1);
    show(pnGamePlay, true);
    show(pnPause, false);
}

void GameManager::btn_Replay() {
    show(pnPleaseWait, true);
    engine::SceneManager::LoadScene(kSceneLoading);
}

void GameManager::btn_Next() {
    auto& prefs = Preferences::Instance();
    // The new level is stored before the scene is loaded; on the last level the number stays, and
    // that level is kept.
    if (prefs.Level() < levelCount()) prefs.SetLevel(prefs.Level() + 1);
    show(pnPleaseWait, true);
    engine::SceneManager::LoadScene(kSceneLoading);
}

void GameManager::btn_MainMenu() {
    // Time scale first, so the wait below also ends when leaving from the pause panel.
    engine::Time::setTimeScale(1);
    StartCoroutine(lateMenuGo(), "lateMenuGo");
}

engine::Task GameManager::lateMenuGo() {
    show(pnPleaseWait, true);
    co_await engine::WaitForSeconds(0.01); // game time
    engine::SceneManager::LoadScene(kSceneMainMenu);
}

void GameManager::btn_moreFun() {}

// Registers the panels and button handlers by name. The two end flags are left out, so they are
// not reachable through these entries.
void GameManager::reflect(engine::TypeBuilder<GameManager>& t) {
    t.field("pnLevelComplete", &GameManager::pnLevelComplete)
        .field("pnGamePlay", &GameManager::pnGamePlay)
        .field("pnGameOver", &GameManager::pnGameOver)
        .field("pnPause", &GameManager::pnPause)
        .field("nextButton", &GameManager::nextButton)
        .field("pnPleaseWait", &GameManager::pnPleaseWait)
        .field("levelManager", &GameManager::levelManager)
        .method("GameOver", &GameManager::GameOver)
        .method("LevelComplete", &GameManager::LevelComplete)
        .method("btn_pause", &GameManager::btn_pause)
        .method("btn_resume", &GameManager::btn_resume)
        .method("btn_Replay", &GameManager::btn_Replay)
        .method("btn_Next", &GameManager::btn_Next)
        .method("btn_MainMenu", &GameManager::btn_MainMenu)
        .method("btn_moreFun", &GameManager::btn_moreFun);
}

} // namespace game
