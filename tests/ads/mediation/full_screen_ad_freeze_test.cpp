// Every way a full-screen ad comes up in the real game stands the game still under it: the splash on
// the main menu, sequence 2 on pause and after a match end, sequence 1 at the start of a replayed
// match, and the cross-promotion interstitial as sequence 1's fail-over (over real downloads from the
// in-process feed server). While the ad shows no game time passes, the mission clock and the zombies
// stay as they were, the player's input does not reach the game, and sound pauses; after the ad is
// closed the game goes on from where it was, with the time scale it had.
#include "tests/ads/promo/promo_test_support.hpp"

#include <functional>
#include <map>

#include "ads/mediation/merrow_sdk.hpp"
#include "game/combat/missions.hpp"
#include "game/combat/player.hpp"
#include "game/combat/zombies.hpp"
#include "game/flow/dont_destroy_on_load.hpp"
#include "game/flow/game_manager.hpp"
#include "game/flow/screens.hpp"
#include "game/progress/preferences.hpp"
#include "platform/app/screen_press.hpp"
#include "platform/audio/audio.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/stand_still.hpp"
#include "platform/input/input.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/simulated_ads.hpp"
#include "platform/ui/navigation.hpp"

namespace {

using engine::GameObject;
using engine::Input;
using engine::KeyCode;
using engine::SceneManager;
using engine::StandStill;

// What the game underneath looks like at one moment.
struct GameState {
    double time = 0;
    float timeScale = 0;
    int clock = -1;                        // the mission's seconds left (-1: no mission)
    std::string clockText;                 // as the HUD shows it
    std::map<uint64_t, glm::vec3> zombies; // every zombie of the scene, by object id
    int activeZombies = 0;
    glm::vec3 player{0.0f};
    bool pausePanel = false;

    bool operator==(const GameState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const GameState& s) {
    return os << "time " << s.time << ", scale " << s.timeScale << ", clock " << s.clock << " \""
              << s.clockText << "\", zombies " << s.zombies.size() << " (" << s.activeZombies
              << " active), player (" << s.player.x << ", " << s.player.z << ")";
}

GameState gameState() {
    GameState s;
    s.time = engine::Time::time();
    s.timeScale = engine::Time::timeScale();
    for (game::MissionAI* m : engine::FindObjectsOfType<game::MissionAI>()) {
        s.clock = m->timer;
        s.clockText = m->txtTimer ? m->txtTimer->text : "";
    }
    engine::World::forEachObject([&](GameObject& go) {
        if (!go.GetComponent<game::ZombHealth>()) return;
        s.zombies[go.instanceId()] = go.transform().position();
        s.activeZombies += go.activeInHierarchy() ? 1 : 0;
    });
    if (auto* p = game::PlayerController::Instance_PlayerController.get())
        s.player = p->transform().position();
    if (GameObject* pause = GameObject::FindByPathIncludingInactive("PausePanel"))
        s.pausePanel = pause->activeInHierarchy();
    return s;
}

class FullScreenAdFreeze : public promotest::PromoTest {
protected:
    void SetUp() override {
        PromoTest::SetUp();
        game::SelectionHandler::PlayerNumber = 0;
        game::DontDestroyOnLoad::created = false;
        engine::MainThread::drain();
        engine::SimulatedAdsSettings s;
        s.analyticsFile = "";
        s.autoCloseSeconds = 0; // the player closes them
        for (auto& n : s.networks) {
            n.delaySeconds = 0.05;
            n.fillProbability = 1.0;
        }
        s[engine::SimNetwork::AppLovin].fillProbability = 0; // so sequence 1 falls over to the promotion
        sim = &engine::AdClients::installSimulated(s);
        engine::AdClients::setFrameClock(
            [] { return static_cast<double>(engine::Time::unscaledDeltaTime()); });
        std::string err;
        ASSERT_TRUE(engine::SceneLoader::installBuildList("build.json", err)) << err;
        write("feed.xml", promotest::feed("3", {game(1), game(2), game(3)}));
    }
    void TearDown() override {
        engine::AdClients::reset();
        engine::MainThread::drain();
        PromoTest::TearDown();
    }

    static glm::vec2 screen() {
        return {static_cast<float>(engine::Application::screenWidth()),
                static_cast<float>(engine::Application::screenHeight())};
    }
    static std::string activeScene() {
        auto* s = SceneManager::GetActiveScene();
        return s && !SceneManager::hasPendingLoad() ? s->name() : "";
    }
    // Frames until `done`, at most `limit` seconds of frames.
    bool framesUntil(const std::function<bool()>& done, double limit) {
        for (int i = 0; i < static_cast<int>(limit * 60); ++i) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }
    // The loading screen's three seconds, then the game scene.
    void toGamePlay(const std::function<void()>& leave) {
        leave();
        ASSERT_TRUE(framesUntil([] { return activeScene() == "GamePlay"; }, 6)) << activeScene();
    }
    ads::CrossPromo* crossPromo() const {
        ads::MerrowSdk* sdk = ads::MerrowSdk::Instance();
        return sdk ? sdk->crossPromo.get() : nullptr;
    }
    // The label of the full-screen ad on screen, "" when none.
    std::string shownAd() const {
        if (auto shown = sim->currentlyShowing()) return shown->label;
        if (ads::CrossPromo* cp = crossPromo(); cp && cp->state() == ads::CrossPromoState::Shown)
            return "CrossPromo";
        return "";
    }

