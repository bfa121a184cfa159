// The controller beyond the rotation: initialisation order and once-flags, the banner, the prefab in
// scenes and its survival across loads, store pages, analytics, the plan query and the journal.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ads/mediation/admob.hpp"
#include "ads/mediation/merrow_sdk.hpp"
#include "ads/mediation/test_promo.hpp"
#include "ads/promo/cross_promo.hpp"
#include "mediation_fixture.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/services/id_mask.hpp"
#include "platform/services/url_opener.hpp"

namespace {

using namespace mediation_test;
using ads::AdNetwork;
using engine::SimNetwork;

// ---- Initialisation --------------------------------------------------------------------------------

TEST_F(MediationTest, InitialisationRequestsBannerThenEachNetworkWithItsOnceFlags) {
    // Taken before the controller is built, because every call checked below is made while makeSdk
    // runs; no frame is ticked in between.
    const size_t mark = callMark();
    auto& sdk = makeSdk([](ads::MerrowSdk& s) {
        s.admobBannerSize = ads::BannerSize::Banner;
        s.admobBannerPosition = engine::AdPosition::Bottom;
        // Networks are named more than once on purpose. The AdMob interstitial comes back in
        // sequence 1 and the rewarded format in sequence 2, and neither adds a second request.
        // MERROWINTERSTITIAL and EMPTY add no client call at all, so sequence 2 leaves nothing in
        // the expected list.
        s.adSequences = {
            sequence({AdNetwork::APPLOVIN, AdNetwork::ADMOBINTERSTITIAL}, AdNetwork::ADMOBREWARDEDVIDEO,
                     true),
            sequence({AdNetwork::ADMOBINTERSTITIAL, AdNetwork::NIMBOADS}, AdNetwork::APPLOVIN, true),
            sequence({AdNetwork::MERROWINTERSTITIAL, AdNetwork::ADMOBREWARDEDVIDEO}, AdNetwork::EMPTY,
                     false)};
    });
    EXPECT_TRUE(sdk.initialized);
    EXPECT_EQ(sdk.store, "google");
    EXPECT_EQ(sdk.moreFunURL, kMoreFun);
    // AppLovin has no once-flag: named twice, initialised twice. The AdMob formats are requested once.
    EXPECT_EQ(callsSince(mark), (std::vector<std::string>{
                                    "admob.CreateBannerView", "admob.BannerView.LoadAd",       // banner
                                    "applovin.SetSdkKey", "applovin.InitializeSdk",            // seq 0
                                    "admob.CreateInterstitial", "admob.Interstitial.LoadAd",   //
                                    "admob.RewardBasedVideo", "admob.RewardBasedVideo.LoadAd", // fail-over
                                    "nimbo.IsSupported", "nimbo.IsInitialized", "nimbo.Initialize", // seq 1
                                    "applovin.SetSdkKey", "applovin.InitializeSdk", // fail-over
                                }));
    // The ids of the scene's Google Play group, never written whole.
    auto banner = entriesSince(mark, "admob.CreateBannerView");
    // An assertion and not an expectation, since the lines below index element 0 and would read
    // past the end of an empty vector.
    ASSERT_EQ(banner.size(), 1u);
    EXPECT_EQ(banner[0].args["unit"]["hash"], engine::idHash(kBannerId));
    EXPECT_EQ(banner[0].args["size"], "Banner");
    EXPECT_EQ(banner[0].args["position"], "Bottom");
    EXPECT_EQ(entriesSince(mark, "admob.CreateInterstitial")[0].args["unit"]["hash"],
              engine::idHash(kInterstitialId));
    EXPECT_EQ(entriesSince(mark, "applovin.SetSdkKey")[0].args["sdkKey"]["hash"],
              engine::idHash(kAppLovinKey));
    EXPECT_EQ(entriesSince(mark, "nimbo.Initialize")[0].args["gameId"]["hash"], engine::idHash(kNimboId));
    // The hash checks cover one argument each. Searching the whole serialised record also catches
    // the key if it turns up in some other field.
    EXPECT_EQ(sim().record().toJsonLines().find(kAppLovinKey), std::string::npos);

    // Asking again through Instance() does not initialise again.
    const size_t again = callMark();
    EXPECT_EQ(ads::MerrowSdk::Instance(), &sdk);
    EXPECT_TRUE(callsSince(again).empty());
    EXPECT_EQ(engine::Application::sleepTimeout(), engine::SleepTimeout::NeverSleep);
    EXPECT_EQ(sdk.BundleID, "com.studio.deadzone");
    EXPECT_EQ(sdk.ProductName, "Dead Zone");
}

TEST_F(MediationTest, UnsupportedNimboIsNotInitialised) {
    // The settings are copied, changed and written back before the controller exists, because it
    // asks IsSupported during its own initialisation; a later change would come too late.
    auto s = sim().settings()[SimNetwork::Nimbo];
    s.supported = false;
    sim().setNetwork(SimNetwork::Nimbo, s);
    const size_t mark = callMark();
    makeSdk([](ads::MerrowSdk& sdk) {
        // Size 9 creates no banner, which keeps the banner calls out of the expected list and
        // leaves the support query as its single entry.
        sdk.admobBannerSize = static_cast<ads::BannerSize>(9);
        sdk.adSequences = {sequence({AdNetwork::NIMBOADS}, AdNetwork::EMPTY, true)};
    });
    // With support denied the chain stops here: the IsInitialized and Initialize calls that follow
    // IsSupported for a supported network are not made.
    EXPECT_EQ(callsSince(mark), (std::vector<std::string>{"nimbo.IsSupported"}));
}

TEST_F(MediationTest, BannerSizeOutsideTheStandardSizesGivesNoBanner) {
    const size_t mark = callMark();
    auto& sdk = makeSdk([](ads::MerrowSdk& s) { s.admobBannerSize = static_cast<ads::BannerSize>(5); });
    // The once-flag is set although no view was created, so it says that the banner request was
    // handled, not that a banner exists. ShowBanner and HideBanner must therefore cope with an
    // empty bannerView.
    EXPECT_TRUE(sdk.initAdmobBanner);
    EXPECT_FALSE(sdk.adMob->bannerView);
    sdk.ShowBanner();
    sdk.HideBanner();
    // Five frames outlast the simulated load delay of three (0.05 s at 60 frames a second), so a
    // load started by mistake would have had time to finish and show up.
    frames(5);
    EXPECT_TRUE(callsSince(mark).empty());
    EXPECT_TRUE(sim().visibleBanners().empty());
}

TEST_F(MediationTest, LaterPositionChangeDoesNotMoveTheBanner) {
    auto& sdk = makeSdk([](ads::MerrowSdk& s) { s.admobBannerPosition = engine::AdPosition::Bottom; });
    // Lets the banner's load, three frames long, finish first, so the calls counted after the mark
    // come from ShowBanner alone.
    frames(5);
    // What the main menu does on its first frame.
    sdk.admobBannerPosition = engine::AdPosition::Top;
    const size_t mark = callMark();
    sdk.ShowBanner();
    // Show is the single call. The position is read when the view is created, so the new value
    // neither moves the existing view nor builds another; the anchor below stays Bottom.
    EXPECT_EQ(callsSince(mark), (std::vector<std::string>{"admob.BannerView.Show"}));
    ASSERT_EQ(sim().visibleBanners().size(), 1u);
    EXPECT_EQ(sim().visibleBanners()[0].anchor, "Bottom");
    EXPECT_EQ(sim().visibleBanners()[0].width, engine::admob::AdSize::FullWidth); // smart banner default
    sdk.HideBanner();
    EXPECT_TRUE(sim().visibleBanners().empty());
    // Counted over the whole record and not from the mark, so it covers creation, the position
    // change, showing and hiding together.
    EXPECT_EQ(sim().record().count("admob", "CreateBannerView"), 1u);
}

// ---- Scene data and lifetime -----------------------------------------------------------------------

void registerSceneWith(const std::string& name, nlohmann::json sdkOverrides) {
    nlohmann::json sdkComponent = {{"type", "MerrowSdk"}};
    // update replaces whole top-level keys and does not merge inside them: an adSequences override
    // supplies the complete list, and a null value is stored as null instead of removing the key.
    sdkComponent.update(sdkOverrides);
    nlohmann::json doc = {
        {"name", name},
        {"objects",
         {{{"name", "Camera"}}, {{"prefab", "prefabs/merrow_sdk.json"}, {"components", {sdkComponent}}}}}};
    // The document and the name are captured by value because the callback runs at load time,
    // after this function has returned and its locals are gone.
    engine::SceneManager::registerScene(name, [doc, name](engine::Scene&, std::string& error) {
        return engine::SceneLoader::loadScene(doc, name, error);
    });
}

TEST_F(MediationTest, PrefabConfiguresTheControllerAndALaterSceneCopyDestroysItself) {
    // The shipped prefab's cross promotion fetches from the port scripts/play serves on; a feed from
    // there arriving mid-test would change what the interstitial turn logs.
    refuseDownloads();
    registerSceneWith("MenuA", nlohmann::json::object());
    // The later scene's copy is configured differently; none of it may take over.
    registerSceneWith("MenuB", {{"CrossPromo", nullptr},
                                {"adSequences", {{{"adSequence", {"NIMBOADS"}}, {"skipFirst", false}}}}});
    std::string error;
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("MenuA", &error)) << error;
    frames(2);
    auto* sdk = ads::MerrowSdk::Instance();
    ASSERT_TRUE(sdk);
    ASSERT_EQ(sdk->adSequences.size(), 3u);
    EXPECT_EQ(sdk->adSequences[0].adSequence,
              (std::vector<AdNetwork>{AdNetwork::ADMOBINTERSTITIAL, AdNetwork::MERROWINTERSTITIAL}));
    EXPECT_EQ(sdk->admobBannerSize, ads::BannerSize::SmartBanner);
    ASSERT_TRUE(sdk->crossPromo);
    // The cross promotion sits in the controller's own hierarchy, so it lives and moves between
    // scenes together with it. The pointer comparison after the second load relies on this.
    EXPECT_EQ(&sdk->crossPromo->transform().root(), &sdk->transform());

