// The simulated ad clients driven by ticking: load delays, fill, failures, rewards, native ads, the
// one-ad-on-screen rule, repeatable runs, and events raised on a worker thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/services/id_mask.hpp"
#include "platform/services/simulated_ads.hpp"

namespace {

using namespace engine;
using admob::AdRequest;

// Time in these tests passes only through tick calls of this length, not by the wall clock, so a
// delay of 1.0 s falls due on the 60th tick however fast the test runs.
constexpr double kFrame = 1.0 / 60.0;

// A predictable base: each network takes one second to load and always fills, so a test sees a
// failed load only where it sets a fill sequence or a lower probability itself.
SimulatedAdsSettings quietSettings() {
    SimulatedAdsSettings s;
    s.analyticsFile = "";
    s.autoCloseSeconds = 0; // tests close ads themselves unless they test auto-close
    for (auto& n : s.networks) {
        n.delaySeconds = 1.0;
        n.fillProbability = 1.0;
    }
    return s;
}

// gtest builds a new fixture for each test, so the simulator, its record and its timers start
// fresh. The MainThread queue is static and outlives the fixture, which is why it is drained on
// both sides of a test.
class SimulatedAdsTest : public ::testing::Test {
protected:
    void SetUp() override { MainThread::drain(); } // nothing left over from another test
    // Runs before the fixture's members are destroyed, so work still queued is carried out while
    // the simulator exists.
    void TearDown() override { MainThread::drain(); }

    // One frame as the loop runs it: drain the main-thread queue, then tick.
    void frames(int n) {
        // The drain comes before the tick, so work that a tick posts to the main-thread queue is
        // run at the start of the next frame, not in the same one.
        for (int i = 0; i < n; ++i) {
            MainThread::drain();
            sim.tick(kFrame);
        }
    }
    // Rounds to the nearest whole frame. For s = 0.3 the product is about 18; adding 0.5 before
    // the cast gives 18 even if floating-point error put the product just below it.
    void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }

    SimulatedAds sim{quietSettings()};
    // Must stay below sim: members are initialised in the order they are declared, and this
    // reference is taken from the finished simulator.
    admob::AdMobClient& admob = *sim.admob();
};

TEST_F(SimulatedAdsTest, InterstitialLoadsAfterItsDelayAndIsUsedUpByShow) {
    auto ad = admob.CreateInterstitial("ca-app-pub-0000000000000000/1111111111");
    ad->LoadAd(AdRequest::Builder().Build());
    EXPECT_FALSE(ad->IsLoaded());
    // 59 frames are about 0.983 s, one frame short of the delay, so this and the next step pin the
    // load to the exact tick.
    frames(59);
    EXPECT_FALSE(ad->IsLoaded());
    frames(1); // 1.0 s at 60 frames per second
    EXPECT_TRUE(ad->IsLoaded());

    ad->Show();
    // An ASSERT rather than an EXPECT, because the following lines dereference the result and must
    // not run if nothing is on screen.
    ASSERT_TRUE(sim.currentlyShowing());
    EXPECT_EQ(sim.currentlyShowing()->network, "AdMob");
    EXPECT_EQ(sim.currentlyShowing()->format, "Interstitial");
    EXPECT_EQ(sim.currentlyShowing()->label, "Test ad: AdMob Interstitial");
    // The ad is used up as soon as it is shown, not when it is closed.
    EXPECT_FALSE(ad->IsLoaded());
    EXPECT_TRUE(sim.closeShownAd());
    EXPECT_FALSE(sim.currentlyShowing());

    ad->Show(); // used up: nothing shows
    EXPECT_FALSE(sim.currentlyShowing());
    // The refused Show is recorded as well as the one that worked; the "shown" argument tells them
    // apart.
    auto shows = sim.record().find("admob", "Interstitial.Show");
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_TRUE(shows[0].args["shown"].get<bool>());
    EXPECT_FALSE(shows[1].args["shown"].get<bool>());
}

TEST_F(SimulatedAdsTest, ShownAdClosesByItselfAfterAutoCloseTime) {
    sim.setAutoCloseSeconds(0.5);
    auto ad = admob.CreateInterstitial("unit-0001-xyz");
    ad->LoadAd(AdRequest::Builder().Build());
    seconds(1);
    ad->Show();
    ASSERT_TRUE(sim.currentlyShowing());
    // 0.5 s is 30 frames: after 29 the ad must still be up, and the next frame takes it down.
    frames(29);
    EXPECT_TRUE(sim.currentlyShowing());
    frames(1);
    EXPECT_FALSE(sim.currentlyShowing());
}

