// Simulated AppLovin client (see simulated_ads.hpp for the behaviour shared by every network).
#include "platform/services/simulated_ads_core.hpp"

namespace engine {

namespace simads {

namespace {

// Tracks one interstitial per zone: a preload moves the zone to loading, the timer turns that into
// loaded or back to empty, and a successful show uses the ad up.
class SimAppLovin final : public AppLovinClient {
public:
    explicit SimAppLovin(std::weak_ptr<Core> core) : core_(std::move(core)) {}

    void SetSdkKey(const std::string& key) override {
        // The key reaches the record masked and hashed. An empty key clears hasKey_ again but does
        // not undo an earlier InitializeSdk.
        if (auto core = core_.lock()) core->call("applovin", "SetSdkKey", {{"sdkKey", idArg(key)}});
        hasKey_ = !key.empty();
    }
    void InitializeSdk() override {
        auto core = core_.lock();
        if (!core) return;
        // Recorded before the key check, so a refused initialisation also appears in the record.
        core->call("applovin", "InitializeSdk");
        if (!hasKey_) {
            Debug::LogWarning("[ads-sim] AppLovin InitializeSdk without an SDK key");
            return;
        }
        initialized_ = true;
    }
    void PreloadInterstitial(const std::string& zone) override {
        auto core = core_.lock();
        if (!core) return;
        auto& z = zones_[zone];
        // A repeated preload while one is loading or loaded is recorded with started=false and
        // goes no further, so it uses up no fill draw.
        bool start = initialized_ && !z.loading && !z.loaded;
        core->call("applovin", "PreloadInterstitial", {{"zone", zone}, {"started", start}});
        if (!initialized_) Debug::LogWarning("[ads-sim] AppLovin preload before InitializeSdk");
        if (!start) return;
        z.loading = true;
        // Drawn at the request and not when the timer fires, so the outcomes follow the order of
        // the preloads even if their delays differ.
        bool fill = core->drawFill(SimNetwork::AppLovin);
        const auto& ns = core->net(SimNetwork::AppLovin);
        // The closure is stored in the core's own timer list; a shared_ptr captured there would
        // make the core keep itself alive.
        Core* c = core.get();
        std::uint64_t gen = ++z.generation;
        core->after(ns.delaySeconds, [this, c, zone, gen, fill, msg = ns.failureMessage] {
            auto& z = zones_[zone];
            if (z.generation != gen) return;
            z.loading = false;
            z.loaded = fill;
            if (fill) {
                c->event("applovin", "Interstitial.Loaded", {{"zone", zone}});
                Core::log("AppLovin Interstitial loaded");
            } else {
                c->event("applovin", "Interstitial.FailedToLoad", {{"zone", zone}, {"message", msg}});
                Core::log("AppLovin Interstitial failed to load: " + msg);
            }
        });
    }
    bool HasPreloadedInterstitial(const std::string& zone) override {
        // Asking about an unknown zone creates an empty entry for it, which reads as not loaded.
        bool r = zones_[zone].loaded;
        if (auto core = core_.lock())
            core->call("applovin", "HasPreloadedInterstitial", {{"zone", zone}, {"result", r}});
        return r;
    }
    void ShowPreloadedInterstitial(const std::string& zone) override {
        auto core = core_.lock();
        if (!core) return;
        auto& z = zones_[zone];
        // The screen is tried only when an ad is loaded. If another ad occupies it, shown is false
        // and the zone keeps its ad for a later attempt.
        bool shown = z.loaded && core->showFullScreen("AppLovin", "Interstitial", {});
        core->call("applovin", "ShowPreloadedInterstitial", {{"zone", zone}, {"shown", shown}});
        if (shown) z.loaded = false;
    }

private:
    struct Zone {
        bool loading = false;
        bool loaded = false;
        std::uint64_t generation = 0;
    };
    std::weak_ptr<Core> core_;
    bool hasKey_ = false;
    bool initialized_ = false;
    std::map<std::string, Zone> zones_;
};

} // namespace

std::shared_ptr<AppLovinClient> makeAppLovin(std::weak_ptr<Core> core) {
    return std::make_shared<SimAppLovin>(std::move(core));
}

} // namespace simads

} // namespace engine