    // Two calls are needed to get off the start. The first is used up by skip-first and leaves the
    // turn where it is; the second plays position 0 and moves the turn to 1, a state that a
    // freshly loaded copy would not have.
    sdk->ShowSequence(0); // skip-first
    sdk->ShowSequence(0); // first network; the turn moves to 1
    ASSERT_EQ(sdk->adSequences[0].Count(), 1);
    // Kept just to compare addresses after the next load, which shows that the same object
    // survived and not an equal one rebuilt from the prefab.
    const auto* promo = sdk->crossPromo.get();

    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("MenuB", &error)) << error;
    // Gives the second scene's copy time to notice the existing controller and go away before the
    // objects are counted.
    frames(2);
    EXPECT_EQ(ads::MerrowSdk::Instance(), sdk);
    EXPECT_EQ(engine::FindObjectsOfType<ads::MerrowSdk>(true).size(), 1u);
    EXPECT_EQ(sdk->crossPromo.get(), promo);
    EXPECT_EQ(sdk->adSequences.size(), 3u);
    const size_t lines = logMark();
    // Continues from turn 1, so the second network plays and the turn wraps to 0 in a list of two.
    // The first logged line is the turn after the move, the second the network played. Had the
    // later copy taken over, NIMBOADS would be logged instead.
    sdk->ShowSequence(0);
    EXPECT_EQ(linesSince(lines), (std::vector<std::string>{"0", "MERROWINTERSTITIAL"}));
}