TEST_F(SimulatedAdsTest, RewardedVideoFailureThenRewardFlowInOrder) {
    // This is a copy of the network's settings, so the edits below reach the simulator only
    // through setNetwork.
    auto ns = sim.settings()[SimNetwork::AdMobRewardedVideo];
    // One outcome for each load that really starts: the first fails, the second fills. The
    // sequence wins over the fill probability, which is still 1.0 here.
    ns.fillSequence = {false, true};
    ns.failureMessage = "Internal error";
    ns.rewardAmount = 10;
    ns.rewardType = "coins";
    sim.setNetwork(SimNetwork::AdMobRewardedVideo, ns);

    auto video = admob.RewardBasedVideo();
    EXPECT_EQ(video, admob.RewardBasedVideo()); // one shared object
    std::vector<std::string> events;
    // Subscribed twice, as a game that requests twice does: each event is seen twice.
    for (int i = 0; i < 2; ++i) {
        video->OnAdLoaded += [&] { events.push_back("loaded"); };
        video->OnAdFailedToLoad +=
            [&](const admob::AdFailedToLoadEventArgs& e) { events.push_back("failed:" + e.Message); };
        video->OnAdOpening += [&] { events.push_back("opening"); };
        video->OnAdStarted += [&] { events.push_back("started"); };
        video->OnAdRewarded += [&](const admob::Reward& r) {
            events.push_back("rewarded:" + std::to_string(static_cast<int>(r.Amount)) + ":" + r.Type);
        };
        video->OnAdClosed += [&] { events.push_back("closed"); };
        video->OnAdLeavingApplication += [&] { events.push_back("left"); };
    }

    video->LoadAd(AdRequest::Builder().Build(), "rewarded-unit-1234");
    EXPECT_TRUE(events.empty()); // never raised from inside the call
    seconds(1);
    // Two equal entries come from the two subscriptions, not from two failures: a single load was
    // started.
    EXPECT_EQ(events, (std::vector<std::string>{"failed:Internal error", "failed:Internal error"}));
    EXPECT_FALSE(video->IsLoaded());
    // After a failed load there is nothing to show, so this call must leave the screen empty.
    video->Show();
    EXPECT_FALSE(sim.currentlyShowing());

    events.clear();
    video->LoadAd(AdRequest::Builder().Build(), "rewarded-unit-1234");
    video->LoadAd(AdRequest::Builder().Build(), "rewarded-unit-1234"); // ignored while loading
    seconds(1);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "loaded"}));
    EXPECT_TRUE(video->IsLoaded());

    events.clear();
    video->Show();
    EXPECT_FALSE(video->IsLoaded());
    ASSERT_TRUE(sim.currentlyShowing());
    EXPECT_EQ(sim.currentlyShowing()->format, "RewardedVideo");
    // Show puts the ad up at once but raises none of its events from inside the call; they arrive
    // during the next frame.
    EXPECT_TRUE(events.empty());
    frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"opening", "opening", "started", "started"}));
    events.clear();
    // Click and close both happen before a frame runs, so their events arrive together. The order
    // still matters: leaving the application first, then the reward, and closed last, so a game
    // has its reward before it handles the close.
    EXPECT_TRUE(sim.clickShownAd());
    EXPECT_TRUE(sim.closeShownAd());
    frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"left", "left", "rewarded:10:coins", "rewarded:10:coins",
                                                "closed", "closed"}));
    // The three calls are the failed load, the filled one and the one ignored while loading. Index
    // 2 is the ignored call, which is recorded but marked as not started.
    auto loads = sim.record().find("admob", "RewardBasedVideo.LoadAd");
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_FALSE(loads[2].args["started"].get<bool>());
}

TEST_F(SimulatedAdsTest, BannerAndNativeExpressViewsLoadShowHideAndReportTaps) {
    auto ns = sim.settings()[SimNetwork::AdMobNativeExpress];
    // A fill sequence would override the probability, so it has to be emptied before a probability
    // of 0 can make each native load fail.
    ns.fillSequence.clear();
    ns.fillProbability = 0;
    ns.failureMessage = "Network error";
    sim.setNetwork(SimNetwork::AdMobNativeExpress, ns);

    auto banner =
        admob.CreateBannerView("banner-unit-5555", admob::AdSize::SmartBanner(), admob::AdPosition::Bottom);
    auto native =
        admob.CreateNativeExpressAdView("native-unit-6666", admob::AdSize(360, 320), admob::AdPosition::Top);
    std::vector<std::string> events;
    banner->OnAdLoaded += [&] { events.push_back("banner loaded"); };
    banner->OnAdOpening += [&] { events.push_back("banner opening"); };
    banner->OnAdLeavingApplication += [&] { events.push_back("banner left"); };
    banner->OnAdClosed += [&] { events.push_back("banner closed"); };
    native->OnAdFailedToLoad +=
        [&](const admob::AdFailedToLoadEventArgs& e) { events.push_back("native failed: " + e.Message); };
    banner->LoadAd(AdRequest::Builder().Build());
    native->LoadAd(AdRequest::Builder().Build());
    // A created banner is not visible until its load has completed, even though LoadAd has been
    // called.
    EXPECT_TRUE(sim.visibleBanners().empty());
    seconds(1);
    // Both loads have the same delay and end on the same tick; their events come in the order the
    // loads were started, banner first.
    EXPECT_EQ(events, (std::vector<std::string>{"banner loaded", "native failed: Network error"}));

    auto visible = sim.visibleBanners();
    // Only the banner is listed: the native view's load failed, so it has nothing to display.
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0].network, "AdMob");
    EXPECT_EQ(visible[0].format, "Banner");
    EXPECT_EQ(visible[0].anchor, "Bottom");
    // A smart banner reports the FullWidth marker as its width instead of a fixed size.
    EXPECT_EQ(visible[0].width, admob::AdSize::FullWidth);

    banner->Hide();
    EXPECT_TRUE(sim.visibleBanners().empty());
    // Hide keeps the loaded ad, so Show brings it back without another LoadAd.
    banner->Show();
    ASSERT_EQ(sim.visibleBanners().size(), 1u);

    events.clear();
    EXPECT_TRUE(sim.clickBanner(0));
    // The argument is an index into the visible banners. With one banner visible, index 1 is past
    // the end: the call returns false and adds no events to the list checked below.
    EXPECT_FALSE(sim.clickBanner(1));
    frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"banner opening", "banner left", "banner closed"}));

    auto created = sim.record().find("admob", "CreateNativeExpressAdView");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].args["width"], 360);
    EXPECT_EQ(created[0].args["height"], 320);
    // A size built from a plain width and height, here 360 by 320, is recorded under the name
    // "Custom".
    EXPECT_EQ(created[0].args["size"], "Custom");
}

