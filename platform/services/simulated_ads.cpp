#include "platform/services/simulated_ads.hpp"

#include "platform/core/paths.hpp"
#include "platform/core/stand_still.hpp"
#include "platform/services/simulated_ads_core.hpp"

namespace engine {

void SimulatedAds::Impl::createClients() {
    auto self = weak_from_this();
    admob = simads::makeAdMob(self);
    appLovin = simads::makeAppLovin(self);
    nimbo = simads::makeNimbo(self);
    startApp = simads::makeStartApp(self);
    analytics = simads::makeAnalytics(self);
    if (!settings.recordFile.empty() && !record.streamTo(settings.recordFile))
        Debug::LogWarning("[ads-sim] call record file cannot be opened: " +
                          escapeForLog(settings.recordFile));
    if (!settings.analyticsFile.empty()) {
        std::filesystem::path p(settings.analyticsFile);
        openAnalyticsFile(p.is_absolute() ? p.string()
                                          : (std::filesystem::path(Paths::userDataDir()) / p).string());
    }
}

// ---- SimulatedAds ----------------------------------------------------------------------------------

SimulatedAds::SimulatedAds(SimulatedAdsSettings settings)
    : impl_(std::make_shared<Impl>(std::move(settings))) {
    impl_->createClients();
    // A shown full-screen ad covers the game as another screen would.
    standStill_ = StandStill::addSource([impl = impl_.get()] { return impl->shown.has_value(); });
}

SimulatedAds::~SimulatedAds() {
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
    impl_->tick(dtSeconds);
}
std::uint64_t SimulatedAds::tickCount() const {
    return impl_->ticks;
}
double SimulatedAds::time() const {
    return impl_->now;
}

void SimulatedAds::attachToFrameLoop(std::function<double()> unscaledDeltaSeconds) {
    detachFromFrameLoop();
    std::weak_ptr<Impl> weak = impl_;
    impl_->poller = FramePollers::add([weak, clock = std::move(unscaledDeltaSeconds)] {
        if (auto impl = weak.lock()) impl->tick(clock ? clock() : 0.0);
    });
}

void SimulatedAds::detachFromFrameLoop() {
    if (impl_->poller) FramePollers::remove(impl_->poller);
    impl_->poller = 0;
}

CallRecord& SimulatedAds::record() {
    return impl_->record;
}
const SimulatedAdsSettings& SimulatedAds::settings() const {
    return impl_->settings;
}
void SimulatedAds::setNetwork(SimNetwork network, SimNetworkSettings settings) {
    impl_->settings[network] = std::move(settings);
    impl_->fillIndex[static_cast<int>(network)] = 0;
}
void SimulatedAds::setSeed(std::uint32_t seed) {
    impl_->settings.seed = seed;
    impl_->reseed();
}
void SimulatedAds::setEventsFromWorkerThread(bool on) {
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
    return impl_->banners(nullptr);
}

bool SimulatedAds::clickBanner(size_t index) {
    std::vector<std::function<void()>> clicks;
    impl_->banners(&clicks);
    if (index >= clicks.size()) return false;
    clicks[index]();
    return true;
}

void SimulatedAds::setAnalyticsFile(const std::string& path) {
    impl_->openAnalyticsFile(path);
}
std::vector<nlohmann::json> SimulatedAds::analyticsEvents() const {
    return impl_->analyticsEvents;
}
size_t SimulatedAds::pendingTimers() const {
    return impl_->timers.size();
}

} // namespace engine