TEST_F(MediationTest, InstanceIsNullWithoutAController) {
    // Holds only if no controller is left over from an earlier test, so it also guards the
    // clean-up between tests.
    EXPECT_EQ(ads::MerrowSdk::Instance(), nullptr);
}

TEST_F(MediationTest, BadSequenceDataIsRefusedWithItsPath) {
    // ADMOB is close to real names such as ADMOBINTERSTITIAL but is not one itself, so the load
    // has to fail and not settle for a partial match.
    nlohmann::json doc = {
        {"name", "Bad"},
        {"objects",
         {{{"name", "Sdk"},
           {"components", {{{"type", "MerrowSdk"}, {"adSequences", {{{"adSequence", {"ADMOB"}}}}}}}}}}}};
    // The loader is called directly, without the scene manager, so the test has to open the batch
    // itself and close it on both paths: ended after a successful load, aborted after a failed one
    // so that half-built objects are dropped.
    engine::World::beginBatch();
    std::string error;
    const bool ok = engine::SceneLoader::loadScene(doc, "bad.json", error);
    if (ok)
        engine::World::endBatch();
    else
        engine::World::abortBatch();
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("adSequences"), std::string::npos) << error;
    // EMPTY does not occur in the data, so finding it shows that the message lists the accepted
    // names as well as the path.
    EXPECT_NE(error.find("EMPTY"), std::string::npos) << error;
}