TEST_F(SimulatedAdsTest, NativeTemplateAdCarriesTemplateIdAndAssets) {
    auto ns = sim.settings()[SimNetwork::AdMobNativeTemplate];
    ns.templateId = "87654321";
    // The fields are the asset name, whether it is an image, its text, then the width, height and
    // colour of the image. A text asset leaves the last three at 0.
    ns.assets = {{"Image2", true, "", 4, 2, 0x112233}, {"Headline", false, "Play now", 0, 0, 0}};
    ns.fillSequence = {true, false};
    ns.failureMessage = "No ad config.";
    sim.setNetwork(SimNetwork::AdMobNativeTemplate, ns);

    auto loader = admob.NewAdLoaderBuilder("/1234567/native/test").ForCustomNativeAd("87654321").Build();
    EXPECT_EQ(loader->AdUnitId(), "/1234567/native/test");
    // The handler stores the shared pointer here, which keeps the ad alive after the event has
    // returned.
    std::shared_ptr<admob::CustomNativeTemplateAd> got;
    std::vector<std::string> failures;
    loader->OnCustomNativeTemplateAdLoaded +=
        [&](std::shared_ptr<admob::CustomNativeTemplateAd> ad) { got = ad; };
    loader->OnAdFailedToLoad +=
        [&](const admob::AdFailedToLoadEventArgs& e) { failures.push_back(e.Message); };
    loader->LoadAd(AdRequest::Builder().Build());
    seconds(1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->GetCustomTemplateId(), "87654321");
    EXPECT_EQ(got->GetAvailableAssetNames(), (std::vector<std::string>{"Image2", "Headline"}));
    EXPECT_EQ(got->GetText("Headline"), "Play now");
    EXPECT_EQ(got->GetText("Missing"), "");
    // "Headline" exists but is a text asset, so asking for its texture gives null, not an empty
    // image.
    EXPECT_EQ(got->GetTexture("Headline"), nullptr);
    auto image = got->GetTexture("Image2");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 2);
    // 4 x 2 pixels at four bytes each make 32 bytes.
    ASSERT_EQ(image->rgba.size(), 32u);
    // The colour 0x112233 is split into red 0x11, green 0x22 and blue 0x33, and each pixel gets a
    // full alpha of 0xff.
    EXPECT_EQ(image->rgba[0], 0x11);
    EXPECT_EQ(image->rgba[1], 0x22);
    EXPECT_EQ(image->rgba[2], 0x33);
    EXPECT_EQ(image->rgba[3], 0xff);

    // "MainImage" is not one of the two assets set above. The click is recorded with the name as
    // given, without a check against the asset list.
    got->PerformClick("MainImage");
    got->RecordImpression();
    auto clicks = sim.record().find("admob", "CustomNativeTemplateAd.PerformClick");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].args["asset"], "MainImage");
    EXPECT_EQ(clicks[0].args["templateId"], "87654321");
    EXPECT_EQ(sim.record().count("admob", "CustomNativeTemplateAd.RecordImpression"), 1u);

    // The same loader can load again; this load takes the second entry of the fill sequence and
    // fails.
    loader->LoadAd(AdRequest::Builder().Build());
    seconds(1);
    EXPECT_EQ(failures, (std::vector<std::string>{"No ad config."}));
}

