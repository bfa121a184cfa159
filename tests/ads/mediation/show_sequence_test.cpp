// ShowSequence over the rotation, skip-first and fail-over rules: each case asserts the log lines and
// the client calls of every call in order, and what the decision journal recorded.
#include <gtest/gtest.h>

#include "ads/mediation/merrow_sdk.hpp"
#include "ads/promo/cross_promo.hpp"
#include "mediation_fixture.hpp"

namespace {

using namespace mediation_test;
using ads::AdNetwork;
using engine::SimNetwork;

// Showing an interstitial uses it up, so a new one is created and loaded at once for the network's
// next turn.
const std::vector<std::string> kAdMobShown = {"admob.Interstitial.IsLoaded", "admob.Interstitial.Show",
                                              "admob.CreateInterstitial", "admob.Interstitial.LoadAd"};
// Nothing was loaded, so Show is left out, but the request for the next turn is still made.
const std::vector<std::string> kAdMobEmpty = {"admob.Interstitial.IsLoaded", "admob.CreateInterstitial",
                                              "admob.Interstitial.LoadAd"};
// The preload is requested before the availability check and again after the show, hence its two
// entries.
const std::vector<std::string> kAppLovinShown = {
    "applovin.PreloadInterstitial", "applovin.HasPreloadedInterstitial", "applovin.ShowPreloadedInterstitial",
    "applovin.PreloadInterstitial"};
const std::vector<std::string> kAppLovinEmpty = {
    "applovin.PreloadInterstitial", "applovin.HasPreloadedInterstitial", "applovin.PreloadInterstitial"};

// One ShowSequence call and all it must leave behind. Lines and calls are complete lists, so an
// extra entry fails as much as a missing one.
struct Step {
    int id;
    // The first line is the rotation counter after it has moved on, not the position being played.
    // With two networks the first turn logs "1" and the second wraps to "0"; with one network it
    // is "0" every time.
    std::vector<std::string> lines;
    std::vector<std::string> calls;
    // Compared as text with the outcome of the newest journal entry.
    const char* outcome;
};

struct Case {
    const char* name;
    std::vector<ads::AdSequence> sequences;
    // Applies to the AdMob interstitial alone; AppLovin's answers are not governed by it.
    bool interstitialFills;
    std::vector<Step> steps;
};

// GoogleTest prints the parameter through this operator, so a failing case is reported by its
// name.
std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

// Must stay below the call lists, since globals in one source file are initialised from top to
// bottom and these entries copy them. EMPTY counts as a successful fail-over, as the "fail over
// result True" lines show. A failing one is attempted twice, so kAppLovinEmpty appears twice, yet
// it logs a single result and is still recorded as "FailedOver".
const std::vector<Case> kCases = {
    {"SkipFirstTrue",
     {sequence({AdNetwork::ADMOBINTERSTITIAL, AdNetwork::APPLOVIN}, AdNetwork::EMPTY, true)},
     true,
     {{0, {}, {}, "SkippedFirst"}, {0, {"1", "ADMOBINTERSTITIAL"}, kAdMobShown, "Shown"}}},
    {"SkipFirstFalse",
     {sequence({AdNetwork::ADMOBINTERSTITIAL, AdNetwork::APPLOVIN}, AdNetwork::EMPTY, false)},
     true,
     {{0, {"1", "ADMOBINTERSTITIAL"}, kAdMobShown, "Shown"}}},
    {"OneNetworkShowsItEveryTime",
     {sequence({AdNetwork::ADMOBINTERSTITIAL}, AdNetwork::EMPTY, false)},
     true,
     {{0, {"0", "ADMOBINTERSTITIAL"}, kAdMobShown, "Shown"},
      {0, {"0", "ADMOBINTERSTITIAL"}, kAdMobShown, "Shown"},
      {0, {"0", "ADMOBINTERSTITIAL"}, kAdMobShown, "Shown"}}},
    {"OutOfRangeIdIsIgnored",
     {sequence({AdNetwork::ADMOBINTERSTITIAL}, AdNetwork::EMPTY, false),
      sequence({AdNetwork::ADMOBINTERSTITIAL}, AdNetwork::EMPTY, false),
      sequence({AdNetwork::ADMOBINTERSTITIAL}, AdNetwork::EMPTY, false)},
     true,
     {{3, {}, {}, "Ignored"}, {-1, {}, {}, "Ignored"}}},
    {"EmptyTurnShowsNothingAndRunsNoFailOver",
     {sequence({AdNetwork::EMPTY, AdNetwork::ADMOBINTERSTITIAL}, AdNetwork::APPLOVIN, false)},
     true,
     {{0, {"1", "EMPTY"}, {}, "Shown"}}},
    {"FailOverEqualToCurrentIsNotTried",
     {sequence({AdNetwork::ADMOBINTERSTITIAL}, AdNetwork::ADMOBINTERSTITIAL, false)},
     false,
     {{0, {"0", "ADMOBINTERSTITIAL", "Failed: ADMOBINTERSTITIAL"}, kAdMobEmpty, "FailedSame"}}},
    {"FailOverToCrossPromoCountsAsShown",
     {sequence({AdNetwork::ADMOBINTERSTITIAL}, AdNetwork::MERROWINTERSTITIAL, false)},
     false,
     {{0,
       {"0", "ADMOBINTERSTITIAL", "Failed: ADMOBINTERSTITIAL", "fail over result True"},
       kAdMobEmpty,
       "FailedOver"}}},
    {"FailingFailOverIsTriedTwice",
     {sequence({AdNetwork::ADMOBINTERSTITIAL}, AdNetwork::APPLOVIN, false)},
     false,
     {{0,
       {"0", "ADMOBINTERSTITIAL", "Failed: ADMOBINTERSTITIAL", "fail over result False"},
       concat({kAdMobEmpty, kAppLovinEmpty, kAppLovinEmpty}),
       "FailedOver"}}},
    // AppLovin preloads on its first turn only, so that turn is empty and falls back to EMPTY.
    {"WorkedExampleOfFiveCalls",
     {sequence({AdNetwork::APPLOVIN, AdNetwork::ADMOBINTERSTITIAL}, AdNetwork::EMPTY, true)},
     true,
     {{0, {}, {}, "SkippedFirst"},
      {0, {"1", "APPLOVIN", "Failed: APPLOVIN", "fail over result True"}, kAppLovinEmpty, "FailedOver"},
      {0, {"0", "ADMOBINTERSTITIAL"}, kAdMobShown, "Shown"},
      {0, {"1", "APPLOVIN"}, kAppLovinShown, "Shown"},
      {0, {"0", "ADMOBINTERSTITIAL"}, kAdMobShown, "Shown"}}},
};

class ShowSequenceTest : public MediationTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ShowSequenceTest, LogsAndCallsOfEachCall) {
    const Case& c = GetParam();
    // Set before the component exists, so whatever it loads during start-up already follows this
    // setting.
    setFill(SimNetwork::AdMobInterstitial, {c.interstitialFills});
    auto& sdk = makeSdk([&](ads::MerrowSdk& s) { s.adSequences = c.sequences; });
    // A cross-promotion that has nothing to show yet (its object never started).
    auto& promoObject = engine::GameObject::Create("PromoHost");
    // The object is switched off before the component is added, because a component on an active
    // object would start and fetch a feed.
    promoObject.SetActive(false);
    sdk.crossPromo = &promoObject.AddComponent<ads::CrossPromo>();
    // Lets the start-up loads finish, so the first step finds the interstitial loaded or failed
    // and no start-up call slips in behind the marks.
    settle();

    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        SCOPED_TRACE("call " + std::to_string(i + 1));
        // Fresh marks for each step limit the comparison to this one call. No frame is stepped
        // before the checks, so all expected lines and calls must come from within ShowSequence
        // itself.
        const size_t calls = callMark();
        const size_t lines = logMark();
        const size_t decisions = sdk.decisionJournal().size();
        sdk.ShowSequence(step.id);
        EXPECT_EQ(linesSince(lines), step.lines);
        EXPECT_EQ(callsSince(calls), step.calls);
        // Every call adds exactly one journal entry, including the skipped ones and those with an
        // id out of range such as 3 or -1.
        ASSERT_EQ(sdk.decisionJournal().size(), decisions + 1);
        EXPECT_STREQ(toString(sdk.decisionJournal().back().outcome), step.outcome);
        EXPECT_EQ(sdk.decisionJournal().back().sequenceId, step.id);
        // Gives the load requested by this step time to arrive. Without it, the second call of
        // "OneNetworkShowsItEveryTime" could find nothing loaded.
        settle();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShowSequenceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two sequences that differ only in the skip-first flag. EMPTY turns keep the ad clients out of
// it, so only the counters and the flag matter.
TEST_F(MediationTest, SkipFirstLeavesTheRotationAtZeroAndIsConsumedOnlyWhenSet) {
    auto& sdk = makeSdk([](ads::MerrowSdk& s) {
        s.adSequences = {sequence({AdNetwork::EMPTY, AdNetwork::EMPTY}, AdNetwork::EMPTY, true),
                         sequence({AdNetwork::EMPTY, AdNetwork::EMPTY}, AdNetwork::EMPTY, false)};
    });
    sdk.ShowSequence(0);
    // The skipped call must not use up a turn; the next call then plays entry 0 and moves the
    // counter to 1.
    EXPECT_EQ(sdk.adSequences[0].Count(), 0);
    sdk.ShowSequence(0);
    EXPECT_EQ(sdk.adSequences[0].Count(), 1);
    // The second sequence has its own counter, untouched by the two calls above, and its first
    // call counts as a turn straight away.
    sdk.ShowSequence(1);
    EXPECT_EQ(sdk.adSequences[1].Count(), 1);
    // Never read for a sequence without skip-first.
    EXPECT_TRUE(sdk.adSequences[1].peekIsFirst());
}

// Reads the rotation from the journal instead of the log. The journal names the network whose turn
// it was, so APPLOVIN appears second even if that turn fell back to EMPTY.
TEST_F(MediationTest, WorkedExampleTurnsInRotationOrder) {
    auto& sdk = makeSdk([](ads::MerrowSdk& s) {
        s.adSequences = {
            sequence({AdNetwork::APPLOVIN, AdNetwork::ADMOBINTERSTITIAL}, AdNetwork::EMPTY, true)};
    });
    std::vector<std::string> turns;
    for (int i = 0; i < 5; ++i) {
        sdk.ShowSequence(0);
        const auto& d = sdk.decisionJournal().back();
        // A skipped call belongs to no network's turn, so its network field is not consulted.
        turns.push_back(d.outcome == ads::SequenceDecision::Outcome::SkippedFirst ? "nothing"
                                                                                  : toString(d.network));
        settle();
    }
    EXPECT_EQ(turns, (std::vector<std::string>{"nothing", "APPLOVIN", "ADMOBINTERSTITIAL", "APPLOVIN",
                                               "ADMOBINTERSTITIAL"}));
}

} // namespace
