// The simulated ads' on-screen overlay: where banners and the full-screen ad sit and where taps go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app/window_ad_overlay.hpp"
#include "platform/app/window_runner.hpp"
#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/simulated_ads.hpp"

namespace {

using namespace engine;
using admob::AdRequest;

// Drives simulated banner and interstitial ads through load, layout and tap, checking the
// rectangles the overlay computes and whether it consumes each tap. Requests only make progress
// when the fixture drains the main-thread queue and ticks the simulation, so each test settles
// after loading and again before judging events. Coordinates have their origin at the bottom left,
// with y growing upwards.
constexpr glm::vec2 kScreen{1280.0f, 720.0f};

// Every network gets the same short delay and a fill probability of 1.0, so a load's outcome does
// not vary between runs. With auto-close at 0, a full-screen ad stays up until its close control
// is tapped.
SimulatedAdsSettings quickSettings() {
    SimulatedAdsSettings s;
    s.analyticsFile = "";
    s.autoCloseSeconds = 0;
    for (auto& n : s.networks) {
        n.delaySeconds = 0.1;
        n.fillProbability = 1.0;
    }
    return s;
}

class AdOverlayTest : public ::testing::Test {
protected:
    void SetUp() override { MainThread::drain(); }
    void TearDown() override { MainThread::drain(); }
    void settle() {
        for (int i = 0; i < 12; ++i) {
            MainThread::drain();
            sim.tick(1.0 / 60.0);
        }
    }
    ScopedCapture log;
    SimulatedAds sim{quickSettings()};
    admob::AdMobClient& admob = *sim.admob();
};

TEST_F(AdOverlayTest, BannersSitAtTheirAnchorsAndTakeTapsOnTheirStrip) {
    auto bottom =
        admob.CreateBannerView("unit-bottom", admob::AdSize::SmartBanner(), admob::AdPosition::Bottom);
    auto top = admob.CreateBannerView("unit-top", admob::AdSize::Banner(), admob::AdPosition::TopRight);
    std::vector<std::string> events;
    bottom->OnAdOpening += [&] { events.push_back("bottom opening"); };
    top->OnAdOpening += [&] { events.push_back("top opening"); };
    bottom->LoadAd(AdRequest::Builder().Build());
    top->LoadAd(AdRequest::Builder().Build());
    settle();

    const auto banners = sim.visibleBanners();
    const AdOverlay::Layout l = AdOverlay::layout(sim, kScreen);
    ASSERT_EQ(l.banners.size(), 2u);
    EXPECT_FALSE(l.fullScreen);
    // Rectangles are matched to banners by index, so this relies on layout keeping the order of
    // visibleBanners.
    for (size_t i = 0; i < banners.size(); ++i) {
        const Rect& r = l.banners[i];
        if (banners[i].anchor == "Bottom") {
            EXPECT_FLOAT_EQ(r.x, 0);
            EXPECT_FLOAT_EQ(r.y, 0);
            EXPECT_FLOAT_EQ(r.width, kScreen.x); // a smart banner spans the screen
        } else {
            // Anchored top right, the far edges must land on 1280 and 720.
            EXPECT_FLOAT_EQ(r.x + r.width, kScreen.x);
            EXPECT_FLOAT_EQ(r.y + r.height, kScreen.y);
            EXPECT_FLOAT_EQ(r.width, static_cast<float>(banners[i].width));
        }
    }

    EXPECT_FALSE(AdOverlay::tap(sim, {640, 360}, kScreen)); // the game's part of the screen
    EXPECT_TRUE(AdOverlay::tap(sim, {640, 10}, kScreen));
    EXPECT_TRUE(AdOverlay::tap(sim, {1270, 710}, kScreen));
    settle();
    // Comparing the whole list also proves that the tap in the middle opened nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"bottom opening", "top opening"}));
}

TEST_F(AdOverlayTest, FullScreenAdTakesEveryTapAndClosesOnItsCloseControl) {
    auto banner =
        admob.CreateBannerView("unit-bottom", admob::AdSize::SmartBanner(), admob::AdPosition::Bottom);
    bool bannerOpened = false;
    banner->OnAdOpening += [&] { bannerOpened = true; };
    banner->LoadAd(AdRequest::Builder().Build());
    auto ad = admob.CreateInterstitial("unit-interstitial");
    ad->LoadAd(AdRequest::Builder().Build());
    settle();
    ad->Show();
    ASSERT_TRUE(sim.currentlyShowing());

    const AdOverlay::Layout l = AdOverlay::layout(sim, kScreen);
    ASSERT_TRUE(l.fullScreen);
    EXPECT_FLOAT_EQ(l.panel.width, kScreen.x);
    EXPECT_FLOAT_EQ(l.panel.height, kScreen.y);
    EXPECT_TRUE(l.panel.contains({l.close.x, l.close.y}));

    EXPECT_FALSE(sim.currentlyShowing()->clicked);
    EXPECT_TRUE(AdOverlay::tap(sim, {640, 10}, kScreen)); // over the banner: the ad on top takes it
    EXPECT_TRUE(AdOverlay::tap(sim, {640, 360}, kScreen));
    settle();
    EXPECT_FALSE(bannerOpened);
    ASSERT_TRUE(sim.currentlyShowing());
    // A tap on the ad shows that it is opening the advertiser's page, and is recorded each time.
    EXPECT_TRUE(sim.currentlyShowing()->clicked);
    EXPECT_EQ(sim.record().find("screen", "ClickAd").size(), 2u);
    EXPECT_EQ(log->count("[ads-sim] Test ad: AdMob Interstitial tapped: opening the advertiser's page"), 1u);

    EXPECT_TRUE(
        AdOverlay::tap(sim, {l.close.x + l.close.width / 2, l.close.y + l.close.height / 2}, kScreen));
    EXPECT_FALSE(sim.currentlyShowing());
    EXPECT_FALSE(AdOverlay::tap(sim, {640, 360}, kScreen));
}

// A press that began before the ad came up is not a tap on it when it lifts; a press on the ad is.
TEST(WindowPointer, ATapBelongsToTheScreenThatSawItsPress) {
    MainThread::drain();
    SimulatedAds& ads = AdClients::installSimulated(quickSettings());
    auto ad = AdClients::admob().CreateInterstitial("unit-interstitial");
    ad->LoadAd(AdRequest::Builder().Build());
    for (int i = 0; i < 12; ++i) {
        MainThread::drain();
        ads.tick(1.0 / 60.0);
    }
    const glm::vec2 middle{640, 360};
    dispatchWindowPointer(middle, false, kScreen); // the finger goes down on the game
    ad->Show();
    ASSERT_TRUE(ads.currentlyShowing());
    dispatchWindowPointer(middle, true, kScreen); // and lifts over the ad that appeared meanwhile
    EXPECT_FALSE(ads.currentlyShowing()->clicked);
    dispatchWindowPointer(middle, true, kScreen); // a lift with no press seen is no tap either
    EXPECT_FALSE(ads.currentlyShowing()->clicked);

    dispatchWindowPointer(middle, false, kScreen);
    dispatchWindowPointer(middle, true, kScreen);
    EXPECT_TRUE(ads.currentlyShowing()->clicked);
    AdClients::reset();
    MainThread::drain();
}

} // namespace
