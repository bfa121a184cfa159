// Simulated Nimbo client (see simulated_ads.hpp for the behaviour shared by every network).
#include "platform/services/simulated_ads_core.hpp"

namespace engine {

namespace simads {

namespace {

class SimNimbo final : public NimboClient {
public:
    explicit SimNimbo(std::weak_ptr<Core> core) : core_(std::move(core)) {}

    bool IsSupported() override {
        auto core = core_.lock();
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
        // Only the first call on a supported network starts the loads; later ones are just
        // recorded.
        bool start = ns.supported && !initialized_;
        core->call("nimbo", "Initialize", {{"gameId", idArg(gameId)}, {"started", start}});
        if (!start) return;
        initialized_ = true;
        Core::log("Nimbo initialised (" + maskedIdForLog(gameId) + ")");
        // A name listed twice is loaded once, since load finds the first attempt still pending.
        for (const auto& p : ns.placements)
            load(*core, p);
    }
    // Looks the name up with find, so asking about an unknown placement gives false and adds no
    // entry to the saved state.
    bool IsReady(const std::string& placement) override {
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
        // The close callback goes through the core's timers, so finished cannot run inside this
        // call and `it` stays valid. The description beside it lets a restored state make the same
        // callback again.
        bool shown = ready && core->showFullScreen(
                                  "Nimbo", "Video", finished(c, placement), {},
                                  {{"client", "nimbo"}, {"what", "finished"}, {"placement", placement}});
        core->call("nimbo", "Show", {{"placement", placement}, {"shown", shown}});
        // This has to happen before the video closes: finished calls load, which does nothing
        // while the placement is still ready. A refused show keeps the placement ready for another
        // try.
        if (shown) it->second.ready = false;
    }

    json save() const {
        json placements = json::object();
        for (const auto& [name, p] : placements_)
            placements[name] = {{"ready", p.ready}, {"loading", p.loading}};
        return {{"initialized", initialized_}, {"placements", std::move(placements)}};
    }
    std::string restore(const json& j) {
        initialized_ = j.at("initialized").get<bool>();
        placements_.clear();
        for (const auto& [name, p] : j.at("placements").items())
            placements_[name] = {p.at("ready").get<bool>(), p.at("loading").get<bool>()};
        return {};
    }
    // Any description other than "finished" is taken as a load, the only other kind this client
    // writes; a new kind needs its own branch here.
    std::function<void()> callback(Core* c, const json& what) {
        const std::string placement = what.at("placement").get<std::string>();
        if (what.value("what", "") == "finished") return finished(c, placement);
        return loadDone(c, placement, what.at("fill").get<bool>());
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
        // Keeps at most one load pending per placement, and never replaces a video that is ready.
        if (p.loading || p.ready) return;
        p.loading = true;
        bool fill = core.drawFill(SimNetwork::Nimbo);
        core.after(core.net(SimNetwork::Nimbo).delaySeconds, loadDone(&core, placement, fill),
                   {{"client", "nimbo"}, {"what", "load"}, {"placement", placement}, {"fill", fill}});
    }
    std::function<void()> loadDone(Core* c, std::string placement, bool fill) {
        return [this, c, placement = std::move(placement), fill] {
            auto& p = placements_[placement];
            // Cleared before the retry below, or load would return at once and the placement would
            // stay empty.
            p.loading = false;
            if (fill) {
                p.ready = true;
                c->event("nimbo", "Placement.Ready", {{"placement", placement}});
            } else {
                // The failure message is read from the settings when the load ends, so the timer's
                // description does not carry it.
                c->event("nimbo", "Placement.NoFill",
                         {{"placement", placement}, {"message", c->net(SimNetwork::Nimbo).failureMessage}});
                // For a single placement with a delay of 2 seconds and the fill sequence false,
                // true, NoFill comes at about 2 seconds and Ready at about 4. Even a zero delay
                // waits for the next tick, because tick has already taken out its due timers, so a
                // network that never fills cannot loop within one tick.
                load(*c, placement);
            }
        };
    }
    // The video at `placement` closed: it reports so and loads the next.
    std::function<void()> finished(Core* c, std::string placement) {
        return [this, c, placement = std::move(placement)] {
            c->event("nimbo", "Placement.Finished", {{"placement", placement}});
            load(*c, placement);
        };
    }

    std::weak_ptr<Core> core_;
    bool initialized_ = false;
    std::map<std::string, Placement> placements_;
};

} // namespace

std::shared_ptr<NimboClient> makeNimbo(std::weak_ptr<Core> core) {
    auto client = std::make_shared<SimNimbo>(core);
    if (auto c = core.lock()) {
        SimNimbo* n = client.get(); // the core keeps the client as long as itself
        Core* k = c.get();
        // The map key must equal the "client" value in the timer descriptions above, as pending
        // callbacks are looked up by it.
        c->clientStates["nimbo"] = {[n] { return n->save(); }, [n](const json& j) { return n->restore(j); },
                                    [n, k](const json& what) { return n->callback(k, what); }};
    }
    return client;
}

} // namespace simads

} // namespace engine