// A banner size, a network or a store given as a number without a name is kept and does what such a
// value does (no banner; a turn that shows nothing and counts as shown; no store page), with a warning
// naming the value; what is no integer at all is still refused.
TEST_F(MediationTest, NumbersWithoutANameAreKeptWithAWarning) {
    registerSceneWith("Open", {{"admobBannerSize", 7},
                               {"StoreName", 5},
                               {"adSequences",
                                {{{"adSequence", {9, "APPLOVIN"}}, {"failOver", 12}, {"skipFirst", false}},
                                 {{"adSequence", {"EMPTY"}}},
                                 {{"adSequence", {"EMPTY"}}}}}});
    std::string error;
    // Marked before the load because the warnings are written while the scene data is read, not
    // when the values are first used.
    const size_t lines = logMark();
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Open", &error)) << error;
    frames(2);
    auto* sdk = ads::MerrowSdk::Instance();
    ASSERT_TRUE(sdk);
    EXPECT_EQ(static_cast<int>(sdk->admobBannerSize), 7);
    EXPECT_EQ(static_cast<int>(sdk->StoreName), 5);
    ASSERT_EQ(sdk->adSequences[0].adSequence.size(), 2u);
    EXPECT_EQ(static_cast<int>(sdk->adSequences[0].adSequence[0]), 9);
    EXPECT_EQ(static_cast<int>(sdk->adSequences[0].failOver), 12);
    // Collected by hand because linesSince keeps only information lines and would drop every
    // warning.
    std::vector<std::string> logged; // the warnings of the load
    for (size_t i = lines; i < log->lines().size(); ++i)
        if (log->lines()[i].level == engine::LogLevel::Warning) logged.push_back(log->lines()[i].text);
    for (const char* w :
         {"banner size 7 is none of Banner MediumRectangle IABBanner Leaderboard SmartBanner: no banner is "
          "created; ShowBanner and HideBanner do nothing",
          "store 5 is none of Google Amazon: RateUs and MoreFun open nothing",
          "ad network 9 is none of EMPTY ADMOBINTERSTITIAL MERROWINTERSTITIAL ADMOBREWARDEDVIDEO APPLOVIN "
          "NIMBOADS: its turn shows nothing and counts as shown (no fail-over)",
          "ad network 12 is none of EMPTY ADMOBINTERSTITIAL MERROWINTERSTITIAL ADMOBREWARDEDVIDEO APPLOVIN "
          "NIMBOADS: its turn shows nothing and counts as shown (no fail-over)"})
        EXPECT_NE(std::find(logged.begin(), logged.end(), w), logged.end()) << w;

    EXPECT_TRUE(sdk->initAdmobBanner);
    EXPECT_FALSE(sdk->adMob->bannerView);
    const size_t calls = callMark();
    sdk->ShowBanner();
    sdk->RateUs();
    sdk->MoreFun();
    // A second mark, so that the log check sees the sequence call alone, while the call mark above
    // spans the banner, store and sequence calls together.
    const size_t shown = logMark();
    sdk->ShowSequence(0); // network 9: nothing, counted as shown, so no fail-over
    // The turn moves from 0 to 1 and the network is logged as its bare number, having no name. No
    // line for fail-over 12 follows, which shows that the turn counted as shown.
    EXPECT_EQ(linesSince(shown), (std::vector<std::string>{"1", "9"}));
    EXPECT_EQ(sdk->adSequences[0].Count(), 1);
    frames(2);
    EXPECT_TRUE(callsSince(calls).empty());
    EXPECT_TRUE(engine::UrlOpener::opened().empty());

    // Three ways to be refused: a fraction, an integer too large for 32 bits (2 to the 40th is
    // 1099511627776), and a string that is no size name. Compare size 7 above, which is kept.
    for (const nlohmann::json& bad :
         {nlohmann::json(2.5), nlohmann::json(1LL << 40), nlohmann::json("Huge")}) {
        SCOPED_TRACE(bad.dump());
        nlohmann::json doc = {
            {"name", "Bad"},
            {"objects",
             {{{"name", "Sdk"}, {"components", {{{"type", "MerrowSdk"}, {"admobBannerSize", bad}}}}}}}};
        engine::World::beginBatch();
        const bool ok = engine::SceneLoader::loadScene(doc, "bad.json", error);
        // Aborted whatever the result, so nothing from these documents comes alive beside the
        // controller of the loaded scene, even if a load wrongly succeeds.
        engine::World::abortBatch();
        EXPECT_FALSE(ok);
        EXPECT_NE(
            error.find(
                "one of Banner MediumRectangle IABBanner Leaderboard SmartBanner or any 32-bit integer"),
            std::string::npos)
            << error;
    }
}

