// Simulated AppLovin client (see simulated_ads.hpp for the behaviour shared by every network).
#include "platform/services/simulated_ads_core.hpp"

namespace engine {

namespace simads {

namespace {

// A zone goes from empty to loading, then to loaded or back to empty on a failed load; showing the
// ad empties it again.
class SimAppLovin final : public AppLovinClient {
public:
    explicit SimAppLovin(std::weak_ptr<Core> core) : core_(std::move(core)) {}

    void SetSdkKey(const std::string& key) override {
        if (auto core = core_.lock()) core->call("applovin", "SetSdkKey", {{"sdkKey", idArg(key)}});
        hasKey_ = !key.empty();
    }
    // The call is recorded before the key check, so an attempt without a key also shows in the
    // record. It leaves the client uninitialised, and a later call after SetSdkKey can still
    // succeed.
    void InitializeSdk() override {
        auto core = core_.lock();
        if (!core) return;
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
        // A load starts only for an empty zone of an initialised client; other calls are recorded
        // with started false and take no fill draw. With the fill sequence true, false, two quick
        // preloads of one zone use up only the first value.
        bool start = initialized_ && !z.loading && !z.loaded;
        core->call("applovin", "PreloadInterstitial", {{"zone", zone}, {"started", start}});
        if (!initialized_) Debug::LogWarning("[ads-sim] AppLovin preload before InitializeSdk");
        if (!start) return;
        z.loading = true;
        // The outcome is drawn now, not when the timer fires, so it can go into the timer's
        // description and a restored state ends the load the same way.
        bool fill = core->drawFill(SimNetwork::AppLovin);
        const auto& ns = core->net(SimNetwork::AppLovin);
        Core* c = core.get();
        std::uint64_t gen = ++z.generation;
        core->after(ns.delaySeconds, loadDone(c, zone, gen, fill, ns.failureMessage),
                    {{"client", "applovin"},
                     {"zone", zone},
                     {"gen", gen},
                     {"fill", fill},
                     {"message", ns.failureMessage}});
    }
    std::function<void()> loadDone(Core* c, std::string zone, std::uint64_t gen, bool fill, std::string msg) {
        return [this, c, zone = std::move(zone), gen, fill, msg = std::move(msg)] {
            auto& z = zones_[zone];
            // A completion counts only for the load that scheduled it: with the zone at generation
            // 3, a callback made for 2 does nothing and records no event.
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
        };
    }
    bool HasPreloadedInterstitial(const std::string& zone) override {
        bool r = zones_[zone].loaded;
        if (auto core = core_.lock())
            core->call("applovin", "HasPreloadedInterstitial", {{"zone", zone}, {"result", r}});
        return r;
    }
    // A refused show, because the zone is empty or another ad is on screen, leaves the zone as it
    // was. No close callback is passed, so the next ad needs another PreloadInterstitial.
    void ShowPreloadedInterstitial(const std::string& zone) override {
        auto core = core_.lock();
        if (!core) return;
        auto& z = zones_[zone];
        bool shown = z.loaded && core->showFullScreen("AppLovin", "Interstitial", {});
        core->call("applovin", "ShowPreloadedInterstitial", {{"zone", zone}, {"shown", shown}});
        if (shown) z.loaded = false;
    }

    json save() const {
        json zones = json::object();
        for (const auto& [name, z] : zones_)
            zones[name] = {{"loading", z.loading}, {"loaded", z.loaded}, {"generation", z.generation}};
        return {{"hasKey", hasKey_}, {"initialized", initialized_}, {"zones", std::move(zones)}};
    }
    std::string restore(const json& j) {
        hasKey_ = j.at("hasKey").get<bool>();
        initialized_ = j.at("initialized").get<bool>();
        zones_.clear();
        for (const auto& [name, z] : j.at("zones").items())
            zones_[name] = {z.at("loading").get<bool>(), z.at("loaded").get<bool>(),
                            z.at("generation").get<std::uint64_t>()};
        return {};
    }
    // Reads the keys PreloadInterstitial wrote into the timer's description. The two must change
    // together, as at() throws on a missing key.
    std::function<void()> callback(Core* c, const json& what) {
        return loadDone(c, what.at("zone").get<std::string>(), what.at("gen").get<std::uint64_t>(),
                        what.at("fill").get<bool>(), what.at("message").get<std::string>());
    }

private:
    struct Zone {
        bool loading = false;
        bool loaded = false;
        std::uint64_t generation = 0;
    };
    // Weak because the core owns this client; a shared pointer back would keep both alive for
    // good.
    std::weak_ptr<Core> core_;
    bool hasKey_ = false;
    bool initialized_ = false;
    std::map<std::string, Zone> zones_;
};

} // namespace

std::shared_ptr<AppLovinClient> makeAppLovin(std::weak_ptr<Core> core) {
    auto client = std::make_shared<SimAppLovin>(core);
    if (auto c = core.lock()) {
        SimAppLovin* a = client.get(); // the core keeps the client as long as itself
        // Raw because the closures below are stored in the core, and a shared pointer in them
        // would make it own itself.
        Core* k = c.get();
        c->clientStates["applovin"] = {[a] { return a->save(); },
                                       [a](const json& j) { return a->restore(j); },
                                       [a, k](const json& what) { return a->callback(k, what); }};
    }
    return client;
}

} // namespace simads

} // namespace engine
