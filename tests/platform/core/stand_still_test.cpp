// The game standing still under a full-screen ad: real time and the ad's own clock go on, nothing of
// the game runs, input given meanwhile never reaches it, sound pauses, and the game goes on where it
// was (with the time scale and the sound pause it had set itself).
#include <gtest/gtest.h>

#include "platform/audio/audio.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/stand_still.hpp"
#include "platform/data/registry.hpp"
#include "platform/input/input.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/simulated_ads.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

struct Probe : Component {
    int updates = 0, fixedUpdates = 0, lateUpdates = 0, guiPasses = 0, repeats = 0;
    int gameWaits = 0, realWaits = 0, frameWaits = 0;
    int escapes = 0, fires = 0;
    void Update() override {
        ++updates;
        escapes += Input::GetKeyDown(KeyCode::Escape) ? 1 : 0;
        fires += Input::GetButtonDown("Fire1") ? 1 : 0;
    }
    void FixedUpdate() override { ++fixedUpdates; }
    void LateUpdate() override { ++lateUpdates; }
    void OnGUI() override { ++guiPasses; }
    void repeat() { ++repeats; }
    static void reflect(TypeBuilder<Probe>& t) { t.method("repeat", &Probe::repeat); }

    Task gameWait() {
        for (;;) {
            co_await WaitForSeconds(0.1);
            ++gameWaits;
        }
    }
    Task realWait() {
        for (;;) {
            co_await WaitForSecondsRealtime(0.1);
            ++realWaits;
        }
    }
    Task frameWait() {
        for (;;) {
            co_await NextFrame{};
            ++frameWaits;
        }
    }
    std::vector<int> counts() const {
        return {updates, fixedUpdates, lateUpdates, guiPasses, repeats, gameWaits, realWaits, frameWaits};
    }
};

class StandStillTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerType<Probe>("Probe");
        probe = &GameObject::Create("Probe").AddComponent<Probe>();
        probe->InvokeRepeating("repeat", 0.1, 0.1);
        probe->StartCoroutine(probe->gameWait());
        probe->StartCoroutine(probe->realWait());
        probe->StartCoroutine(probe->frameWait());
        source = StandStill::addSource([this] { return covered; });
        frames(30);
    }
    void TearDown() override {
        StandStill::removeSource(source);
        AdClients::reset();
        MainThread::drain();
        EngineTest::TearDown();
    }
    static bool soundPaused() { return Audio::nullBackend() && Audio::nullBackend()->paused(); }

    Probe* probe = nullptr;
    bool covered = false;
    StandStill::Id source = 0;
};

TEST_F(StandStillTest, NothingOfTheGameRunsWhileCoveredAndItGoesOnWhereItWas) {
    struct Case {
        const char* what;
        float timeScale;  // set by the game before the ad
        bool soundPaused; // the game's own sound pause before the ad
    };
    for (const Case& c : {Case{"playing", 1.0f, false}, Case{"paused by the game", 0.0f, true},
                          Case{"slowed down", 0.3f, false}}) {
        SCOPED_TRACE(c.what);
        Time::setTimeScale(c.timeScale);
        AudioListener::setPause(c.soundPaused);
        frames(2);
        covered = true;
        frames(1); // the frame that decides it
        const std::vector<int> before = probe->counts();
        const double time = Time::time(), unscaled = Time::unscaledTime();
        const auto frameCount = Time::frameCount();
        EXPECT_TRUE(StandStill::active());
        EXPECT_TRUE(soundPaused());

        // Two seconds under the ad, with keys, the fire button and movement given all the while.
        for (int i = 0; i < 120; ++i) {
            Input::pressKey(KeyCode::Escape);
            Input::setButton("Fire1", i % 2 == 0);
            frames(1);
        }
        Input::setButton("Fire1", false);
        EXPECT_EQ(probe->counts(), before) << "no callback, repeating call or coroutine of any clock ran";
        EXPECT_EQ(Time::time(), time);
        EXPECT_EQ(Time::deltaTime(), 0.0f);
        EXPECT_NEAR(Time::unscaledTime() - unscaled, 2.0, 1e-6) << "real time goes on";
        EXPECT_EQ(Time::frameCount(), frameCount + 120) << "frames are still drawn";
        EXPECT_EQ(Time::timeScale(), c.timeScale);
        EXPECT_EQ(AudioListener::pause(), c.soundPaused);

        // The ad closes with a press of Escape: that frame still belongs to the ad.
        covered = false;
        Input::pressKey(KeyCode::Escape);
        frames(1);
        EXPECT_EQ(probe->counts(), before);
        EXPECT_TRUE(StandStill::active());
        frames(1);
        EXPECT_FALSE(StandStill::active());
        EXPECT_EQ(probe->updates, before[0] + 1) << "the game goes on";
        EXPECT_EQ(probe->escapes, 0) << "no key given under the ad reaches the game";
        EXPECT_EQ(probe->fires, 0);
        EXPECT_EQ(soundPaused(), c.soundPaused) << "sound back to the game's own pause";
        EXPECT_EQ(Time::timeScale(), c.timeScale);
        EXPECT_NEAR(Time::time() - time, c.timeScale / 60.0, 1e-6) << "one frame of game time";
        frames(60);
        EXPECT_GT(probe->realWaits, before[6]);
        if (c.timeScale > 0) {
            EXPECT_GT(probe->gameWaits, before[5]);
        }
    }
}

// A full-screen ad of the simulated networks covers the game; its load time and auto-close count real
// time, so it comes up and goes away while the game stands still.
TEST_F(StandStillTest, ASimulatedFullScreenAdCoversTheGameWhileItsOwnClockRuns) {
    SimulatedAdsSettings s;
    s.analyticsFile = "";
    s.autoCloseSeconds = 1.0;
    for (auto& n : s.networks)
        n.delaySeconds = 0.5;
    SimulatedAds& ads = AdClients::installSimulated(s);
    AdClients::setFrameClock([] { return static_cast<double>(Time::unscaledDeltaTime()); });

    AdClients::startApp().ShowSplash();
    const double time = Time::time();
    int shownFor = 0;
    for (int i = 0; i < 180; ++i) {
        frames(1);
        shownFor += ads.currentlyShowing() ? 1 : 0;
    }
    EXPECT_FALSE(ads.currentlyShowing()) << "closed by itself after its second";
    EXPECT_NEAR(shownFor, 60, 2);
    // Three seconds of frames, one of them under the ad (and the frame that closed it).
    EXPECT_NEAR(Time::time() - time, 2.0, 3.0 / 60.0);
    EXPECT_FALSE(StandStill::active());
}

} // namespace
