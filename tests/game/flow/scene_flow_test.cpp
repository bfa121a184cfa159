// The scene sequence on the real content: consent, splash, main menu, selection, level map, loading
// screen and game scene, with first and later launches over the same store file.
#include "flow_fixture.hpp"

#include "game/flow/game_manager.hpp"
#include "game/flow/level_manager.hpp"
#include "game/progress/preferences.hpp"
#include "platform/audio/audio.hpp"
#include "platform/audio/sdl_mixer_audio.hpp"
#include "platform/services/application.hpp"
#include "platform/services/url_opener.hpp"
#include "platform/ui/ui.hpp"

namespace {

using engine::SceneManager;
using engine::UI;
using game::Preferences;

// Drives the real scenes by pressing their buttons and advancing frames, then checks the active
// scene, the store, the log and the recorded ad calls. launch() starts at the consent scene and
// toMainMenu() carries on from there, so it needs the consent panel still showing. relaunch()
// stands for a new process, which separates what was saved to the file from what was only in
// memory. Most waits are checked just before and just after their 3 s end.
class SceneFlow : public flow_testing::FlowTest {
protected:
    void launch() {
        installRealContent();
        ASSERT_TRUE(SceneManager::LoadSceneNow(0));
        frames(1); // the consent scene's first frame
    }
    // A new process over the same store file: unsaved store changes are lost.
    void relaunch() {
        // The store is reopened from its file before the Preferences instance is dropped, so the
        // next instance cannot pick up unsaved values. The flow's statics are then put back, since
        // a new process would start without them.
        engine::Engine::resetForTests();
        engine::KeyValueStore::ResetDefaultForTests(storePath());
        Preferences::ResetInstanceForTests();
        freshRun();
        launch();
    }
    bool consentShown() const {
        // Find passes over inactive objects, so a hidden consent panel comes back as null.
        auto* go = engine::GameObject::Find("PrivacyPolicy");
        return activeScene() == "PrivacyPolicy" && go && go->activeInHierarchy();
    }
    void press(const std::string& path) { ASSERT_EQ(UI::press(path), UI::PressResult::Pressed) << path; }
    // Consent accepted, then through the splash screen into the main menu.
    void toMainMenu() {
        press("PrivacyPolicy/Continue");
        frames(1);
        ASSERT_EQ(activeScene(), "Splash");
        seconds(3.1);
        ASSERT_EQ(activeScene(), "MainMenu");
    }
};

TEST_F(SceneFlow, FirstLaunchShowsConsentThenSplashThenMenu) {
    launch();
    frames(5);
    EXPECT_TRUE(consentShown());

    press("PrivacyPolicy/Privacy");
    ASSERT_EQ(engine::UrlOpener::opened().size(), 1u);
    // rfind with position 0 matches only at the start, so this checks the prefix.
    EXPECT_EQ(engine::UrlOpener::opened()[0].rfind("https://", 0), 0u);

    press("PrivacyPolicy/Continue");
    EXPECT_EQ(engine::KeyValueStore::Default().GetInt("PolicyAgreed"), 1);
    EXPECT_FALSE(engine::GameObject::Find("PrivacyPolicy")) << "the consent object hides at once";
    frames(1);
    EXPECT_EQ(activeScene(), "Splash");
    // The splash's wait starts on this frame, so the 2.9 s and 0.2 s below bracket its 3 s end.
    frames(1); // the splash's first frame
    EXPECT_TRUE(game::ActivityIndicator::running());
    EXPECT_EQ(game::ActivityIndicator::style(), game::ActivityIndicator::Style::Large);

    seconds(2.9);
    EXPECT_EQ(activeScene(), "Splash");
    seconds(0.2);
    EXPECT_EQ(activeScene(), "MainMenu");
    frames(1);
    EXPECT_TRUE(log->contains("2")) << "fresh install: the first menu opening counts 2";
    EXPECT_EQ(Preferences::Instance().RateUs(), 2);
}

TEST_F(SceneFlow, SecondLaunchPassesConsentOnItsFirstFrame) {
    launch();
    toMainMenu();
    frames(1); // the menu's counter write saves the store, consent included

    relaunch();
    EXPECT_EQ(activeScene(), "Splash") << "consent passed on its first frame";
    EXPECT_FALSE(engine::GameObject::Find("PrivacyPolicy"));
}

TEST_F(SceneFlow, ConsentKeptOnlyOnceTheStoreIsSaved) {
    launch();
    press("PrivacyPolicy/Continue");
    // Stops short of the menu, whose counter write would save the store, so the agreement exists
    // only in memory and relaunch() loses it.
    frames(2); // splash running, nothing saved yet
    relaunch();
    EXPECT_TRUE(consentShown());
}

TEST_F(SceneFlow, QuitLeavesConsentUnset) {
    launch();
    press("PrivacyPolicy/Quit");
    EXPECT_TRUE(engine::Application::quitRequested());
    frames(2);
    EXPECT_TRUE(consentShown());
    // Tests for the key itself, since reading a number could not tell an absent key from a stored
    // 0.
    EXPECT_FALSE(engine::KeyValueStore::Default().HasKey("PolicyAgreed"));

    relaunch();
    frames(3);
    EXPECT_TRUE(consentShown());
}

TEST_F(SceneFlow, LevelMapResetBringsConsentBack) {
    launch();
    toMainMenu();
    frames(1);
    ASSERT_TRUE(SceneManager::LoadSceneNow("LevelSelection"));
    // The flag is acted on in the next frame, not when it is set.
    engine::FindObjectOfType<game::LevelSelection>()->Reset = true;
    frames(1);
    EXPECT_FALSE(engine::KeyValueStore::Default().HasKey("PolicyAgreed"));

    // The menu visit had already saved the consent, and relaunch() drops unsaved changes, so
    // seeing the panel again shows that the removal reached the file too.
    relaunch();
    frames(2);
    EXPECT_TRUE(consentShown());
}

TEST_F(SceneFlow, WaitsCountGameTime) {
    launch();
    press("PrivacyPolicy/Continue");
    frames(2); // splash started its wait
    engine::Time::setTimeScale(0);
    // seconds() goes on advancing frames while game time stands still, so ten of them add nothing
    // to the splash's wait.
    seconds(10);
    EXPECT_EQ(activeScene(), "Splash");
    engine::Time::setTimeScale(0.5f);
    seconds(5.9); // 2.95 s of game time
    EXPECT_EQ(activeScene(), "Splash");
    // At half speed this adds 0.1 s, taking the wait from 2.95 to 3.05 s of game time.
    seconds(0.2);
    EXPECT_EQ(activeScene(), "MainMenu");

    // The loading screen sets the time scale to 1 before it waits; a stop after that holds it.
    engine::Time::setTimeScale(0);
    ASSERT_TRUE(SceneManager::LoadSceneNow("LoadingScene"));
    frames(1);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    seconds(2.9);
    EXPECT_EQ(activeScene(), "LoadingScene");
    engine::Time::setTimeScale(0);
    seconds(10);
    EXPECT_EQ(activeScene(), "LoadingScene");
    engine::Time::setTimeScale(1);
    // With the stopped stretch not counted, the wait goes from 2.9 to 3.1 s and the game scene
    // loads.
    seconds(0.2);
    EXPECT_EQ(activeScene(), "GamePlay");
}

TEST_F(SceneFlow, ScriptedPathReachesLevelOneWithItsAdCalls) {
    launch();
    toMainMenu();
    frames(2);
    {
        // Opening steps and the splash request of every GUI pass.
        auto calls = adCalls();
        // Three opening calls and at least one splash request, so the loop below cannot pass by
        // having nothing to check.
        ASSERT_GE(calls.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
                  (std::vector<std::string>{"ShowBanner", "admobBannerPosition=Top", "ShowBanner"}));
        for (size_t i = 3; i < calls.size(); ++i)
            EXPECT_EQ(calls[i], "ShowSplashAd");
        EXPECT_FALSE(engine::GameObject::Find("MainMenu/TemporaryLoading"));
        // This search also finds inactive objects, so a missing canvas fails apart from one that
        // is merely switched off.
        auto* promo = engine::GameObject::FindByPathIncludingInactive("PromoIconCanvas");
        ASSERT_NE(promo, nullptr);
        EXPECT_TRUE(promo->activeSelf());
    }
    // Drops the menu's calls, so the list compared at the end starts with the press on Play.
    game::AdCalls::clearRecord();
    // Earlier screens may have clicked already, so only the increase is checked.
    const size_t clicksBefore = engine::Audio::nullBackend()->playCount("sounds/click.wav");
    press("MainMenu/Play");
    EXPECT_EQ(engine::Audio::nullBackend()->playCount("sounds/click.wav"), clicksBefore + 1);
    frames(2);
    ASSERT_EQ(activeScene(), "CharacterSelection");
    press("Selection/Start");
    frames(2);
    ASSERT_EQ(activeScene(), "LevelSelection");
    press("LevelSelection/LevelMap/Level1");
    frames(2);
    ASSERT_EQ(activeScene(), "LoadingScene");
    // Choosing the level on the map stores it before the game scene loads; LevelManager reads it
    // there.
    EXPECT_EQ(Preferences::Instance().Level(), 1);
    seconds(3.1);
    ASSERT_EQ(activeScene(), "GamePlay");
    frames(1);

    auto* level1 = engine::GameObject::Find("LevelManager/Level1");
    ASSERT_NE(level1, nullptr);
    EXPECT_TRUE(level1->activeInHierarchy());
    EXPECT_FALSE(engine::GameObject::Find("LevelManager/Level2"));
    EXPECT_TRUE(log->contains("level 1"));
    // The splash requests are left out because their number follows the GUI passes, not the
    // screens.
    EXPECT_EQ(adCallsWithoutSplash(),
              (std::vector<std::string>{"ShowBanner", "ShowSequence(0)",             // level map
                                        "ShowBanner",                                // loading screen
                                        "ShowSequence(1)", "HideAdMobBannerView"})); // game scene
}

TEST_F(SceneFlow, MenuCountsVisitsAndLogsEveryEighth) {
    installRealContent();
    std::vector<int> rateUsLines;
    for (int visit = 0; visit < 16; ++visit) {
        // Cleared before each visit, so a line logged by an earlier one cannot satisfy the checks.
        log->clear();
        ASSERT_TRUE(SceneManager::LoadSceneNow("MainMenu"));
        frames(1);
        const int count = Preferences::Instance().RateUs();
        EXPECT_TRUE(log->contains(std::to_string(count)));
        if (log->contains("in rateus")) rateUsLines.push_back(count);
    }
    // The first visit on a fresh store counts 2, so sixteen visits run from 2 to 17 and meet a
    // multiple of eight twice, on the seventh and fifteenth.
    EXPECT_EQ(rateUsLines, (std::vector<int>{8, 16}));
    EXPECT_EQ(engine::KeyValueStore::Default().GetInt("rateUs"), 17);
}

TEST_F(SceneFlow, MenuUnpausesAudioAndRestoresTimeScale) {
    installRealContent();
    // The sound and time state a finished or paused match can leave behind; the menu has to undo
    // both.
    engine::AudioListener::setPause(true);
    engine::Time::setTimeScale(0);
    ASSERT_TRUE(SceneManager::LoadSceneNow("MainMenu"));
    frames(1);
    EXPECT_FALSE(engine::AudioListener::pause());
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    press("MainMenu/RateUs");
    press("MainMenu/MoreFun");
    auto calls = adCallsWithoutSplash();
    // The menu's opening adds calls of its own first, so only the last two are compared.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"RateUs", "MoreFun"}));
}

TEST_F(SceneFlow, HeadlessRunPlaysItsSoundsWithoutLoadingTheSoundLibrary) {
    launch();
    toMainMenu();
    frames(1);
    // The null back end counts plays without a sound device, which lets the click be checked while
    // SDL2_mixer stays unloaded.
    const size_t clicks = engine::Audio::nullBackend()->playCount("sounds/click.wav");
    press("MainMenu/Play");
    frames(2);
    EXPECT_EQ(engine::Audio::nullBackend()->playCount("sounds/click.wav"), clicks + 1)
        << "the click was heard";
    EXPECT_FALSE(engine::MixerAudio::loaded()) << "a headless run mapped SDL2_mixer";
}

} // namespace
