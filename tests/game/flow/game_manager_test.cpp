// The match controller: the two ends, unlocking, the buttons that leave the level, pause, and the ad
// calls at each moment.
#include "flow_fixture.hpp"
#include "match_scene.hpp"

#include "game/progress/preferences.hpp"
#include "platform/audio/audio.hpp"

namespace {

using engine::SceneManager;
using flow_testing::MatchScene;
using game::GameManager;
using game::Preferences;

// Drives GameManager through the start, pause and end of a match in the scenes that MatchScene
// registers, and checks panels, stored progress, sound and ad calls. Each test begins with play(),
// which stores the level numbers, loads the game scene and runs one frame. An end takes effect in
// two stages: panels and unlocks change within the call, while the ad calls and the audio pause
// follow after two seconds of game time. Tests therefore look at the first stage directly and
// advance the clock for the second.
class Match : public flow_testing::FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        MatchScene::registerScenes();
    }
    // Loads the game scene for `level` with `unlocked` levels and runs its first frame.
    GameManager& play(int level, int unlocked) {
        Preferences::Instance().SetLevelUnlock(unlocked);
        Preferences::Instance().SetLevel(level);
        EXPECT_TRUE(SceneManager::LoadSceneNow("GamePlay"));
        frames(1);
        EXPECT_NE(GameManager::Instance.get(), nullptr);
        // The reference is good until the next scene load, as the instance ends with its scene;
        // after another play() use the one it returns.
        return *GameManager::Instance;
    }
};

TEST_F(Match, CreationAndFirstFrame) {
    // Starts with the clock stopped and the sound paused, as a previous match can leave them, so
    // the checks show that the new match undoes both.
    engine::Time::setTimeScale(0);
    engine::AudioListener::setPause(true);
    auto& gm = play(1, 1);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_FALSE(engine::AudioListener::pause());
    EXPECT_FALSE(MatchScene::shown("PleaseWait"));
    ASSERT_TRUE(gm.levelManager) << "found in the scene";
    EXPECT_EQ(gm.levelCount(), 10);
    EXPECT_EQ(adCalls(), (std::vector<std::string>{"ShowSequence(1)", "HideAdMobBannerView"}));
}

TEST_F(Match, FirstEndInAFrameWins) {
    for (bool overFirst : {true, false}) {
        SCOPED_TRACE(overFirst ? "game over first" : "level complete first");
        game::AdCalls::clearRecord();
        log->clear();
        auto& gm = play(2, 2);
        // Drops the calls made by the scene's start, ShowSequence(1) and the banner hiding, so the
        // later comparison sees just those of the end.
        game::AdCalls::clearRecord();
        if (overFirst) {
            gm.GameOver();
            gm.LevelComplete();
        } else {
            gm.LevelComplete();
            gm.GameOver();
        }
        // Both flags are set whichever end came first, so they do not tell who won; the panels do.
        EXPECT_TRUE(gm.isOver);
        EXPECT_TRUE(gm.isCompleted);
        EXPECT_TRUE(log->contains("Game Over Fun"));
        EXPECT_TRUE(log->contains("Level Complete Fun"));
        // This relies on the log matching whole entries: "Level Complete Fun" is present in both
        // rounds, but "Level Complete" is written just when completion wins.
        EXPECT_EQ(log->contains("Level Complete"), !overFirst);
        EXPECT_EQ(MatchScene::shown("GameOverPanel"), overFirst);
        EXPECT_EQ(MatchScene::shown("LevelCompletePanel"), !overFirst);
        EXPECT_FALSE(MatchScene::shown("GamePlayPanel"));
        // play() set the value to 2 again for this round, so 3 can come from this completion
        // alone.
        EXPECT_EQ(Preferences::Instance().LevelUnlock(), overFirst ? 2 : 3);
        seconds(2.5);
        EXPECT_EQ(adCalls(), (std::vector<std::string>{"ShowSequence(2)", "ShowBanner"}));
        EXPECT_EQ(engine::AudioListener::pause(), !overFirst);
    }
}

TEST_F(Match, LateEndChangesNothing) {
    auto& gm = play(2, 2);
    game::AdCalls::clearRecord();
    gm.LevelComplete();
    // Short of the two-second wait, so the late end arrives while the first one's ad calls are
    // still pending.
    seconds(1);
    gm.GameOver();
    gm.GameOver();
    seconds(3);
    EXPECT_TRUE(MatchScene::shown("LevelCompletePanel"));
    EXPECT_FALSE(MatchScene::shown("GameOverPanel"));
    // The late GameOver is logged once, and the repeated call adds no second entry.
    EXPECT_EQ(log->count("Game Over Fun"), 1u);
    // One sequence and one banner: the late end started no second wait.
    EXPECT_EQ(adCalls(), (std::vector<std::string>{"ShowSequence(2)", "ShowBanner"}));

    auto& lost = play(2, 2);
    game::AdCalls::clearRecord();
    lost.GameOver();
    seconds(1);
    lost.LevelComplete();
    seconds(3);
    EXPECT_FALSE(MatchScene::shown("LevelCompletePanel"));
    EXPECT_TRUE(MatchScene::shown("GameOverPanel"));
    EXPECT_EQ(Preferences::Instance().LevelUnlock(), 2) << "a lost level earns nothing";
    EXPECT_EQ(adCalls(), (std::vector<std::string>{"ShowSequence(2)", "ShowBanner"}));
}

