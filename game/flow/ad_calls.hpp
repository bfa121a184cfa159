#pragma once
// The game's calls into the ad controller (ads::MerrowSdk), made at the fixed moments of the screens
// and the match. Each call asks MerrowSdk::Instance() at the moment of the call; with no controller
// the call does nothing, since the game never depends on an ad. None of them waits or returns a result.
//
// The calls can be recorded in order (off by default; tests and traces switch it on). The record is
// capped so the per-GUI-pass splash request cannot grow it without bound.
#include <string>
#include <vector>

namespace game {

class AdCalls {
public:
    static void ShowBanner();
    static void ShowSequence(int sequenceId);
    static void ShowSplashAd();
    static void RateUs();
    static void MoreFun();
    // Anchors the AdMob banner at the top of the screen.
    static void SetBannerPositionTop();
    // Hides the AdMob adapter's banner view when the adapter and its view exist.
    static void HideAdMobBannerView();

    // Recorded texts: "ShowBanner", "ShowSequence(<id>)", "ShowSplashAd", "RateUs", "MoreFun",
    // "admobBannerPosition=Top", "HideAdMobBannerView".
    static constexpr size_t kMaxRecorded = 10000;
    static void setRecording(bool on);
    static const std::vector<std::string>& recorded();
    static void clearRecord();
};

} // namespace game
