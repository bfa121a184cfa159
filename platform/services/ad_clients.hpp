#pragma once
// Where game code gets its ad network clients and the analytics service. Real SDK bindings install
// themselves here on phones; everywhere else (desktop, headless runs, tests) the simulated set is used.
// If nothing has been installed, the first access installs the simulated set with the settings from
// content/settings/ads_sim.json.
//
//   AdClients::admob().CreateInterstitial(unitId);
//   AdClients::analytics().CustomEvent("MainMenu");
//
// The references stay valid until the next install or reset; game code asks at each use and does not
// keep them. Objects created through a client (views, interstitials, loaders) stay safe to use after
// a reset: they go quiet.
//
// Frame loop: the loop sets `setFrameClock` once with its unscaled frame delta; every simulated set
// installed then (or already installed) is ticked once per frame through FramePollers. Without a
// clock, whoever drives the frames calls `SimulatedAds::tick` (tests do).
//
// Main thread only.
#include <functional>
#include <memory>

#include "platform/services/admob_client.hpp"
#include "platform/services/analytics.hpp"
#include "platform/services/applovin_client.hpp"
#include "platform/services/nimbo_client.hpp"
#include "platform/services/simulated_ads.hpp"
#include "platform/services/startapp_client.hpp"

namespace engine {

class AdClients {
public:
    static admob::AdMobClient& admob();
    static AppLovinClient& appLovin();
    static NimboClient& nimbo();
    static StartAppClient& startApp();
    static AnalyticsService& analytics();

    // A set of clients; members left null are filled from a simulated set.
    struct ClientSet {
        std::shared_ptr<admob::AdMobClient> admob;
        std::shared_ptr<AppLovinClient> appLovin;
        std::shared_ptr<NimboClient> nimbo;
        std::shared_ptr<StartAppClient> startApp;
        std::shared_ptr<AnalyticsService> analytics;
    };
    static void install(ClientSet clients);

    // Installs a new simulated set (replacing whatever was installed) and returns it.
    static SimulatedAds& installSimulated();
    static SimulatedAds& installSimulated(SimulatedAdsSettings settings);
    // The simulated set in use, or null when none is.
    static SimulatedAds* simulated();

    // Ticks the simulated set every frame with this unscaled delta (seconds); null stops it.
    static void setFrameClock(std::function<double()> unscaledDeltaSeconds);

    // Drops everything installed and the frame clock.
    static void reset();
};

} // namespace engine