TEST_F(SimulatedAdsTest, AppLovinPreloadsOnlyWhenInitialisedAndOncePerZone) {
    auto& lovin = *sim.appLovin();
    engine::ScopedCapture cap;
    lovin.PreloadInterstitial(AppLovinClient::DefaultZone);
    // Waits out the full load delay, so the check below shows that the early preload was dropped
    // and not merely late.
    seconds(1);
    EXPECT_FALSE(lovin.HasPreloadedInterstitial(AppLovinClient::DefaultZone));
    EXPECT_TRUE(cap->contains("[ads-sim] AppLovin preload before InitializeSdk"));

    // The key is set before InitializeSdk, and only preloads made after that call start a load.
    lovin.SetSdkKey("applovin-sdk-key-abcdefghijklmnop");
    lovin.InitializeSdk();
    lovin.PreloadInterstitial(AppLovinClient::DefaultZone);
    lovin.PreloadInterstitial(AppLovinClient::DefaultZone); // already loading: no second load
    seconds(1);
    EXPECT_TRUE(lovin.HasPreloadedInterstitial(AppLovinClient::DefaultZone));
    lovin.ShowPreloadedInterstitial(AppLovinClient::DefaultZone);
    ASSERT_TRUE(sim.currentlyShowing());
    EXPECT_EQ(sim.currentlyShowing()->network, "AppLovin");
    EXPECT_FALSE(lovin.HasPreloadedInterstitial(AppLovinClient::DefaultZone));

    // All three calls are recorded, but only the middle one started a load: the first came before
    // initialisation and the third while the zone was already loading.
    auto preloads = sim.record().find("applovin", "PreloadInterstitial");
    ASSERT_EQ(preloads.size(), 3u);
    EXPECT_FALSE(preloads[0].args["started"].get<bool>());
    EXPECT_TRUE(preloads[1].args["started"].get<bool>());
    EXPECT_FALSE(preloads[2].args["started"].get<bool>());
}

TEST_F(SimulatedAdsTest, OnlyOneFullScreenAdAtATime) {
    auto& lovin = *sim.appLovin();
    lovin.SetSdkKey("applovin-sdk-key-abcdefghijklmnop");
    lovin.InitializeSdk();
    lovin.PreloadInterstitial(AppLovinClient::DefaultZone);
    auto inter = admob.CreateInterstitial("unit-0001-xyz");
    inter->LoadAd(AdRequest::Builder().Build());
    // Both networks finish loading in the same second, so from here the only thing that can keep
    // an ad off the screen is another ad.
    seconds(1);

    lovin.ShowPreloadedInterstitial(AppLovinClient::DefaultZone);
    inter->Show();
    EXPECT_EQ(sim.currentlyShowing()->network, "AppLovin");
    EXPECT_TRUE(inter->IsLoaded()); // refused, so not used up
    sim.closeShownAd();
    // Works without a new LoadAd, because the refused Show left the interstitial loaded.
    inter->Show();
    EXPECT_EQ(sim.currentlyShowing()->network, "AdMob");
}

TEST_F(SimulatedAdsTest, NimboKeepsItsPlacementLoadedAndRetriesAfterNoFill) {
    auto ns = sim.settings()[SimNetwork::Nimbo];
    // The three outcomes are used in turn by the load that Initialize starts, by the retry after
    // no fill, and by the reload after the show.
    ns.fillSequence = {false, true, true};
    sim.setNetwork(SimNetwork::Nimbo, ns);
    auto& nimbo = *sim.nimbo();

    EXPECT_TRUE(nimbo.IsSupported());
    EXPECT_FALSE(nimbo.IsInitialized());
    EXPECT_FALSE(nimbo.IsReady("video"));
    nimbo.Initialize("nimbo-game-id-998877");
    EXPECT_TRUE(nimbo.IsInitialized());
    seconds(1);
    EXPECT_FALSE(nimbo.IsReady("video")); // first attempt did not fill
    // No call is made in between: the client retries by itself, and the second attempt completes
    // within this second.
    seconds(1);
    EXPECT_TRUE(nimbo.IsReady("video"));
    EXPECT_FALSE(nimbo.IsReady("rewardedVideo"));

    nimbo.Show("video");
    ASSERT_TRUE(sim.currentlyShowing());
    EXPECT_EQ(sim.currentlyShowing()->network, "Nimbo");
    EXPECT_FALSE(nimbo.IsReady("video"));
    sim.closeShownAd();
    // One extra frame leaves room for the close to be handled before the one-second reload is
    // waited for.
    frames(1);
    seconds(1);
    EXPECT_TRUE(nimbo.IsReady("video")); // reloaded after the show
}

TEST_F(SimulatedAdsTest, NimboOnUnsupportedDeviceStaysUninitialised) {
    auto ns = sim.settings()[SimNetwork::Nimbo];
    ns.supported = false;
    sim.setNetwork(SimNetwork::Nimbo, ns);
    auto& nimbo = *sim.nimbo();
    EXPECT_FALSE(nimbo.IsSupported());
    nimbo.Initialize("nimbo-game-id-998877");
    // Twice the load delay, so a load started in spite of the missing support would have had time
    // to finish.
    seconds(2);
    EXPECT_FALSE(nimbo.IsInitialized());
    EXPECT_FALSE(nimbo.IsReady("video"));
}