// ---- Store pages and analytics ---------------------------------------------------------------------

struct StoreCase {
    ads::AndroidStore store;
    const char* rateUrl; // null: nothing opens
    // Separate from rateUrl because MoreFun opens the configured address and not one built for the
    // store; the store only decides whether it opens.
    bool moreFunOpens;
};

// TEST_P needs the parameter interface beside the fixture; each case then gets its own SetUp and
// TearDown, and so its own controller and simulated ad set.
class StorePagesTest : public MediationTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(StorePagesTest, RateUsAndMoreFunOpenTheStorePages) {
    // GetParam is static, which is why the lambda can use it without a capture. The store is set
    // before the controller wakes.
    auto& sdk = makeSdk([](ads::MerrowSdk& s) { s.StoreName = GetParam().store; });
    sdk.RateUs();
    sdk.MoreFun();
    // Built in call order, RateUs before MoreFun, since the comparison is of whole vectors. For
    // the store without a name it stays empty, so the test then demands that nothing was opened.
    std::vector<std::string> expected;
    if (GetParam().rateUrl) expected.push_back(GetParam().rateUrl);
    if (GetParam().moreFunOpens) expected.push_back(kMoreFun);
    EXPECT_EQ(engine::UrlOpener::opened(), expected);
}

// The package name in both addresses is the application identifier that the fixture's SetUp sets;
// changing it there means changing it here. Store 7 stands for a value outside the enumeration.
INSTANTIATE_TEST_SUITE_P(
    Stores, StorePagesTest,
    ::testing::Values(StoreCase{ads::AndroidStore::Google,
                                "https://play.google.com/store/apps/details?id=com.studio.deadzone", true},
                      StoreCase{ads::AndroidStore::Amazon,
                                "https://www.amazon.com/gp/mas/dl/android?p=com.studio.deadzone", true},
                      StoreCase{static_cast<ads::AndroidStore>(7), nullptr, false}));

