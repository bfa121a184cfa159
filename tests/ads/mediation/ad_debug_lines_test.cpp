// The debug overlay's text about the ad controller: plan per sequence and the latest decisions.
#include "ads/mediation/ad_debug_lines.hpp"
#include "mediation_fixture.hpp"

namespace {

using ads::AdNetwork;
using engine::SimNetwork;
using namespace mediation_test;

// The two ShowSequence calls below spend sequence 0's skip first and then its interstitial, so the
// text is checked both before and after real decisions.
TEST_F(MediationTest, DebugLinesShowThePlanAndRecentDecisionsWithoutMovingAnything) {
    setFill(SimNetwork::AdMobInterstitial, {false});
    auto& sdk = makeSdk([](ads::MerrowSdk& s) {
        s.adSequences = {
            sequence({AdNetwork::ADMOBINTERSTITIAL, AdNetwork::EMPTY}, AdNetwork::APPLOVIN, true),
            sequence({AdNetwork::APPLOVIN}, AdNetwork::APPLOVIN, false),
            sequence({}, AdNetwork::EMPTY, false)};
    });
    // Taken after makeSdk, so calls made during setup are not counted against adDebugLines.
    const size_t calls = callMark();
    EXPECT_EQ(
        ads::adDebugLines(sdk),
        (std::vector<std::string>{"seq 0: skips its first call",
                                  "seq 1: next APPLOVIN (position 0), no fail-over", "seq 2: no networks"}));
    EXPECT_TRUE(callsSince(calls).empty());

    sdk.ShowSequence(0); // skip-first
    sdk.ShowSequence(0); // the interstitial has nothing: fail over to AppLovin
    const auto lines = ads::adDebugLines(sdk, 1);
    // An assert rather than an expect, because lines[3] is indexed below.
    ASSERT_EQ(lines.size(), 4u) << "three plans and the newest decision only";
    EXPECT_EQ(lines[0], "seq 0: next EMPTY (position 1), no fail-over");
    // rfind from position 0 can match only at the start, so this is a prefix test and what follows
    // the text is left open.
    EXPECT_EQ(lines[3].rfind("#2 seq 0: FailedOver ADMOBINTERSTITIAL failed, fail-over APPLOVIN", 0), 0u)
        << lines[3];
    EXPECT_EQ(ads::adDebugLines(sdk), ads::adDebugLines(sdk)) << "reading moves nothing";
}

} // namespace
