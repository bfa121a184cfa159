/*
 * Joins the simulated ad clients and the analytics service around one shared Impl, and turns that
 * simulation into JSON and back. The public class mostly forwards to Impl, which owns the clients,
 * the timers, the clock and the record; time moves when tick is called, directly or from the frame
 * hook. Saving works only when each pending callback can be described as JSON, since functions
 * themselves cannot be stored. Restoring depends on order: seed before draws, and client objects
 * before the callbacks that look them up.
 */
#include "platform/services/simulated_ads.hpp"

#include "platform/core/paths.hpp"
#include "platform/core/stand_still.hpp"
#include "platform/services/simulated_ads_core.hpp"

namespace engine {

using nlohmann::json;

// Runs after construction because weak_from_this() is empty until a shared_ptr owns the Impl. The
// clients get a weak pointer since Impl owns them; a strong one would form a cycle and neither
// side would be freed.
void SimulatedAds::Impl::createClients() {
    auto self = weak_from_this();
    admob = simads::makeAdMob(self);
    appLovin = simads::makeAppLovin(self);
    nimbo = simads::makeNimbo(self);
    startApp = simads::makeStartApp(self);
    analytics = simads::makeAnalytics(self);
    // An empty name means no stream. A file that does not open costs only a warning: entries still
    // collect in memory.
    if (!settings.recordFile.empty() && !record.streamTo(settings.recordFile))
        Debug::LogWarning("[ads-sim] call record file cannot be opened: " +
                          escapeForLog(settings.recordFile));
    if (!settings.analyticsFile.empty()) {
        // A relative analytics path is placed under the user data directory, while the record
        // file's path above is used as given.
        std::filesystem::path p(settings.analyticsFile);
        openAnalyticsFile(p.is_absolute() ? p.string()
                                          : (std::filesystem::path(Paths::userDataDir()) / p).string());
    }
}

// ---- Saved state -----------------------------------------------------------------------------------

std::function<void()> SimulatedAds::Impl::callbackFor(const nlohmann::json& what) {
    // Makes a pending callback again from the JSON description stored with its timer. "core"
    // stands for Impl's own callbacks; other names are looked up in clientStates, whose entry
    // builds the function. An unknown client or core callback gives null, and a missing field
    // falls back to its default instead of throwing.
    const std::string client = what.value("client", "");
    if (client == "core") {
        if (what.value("what", "") == "autoClose") return autoClose(what.value("id", std::uint64_t{0}));
        return nullptr;
    }
    const auto it = clientStates.find(client);
    return it == clientStates.end() ? nullptr : it->second.callback(what);
}

nlohmann::json SimulatedAds::Impl::saveState(std::string& why) const {
    // A refusal is reported as a null result with the reason in why. The shown ad is not part of
    // the JSON built below, so a state saved now would lose it.
    if (shown) {
        why = "a full-screen ad is on screen";
        return nullptr;
    }
    if (settings.eventsFromWorkerThread) {
        why = "ad events come from a worker thread";
        return nullptr;
    }
    json st{{"ticks", ticks},
            {"now", now},
            {"nextOrder", nextOrder},
            {"nextObjectId", nextObjectId},
            {"nextShownId", nextShownId},
            {"analyticsSeq", analyticsSeq},
            {"seed", settings.seed},
            {"autoCloseSeconds", settings.autoCloseSeconds}};
    json networks = json::array();
    // Networks are stored by position, without names, so restoreState depends on the same order
    // and number of networks.
    for (int i = 0; i < kSimNetworkCount; ++i) {
        const auto& n = settings.networks[i];
        networks.push_back({{"delay", n.delaySeconds},
                            {"fill", n.fillProbability},
                            {"sequence", n.fillSequence},
                            {"fillIndex", fillIndex[i]},
                            {"draws", draws[i]}});
    }
    st["networks"] = std::move(networks);
    json banners = json::array();
    for (const auto& [pos, type] : startAppBanners)
        banners.push_back({static_cast<int>(pos), static_cast<int>(type)});
    st["startAppBanners"] = std::move(banners);
    json pending = json::array();
    for (const Timer& t : timers) {
        // A timer with no description holds only a function, which cannot be written out, so the
        // whole save is refused rather than dropping that callback.
        if (t.what.is_null()) {
            why = "an ad callback is pending that a saved state cannot make again";
            return nullptr;
        }
        pending.push_back({{"due", t.due}, {"order", t.order}, {"what", t.what}});
    }
    st["timers"] = std::move(pending);
    json clients = json::object();
    for (const auto& [name, c] : clientStates) {
        // A client's save() returns its state, or a string saying why it cannot be saved; for that
        // reason a valid state must never be a plain string.
        json cs = c.save();
        if (cs.is_string()) { // a client's refusal
            why = cs.get<std::string>();
            return nullptr;
        }
        clients[name] = std::move(cs);
    }
    st["clients"] = std::move(clients);
    return st;
}

std::string SimulatedAds::Impl::restoreState(const nlohmann::json& st) {
    if (!st.is_object()) return "the saved ad simulation is not an object";
    if (shown) return "a full-screen ad is on screen";
    try {
        // The seed is stored before reseed(), which takes no argument, and reseed() comes before
        // the discards below, which count from the start of each generator's run.
        settings.seed = st.at("seed").get<std::uint32_t>();
        settings.autoCloseSeconds = st.at("autoCloseSeconds").get<double>();
        reseed();
        const json& networks = st.at("networks");
        if (!networks.is_array() || networks.size() != kSimNetworkCount)
            return "the saved ad simulation has another set of networks";
        for (int i = 0; i < kSimNetworkCount; ++i) {
            const json& n = networks[static_cast<size_t>(i)];
            auto& ns = settings.networks[i];
            ns.delaySeconds = n.at("delay").get<double>();
            ns.fillProbability = n.at("fill").get<double>();
            ns.fillSequence = n.at("sequence").get<std::vector<bool>>();
            fillIndex[i] = n.at("fillIndex").get<size_t>();
            draws[i] = n.at("draws").get<std::uint64_t>();
            // Skips the outputs already used: with 3 saved draws, the next output is the fourth of
            // the seeded run.
            rng[i].discard(draws[i]);
        }
        ticks = st.at("ticks").get<std::uint64_t>();
        now = st.at("now").get<double>();
        nextOrder = st.at("nextOrder").get<std::uint64_t>();
        nextObjectId = st.at("nextObjectId").get<std::uint64_t>();
        nextShownId = st.at("nextShownId").get<std::uint64_t>();
        analyticsSeq = st.at("analyticsSeq").get<std::uint64_t>();
        startAppBanners.clear();
        for (const json& b : st.at("startAppBanners"))
            startAppBanners[static_cast<StartAppBannerPosition>(b.at(0).get<int>())] =
                static_cast<StartAppBannerType>(b.at(1).get<int>());
        // The clients' objects first: the callbacks find them by their restored ids.
        const json& clients = st.at("clients");
        // Walks the clients of this set, so each of them must have an entry in the saved state.
        // restore() returns an empty string on success; otherwise its reason is passed on with the
        // client's name in front.
        for (auto& [name, c] : clientStates) {
            const auto it = clients.find(name);
            if (it == clients.end()) return "the saved ad simulation has no state of the " + name + " client";
            if (std::string why = c.restore(*it); !why.empty()) return name + ": " + why;
        }
        // Timers alive before the restore are dropped; the saved ones replace them with their own
        // due time, order and description, so the state can be saved again later.
        timers.clear();
        for (const json& t : st.at("timers")) {
            const json& what = t.at("what");
            const std::string client = what.value("client", "");
            // Checked apart from the null test below, because callbackFor also gives null for an
            // unknown client and that case must be an error, not a skipped timer.
            if (client != "core" && !clientStates.count(client))
                return "a saved ad callback of an unknown client " + client;
            // Null: its object is gone, so it would have done nothing when due.
            if (auto fn = callbackFor(what))
                timers.push_back(
                    {t.at("due").get<double>(), t.at("order").get<std::uint64_t>(), std::move(fn), what});
        }
    } catch (const json::exception& e) {
        // A missing key or a value of the wrong type makes at() or get() throw; the exception ends
        // here and becomes the returned reason.
        return std::string("the saved ad simulation does not read: ") + e.what();
    }
    return {};
}

// ---- SimulatedAds ----------------------------------------------------------------------------------

SimulatedAds::SimulatedAds(SimulatedAdsSettings settings)
    : impl_(std::make_shared<Impl>(std::move(settings))) {
    // Has to wait until make_shared has finished, as the clients need a weak pointer to the Impl.
    impl_->createClients();
    // A shown full-screen ad covers the game as another screen would.
    standStill_ = StandStill::addSource([impl = impl_.get()] { return impl->shown.has_value(); });
}

SimulatedAds::~SimulatedAds() {
    // The stand-still source holds a raw Impl pointer, so it must be removed before impl_ is
    // released.
    StandStill::removeSource(standStill_);
    detachFromFrameLoop();
    // Clients handed out may outlive this object; they hold weak pointers and go quiet.
}

std::shared_ptr<admob::AdMobClient> SimulatedAds::admob() {
    return impl_->admob;
}
std::shared_ptr<AppLovinClient> SimulatedAds::appLovin() {
    return impl_->appLovin;
}
std::shared_ptr<NimboClient> SimulatedAds::nimbo() {
    return impl_->nimbo;
}
std::shared_ptr<StartAppClient> SimulatedAds::startApp() {
    return impl_->startApp;
}
std::shared_ptr<AnalyticsService> SimulatedAds::analytics() {
    return impl_->analytics;
}

void SimulatedAds::tick(double dtSeconds) {
    // The frame hook ends in the same Impl::tick, so calling this while attached advances the
    // simulation more than once per frame.
    impl_->tick(dtSeconds);
}
std::uint64_t SimulatedAds::tickCount() const {
    return impl_->ticks;
}
double SimulatedAds::time() const {
    return impl_->now;
}

void SimulatedAds::attachToFrameLoop(std::function<double()> unscaledDeltaSeconds) {
    // Detaching first keeps a single hook; two would run the clock twice per frame. The hook holds
    // Impl weakly, so it does not keep the simulation alive, and an empty clock function counts as
    // 0 seconds.
    detachFromFrameLoop();
    std::weak_ptr<Impl> weak = impl_;
    impl_->poller = FramePollers::add([weak, clock = std::move(unscaledDeltaSeconds)] {
        if (auto impl = weak.lock()) impl->tick(clock ? clock() : 0.0);
    });
}

void SimulatedAds::detachFromFrameLoop() {
    // A poller of 0 means not attached, so detaching twice does nothing more.
    if (impl_->poller) FramePollers::remove(impl_->poller);
    impl_->poller = 0;
}

CallRecord& SimulatedAds::record() {
    // The record is part of Impl, so the reference must not be kept longer than the simulation
    // lives.
    return impl_->record;
}
const SimulatedAdsSettings& SimulatedAds::settings() const {
    return impl_->settings;
}
void SimulatedAds::setNetwork(SimNetwork network, SimNetworkSettings settings) {
    impl_->settings[network] = std::move(settings);
    // A new fill sequence is read from its first element. The random generator is not restarted
    // here; setSeed does that.
    impl_->fillIndex[static_cast<int>(network)] = 0;
}
void SimulatedAds::setSeed(std::uint32_t seed) {
    // Stored first for the same reason as in restoreState: reseed() is given no seed.
    impl_->settings.seed = seed;
    impl_->reseed();
}
void SimulatedAds::setEventsFromWorkerThread(bool on) {
    // While this is on, saveState refuses.
    impl_->settings.eventsFromWorkerThread = on;
}
void SimulatedAds::setAutoCloseSeconds(double seconds) {
    impl_->settings.autoCloseSeconds = seconds;
}

std::optional<ShownAd> SimulatedAds::currentlyShowing() const {
    if (!impl_->shown) return std::nullopt;
    return impl_->shown->info;
}
bool SimulatedAds::closeShownAd() {
    return impl_->closeShown();
}
bool SimulatedAds::clickShownAd() {
    return impl_->clickShown();
}

std::vector<ShownBanner> SimulatedAds::visibleBanners() const {
    // Null asks for the list alone; clickBanner passes a vector to collect the click actions as
    // well.
    return impl_->banners(nullptr);
}

bool SimulatedAds::clickBanner(size_t index) {
    std::vector<std::function<void()>> clicks;
    // Gathers one action per banner before running any, so a click cannot change the banners while
    // they are being walked. The list is built anew, so an index taken from an older
    // visibleBanners() may mean another banner by now. With two banners, index 2 returns false.
    impl_->banners(&clicks);
    if (index >= clicks.size()) return false;
    clicks[index]();
    return true;
}

void SimulatedAds::setAnalyticsFile(const std::string& path) {
    // The path is passed on unchanged; the user data directory is added only for the path in the
    // settings, in createClients.
    impl_->openAnalyticsFile(path);
}
std::vector<nlohmann::json> SimulatedAds::analyticsEvents() const {
    return impl_->analyticsEvents;
}
size_t SimulatedAds::pendingTimers() const {
    return impl_->timers.size();
}

std::string SimulatedAds::saveState(nlohmann::json& out) const {
    std::string why;
    // When saving is refused, out becomes null and the returned text gives the reason; an empty
    // return means out holds the state.
    out = impl_->saveState(why);
    return why;
}

std::string SimulatedAds::restoreState(const nlohmann::json& state) {
    return impl_->restoreState(state);
}

} // namespace engine
