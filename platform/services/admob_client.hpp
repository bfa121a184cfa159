#pragma once
// The AdMob client as the game sees it: client initialisation, banner and native express views,
// interstitials, the one process-wide rewarded-video object, and the ad loader for custom native
// template ads. Real SDK bindings and the simulated client implement these classes; game code gets the
// client from `AdClients::admob()`.
//
// Events are `AdEvent`s raised on the main thread, never from inside the call that started the load
// or show (a load that completes at once still reports on a later frame). Ad unit ids and the app id
// are settings; implementations never log them whole.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/ad_event.hpp"

namespace engine::admob {

// Where a banner or native express view sits on screen. The numbers are the anchor setting's values.
enum class AdPosition {
    Top = 0,
    Bottom = 1,
    TopLeft = 2,
    TopRight = 3,
    BottomLeft = 4,
    BottomRight = 5,
    Center = 6
};

const char* toString(AdPosition p); // "Top", "Bottom", "TopLeft", "TopRight", "BottomLeft", ...

// Size of a banner or native express view in density-independent pixels. The five standard sizes have
// names; `AdSize(w, h)` is a custom size (never a smart banner).
struct AdSize {
    static constexpr int FullWidth = -1; // smart banner: as wide as the screen

    AdSize(int w, int h) : width(w), height(h) {}

    static AdSize Banner() { return {320, 50, false, "Banner"}; }
    static AdSize MediumRectangle() { return {300, 250, false, "MediumRectangle"}; }
    static AdSize IABBanner() { return {468, 60, false, "IABBanner"}; }
    static AdSize Leaderboard() { return {728, 90, false, "Leaderboard"}; }
    static AdSize SmartBanner() { return {FullWidth, 50, true, "SmartBanner"}; }

    int width;
    int height;
    bool isSmartBanner = false;
    std::string name = "Custom"; // standard size name, or "Custom"

private:
    AdSize(int w, int h, bool smart, const char* n) : width(w), height(h), isSmartBanner(smart), name(n) {}
};

// An ad request. The game builds it empty (no test devices, keywords, birthday, gender or extras):
// `AdRequest::Builder().Build()`.
struct AdRequest {
    class Builder {
    public:
        AdRequest Build() const { return {}; }
    };
};

struct AdFailedToLoadEventArgs {
    std::string Message; // the client's reason, e.g. "No fill"
};

// What a rewarded video grants when watched to the end.
struct Reward {
    double Amount = 0;
    std::string Type;
};

// An image asset of a native ad: 8-bit RGBA pixels, rows top to bottom.
struct AdImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// A banner-like view: created by the client with (unit id, size, anchor), loads with a request, shown
// and hidden on request. Events: loaded; failed to load (with a message); opening (the user tapped it
// and an overlay or the browser opens); closed (the user came back); leaving application.
class AdView {
public:
    virtual ~AdView() = default;

    virtual void LoadAd(const AdRequest& request) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;

    AdEvent<> OnAdLoaded;
    AdEvent<const AdFailedToLoadEventArgs&> OnAdFailedToLoad;
    AdEvent<> OnAdOpening;
    AdEvent<> OnAdClosed;
    AdEvent<> OnAdLeavingApplication;
};

class BannerView : public AdView {};
class NativeExpressAdView : public AdView {};

// A full-screen interstitial for one unit id. Single use: after `Show` it is no longer loaded; the
// game creates a new one for the next ad. The game subscribes to no interstitial events.
class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    virtual void LoadAd(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    // Shows the ad if loaded; otherwise does nothing.
    virtual void Show() = 0;
};

// The client's single rewarded-video object (`AdMobClient::RewardBasedVideo()` always returns the same
// one). Each `LoadAd` loads a new video for the given unit id. Events: loaded; failed to load
// (message); opening; started (playback began); rewarded (amount and type); closed; leaving
// application. Handlers stay subscribed across loads.
class RewardBasedVideoAd {
public:
    virtual ~RewardBasedVideoAd() = default;
    virtual void LoadAd(const AdRequest& request, const std::string& adUnitId) = 0;
    virtual bool IsLoaded() const = 0;
    // Shows the video if loaded; otherwise does nothing.
    virtual void Show() = 0;