TEST_F(MediationTest, SetGenderAgeTakesTheBirthYearFromTheLocalDate) {
    auto& sdk = makeSdk();
    // The date is pinned so that the expected year does not depend on the day the test runs: 2026
    // minus 30 gives 1996.
    engine::Application::setToday({2026, 3, 14});
    const size_t mark = callMark();
    const size_t lines = logMark();
    sdk.SetGenderAge(engine::AnalyticsGender::Female, 30);
    EXPECT_EQ(linesSince(lines), (std::vector<std::string>{"Gender set : Female Birth year: 1996"}));
    EXPECT_EQ(callsSince(mark),
              (std::vector<std::string>{"analytics.SetUserGender", "analytics.SetUserBirthYear"}));
    EXPECT_EQ(entriesSince(mark, "analytics.SetUserBirthYear")[0].args["year"], 1996);

    // The last day of a year with age 0 gives that same year, 2031. The birth year is a plain
    // difference of years, in which month and day play no part.
    engine::Application::setToday({2031, 12, 31});
    sdk.SetGenderAge(engine::AnalyticsGender::Unknown, 0);
    EXPECT_TRUE(log->contains("Gender set : Unknown Birth year: 2031"));
    sdk.LogScreen("MainMenu");
    // Asserted first because back() on an empty list is undefined.
    ASSERT_FALSE(sim().analyticsEvents().empty());
    EXPECT_EQ(sim().analyticsEvents().back()["type"], "customEvent");
    EXPECT_EQ(sim().analyticsEvents().back()["name"], "MainMenu");
    EXPECT_TRUE(sim().analyticsEvents().back()["params"].empty());
}

// ---- Plan query and decision journal ---------------------------------------------------------------

TEST_F(MediationTest, PlanAnswersWhatTheNextCallDoesWithoutDoingIt) {
    // Set before the controller is built, as it affects later loads only. With no interstitial
    // ever filling, the turns at position 0 need the fail-over.
    setFill(SimNetwork::AdMobInterstitial, {false});
    auto& sdk = makeSdk([](ads::MerrowSdk& s) {
        s.adSequences = {
            sequence({AdNetwork::ADMOBINTERSTITIAL, AdNetwork::EMPTY}, AdNetwork::APPLOVIN, true),
            sequence({AdNetwork::APPLOVIN}, AdNetwork::APPLOVIN, false)};
    });
    // Two sequences are configured, so ids 0 and 1 are valid; 2 is the first one past the end and
    // -1 the first below.
    EXPECT_FALSE(sdk.peekSequence(2).valid);
    EXPECT_FALSE(sdk.peekSequence(-1).valid);
    auto same = sdk.peekSequence(1);
    EXPECT_TRUE(same.valid);
    EXPECT_FALSE(same.failOverWouldRun); // the fail-over is the network itself

    // Five rounds cover the skipped first call and then both positions twice: skip, 0, 1, 0, 1.
    // The plan is thus compared for a network that cannot fill, for EMPTY, and after the turn has
    // wrapped.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const size_t calls = callMark();
        const size_t lines = logMark();
        const auto plan = sdk.peekSequence(0);
        // Asked twice in a row because a query that moved the turn or used up the skip would give
        // a different second answer.
        const auto planAgain = sdk.peekSequence(0);
        EXPECT_TRUE(callsSince(calls).empty());
        EXPECT_TRUE(linesSince(lines).empty());
        EXPECT_EQ(plan.position, planAgain.position);
        EXPECT_EQ(plan.skipsFirst, planAgain.skipsFirst);

        sdk.ShowSequence(0);
        const auto& d = sdk.decisionJournal().back();
        EXPECT_EQ(plan.skipsFirst, d.outcome == ads::SequenceDecision::Outcome::SkippedFirst);
        EXPECT_EQ(plan.position, d.position);
        EXPECT_EQ(plan.network, d.network);
        EXPECT_EQ(plan.failOver, AdNetwork::APPLOVIN);
        // A skipped call tries no network, so its journal entry has no fail-over result to compare
        // the plan with.
        if (!plan.skipsFirst) {
            EXPECT_EQ(plan.failOverWouldRun, d.failOverTried);
        }
        // Five frames let pending loads finish, and closing any shown ad keeps one round's
        // fail-over ad from influencing the next.
        settle();
    }
}

