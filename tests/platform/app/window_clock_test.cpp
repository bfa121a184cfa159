// The windowed game's clock under focus and minimise events, without a window: the events the window
// would send, then frames of real time. While the window is away no game time passes, nothing counted
// in it moves on (a coroutine's wait, the simulated ads' load and auto-close), drawing is capped, and
// the game goes on where it was.
#include <gtest/gtest.h>

#include "platform/app/window_clock.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/time.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/simulated_ads.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;
using Event = WindowClock::Event;

namespace {

constexpr double kFrame = 1.0 / 60.0;

class WindowClockTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SimulatedAdsSettings s;
        s.analyticsFile = "";
        s.autoCloseSeconds = 1.0;
        for (auto& n : s.networks) {
            n.delaySeconds = 0.5;
            n.fillProbability = 1.0;
        }
        ads = &AdClients::installSimulated(s);
        AdClients::setFrameClock([] { return static_cast<double>(Time::unscaledDeltaTime()); });
    }
    void TearDown() override {
        AdClients::reset();
        MainThread::drain();
        EngineTest::TearDown();
    }
    // `seconds` of real time in frames of 1/60 s; returns how many of them stepped the world.
    int run(double seconds) {
        int stepped = 0;
        for (int i = 0; i < static_cast<int>(seconds / kFrame + 0.5); ++i)
            stepped += clock.frame(kFrame) ? 1 : 0;
        return stepped;
    }
    WindowClock clock;
    SimulatedAds* ads = nullptr;
};

} // namespace

TEST_F(WindowClockTest, AwayTheGameClockStandsStillAndGoesOnWhereItWas) {
    struct Case {
        const char* what;
        std::vector<Event> away, back;
    };
    const std::vector<Case> cases = {
        {"focus lost", {Event::FocusLost}, {Event::FocusGained}},
        {"minimised", {Event::Minimised}, {Event::Restored}},
        {"minimised, then focus lost",
         {Event::Minimised, Event::FocusLost},
         {Event::Restored, Event::FocusGained}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock = WindowClock();
        run(0.2);
        const double time = Time::time(), unscaled = Time::unscaledTime();
        const auto frames = Time::frameCount();
        for (Event e : c.away)
            clock.onEvent(e);
        EXPECT_FALSE(clock.running());
        EXPECT_EQ(run(30.0), 0);
        EXPECT_EQ(Time::time(), time);
        EXPECT_EQ(Time::unscaledTime(), unscaled);
        EXPECT_EQ(Time::frameCount(), frames);

        for (Event e : c.back)
            clock.onEvent(e);
        EXPECT_TRUE(clock.running());
        // The first frame back may span all the time away in real time; it steps one still frame at
        // most, then frames step by their real delta again.
        EXPECT_TRUE(clock.frame(30.0));
        EXPECT_LE(Time::unscaledTime() - unscaled, 1.0 / WindowClock::kStillFps + 1e-9);
        const double before = Time::unscaledTime();
        EXPECT_TRUE(clock.frame(kFrame));
        EXPECT_NEAR(Time::unscaledTime() - before, kFrame, 1e-9);
    }
}

TEST_F(WindowClockTest, NoAdIsLoadedShownOrClosedByTimeAway) {
    // A splash asked for just before the window goes away is not shown while it is away.
    AdClients::startApp().ShowSplash();
    clock.onEvent(Event::FocusLost);
    run(20.0);
    MainThread::drain();
    EXPECT_FALSE(ads->currentlyShowing());
    clock.onEvent(Event::FocusGained);
    run(0.7);
    MainThread::drain();
    ASSERT_TRUE(ads->currentlyShowing()) << "the splash's load time runs once the window is back";

    // A shown ad's auto-close counts game time too: away for longer than it, it is still up after.
    run(0.3);
    clock.onEvent(Event::Minimised);
    run(20.0);
    clock.onEvent(Event::Restored);
    run(0.3);
    MainThread::drain();
    EXPECT_TRUE(ads->currentlyShowing());
    run(0.6);
    MainThread::drain();
    EXPECT_FALSE(ads->currentlyShowing());
}

TEST(WindowClock, DrawingIsCappedWhileAwayAndStopsWhileMinimised) {
    WindowClock c;
    EXPECT_TRUE(c.drawing());
    EXPECT_DOUBLE_EQ(c.minFrameSeconds(120), 1.0 / 120);
    EXPECT_DOUBLE_EQ(c.minFrameSeconds(0), 0.0);
    c.onEvent(Event::FocusLost);
    EXPECT_TRUE(c.drawing());
    EXPECT_DOUBLE_EQ(c.minFrameSeconds(120), 1.0 / WindowClock::kStillFps);
    c.onEvent(Event::Minimised);
    EXPECT_FALSE(c.drawing());
    EXPECT_DOUBLE_EQ(c.minFrameSeconds(120), WindowClock::kHiddenPollSeconds);
    c.onEvent(Event::Restored);
    EXPECT_TRUE(c.drawing());
    EXPECT_FALSE(c.running()) << "restored but still without the focus";
    c.onEvent(Event::FocusGained);
    EXPECT_TRUE(c.running());
}
