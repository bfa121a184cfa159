/*
 * Passes each ad request to the SDK controller, looked up afresh on every call, after noting it in
 * an optional in-memory record. The note comes before the lookup, so the record shows what the
 * game asked for even when no controller exists.
 */
#include "game/flow/ad_calls.hpp"

#include "ads/mediation/admob.hpp"
#include "ads/mediation/merrow_sdk.hpp"

namespace game {
namespace {

bool recording = false;
// A function-local static is built on first use, so it is ready whatever the start-up order.
std::vector<std::string>& record() {
    static std::vector<std::string> r;
    return r;
}
void note(std::string what) {
    // At the cap new entries are dropped and the oldest stay.
    if (recording && record().size() < AdCalls::kMaxRecorded) record().push_back(std::move(what));
}

} // namespace

void AdCalls::ShowBanner() {
    note("ShowBanner");
    if (auto* sdk = ads::MerrowSdk::Instance()) sdk->ShowBanner();
}

void AdCalls::ShowSequence(int sequenceId) {
    note("ShowSequence(" + std::to_string(sequenceId) + ")");
    if (auto* sdk = ads::MerrowSdk::Instance()) sdk->ShowSequence(sequenceId);
}

void AdCalls::ShowSplashAd() {
    note("ShowSplashAd");
    if (auto* sdk = ads::MerrowSdk::Instance()) sdk->ShowSplashAd();
}

void AdCalls::RateUs() {
    note("RateUs");
    if (auto* sdk = ads::MerrowSdk::Instance()) sdk->RateUs();
}

void AdCalls::MoreFun() {
    note("MoreFun");
    if (auto* sdk = ads::MerrowSdk::Instance()) sdk->MoreFun();
}

void AdCalls::SetBannerPositionTop() {
    note("admobBannerPosition=Top");
    if (auto* sdk = ads::MerrowSdk::Instance()) sdk->admobBannerPosition = engine::AdPosition::Top;
}

void AdCalls::HideAdMobBannerView() {
    note("HideAdMobBannerView");
    auto* sdk = ads::MerrowSdk::Instance();
    if (sdk && sdk->adMob && sdk->adMob->bannerView) sdk->adMob->bannerView->Hide();
}

void AdCalls::setRecording(bool on) {
    // Switching off keeps what was recorded; clearRecord empties it.
    recording = on;
}
const std::vector<std::string>& AdCalls::recorded() {
    return record();
}
void AdCalls::clearRecord() {
    record().clear();
}

} // namespace game
