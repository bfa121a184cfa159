// The AdMob adapter: which unit each request uses, the handlers' log lines (shared rewarded video,
// banner failure, native express hiding), handlers outliving the adapter, and events that the client
// raises on a worker thread.
#include <gtest/gtest.h>

#include <thread>

#include "ads/mediation/admob.hpp"
#include "ads/mediation/mediation_settings.hpp"
#include "mediation_fixture.hpp"
#include "platform/core/paths.hpp"
#include "platform/data/json_file.hpp"
#include "platform/services/id_mask.hpp"

namespace {

using namespace mediation_test;
using engine::SimNetwork;
using engine::admob::AdPosition;
using engine::admob::AdSize;

// The parameter is the debug build flag, so the same requests run once per build kind.
class AdMobAdapterTest : public MediationTest, public ::testing::WithParamInterface<bool> {};

// Every request passes an id with a different last digit, so a release build that mixed up two
// formats would show the wrong hash.
TEST_P(AdMobAdapterTest, DebugBuildUsesTheSampleUnitOfEachFormat) {
    const bool debug = GetParam();
    engine::Application::setDebugBuild(debug);
    const auto& samples = ads::MediationSettings::current().sampleUnits;
    ads::AdMob adMob;
    const size_t mark = callMark();
    adMob.RequestBanner("ca-app-pub-9999999999999999/0000000001", AdSize::Banner(), AdPosition::Top);
    adMob.RequestNativeExpressAdView("ca-app-pub-9999999999999999/0000000002", AdPosition::Bottom);
    adMob.RequestInterstitial("ca-app-pub-9999999999999999/0000000003");
    adMob.RequestHouseInterstitial("ca-app-pub-9999999999999999/0000000004");
    adMob.RequestRewardBasedVideo("ca-app-pub-9999999999999999/0000000005");

    // Gives the hashed unit of the i-th matching call since the mark. A call that never happened
    // yields "none", which fails the comparison instead of indexing past the end.
    auto unitOf = [&](const std::string& call, size_t i = 0) {
        auto e = entriesSince(mark, call);
        return e.size() > i ? e[i].args["unit"]["hash"].get<std::string>() : std::string("none");
    };
    // The record holds a hash of the unit, not the id itself, so the expected id goes through
    // idHash as well.
    auto expect = [&](const std::string& sample, const char* passed) {
        return engine::idHash(debug ? sample : std::string(passed));
    };
    EXPECT_EQ(unitOf("admob.CreateBannerView"),
              expect(samples.banner, "ca-app-pub-9999999999999999/0000000001"));
    EXPECT_EQ(unitOf("admob.CreateNativeExpressAdView"),
              expect(samples.nativeExpress, "ca-app-pub-9999999999999999/0000000002"));
    EXPECT_EQ(unitOf("admob.CreateInterstitial", 0),
              expect(samples.interstitial, "ca-app-pub-9999999999999999/0000000003"));
    // Both interstitial requests end in the same CreateInterstitial call and are told apart only
    // by order: index 0 is RequestInterstitial, index 1 is RequestHouseInterstitial. In a debug
    // build both expect the same sample unit.
    EXPECT_EQ(unitOf("admob.CreateInterstitial", 1),
              expect(samples.interstitial, "ca-app-pub-9999999999999999/0000000004"));
    EXPECT_EQ(unitOf("admob.RewardBasedVideo.LoadAd"),
              expect(samples.rewardedVideo, "ca-app-pub-9999999999999999/0000000005"));
    // The native express view is a fixed custom size.
    auto native = entriesSince(mark, "admob.CreateNativeExpressAdView");
    ASSERT_EQ(native.size(), 1u);
    EXPECT_EQ(native[0].args["width"], 360);
    EXPECT_EQ(native[0].args["height"], 320);
    EXPECT_EQ(native[0].args["size"], "Custom");
}

INSTANTIATE_TEST_SUITE_P(Build, AdMobAdapterTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Debug" : "Release"; });

TEST_F(MediationTest, SettingsHoldTheTestDevicesInTheirForms) {
    ads::AdMob adMob;
    for (const char* device : {"note5", "lgg2", "s6", "tab", "lgg3", "lgg3b"}) {
        const auto& id = adMob.testDevice(device);
        EXPECT_TRUE(id.size() == 32 || id.size() == 33) << device;
    }
}

// The settings file is first shown to be accepted unchanged, so each refusal below can come only
// from the one value that was replaced.
TEST(MediationSettingsTest, ValuesOutsideTheirFormsAreRefusedWithTheirPath) {
    std::string error;
    auto good =
        engine::readJsonFile(engine::Paths::content("settings/mediation.json"), "mediation.json", error);
    ASSERT_TRUE(good) << error;
    ASSERT_TRUE(ads::MediationSettings::fromJson(*good, "m.json", error)) << error;
    // Each pair is a JSON pointer and the value written there. Writing through a pointer creates a
    // key that is absent, which is how an additional entry under stores gets into the document.
    const std::vector<std::pair<const char*, nlohmann::json>> bad = {
        {"/admob/sampleUnits/banner", "ca-app-pub-3940256099942544~6300978111"},
        {"/admob/testDevices/tab", "6fe1dd7d61ed26bca186bc2dfb2fb6a3"},
        {"/nativeTemplate/applicationId", "ca-app-pub-3940256099942544/3347511713"},
        {"/nativeTemplate/adUnitId", "/6499/example/native"},
        {"/nativeTemplate/template1", 1234567},
        {"/stores/amazonAppStorePrefix", "amzn://apps/android?p="},
        {"/stores/extra", "x"},
    };
    for (const auto& [pointer, value] : bad) {
        // A fresh copy for each case, so an earlier bad value cannot cause a later refusal.
        auto doc = *good;
        doc[nlohmann::json::json_pointer(pointer)] = value;
        EXPECT_FALSE(ads::MediationSettings::fromJson(doc, "m.json", error)) << pointer;
        // Turns the pointer into the path form of the error text: "/admob/sampleUnits/banner"
        // becomes "m.json: $.admob.sampleUnits.banner". The prefix holds no slash, so replacing
        // over the whole string is harmless. The colon added in the check below stops a longer
        // path from matching.
        std::string path = std::string("m.json: $") + pointer;
        for (auto& c : path)
            if (c == '/') c = '.';
        EXPECT_EQ(error.rfind(path + ":", 0), 0u) << error;
    }
}

// The requests share one rewardBasedVideo object, so a single Show and close, not three, accounts
// for the three lines of each later event.
TEST_F(MediationTest, ThreeRewardedRequestsLogEachEventThreeTimes) {
    setFill(SimNetwork::AdMobRewardedVideo, {true});
    ads::AdMob adMob;
    for (int i = 0; i < 3; ++i)
        adMob.RequestRewardBasedVideo(kRewardedId);
    frames(5);
    ASSERT_TRUE(adMob.rewardBasedVideo->IsLoaded());
    EXPECT_EQ(log->count("HandleRewardBasedVideoLoaded event received"), 3u);
    adMob.rewardBasedVideo->Show();
    frames(2);
    sim().closeShownAd();
    frames(2);
    EXPECT_EQ(log->count("HandleRewardBasedVideoOpened event received"), 3u);
    EXPECT_EQ(log->count("HandleRewardBasedVideoStarted event received"), 3u);
    EXPECT_EQ(log->count("HandleRewardBasedVideoRewarded event received for 10 coins"), 3u);
    EXPECT_EQ(log->count("HandleRewardBasedVideoClosed event received"), 3u);
}

TEST_F(MediationTest, RewardAmountIsWrittenInShortDecimalForm) {
    auto s = sim().settings()[SimNetwork::AdMobRewardedVideo];
    s.rewardAmount = 2.5;
    s.rewardType = "gems";
    // The first load fails and the second fills, so one test covers the failure line and then the
    // reward line.
    s.fillSequence = {false, true};
    sim().setNetwork(SimNetwork::AdMobRewardedVideo, s);
    ads::AdMob adMob;
    adMob.RequestRewardBasedVideo(kRewardedId);
    frames(5);
    EXPECT_TRUE(log->contains("HandleRewardBasedVideoFailedToLoad event received with message: No fill"));
    // Loads on the video object directly instead of making another adapter request; this load
    // takes the second fill entry, true.
    adMob.rewardBasedVideo->LoadAd({}, kRewardedId);
    frames(5);
    adMob.rewardBasedVideo->Show();
    sim().closeShownAd();
    frames(2);
    EXPECT_TRUE(log->contains("HandleRewardBasedVideoRewarded event received for 2.5 gems"));
}

TEST_F(MediationTest, BannerFailureUsesTheInterstitialLine) {
    auto s = sim().settings()[SimNetwork::AdMobBanner];
    s.fillSequence = {false};
    s.failureMessage = "Network error";
    sim().setNetwork(SimNetwork::AdMobBanner, s);
    ads::AdMob adMob;
    adMob.RequestBanner(kBannerId, AdSize::SmartBanner(), AdPosition::Top);
    frames(5);
    EXPECT_TRUE(log->contains("Interstitial Failed to load: Network error"));
    EXPECT_FALSE(log->contains("OnAdLoaded event received."));
    EXPECT_FALSE(adMob.ShowInterstitial()); // never requested
}

// Loading needs frames to pass: the first show is refused because none have run since the request,
// and the last because the one loaded ad has been spent.
TEST_F(MediationTest, InterstitialIsNotShowableRightAfterItsRequest) {
    ads::AdMob adMob;
    adMob.RequestInterstitial(kInterstitialId);
    EXPECT_FALSE(adMob.ShowInterstitial());
    frames(5);
    EXPECT_TRUE(adMob.ShowInterstitial());
    EXPECT_FALSE(adMob.ShowInterstitial()); // used up
}

class HideNativeTest : public MediationTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HideNativeTest, NativeExpressViewIsHiddenAsSoonAsItLoadsWhenAsked) {
    ads::AdMob adMob;
    // Set before the request, so the choice is in place by the time the load event arrives.
    adMob.hideNative = GetParam();
    const size_t mark = callMark();
    adMob.RequestNativeExpressAdView("ca-app-pub-1111111111111111/2222222209", AdPosition::Center);
    frames(5);
    EXPECT_EQ(log->count("OnAdLoaded event received."), 1u);
    // Collects everything recorded from the mark on as "kind:call". Comparing the whole list
    // checks the order and also rules out extra calls, so in the kept case a stray Hide would
    // fail.
    auto entries = sim().record().entries();
    std::vector<std::string> seen;
    for (size_t i = mark; i < entries.size(); ++i)
        seen.push_back(entries[i].kind + ":" + entries[i].call);
    std::vector<std::string> expected = {"call:CreateNativeExpressAdView", "call:NativeExpressAdView.LoadAd",
                                         "event:NativeExpressAdView.OnAdLoaded"};
    if (GetParam()) expected.push_back("call:NativeExpressAdView.Hide");
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(sim().visibleBanners().size(), GetParam() ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(HideNative, HideNativeTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Hidden" : "Kept"; });

TEST_F(MediationTest, BannerClickLogsOpenedLeftAndClosed) {
    ads::AdMob adMob;
    adMob.RequestBanner(kBannerId, AdSize::Banner(), AdPosition::Bottom);
    frames(5);
    // Taken after the banner has loaded, so the load's own log line stays out of the exact
    // comparison below.
    const size_t lines = logMark();
    ASSERT_TRUE(sim().clickBanner(0));
    frames(3);
    EXPECT_EQ(linesSince(lines), (std::vector<std::string>{"HandleAdOpened event received",
                                                           "HandleAdLeftApplication event received",
                                                           "HandleAdClosed event received"}));
}

// The shared pointer keeps the video object alive beyond the adapter's scope, so its load can
// still finish during the later frames with no adapter handler left to log it.
TEST_F(MediationTest, EventsAfterTheAdapterIsGoneAreIgnored) {
    std::shared_ptr<engine::admob::RewardBasedVideoAd> shared;
    {
        ads::AdMob adMob;
        adMob.RequestRewardBasedVideo(kRewardedId);
        adMob.RequestBanner(kBannerId, AdSize::Banner(), AdPosition::Bottom);
        shared = adMob.rewardBasedVideo;
        // Shows that a handler was attached, without which the zero after the scope would prove
        // nothing.
        EXPECT_EQ(shared->OnAdLoaded.handlerCount(), 1u);
    }
    EXPECT_EQ(shared->OnAdLoaded.handlerCount(), 0u);
    frames(5);
    EXPECT_FALSE(log->contains("HandleRewardBasedVideoLoaded event received"));
}

// The simulated clients raise every event on a worker thread; the adapter's handlers must still run on
// the main thread, each event once.
TEST_F(MediationTest, WorkerThreadEventsArriveOnTheMainThreadOnceEach) {
    // Switched on before the first request, so that load's events are already raised on the worker
    // thread.
    sim().setEventsFromWorkerThread(true);
    setFill(SimNetwork::AdMobRewardedVideo, {true, false});
    const auto mainThread = std::this_thread::get_id();
    ads::AdMob adMob;
    adMob.RequestRewardBasedVideo(kRewardedId);
    adMob.RequestBanner(kBannerId, AdSize::Banner(), AdPosition::Bottom);
    // Plain counters without a lock: the probe relies on the main-thread delivery that this test
    // checks.
    int offMain = 0, seen = 0;
    auto probe = [&] {
        ++seen;
        if (std::this_thread::get_id() != mainThread) ++offMain;
    };
    auto& video = *adMob.rewardBasedVideo;
    // The probes join the same events the adapter listens to. Opened and Started get none, so a
    // shown ad adds two to seen after its load: rewarded and closed.
    video.OnAdLoaded += probe;
    video.OnAdFailedToLoad += [&](const engine::admob::AdFailedToLoadEventArgs&) { probe(); };
    video.OnAdRewarded += [&](const engine::admob::Reward&) { probe(); };
    video.OnAdClosed += probe;

    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        frames(5);
        // True only in rounds whose pending load was filled; after a failed load the round goes
        // straight on to the next one.
        if (video.IsLoaded()) {
            video.Show();
            frames(1);
            sim().closeShownAd();
            frames(2);
        }
        // Starts the load that the next round handles. The one started in the last round is
        // delivered by the frames after the loop.
        video.LoadAd({}, kRewardedId);
    }
    frames(5);
    EXPECT_EQ(offMain, 0);
    // Fills alternate: loaded on even loads (shown, rewarded, closed), failed on odd ones.
    const int loads = kRounds + 1;
    const size_t filled = (loads + 1) / 2, failed = loads / 2;
    EXPECT_EQ(log->count("HandleRewardBasedVideoLoaded event received"), filled);
    EXPECT_EQ(log->count("HandleRewardBasedVideoFailedToLoad event received with message: No fill"), failed);
    // The last load, number 40 counting from 0, is filled but arrives after the loop and is never
    // shown, so 20 of the 21 filled ads are rewarded and closed.
    EXPECT_EQ(log->count("HandleRewardBasedVideoRewarded event received for 10 coins"), filled - 1);
    EXPECT_EQ(log->count("HandleRewardBasedVideoClosed event received"), filled - 1);
    EXPECT_EQ(log->count("OnAdLoaded event received."), 1u);
    // 21 loaded, 20 failed and 2 * 20 for rewarded and closed make 81; a lost or repeated event
    // would change the sum.
    EXPECT_EQ(seen, static_cast<int>(filled + failed + 2 * (filled - 1)));
}

} // namespace
