/*
 * Keeps the installed ad clients in one process-wide registry and hands out references to them.
 * Accessors go through current(), which builds a simulated set on first use; install and
 * installSimulated replace the set, and reset empties it so that the next access builds one again.
 * A frame clock is stored apart from the clients, so it carries over to simulated sets created
 * later.
 */
#include "platform/services/ad_clients.hpp"

namespace engine {

namespace {

struct Registry {
    AdClients::ClientSet clients;
    std::unique_ptr<SimulatedAds> simulated;
    std::function<double()> clock;
};

// Never destroyed: clients may be reached from other static destructors.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// Fills only the null members, so clients supplied by the caller take precedence over the
// simulated ones.
void fillFrom(SimulatedAds& sim, AdClients::ClientSet& set) {
    if (!set.admob) set.admob = sim.admob();
    if (!set.appLovin) set.appLovin = sim.appLovin();
    if (!set.nimbo) set.nimbo = sim.nimbo();
    if (!set.startApp) set.startApp = sim.startApp();
    if (!set.analytics) set.analytics = sim.analytics();
}

SimulatedAds& replaceSimulated(SimulatedAdsSettings settings, AdClients::ClientSet set) {
    auto& r = registry();
    // The old set is destroyed before the new one is constructed, so the two never exist side by
    // side.
    r.simulated.reset();
    r.simulated = std::make_unique<SimulatedAds>(std::move(settings));
    if (r.clock) r.simulated->attachToFrameLoop(r.clock);
    fillFrom(*r.simulated, set);
    r.clients = std::move(set);
    return *r.simulated;
}

AdClients::ClientSet& current() {
    auto& r = registry();
    // One pointer stands for the whole set: clients are stored either complete or after fillFrom,
    // so a null admob means nothing is installed.
    if (!r.clients.admob) replaceSimulated(SimulatedAdsSettings::loadDefault(), {});
    return r.clients;
}

} // namespace

admob::AdMobClient& AdClients::admob() {
    return *current().admob;
}
AppLovinClient& AdClients::appLovin() {
    return *current().appLovin;
}
NimboClient& AdClients::nimbo() {
    return *current().nimbo;
}
StartAppClient& AdClients::startApp() {
    return *current().startApp;
}
AnalyticsService& AdClients::analytics() {
    return *current().analytics;
}

void AdClients::install(ClientSet clients) {
    bool complete =
        clients.admob && clients.appLovin && clients.nimbo && clients.startApp && clients.analytics;
    if (complete) {
        auto& r = registry();
        // A complete set needs no simulation, so simulated() returns null from here on.
        r.simulated.reset();
        r.clients = std::move(clients);
        return;
    }
    replaceSimulated(SimulatedAdsSettings::loadDefault(), std::move(clients));
}

SimulatedAds& AdClients::installSimulated() {
    return installSimulated(SimulatedAdsSettings::loadDefault());
}

SimulatedAds& AdClients::installSimulated(SimulatedAdsSettings settings) {
    return replaceSimulated(std::move(settings), {});
}

SimulatedAds* AdClients::simulated() {
    return registry().simulated.get();
}

void AdClients::setFrameClock(std::function<double()> unscaledDeltaSeconds) {
    auto& r = registry();
    // Stored even when no simulated set exists yet; replaceSimulated attaches it when one is
    // created.
    r.clock = std::move(unscaledDeltaSeconds);
    if (!r.simulated) return;
    if (r.clock)
        r.simulated->attachToFrameLoop(r.clock);
    else
        r.simulated->detachFromFrameLoop();
}

void AdClients::reset() {
    auto& r = registry();
    r.clients = {};
    // Ticking is detached while the set still exists, then the set is destroyed.
    if (r.simulated) r.simulated->detachFromFrameLoop();
    r.simulated.reset();
    r.clock = nullptr;
}

} // namespace engine