    AdEvent<> OnAdLoaded;
    AdEvent<const AdFailedToLoadEventArgs&> OnAdFailedToLoad;
    AdEvent<> OnAdOpening;
    AdEvent<> OnAdStarted;
    AdEvent<const Reward&> OnAdRewarded;
    AdEvent<> OnAdClosed;
    AdEvent<> OnAdLeavingApplication;
};

// A native ad of a custom template: the game reads its assets by name, draws them itself and reports
// clicks and impressions.
class CustomNativeTemplateAd {
public:
    virtual ~CustomNativeTemplateAd() = default;
    // Image asset by name; null when the ad has no image of that name.
    virtual std::shared_ptr<const AdImage> GetTexture(const std::string& assetName) const = 0;
    // Text asset by name; empty when the ad has no text of that name.
    virtual std::string GetText(const std::string& assetName) const = 0;
    // The template id, as decimal text.
    virtual std::string GetCustomTemplateId() const = 0;
    // Names of all assets of the ad, in the ad's order.
    virtual std::vector<std::string> GetAvailableAssetNames() const = 0;
    virtual void PerformClick(const std::string& assetName) = 0;
    virtual void RecordImpression() = 0;
};

// Loads native ads for one unit id. Events: a custom native template ad loaded (carries the ad); failed
// to load (message).
class AdLoader {
public:
    virtual ~AdLoader() = default;
    virtual void LoadAd(const AdRequest& request) = 0;
    virtual std::string AdUnitId() const = 0;

    AdEvent<std::shared_ptr<CustomNativeTemplateAd>> OnCustomNativeTemplateAdLoaded;
    AdEvent<const AdFailedToLoadEventArgs&> OnAdFailedToLoad;
};

class AdMobClient;

// Collects what an ad loader asks for, then builds it through the client:
// `client.NewAdLoaderBuilder(unitId).ForCustomNativeAd(templateId).Build()`.
class AdLoaderBuilder {
public:
    AdLoaderBuilder(AdMobClient& client, std::string adUnitId)
        : client_(&client), adUnitId_(std::move(adUnitId)) {}
    // Ask for custom native ads of one template (no click callback: clicks go through PerformClick).
    AdLoaderBuilder& ForCustomNativeAd(std::string templateId) {
        templateIds_.push_back(std::move(templateId));
        return *this;
    }
    std::shared_ptr<AdLoader> Build() const;

    const std::string& adUnitId() const { return adUnitId_; }
    const std::vector<std::string>& templateIds() const { return templateIds_; }

private:
    AdMobClient* client_;
    std::string adUnitId_;
    std::vector<std::string> templateIds_;
};

class AdMobClient {
public:
    virtual ~AdMobClient() = default;

    // Initialise the client with the application id. Loads may also start before it.
    virtual void Initialize(const std::string& appId) = 0;

    virtual std::shared_ptr<BannerView> CreateBannerView(const std::string& adUnitId, const AdSize& size,
                                                         AdPosition position) = 0;
    virtual std::shared_ptr<NativeExpressAdView>
    CreateNativeExpressAdView(const std::string& adUnitId, const AdSize& size, AdPosition position) = 0;
    virtual std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) = 0;
    // The one shared rewarded-video object; the same pointer on every call.
    virtual std::shared_ptr<RewardBasedVideoAd> RewardBasedVideo() = 0;

    AdLoaderBuilder NewAdLoaderBuilder(std::string adUnitId) {
        return AdLoaderBuilder(*this, std::move(adUnitId));
    }
    virtual std::shared_ptr<AdLoader> BuildAdLoader(const AdLoaderBuilder& builder) = 0;
};

inline std::shared_ptr<AdLoader> AdLoaderBuilder::Build() const {
    return client_->BuildAdLoader(*this);
}

} // namespace engine::admob

namespace engine {
// The banner anchor is also reachable as engine::AdPosition (the ad controller's field type).
using admob::AdPosition;
} // namespace engine