TEST_F(SimulatedAdsTest, StartAppSplashShowsOncePerRunAndBannersExistAtOnce) {
    auto& startApp = *sim.startApp();
    // 30 calls in half a second all fall within the one-second load delay, so repeated calls must
    // not start the load again or queue further splashes.
    for (int i = 0; i < 30; ++i) {
        startApp.ShowSplash(); // every GUI pass
        frames(1);
    }
    seconds(1);
    ASSERT_TRUE(sim.currentlyShowing());
    EXPECT_EQ(sim.currentlyShowing()->format, "Splash");
    sim.closeShownAd();
    // 90 frames are 1.5 s, longer than the load delay, so a second splash would have had time to
    // appear.
    for (int i = 0; i < 90; ++i) {
        startApp.ShowSplash();
        frames(1);
    }
    EXPECT_FALSE(sim.currentlyShowing());
    // Each call is recorded (30 + 90 = 120), while "Splash.Shown" is recorded only for the one
    // that reached the screen.
    EXPECT_EQ(sim.record().count("startapp", "ShowSplash"), 120u);
    EXPECT_EQ(sim.record().count("startapp", "Splash.Shown"), 1u);

    EXPECT_FALSE(startApp.IsBannerExist(StartAppBannerPosition::Bottom));
    startApp.AddBanner(StartAppBannerType::Automatic, StartAppBannerPosition::Bottom);
    // Checked without a tick in between: the banner exists as soon as AddBanner returns.
    EXPECT_TRUE(startApp.IsBannerExist(StartAppBannerPosition::Bottom));
    EXPECT_FALSE(startApp.IsBannerExist(StartAppBannerPosition::Top));
    ASSERT_EQ(sim.visibleBanners().size(), 1u);
    EXPECT_EQ(sim.visibleBanners()[0].network, "StartApp");
    startApp.RemoveBanner(StartAppBannerPosition::Bottom);
    EXPECT_FALSE(startApp.IsBannerExist(StartAppBannerPosition::Bottom));
    EXPECT_TRUE(sim.visibleBanners().empty());
}

TEST_F(SimulatedAdsTest, DroppedObjectsGoQuiet) {
    auto inter = admob.CreateInterstitial("unit-0001-xyz");
    inter->LoadAd(AdRequest::Builder().Build());
    auto banner = admob.CreateBannerView("banner-unit-5555", admob::AdSize::Banner(), admob::AdPosition::Top);
    banner->LoadAd(AdRequest::Builder().Build());
    inter.reset();
    banner.reset();
    seconds(1);
    // Fill is certain in these settings, so a count of 0 can only mean that the dropped object
    // suppressed its own completion.
    EXPECT_EQ(sim.record().count("admob", "Interstitial.Loaded"), 0u);
    EXPECT_EQ(sim.record().count("admob", "BannerView.OnAdLoaded"), 0u);
    EXPECT_TRUE(sim.visibleBanners().empty());
    // The timers of dropped objects still run out and are removed; they do nothing when they fire.
    EXPECT_EQ(sim.pendingTimers(), 0u);
}

// A scripted session with random fill; the same seed must give the same record, line for line.
std::string runSession(std::uint32_t seed, bool worker) {
    auto settings = quietSettings();
    settings.seed = seed;
    settings.eventsFromWorkerThread = worker;
    // 0.25 s is 15 frames and the 0.2 s load delay is 12, both shorter than the 20 frames of a
    // round. An ad shown in one round is therefore closed, and its replacement's load settled, by
    // the next.
    settings.autoCloseSeconds = 0.25;
    for (auto& n : settings.networks) {
        n.fillProbability = 0.5;
        n.delaySeconds = 0.2;
    }
    // Each run has its own simulator, so the seed and the settings alone decide where it starts.
    SimulatedAds sim(settings);
    auto& admob = *sim.admob();
    auto& lovin = *sim.appLovin();
    lovin.SetSdkKey("applovin-sdk-key-abcdefghijklmnop");
    lovin.InitializeSdk();
    sim.nimbo()->Initialize("nimbo-game-id-998877");
    auto video = admob.RewardBasedVideo();
    std::shared_ptr<admob::InterstitialAd> inter;
    for (int round = 0; round < 40; ++round) {
        // The pointer is null in the first round. Later the old interstitial is shown if it filled
        // and then replaced by a new object.
        if (inter && inter->IsLoaded()) inter->Show();
        inter = admob.CreateInterstitial("inter-unit-0001");
        inter->LoadAd(AdRequest::Builder().Build());
        if (video->IsLoaded()) video->Show();
        video->LoadAd(AdRequest::Builder().Build(), "rewarded-unit-1234");
        lovin.PreloadInterstitial(AppLovinClient::DefaultZone);
        if (lovin.HasPreloadedInterstitial(AppLovinClient::DefaultZone))
            lovin.ShowPreloadedInterstitial(AppLovinClient::DefaultZone);
        // Several ads can be ready in the same round. The first Show wins, in the order
        // interstitial, rewarded video, AppLovin, Nimbo; the others are refused because one ad is
        // already on screen, which makes the order of these calls part of the record.
        if (sim.nimbo()->IsReady("video")) sim.nimbo()->Show("video");
        for (int f = 0; f < 20; ++f) {
            MainThread::drain();
            sim.tick(kFrame);
        }
    }
    // Runs what the last tick posted, so that it belongs to this run and does not leak into the
    // next one through the shared queue.
    MainThread::drain();
    return sim.record().toJsonLines();
}