    engine::SimulatedAds* sim = nullptr;
};

TEST_F(FullScreenAdFreeze, EveryFullScreenAdStandsTheGameStillUntilItCloses) {
    engine::Application::setScreenSize(1280, 720);
    ASSERT_TRUE(SceneManager::LoadSceneNow("MainMenu"));
    // The promotion's first fetch comes from the test server.
    ASSERT_NE(crossPromo(), nullptr);
    crossPromo()->crossPromoXMLUrlWeb = url("feed.xml");
    auto& prefs = game::Preferences::Instance();
    prefs.SetLevelUnlock(2);

    struct Case {
        const char* what;
        std::function<void()> bringUp; // the game's own way to the ad
        std::string ad;                // its label
        bool paused;                   // the game was paused when the ad came
        bool inMatch;                  // the level's mission and zombies are there
    };
    const std::vector<Case> cases = {
        {"splash on the main menu", [] {}, "Test ad: StartApp Splash", false, false},
        {"sequence 2 on pause",
         [&] {
             prefs.SetLevel(2);
             toGamePlay([] { SceneManager::LoadScene("LoadingScene"); }); // sequence 1 skips its first
             seconds(5);                                                  // zombies are out
             game::GameManager::Instance->btn_pause();
         },
         "Test ad: AdMob Interstitial", true, true},
        {"sequence 2 after a match end",
         [&] {
             game::GameManager::Instance->btn_resume();
             seconds(1);
             game::GameManager::Instance->GameOver();
             seconds(2.0);
         },
         "Test ad: AdMob RewardedVideo", false, true}, // AppLovin has nothing: its fail-over
        {"cross-promotion as sequence 1's fail-over (Replay)",
         [&] {
             // The promotion's picture is there by now (real downloads take real time).
             ASSERT_TRUE(stepUntil([&] { return crossPromo()->state() == ads::CrossPromoState::Ready; }));
             toGamePlay([] { game::GameManager::Instance->btn_Replay(); });
         },
         "CrossPromo", false, true},
        {"sequence 1 at match start (Next Level)",
         [&] {
             seconds(1);
             prefs.SetLevel(1); // Next takes it to level 2 again, the one with the clock
             toGamePlay([] { game::GameManager::Instance->btn_Next(); });
         },
         "Test ad: AdMob Interstitial", false, true},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.bringUp();
        ASSERT_TRUE(framesUntil([&] { return shownAd() != ""; }, 2)) << "no ad came up";
        EXPECT_EQ(shownAd(), c.ad);
        frames(1);
        ASSERT_TRUE(StandStill::active());
        const GameState before = gameState();
        EXPECT_EQ(before.timeScale, c.paused ? 0.0f : 1.0f);

        // Three seconds under the ad with the soldier's controls and the game's keys held and pressed.
        const glm::vec2 size = screen();
        for (int i = 0; i < 180; ++i) {
            Input::setAxis("Vertical", 1);
            Input::setAxis("Horizontal", 1);
            Input::setButton("Fire1", true);
            Input::pressKey(i % 2 ? KeyCode::Alpha9 : KeyCode::Tab); // game speed 0.3, briefing
            frames(1);
        }
        EXPECT_TRUE(engine::Audio::nullBackend()->paused()) << "game sounds pause under the ad";
        if (c.inMatch) {
            std::string why;
            EXPECT_NE(engine::ScreenPress::press("HUD/GamePlayPanel/Pause", size, &why),
                      engine::UI::PressResult::Pressed)
                << "the game's buttons are covered";
        }
        if (c.ad == "CrossPromo") { // (the test ad is drawn over the UI and takes every tap and key)
            std::vector<engine::UiNavigation::Target> reachable;
            engine::UiNavigation::reachable(size, reachable);
            EXPECT_FALSE(reachable.empty());
            for (const auto& t : reachable)
                EXPECT_NE(t.button->gameObject().path().find("CrossPromo"), std::string::npos)
                    << t.button->gameObject().path() << " reachable under the ad";
        }
        Input::setAxis("Vertical", 0);
        Input::setAxis("Horizontal", 0);
        Input::setButton("Fire1", false);
        EXPECT_EQ(gameState(), before) << "the game moved under the ad";
        EXPECT_EQ(shownAd(), c.ad);

        // Closed as a player would: the test ad's Close control, the promotion's Close (Escape).
        if (c.ad == "CrossPromo")
            EXPECT_EQ(engine::UiNavigation::back(size), engine::UiNavigation::Outcome::Pressed);
        else
            EXPECT_EQ(engine::ScreenPress::press("Ad/Close", size), engine::UI::PressResult::Pressed);
        EXPECT_EQ(shownAd(), "");
        frames(1); // the frame of the close still belongs to the ad
        EXPECT_EQ(gameState(), before);
        frames(1);
        EXPECT_FALSE(StandStill::active());
        EXPECT_EQ(engine::Time::timeScale(), before.timeScale) << "the game's time scale is kept";
        EXPECT_EQ(engine::Audio::nullBackend()->paused(), engine::AudioListener::pause())
            << "sound back to the game's own pause";
        const GameState after = gameState();
        EXPECT_EQ(after.pausePanel, before.pausePanel);
        if (c.paused) {
            EXPECT_EQ(after.time, before.time) << "still paused";
        } else {
            EXPECT_NEAR(after.time - before.time, 1.0 / 60.0, 1e-6) << "goes on where it was";
        }
        if (c.inMatch && !c.paused && !game::GameManager::Instance->isOver) {
            // The match plays on: the clock counts and the zombies come and move.
            seconds(4);
            const GameState later = gameState();
            if (before.clock > 0)
                EXPECT_LT(later.clock, before.clock);
            else
                EXPECT_GT(later.clock, 0) << "the mission clock starts once the ad has gone";
            EXPECT_NE(later.zombies, before.zombies);
        }
    }
}

} // namespace
