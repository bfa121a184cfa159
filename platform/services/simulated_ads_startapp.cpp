// Simulated StartApp client (see simulated_ads.hpp for the behaviour shared by every network).
#include "platform/services/simulated_ads_core.hpp"

namespace engine {

const char* toString(StartAppBannerPosition p) {
    return p == StartAppBannerPosition::Top ? "Top" : "Bottom";
}

const char* toString(StartAppBannerType t) {
    switch (t) {
    case StartAppBannerType::Automatic:
        return "Automatic";
    case StartAppBannerType::Standard:
        return "Standard";
    case StartAppBannerType::ThreeD:
        return "ThreeD";
    }
    return "Unknown";
}

namespace simads {

namespace {

class SimStartApp final : public StartAppClient {
public:
    explicit SimStartApp(std::weak_ptr<Core> core) : core_(std::move(core)) {}

    // Only the first call gets past the flag; later ones are just recorded. The fill is drawn at
    // once rather than after the delay, so repeated calls use up no further draws.
    void ShowSplash() override {
        auto core = core_.lock();
        if (!core) return;
        core->call("startapp", "ShowSplash");
        if (splashRequested_) return;
        splashRequested_ = true;
        bool fill = core->drawFill(SimNetwork::StartAppSplash);
        const auto& ns = core->net(SimNetwork::StartAppSplash);
        // The JSON carries the same fill and message as the callback, under the keys that the
        // third function registered in makeStartApp reads to build that callback again.
        core->after(ns.delaySeconds, splashDone(core.get(), fill, ns.failureMessage),
                    {{"client", "startapp"}, {"fill", fill}, {"message", ns.failureMessage}});
    }
    static std::function<void()> splashDone(Core* c, bool fill, std::string msg) {
        return [c, fill, msg = std::move(msg)] {
            if (!fill) {
                c->event("startapp", "Splash.FailedToLoad", {{"message", msg}});
                return;
            }
            // The event is raised whatever showFullScreen returned, so the shown field, not the
            // event's name, carries the outcome.
            bool shown = c->showFullScreen("StartApp", "Splash", {});
            c->event("startapp", "Splash.Shown", {{"shown", shown}});
        };
    }
    json save() const { return {{"splashRequested", splashRequested_}}; }
    // Restoring true keeps later ShowSplash calls from requesting another splash. A missing or
    // non-boolean key makes the JSON library throw.
    std::string restore(const json& j) {
        splashRequested_ = j.at("splashRequested").get<bool>();
        return {};
    }
    // The lookup runs before the call is recorded so that the record can hold its result. With the
    // core gone the answer is false.
    bool IsBannerExist(StartAppBannerPosition pos) override {
        auto core = core_.lock();
        bool r = core && core->startAppBanners.count(pos) > 0;
        if (core) core->call("startapp", "IsBannerExist", {{"position", toString(pos)}, {"result", r}});
        return r;
    }
    void RemoveBanner(StartAppBannerPosition pos) override {
        auto core = core_.lock();
        if (!core) return;
        // erase returns the number of entries removed, so an empty position is recorded with
        // removed as false.
        bool removed = core->startAppBanners.erase(pos) > 0;
        core->call("startapp", "RemoveBanner", {{"position", toString(pos)}, {"removed", removed}});
    }
    void AddBanner(StartAppBannerType type, StartAppBannerPosition pos) override {
        auto core = core_.lock();
        if (!core) return;
        core->call("startapp", "AddBanner", {{"type", toString(type)}, {"position", toString(pos)}});
        // Assignment replaces an existing entry: Standard and then ThreeD added at Top leave one
        // banner there, ThreeD.
        core->startAppBanners[pos] = type;
    }

private:
    std::weak_ptr<Core> core_;
    bool splashRequested_ = false;
};

} // namespace

std::shared_ptr<StartAppClient> makeStartApp(std::weak_ptr<Core> core) {
    auto client = std::make_shared<SimStartApp>(core);
    if (auto c = core.lock()) {
        SimStartApp* a = client.get(); // the core keeps the client as long as itself
        // Captured raw because a shared_ptr stored in the core's own clientStates would keep the
        // core alive forever.
        Core* k = c.get();
        c->clientStates["startapp"] = {
            [a] { return a->save(); }, [a](const json& j) { return a->restore(j); },
            [k](const json& what) {
                return SimStartApp::splashDone(k, what.at("fill").get<bool>(),
                                               what.at("message").get<std::string>());
            }};
    }
    return client;
}

} // namespace simads

} // namespace engine
