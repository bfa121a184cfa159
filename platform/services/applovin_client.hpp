#pragma once
// The AppLovin client: SDK key, SDK initialisation and preloaded interstitials per zone. The game uses
// the default zone only, passed as an empty zone id (`AppLovinClient::DefaultZone`). No events: the
// game asks whether an interstitial is preloaded and shows it. Get it from `AdClients::appLovin()`.
// Main thread only. The SDK key is a setting; implementations never log it whole.
#include <string>

namespace engine {

class AppLovinClient {
public:
    static inline const std::string DefaultZone{};

    virtual ~AppLovinClient() = default;

    virtual void SetSdkKey(const std::string& sdkKey) = 0;
    virtual void InitializeSdk() = 0;
    // Starts loading an interstitial for the zone unless one is already preloaded or loading.
    virtual void PreloadInterstitial(const std::string& zoneId) = 0;
    virtual bool HasPreloadedInterstitial(const std::string& zoneId) = 0;
    // Shows the zone's preloaded interstitial and uses it up; does nothing when none is preloaded.
    virtual void ShowPreloadedInterstitial(const std::string& zoneId) = 0;
};

} // namespace engine