TEST_F(Match, UnlockAndCharacterRules) {
    struct Case {
        int level, unlocked;
        int unlockedAfter;
        bool nextShown;
        int player1, player2;
    };
    // An unlock needs the level played to equal the highest unlocked one and to be below 10: 4 of
    // 4 gives 5, 2 of 5 stays at 5. The character flags go by the level number alone, so level 3
    // sets player1 even with 9 levels open.
    const Case cases[] = {
        {4, 4, 5, true, 0, 0},     // the highest unlocked level opens the next
        {2, 5, 5, true, 0, 0},     // a replay below the highest unlocks nothing
        {10, 10, 10, false, 0, 0}, // the last level: nothing to unlock, no next button
        {3, 9, 9, true, 1, 0},     // character 1 on every completion of level 3
        {7, 7, 8, true, 0, 1},     // character 2 after level 7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " of " + std::to_string(c.unlocked));
        // The character flags are stored, so without the reset player1 from the level 3 case would
        // still be 1 in the level 7 case, which expects 0.
        Preferences::Instance().Reset();
        auto& gm = play(c.level, c.unlocked);
        gm.LevelComplete();
        EXPECT_EQ(Preferences::Instance().LevelUnlock(), c.unlockedAfter);
        EXPECT_EQ(MatchScene::shown("LevelCompletePanel/Next"), c.nextShown);
        EXPECT_EQ(Preferences::Instance().Player1(), c.player1);
        EXPECT_EQ(Preferences::Instance().Player2(), c.player2);
        // Saved at once: the store file holds the values.
        EXPECT_EQ(engine::KeyValueStore::Default().GetInt("levelUnlock"), c.unlockedAfter);
    }
}

TEST_F(Match, AudioPausedTwoSecondsAfterLevelComplete) {
    auto& gm = play(1, 1);
    gm.LevelComplete();
    // 1.9 s and then 0.2 s more bracket the two-second mark, so the pause is shown to come neither
    // early nor missing.
    seconds(1.9);
    EXPECT_FALSE(engine::AudioListener::pause());
    seconds(0.2);
    EXPECT_TRUE(engine::AudioListener::pause());
    // The next load of the game scene un-pauses it on its first frame.
    play(2, 2);
    EXPECT_FALSE(engine::AudioListener::pause());
}

TEST_F(Match, PauseStopsTheClockNotTheSound) {
    auto& gm = play(1, 1);
    game::AdCalls::clearRecord();
    gm.btn_pause();
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    EXPECT_TRUE(MatchScene::shown("PausePanel"));
    EXPECT_FALSE(MatchScene::shown("GamePlayPanel"));
    EXPECT_FALSE(engine::AudioListener::pause());
    EXPECT_EQ(adCalls(), (std::vector<std::string>{"ShowSequence(2)"}));

    gm.GameOver(); // e.g. the player died in the frame the pause came
    // Five seconds of frames at time scale 0 add no game time, so the wait begun by GameOver has
    // its full two seconds left.
    seconds(5);
    EXPECT_EQ(adCalls().size(), 1u) << "the 2-second wait stands still while paused";
    gm.btn_resume();
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_TRUE(MatchScene::shown("GamePlayPanel"));
    EXPECT_FALSE(MatchScene::shown("PausePanel"));
    seconds(2.1);
    // The first ShowSequence(2) belongs to the pause; the second, with the banner, to the game
    // over that finished waiting after the resume.
    EXPECT_EQ(adCalls(), (std::vector<std::string>{"ShowSequence(2)", "ShowSequence(2)", "ShowBanner"}));
}

TEST_F(Match, MainMenuFromPause) {
    auto& gm = play(1, 1);
    gm.btn_pause();
    gm.btn_MainMenu();
    // Checked before a frame runs: the button itself restores the clock, so the menu does not open
    // with time stopped.
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_TRUE(MatchScene::shown("PleaseWait"));
    frames(2);
    EXPECT_EQ(activeScene(), "MainMenu");
}

TEST_F(Match, ReplayAndNext) {
    struct Case {
        int level;
        bool next;
        int levelAfter;
    };
    // Next moves the stored level up by one but stops at 10, so 4 gives 5 and 10 stays 10; replay
    // keeps the level.
    const Case cases[] = {{4, true, 5}, {10, true, 10}, {4, false, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + (c.next ? " next" : " replay"));
        auto& gm = play(c.level, 10);
        if (c.next)
            gm.btn_Next();
        else
            gm.btn_Replay();
        EXPECT_TRUE(MatchScene::shown("PleaseWait"));
        EXPECT_EQ(Preferences::Instance().Level(), c.levelAfter);
        frames(1);
        // Both buttons go through the loading scene, not straight back to the game scene.
        EXPECT_EQ(activeScene(), "LoadingScene");
    }
}

TEST_F(Match, InstanceEndsWithTheScene) {
    play(1, 1);
    ASSERT_TRUE(SceneManager::LoadSceneNow("MainMenu"));
    frames(1);
    // Instance turns false once its scene is replaced, so code that runs outside a match has to
    // test it before use.
    EXPECT_FALSE(GameManager::Instance);
}

} // namespace