TEST_F(SimulatedAdsTest, SameSeedGivesTheSameRecord) {
    const auto a = runSession(42, false);
    const auto b = runSession(42, false);
    const auto c = runSession(43, false);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // With a worker thread the events come one frame later, but a run still repeats exactly.
    EXPECT_EQ(runSession(42, true), runSession(42, true));
    // Keeps the comparisons meaningful: the session must contain at least one shown ad and one
    // failed load.
    EXPECT_NE(a.find("\"shown\":true"), std::string::npos);
    EXPECT_NE(a.find("FailedToLoad"), std::string::npos);
}

// The ad objects a controller holds, made the same way in each set (as a replay makes its controller
// again before putting a saved state back).
struct Held {
    std::shared_ptr<admob::BannerView> banner;
    std::shared_ptr<admob::InterstitialAd> inter;
    std::shared_ptr<admob::RewardBasedVideoAd> video;
    int loaded = 0; // the banner's OnAdLoaded handler ran
};
// Both sets must make their objects through this function, in the same order, because restoreState
// puts saved views back onto objects that already exist and does not create them.
void makeHeld(SimulatedAds& sim, Held& h) {
    auto& admob = *sim.admob();
    h.banner =
        admob.CreateBannerView("banner-unit-5555", admob::AdSize::SmartBanner(), admob::AdPosition::Bottom);
    // The handler keeps a reference to h, so the Held must stay where it is for as long as the
    // banner can raise events.
    h.banner->OnAdLoaded += [&h] { ++h.loaded; };
    h.inter = admob.CreateInterstitial("inter-unit-0001");
    h.video = admob.RewardBasedVideo();
}
// What both sets do after the save: each frame, an interstitial and an AppLovin ad shown when ready (and
// their next loads asked for), closed a few frames later; random fill, so the draws must line up too.
void playOn(SimulatedAds& sim, Held& h, int frames) {
    auto& lovin = *sim.appLovin();
    for (int f = 0; f < frames; ++f) {
        // Closes on multiples of 7, before a new ad can be shown in the same frame: an ad shown at
        // f = 3 goes at f = 7, one shown at f = 7 stays until f = 14. That is well before the 18
        // frames of auto-close.
        if (sim.currentlyShowing() && f % 7 == 0) sim.closeShownAd();
        // The next interstitial is asked for only here, so once a load fails no more follow. The
        // AppLovin preload below is asked for in each frame and keeps the draws going.
        if (h.inter->IsLoaded()) {
            h.inter->Show();
            h.inter = sim.admob()->CreateInterstitial("inter-unit-0001");
            h.inter->LoadAd(AdRequest::Builder().Build());
        }
        lovin.PreloadInterstitial(AppLovinClient::DefaultZone);
        if (lovin.HasPreloadedInterstitial(AppLovinClient::DefaultZone))
            lovin.ShowPreloadedInterstitial(AppLovinClient::DefaultZone);
        MainThread::drain();
        sim.tick(kFrame);
    }
}
// The record from entry `from` on, without the running numbers.
std::vector<std::string> recordFrom(const SimulatedAds& sim, size_t from) {
    std::vector<std::string> out;
    const auto entries = const_cast<SimulatedAds&>(sim).record().entries();
    for (size_t i = from; i < entries.size(); ++i) {
        auto j = entries[i].toJson();
        // The two sets made different numbers of entries before the mark, so their running numbers
        // differ even where the events are the same.
        j.erase("seq");
        out.push_back(j.dump());
    }
    return out;
}

