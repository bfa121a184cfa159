#pragma once
// The AdMob adapter: a plain object (not a component) that `MerrowSdk` creates once and keeps for the
// whole run. It creates and loads the AdMob formats the game knows (banner, native express view,
// interstitial, house interstitial, rewarded video), shows and hides them on request and logs every
// event the client reports. It decides nothing about when ads are shown.
//
// In a debug build (`engine::Application::isDebugBuild()`) every request uses the published sample
// unit of its format (content/settings/mediation.json) instead of the unit id passed in.
//
// Handlers only log. They are bound to this adapter's lifetime: events that arrive after the adapter
// is gone are ignored, and its rewarded-video handlers are removed from the shared object.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/services/ad_event.hpp"
#include "platform/services/admob_client.hpp"

namespace ads {

class AdMob {
public:
    AdMob();
    ~AdMob();
    AdMob(const AdMob&) = delete;
    AdMob& operator=(const AdMob&) = delete;

    void RequestBanner(const std::string& adID, const engine::admob::AdSize& adSize,
                       engine::admob::AdPosition adPosition);
    void ShowAdmobBanner();
    void HideAdmobBanner();

    void RequestNativeExpressAdView(const std::string& adID, engine::admob::AdPosition adPosition);
    void ShowAdmobNative();
    void HideAdmobNative();

    void RequestInterstitial(const std::string& adUnitId);
    bool ShowInterstitial();
    void RequestHouseInterstitial(const std::string& adUnitId);
    bool ShowHouseInterstitial();

    void RequestRewardBasedVideo(const std::string& adUnitId);

    // Event handlers (each writes one log line).
    void HandleOnAdLoaded();
    void HandleOnAdLoadedNative();
    void HandleOnAdFailedToLoad(const engine::admob::AdFailedToLoadEventArgs& args);
    void HandleOnAdOpened();
    void HandleOnAdClosed();
    void HandleOnAdLeavingApplication();
    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailedToLoad(const engine::admob::AdFailedToLoadEventArgs& args);
    void HandleRewardBasedVideoOpened();
    void HandleRewardBasedVideoStarted();
    void HandleRewardBasedVideoRewarded(const engine::admob::Reward& args);
    void HandleRewardBasedVideoClosed();
    void HandleRewardBasedVideoLeftApplication();

    std::shared_ptr<engine::admob::BannerView> bannerView;               // null until RequestBanner
    std::shared_ptr<engine::admob::RewardBasedVideoAd> rewardBasedVideo; // the client's shared object
    bool hideNative = false; // hide a native express view as soon as it has loaded

    // Saved state for a replay checkpoint: the requests made on the rewarded video (each event logs
    // once per request) and the native flag. Null with `why` when a format the controller does not make
    // again at its start is held (native view, house interstitial). The ad objects themselves are the
    // simulated clients' to save.
    nlohmann::json saveState(std::string& why) const;
    std::string restoreState(const nlohmann::json& state); // "" or why it does not fit

    // Test-device identifiers held by the adapter (settings); requests carry none of them.
    const std::string& testDevice(const std::string& deviceName) const;

private:
    // The unit id a request uses: the format's sample unit in a debug build, else `passed`.
    std::string chooseUnit(const std::string& sampleUnit, const std::string& passed) const;
    void subscribeView(engine::admob::AdView& view, bool native);

    std::shared_ptr<engine::admob::NativeExpressAdView> nativeExpressAdView;
    std::shared_ptr<engine::admob::InterstitialAd> interstitial;
    std::shared_ptr<engine::admob::InterstitialAd> houseInterstitial;
    std::string note5, lgg2, s6, tab, lgg3, lgg3b;

    // Handlers test this before acting; reset in the destructor.
    std::shared_ptr<AdMob*> self_;
    // Handler ids added to the shared rewarded-video object, removed in the destructor.
    struct RewardedSubscriptions;
    std::unique_ptr<RewardedSubscriptions> rewardedSubs_;
};

} // namespace ads
