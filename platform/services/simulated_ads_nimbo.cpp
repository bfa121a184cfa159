// Simulated Nimbo client (see simulated_ads.hpp for the behaviour shared by every network).
#include "platform/services/simulated_ads_core.hpp"

namespace engine {

namespace simads {

namespace {

// Keeps placements filled in a cycle: Initialize loads the configured ones, a fill makes a
// placement ready, Show uses it up, and closing the ad starts the next load.
class SimNimbo final : public NimboClient {
public:
    explicit SimNimbo(std::weak_ptr<Core> core) : core_(std::move(core)) {}

    bool IsSupported() override {
        auto core = core_.lock();
        // A core that is gone counts as unsupported.
        bool r = core && core->net(SimNetwork::Nimbo).supported;
        if (core) core->call("nimbo", "IsSupported", {{"result", r}});
        return r;
    }
    bool IsInitialized() override {
        if (auto core = core_.lock()) core->call("nimbo", "IsInitialized", {{"result", initialized_}});
        return initialized_;
    }
    void Initialize(const std::string& gameId) override {
        auto core = core_.lock();
        if (!core) return;
        const auto& ns = core->net(SimNetwork::Nimbo);
        // A second call, or one on an unsupported platform, is recorded with started=false and
        // loads nothing.
        bool start = ns.supported && !initialized_;
        core->call("nimbo", "Initialize", {{"gameId", idArg(gameId)}, {"started", start}});
        if (!start) return;
        initialized_ = true;
        Core::log("Nimbo initialised (" + maskedIdForLog(gameId) + ")");
        // A name listed twice is loaded once, because load() returns while the first attempt is
        // pending.
        for (const auto& p : ns.placements)
            load(*core, p);
    }
    bool IsReady(const std::string& placement) override {
        // Uses find and not [], so asking about an unknown placement adds no entry.
        auto it = placements_.find(placement);
        bool r = it != placements_.end() && it->second.ready;
        if (auto core = core_.lock())
            core->call("nimbo", "IsReady", {{"placement", placement}, {"result", r}});
        return r;
    }
    void Show(const std::string& placement) override {
        auto core = core_.lock();
        if (!core) return;
        auto it = placements_.find(placement);
        bool ready = it != placements_.end() && it->second.ready;
        Core* c = core.get();
        // The close callback runs from a timer, so `ready` has been cleared below by then. Were it
        // still true, load() would return early and the placement would not be refilled.
        bool shown = ready && core->showFullScreen("Nimbo", "Video", [this, c, placement] {
            c->event("nimbo", "Placement.Finished", {{"placement", placement}});
            load(*c, placement);
        });
        core->call("nimbo", "Show", {{"placement", placement}, {"shown", shown}});
        // A true `shown` implies that the placement was found, so the iterator is valid here.
        if (shown) it->second.ready = false;
    }

private:
    struct Placement {
        bool ready = false;
        bool loading = false;
    };

    // One load attempt; a no-fill tries again after another delay, as the network keeps its
    // placements filled on its own.
    void load(Core& core, const std::string& placement) {
        auto& p = placements_[placement];
        // Allows one attempt at a time and none while an ad is waiting, so repeated calls neither
        // draw a fill nor add a timer.
        if (p.loading || p.ready) return;
        p.loading = true;
        bool fill = core.drawFill(SimNetwork::Nimbo);
        Core* c = &core;
        core.after(core.net(SimNetwork::Nimbo).delaySeconds, [this, c, placement, fill] {
            auto& p = placements_[placement];
            // Must be cleared before the retry below, which would otherwise stop at the guard in
            // load().
            p.loading = false;
            if (fill) {
                p.ready = true;
                c->event("nimbo", "Placement.Ready", {{"placement", placement}});
            } else {
                c->event("nimbo", "Placement.NoFill",
                         {{"placement", placement}, {"message", c->net(SimNetwork::Nimbo).failureMessage}});
                // No recursion builds up, since load() merely schedules a timer. With a delay of 0
                // and a fill of 0 this makes one attempt per tick, without end.
                load(*c, placement);
            }
        });
    }

    std::weak_ptr<Core> core_;
    bool initialized_ = false;
    std::map<std::string, Placement> placements_;
};

} // namespace

std::shared_ptr<NimboClient> makeNimbo(std::weak_ptr<Core> core) {
    return std::make_shared<SimNimbo>(std::move(core));
}

} // namespace simads

} // namespace engine