// A saved state put back over a fresh set (whose own objects, made again, took other ids and fill
// draws) carries every pending load into it: each completes on the same tick with the same outcome,
// and the two sets go on alike, draw for draw.
TEST_F(SimulatedAdsTest, ASavedStateCarriesPendingCallbacksIntoAFreshSet) {
    auto settings = quietSettings();
    for (auto& n : settings.networks)
        n.fillProbability = 0.5;
    settings.autoCloseSeconds = 0.3;
    SimulatedAds a(settings);
    Held ha;
    makeHeld(a, ha);
    // Early loads done, then more asked for just before the save: they complete after it.
    ha.banner->LoadAd(AdRequest::Builder().Build());
    ha.video->LoadAd(AdRequest::Builder().Build(), "rewarded-unit-1234");
    a.appLovin()->SetSdkKey("applovin-sdk-key-abcdefghijklmnop");
    a.appLovin()->InitializeSdk();
    a.nimbo()->Initialize("nimbo-game-id-998877");
    // 70 frames are about 1.17 s, enough for the one-second loads asked for above to finish.
    for (int f = 0; f < 70; ++f)
        a.tick(kFrame);
    ha.inter->LoadAd(AdRequest::Builder().Build());
    ha.banner->LoadAd(AdRequest::Builder().Build());
    a.appLovin()->PreloadInterstitial(AppLovinClient::DefaultZone);
    a.startApp()->ShowSplash();
    auto dropped = a.admob()->CreateInterstitial("inter-unit-0002"); // its load is pending, it is gone
    dropped->LoadAd(AdRequest::Builder().Build());
    dropped.reset();
    // 20 frames are a third of a second, so the loads just started still have about 40 frames to
    // go when the state is saved.
    for (int f = 0; f < 20; ++f)
        a.tick(kFrame);
    ASSERT_GE(a.pendingTimers(), 4u);
    nlohmann::json state;
    ASSERT_EQ(a.saveState(state), "");

    SimulatedAds b(settings);
    Held hb;
    makeHeld(b, hb);
    hb.banner->LoadAd(AdRequest::Builder().Build()); // made again with loads of its own: overwritten
    ASSERT_EQ(b.restoreState(state), "");
    EXPECT_EQ(b.pendingTimers(), a.pendingTimers() - 1); // the gone interstitial's load would do nothing
    nlohmann::json again;
    // Saves the restored set straight away, before it ticks, to compare what arrived with what was
    // saved.
    ASSERT_EQ(b.saveState(again), "");
    EXPECT_EQ(again["timers"].size(), state["timers"].size() - 1);
    // The timer lists differ by the dropped interstitial's entry, so they are compared by length
    // only and then removed before the full comparison.
    again.erase("timers");
    nlohmann::json saved = state;
    saved.erase("timers");
    EXPECT_EQ(again, saved); // every other field as saved

    // The records may differ in length before this point, so each set gets its own mark and only
    // the entries after it are compared.
    const size_t markA = a.record().size(), markB = b.record().size();
    // 240 frames are 4 s, long enough for the restored loads to complete and for several later
    // ones that depend on the restored random state.
    playOn(a, ha, 240);
    playOn(b, hb, 240);
    const auto tailA = recordFrom(a, markA);
    EXPECT_EQ(recordFrom(b, markB), tailA);
    EXPECT_EQ(hb.loaded, ha.loaded - 1); // the load before the save fired its handler in `a` only
    // Looks for a text in the common tail, to show that the two equal tails really contain a
    // completed load and a shown ad.
    const auto has = [&](const char* text) {
        return std::any_of(tailA.begin(), tailA.end(),
                           [&](const std::string& l) { return l.find(text) != l.npos; });
    };
    EXPECT_TRUE(has("Interstitial.Loaded") || has("Interstitial.FailedToLoad")); // the pending load landed
    EXPECT_TRUE(has("\"shown\":true"));
    nlohmann::json endA, endB;
    // Whether an ad is up after the last frame depends on the random draws, so the expected answer
    // is chosen to match.
    ASSERT_EQ(a.saveState(endA), a.currentlyShowing() ? "a full-screen ad is on screen" : "");
    ASSERT_EQ(b.saveState(endB), b.currentlyShowing() ? "a full-screen ad is on screen" : "");
    EXPECT_EQ(endA, endB);
}

// What a saved state cannot hold is refused, never left out.
TEST_F(SimulatedAdsTest, AStateIsNotSavedWhileAnAdShowsOrEventsComeFromAWorker) {
    auto ad = admob.CreateInterstitial("inter-unit-0001");
    ad->LoadAd(AdRequest::Builder().Build());
    seconds(1);
    ad->Show();
    nlohmann::json state;
    EXPECT_EQ(sim.saveState(state), "a full-screen ad is on screen");
    sim.closeShownAd();
    // Saving works again as soon as the ad is closed; no frame has to pass first.
    EXPECT_EQ(sim.saveState(state), "");
    sim.setEventsFromWorkerThread(true);
    // The same state was saved a moment ago, so the worker mode alone is what causes the refusal.
    EXPECT_EQ(sim.saveState(state), "ad events come from a worker thread");
    sim.setEventsFromWorkerThread(false);
    // Another set's objects do not fit: the state names a view this set never made again.
    auto banner = admob.CreateBannerView("banner-unit-5555", admob::AdSize::Banner(), admob::AdPosition::Top);
    ASSERT_EQ(sim.saveState(state), "");
    // This set has made no views, so the saved ones have nothing to be put back onto, and
    // restoreState returns a message instead of creating them.
    SimulatedAds other(quietSettings());
    EXPECT_NE(other.restoreState(state).find("AdMob views were saved"), std::string::npos);
}

