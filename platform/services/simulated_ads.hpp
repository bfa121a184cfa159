#pragma once
// Simulated ad clients and analytics service: stand-ins for the real SDKs behind the same interfaces,
// for desktop, headless runs and tests.
//
// Time. Nothing happens on its own: `tick(dt)` advances the simulation by `dt` unscaled seconds (the
// frame loop calls it once per frame through a FramePollers hook, see `AdClients::setFrameClock`;
// tests call it directly). A load completes on the first tick at which `delaySeconds` have passed
// since the load call; whether it fills is drawn at the load call, from the network's fill sequence
// or from its own std::mt19937 seeded with the settings' seed, so the same seed and the same calls
// give the same outcomes and the same record.
//
// Events. Raised on the main thread, never from inside the game's call. By default tick raises them
// directly. With `eventsFromWorkerThread` they are raised on a worker thread, as real SDKs do, and
// handed over with `MainThread::post`; tick waits until the worker has posted them, so the game sees
// them at the next `MainThread::drain` (the start of the next frame), in order.
//
// Screen. A shown full-screen ad occupies the screen (`currentlyShowing()`) until `closeShownAd()` or,
// with `autoCloseSeconds` > 0, until that much time has passed; a second full-screen ad is refused
// while one is showing. While one shows the game stands still under it (StandStill); the simulation's
// own clock goes on. Visible banners are listed by `visibleBanners()`. An overlay draws both as
// labelled test ads with a close control.
//
// Record. Every call on the clients and every event raised goes to `record()` (see CallRecord); ids are
// masked there and in log lines. Analytics events are also written as JSON lines to the analytics file.
//
// Client behaviour worth knowing:
// - AdMob views are visible once loaded until hidden; a new LoadAd on a view drops the previous
//   pending result. The rewarded-video object ignores LoadAd while a load is under way. An interstitial
//   or video is used up by Show. Closing a rewarded video raises OnAdRewarded, then OnAdClosed.
// - The ad loader delivers an ad of the configured template id and assets, whichever template was
//   asked for.
// - AppLovin ignores preloads before InitializeSdk and while a preload is loading or ready.
// - Nimbo placements start loading on Initialize and reload after each show; a no-fill retries after
//   another delay. Initialize on an unsupported device does nothing.
// - StartApp shows its splash once per run (the first ShowSplash, after the splash delay, if filled);
//   AddBanner places a banner at once.
//
// Main thread only, except where noted.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/main_thread.hpp"
#include "platform/services/admob_client.hpp"
#include "platform/services/analytics.hpp"
#include "platform/services/applovin_client.hpp"
#include "platform/services/call_record.hpp"
#include "platform/services/nimbo_client.hpp"
#include "platform/services/simulated_ads_settings.hpp"
#include "platform/services/startapp_client.hpp"

namespace engine {

// The full-screen ad on screen.
struct ShownAd {
    std::string network;  // "AdMob", "AppLovin", "Nimbo", "StartApp"
    std::string format;   // "Interstitial", "RewardedVideo", "Video", "Splash"
    std::string label;    // e.g. "Test ad: AdMob Interstitial"
    bool clicked = false; // tapped: the advertiser's page is being opened
};

// A banner on screen.
struct ShownBanner {
    std::string network; // "AdMob", "StartApp"
    std::string format;  // "Banner", "NativeExpress"
    std::string anchor;  // AdMob anchor name or "Top"/"Bottom"
    int width = 0;       // admob::AdSize::FullWidth for a smart banner
    int height = 0;
    std::string label;
};

class SimulatedAds {
public:
    explicit SimulatedAds(SimulatedAdsSettings settings = {});
    ~SimulatedAds();
    SimulatedAds(const SimulatedAds&) = delete;
    SimulatedAds& operator=(const SimulatedAds&) = delete;

    std::shared_ptr<admob::AdMobClient> admob();
    std::shared_ptr<AppLovinClient> appLovin();
    std::shared_ptr<NimboClient> nimbo();
    std::shared_ptr<StartAppClient> startApp();
    std::shared_ptr<AnalyticsService> analytics();

    // Advances the simulation by dt unscaled seconds (negative counts as 0).
    void tick(double dtSeconds);
    std::uint64_t tickCount() const;
    double time() const; // simulated seconds so far

    // Calls tick(clock()) from a FramePollers hook every frame until detached (or destroyed).
    void attachToFrameLoop(std::function<double()> unscaledDeltaSeconds);
    void detachFromFrameLoop();

    CallRecord& record();
    const SimulatedAdsSettings& settings() const;
    // Changes apply to loads started afterwards. Changing the seed restarts the fill draws.
    void setNetwork(SimNetwork network, SimNetworkSettings settings);
    void setSeed(std::uint32_t seed);
    void setEventsFromWorkerThread(bool on);
    void setAutoCloseSeconds(double seconds);

    std::optional<ShownAd> currentlyShowing() const;
    // Closes the shown full-screen ad as the user would; its close events follow on the next tick.
    bool closeShownAd();
    // Taps the shown full-screen ad: it is marked clicked (the overlay says the advertiser's page is
    // opening; no page is configured, so none opens), the tap is logged and recorded as a "user"
    // entry "ClickAd", and the rewarded video reports leaving the application.
    bool clickShownAd();
    std::vector<ShownBanner> visibleBanners() const;
    // Taps a visible banner (index into visibleBanners()): an AdMob view reports opening, leaving the
    // application and closed.
    bool clickBanner(size_t index);

    // Analytics JSON lines go to this file (appended); "" keeps them in memory only.
    void setAnalyticsFile(const std::string& path);
    std::vector<nlohmann::json> analyticsEvents() const;

    size_t pendingTimers() const;

    // Saved state, for a replay that starts mid-session: the clock, the fill draws made so far, the
    // ids, each client's fields and objects, and every pending callback with its due time. Returns ""
    // with the state in `out`, or why it cannot be saved now (a full-screen ad on screen, events from a
    // worker thread, an object of a kind no saved state covers).
    std::string saveState(nlohmann::json& out) const;
    // Puts a saved state back over this set. The clients' objects alive now (made again by the ad
    // controller) take the saved objects' ids and fields, matched by kind in the order they were made;
    // "" or why the state does not fit this set.
    std::string restoreState(const nlohmann::json& state);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
    unsigned standStill_ = 0;
};

} // namespace engine