TEST_F(MediationTest, JournalIsWrittenWithTheCallRecordAndOnItsOwn) {
    setFill(SimNetwork::AdMobInterstitial, {false});
    auto& sdk = makeSdk([](ads::MerrowSdk& s) {
        s.adSequences = {sequence({AdNetwork::ADMOBINTERSTITIAL}, AdNetwork::APPLOVIN, false)};
    });
    // Lets the interstitial's load run and come back without an ad, so that ShowSequence meets a
    // finished failure and not a load still under way.
    settle();
    sdk.ShowSequence(0);
    // Only sequence 0 exists. The call is journalled as Ignored all the same, so the journal has
    // an entry for both calls.
    sdk.ShowSequence(4);

    ASSERT_EQ(sdk.decisionJournal().size(), 2u);
    const auto& d = sdk.decisionJournal()[0];
    EXPECT_EQ(d.position, 0);
    EXPECT_EQ(d.network, AdNetwork::ADMOBINTERSTITIAL);
    EXPECT_FALSE(d.networkResult);
    EXPECT_TRUE(d.failOverTried);
    EXPECT_FALSE(d.failOverResult);
    EXPECT_TRUE(d.failOverRetried);
    EXPECT_EQ(sdk.decisionJournal()[1].outcome, ads::SequenceDecision::Outcome::Ignored);

    // In the call record, after the calls the decision caused.
    auto entries = sim().record().entries();
    std::vector<std::string> tail;
    // Events are dropped because they are the clients' callbacks and could fall between the calls;
    // what is left is the order of calls and decisions.
    for (auto& e : entries)
        if (e.kind != "event") tail.push_back(e.kind + ":" + e.call);
    // Guards the subtractions below: size() is unsigned, so with fewer than three entries the
    // index would wrap to a huge value.
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ(tail[tail.size() - 3], "call:PreloadInterstitial");
    EXPECT_EQ(tail[tail.size() - 2], "decision:ShowSequence");
    EXPECT_EQ(tail[tail.size() - 1], "decision:ShowSequence");
    const auto recordFile = (dir() / "record.jsonl").string();
    ASSERT_TRUE(sim().record().writeJsonLines(recordFile));
    std::ifstream in(recordFile);
    std::stringstream all;
    all << in.rdbuf();
    // FailedOver tells which path was taken, not that an ad appeared: in this very decision
    // failOverResult is false.
    EXPECT_NE(all.str().find("\"outcome\":\"FailedOver\""), std::string::npos);

    const auto journalFile = (dir() / "journal.jsonl").string();
    ASSERT_TRUE(sdk.writeDecisionJournal(journalFile));
    std::ifstream jin(journalFile);
    std::string line;
    std::vector<nlohmann::json> lines;
    while (std::getline(jin, line))
        lines.push_back(nlohmann::json::parse(line));
    // The journal's own file holds one JSON object per decision and no client calls, hence exactly
    // two lines, unlike the record file written above.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["network"], "ADMOBINTERSTITIAL");
    EXPECT_EQ(lines[0]["failOver"], "APPLOVIN");
    EXPECT_EQ(lines[0]["failOverResult"], false);
    // The ignored entry keeps the id that was asked for, which lets a reader of the file find the
    // wrong call.
    EXPECT_EQ(lines[1]["sequenceId"], 4);
    EXPECT_EQ(lines[1]["outcome"], "Ignored");
}

// ---- TestPromo -------------------------------------------------------------------------------------

TEST_F(MediationTest, TestPromoAsksForTheSplashWhenCreatedAndSequenceZeroOnShow) {
    auto& sdk = makeSdk(
        [](ads::MerrowSdk& s) { s.adSequences = {sequence({AdNetwork::EMPTY}, AdNetwork::EMPTY, false)}; });
    // Taken after the controller is built, so its own initialisation calls stay out. No frame is
    // ticked before the check, so the splash has to be requested during AddComponent itself.
    const size_t mark = callMark();
    auto& promo = engine::GameObject::Create("TestPromo").AddComponent<ads::TestPromo>();
    EXPECT_EQ(callsSince(mark), (std::vector<std::string>{"startapp.ShowSplash"}));
    promo.Show();
    // Exactly one decision shows that creating the component asked for no sequence and that Show
    // asked for one.
    ASSERT_EQ(sdk.decisionJournal().size(), 1u);
    EXPECT_EQ(sdk.decisionJournal()[0].sequenceId, 0);
}

} // namespace