TEST_F(SimulatedAdsTest, WorkerThreadEventsArriveOnMainThreadOnceAndInOrder) {
    sim.setEventsFromWorkerThread(true);
    const auto mainThread = std::this_thread::get_id();
    constexpr int kViews = 120;
    std::vector<std::shared_ptr<admob::BannerView>> views;
    std::vector<int> order;
    bool offMainThread = false;
    for (int i = 0; i < kViews; ++i) {
        auto ns = sim.settings()[SimNetwork::AdMobBanner];
        // For example i = 23 gets a delay of 3 frames. Ten delays over 120 views give 12 views for
        // each delay.
        ns.delaySeconds = (i % 10) * kFrame; // several due in the same tick, spread over ten ticks
        sim.setNetwork(SimNetwork::AdMobBanner, ns);
        auto v = admob.CreateBannerView("banner-unit-5555", admob::AdSize::Banner(), admob::AdPosition::Top);
        v->OnAdLoaded += [&, i] {
            offMainThread |= std::this_thread::get_id() != mainThread;
            order.push_back(i);
        };
        v->LoadAd(AdRequest::Builder().Build());
        // The views must be kept: a banner that is dropped raises no events.
        views.push_back(v);
    }

    sim.tick(kFrame); // the first events are handed to the worker and posted, not yet raised
    EXPECT_TRUE(order.empty());
    // Checked straight after tick without waiting, so tick must not return before the worker has
    // posted its batch. The repeatable worker runs depend on this as well.
    EXPECT_GT(MainThread::pending(), 0u);
    for (int f = 0; f < 12; ++f) {
        size_t before = order.size();
        MainThread::drain();
        EXPECT_EQ(MainThread::pending(), 0u);
        // Delays of 0 and 1 frame share the first tick, so ten delays make nine batches: f = 0
        // raises 24 events and f = 1 to 8 raise 12 each, 120 in all.
        if (f < 9) { // each tick's batch lands in the next frame
            EXPECT_GT(order.size(), before) << "frame " << f;
        }
        sim.tick(kFrame);
    }
    MainThread::drain();

    EXPECT_FALSE(offMainThread);
    ASSERT_EQ(order.size(), static_cast<size_t>(kViews));
    EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), static_cast<size_t>(kViews)); // none doubled
    // In due order (delays 0 and one frame share the first tick, delay 0 first); equal delays in the
    // order their loads were started.
    std::vector<int> expected;
    // Gives 0, 10, ... 110 for delay 0, then 1, 11, ... 111 for one frame, and so on up to 119.
    for (int d = 0; d < 10; ++d)
        for (int i = d; i < kViews; i += 10)
            expected.push_back(i);
    EXPECT_EQ(order, expected);
}

TEST_F(SimulatedAdsTest, IdsAreMaskedInRecordAndLog) {
    const std::string unit = "ca-app-pub-3940256099942544/1033173712";
    const std::string key = "applovin-sdk-key-abcdefghijklmnop";
    // Opened before the first client call, so that the log lines of creation and initialisation
    // are searched too.
    engine::ScopedCapture cap;
    auto inter = admob.CreateInterstitial(unit);
    inter->LoadAd(AdRequest::Builder().Build());
    admob.Initialize("ca-app-pub-3940256099942544~3347511713");
    sim.appLovin()->SetSdkKey(key);
    sim.nimbo()->Initialize("1234567");
    seconds(1);

    const auto lines = sim.record().toJsonLines();
    // Each id passed in above is looked for in full, both in the exported record and in each
    // captured log text.
    for (const auto& secret :
         {unit, key, std::string("ca-app-pub-3940256099942544~3347511713"), std::string("1234567")}) {
        EXPECT_EQ(lines.find(secret), std::string::npos) << secret;
        for (const auto& text : cap->texts())
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
    auto created = sim.record().find("admob", "CreateInterstitial");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].args["unit"]["masked"], "ca-a***12");
    // The hash lets entries for the same id be matched with each other without storing the id; the
    // next check shows that ids differing only in their last digit stay distinct.
    EXPECT_EQ(created[0].args["unit"]["hash"], idHash(unit));
    EXPECT_NE(idHash(unit), idHash("ca-app-pub-3940256099942544/1033173711"));
    // Seven characters are too few to show a part of, so the mask is seven stars.
    EXPECT_EQ(sim.record().find("nimbo", "Initialize")[0].args["gameId"]["masked"], "*******");
    EXPECT_TRUE(cap->contains("[ads-sim] AdMob Interstitial loaded (ca-a***12 #" + idHash(unit) + ")"));
}

TEST(IdMask, KeepsFourAndTwoOfLongIdsAndHidesShortOnes) {
    struct Case {
        const char* id;
        const char* masked;
    };
    // The limit lies between 8 and 9 characters: up to 8 each character becomes a star, and from 9
    // the first four and last two are kept around exactly three stars, so a long mask does not
    // give away the length.
    const Case cases[] = {
        {"", ""},
        {"abc", "***"},
        {"12345678", "********"},
        {"123456789", "1234***89"},
        {"ca-app-pub-0000000000000000/1111111111", "ca-a***11"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maskId(c.id), c.masked) << c.id;
    EXPECT_EQ(idHash("abc"), idHash("abc"));
    // Eight characters are the 32-bit hash written in hexadecimal.
    EXPECT_EQ(idHash("abc").size(), 8u);
    EXPECT_EQ(idHash(""), "811c9dc5"); // FNV-1a offset basis: the hash is the documented one
}

} // namespace
