#include "platform/services/simulated_ads.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "platform/core/log.hpp"
#include "platform/core/log_text.hpp"
#include "platform/core/paths.hpp"
#include "platform/services/id_mask.hpp"

namespace engine {

using nlohmann::json;

namespace {

json idArg(std::string_view id) {
    return json{{"masked", maskId(id)}, {"hash", idHash(id)}};
}

// Hands closures to MainThread::post from its own thread, the way an SDK reports from its threads.
class Worker {
public:
    Worker() : thread_([this] { run(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // Returns once the worker has posted every closure of the batch.
    void postAll(std::vector<std::function<void()>> batch) {
        std::unique_lock lock(mutex_);
        for (auto& fn : batch)
            queue_.push_back(std::move(fn));
        submitted_ += batch.size();
        wake_.notify_all();
        done_.wait(lock, [&] { return completed_ == submitted_; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return; // stopping
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            MainThread::post(std::move(fn));
            lock.lock();
            ++completed_;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::function<void()>> queue_;
    size_t submitted_ = 0;
    size_t completed_ = 0;
    bool stop_ = false;
    std::thread thread_; // last: starts after the members it uses exist
};

struct ViewState {
    std::uint64_t id = 0;
    SimNetwork network = SimNetwork::AdMobBanner;
    std::string kind; // "BannerView" or "NativeExpressAdView"
    std::string unit;
    admob::AdSize size = admob::AdSize::Banner();
    admob::AdPosition position = admob::AdPosition::Top;
    bool loaded = false;
    bool hidden = false;
    std::uint64_t generation = 0;
};

} // namespace

namespace admob {
const char* toString(AdPosition p) {
    switch (p) {
    case AdPosition::Top:
        return "Top";
    case AdPosition::Bottom:
        return "Bottom";
    case AdPosition::TopLeft:
        return "TopLeft";
    case AdPosition::TopRight:
        return "TopRight";
    case AdPosition::BottomLeft:
        return "BottomLeft";
    case AdPosition::BottomRight:
        return "BottomRight";
    case AdPosition::Center:
        return "Center";
    }
    return "Unknown";
}
} // namespace admob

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

const char* toString(AnalyticsGender g) {
    switch (g) {
    case AnalyticsGender::Male:
        return "Male";
    case AnalyticsGender::Female:
        return "Female";
    case AnalyticsGender::Unknown:
        return "Unknown";
    }
    return "Unknown";
}

class SimAdMob;
class SimAppLovin;
class SimNimbo;
class SimStartApp;
class SimAnalytics;

struct SimulatedAds::Impl : std::enable_shared_from_this<SimulatedAds::Impl> {
    struct Timer {
        double due;
        std::uint64_t order;
        std::function<void()> fn;
    };
    struct Shown {
        ShownAd info;
        std::uint64_t id;
        std::function<void()> onClose;
        std::function<void()> onClick;
    };
    struct ViewRef {
        std::weak_ptr<admob::AdView> view;
        ViewState* state; // valid while `view` can be locked
    };

    SimulatedAdsSettings settings;
    std::mt19937 rng[kSimNetworkCount];
    size_t fillIndex[kSimNetworkCount] = {};
    CallRecord record;
    std::uint64_t ticks = 0;
    double now = 0;
    std::vector<Timer> timers;
    std::uint64_t nextOrder = 0;
    std::uint64_t nextObjectId = 1;

    std::optional<Shown> shown;
    std::uint64_t nextShownId = 1;
    std::vector<ViewRef> views;
    std::map<StartAppBannerPosition, StartAppBannerType> startAppBanners;

    std::string analyticsPath;
    std::FILE* analyticsFile = nullptr;
    std::vector<json> analyticsEvents;
    std::uint64_t analyticsSeq = 1;

    std::unique_ptr<Worker> worker;
    FramePollers::Id poller = 0;

    std::shared_ptr<SimAdMob> admob;
    std::shared_ptr<SimAppLovin> appLovin;
    std::shared_ptr<SimNimbo> nimbo;
    std::shared_ptr<SimStartApp> startApp;
    std::shared_ptr<SimAnalytics> analytics;

    explicit Impl(SimulatedAdsSettings s) : settings(std::move(s)) { reseed(); }
    ~Impl() {
        if (analyticsFile) std::fclose(analyticsFile);
    }

    void createClients(); // after construction: the clients keep a weak pointer back

    void reseed() {
        for (int i = 0; i < kSimNetworkCount; ++i) {
            rng[i].seed(settings.seed ^ (0x9E3779B9u * static_cast<std::uint32_t>(i + 1)));
            fillIndex[i] = 0;
        }
    }

    SimNetworkSettings& net(SimNetwork n) { return settings[n]; }

    // Whether the next load of the network fills: the fill sequence in turn, else a draw from the
    // network's generator compared with the fill probability (raw 32-bit output, so the outcome is the
    // same with every standard library).
    bool drawFill(SimNetwork n) {
        int i = static_cast<int>(n);
        auto& s = settings.networks[i];
        if (!s.fillSequence.empty()) return s.fillSequence[fillIndex[i]++ % s.fillSequence.size()];
        double u = static_cast<double>(rng[i]()) / 4294967296.0;
        return u < s.fillProbability;
    }

    std::uint64_t newObjectId() { return nextObjectId++; }

    void call(const char* client, std::string name, json args = json::object()) {
        record.add("call", client, std::move(name), std::move(args), ticks, now);
    }
    void event(const char* client, std::string name, json args = json::object()) {
        record.add("event", client, std::move(name), std::move(args), ticks, now);
    }
    static void log(const std::string& text) { Debug::Log("[ads-sim] " + text); }

    // Runs fn on the main thread on the first tick at least `delay` seconds from now.
    void after(double delay, std::function<void()> fn) {
        timers.push_back({now + std::max(0.0, delay), nextOrder++, std::move(fn)});
    }

    void tick(double dt) {
        ++ticks;
        now += std::max(0.0, dt);
        // Small tolerance: a 1.0 s delay stepped in 1/60 s frames must fire on frame 60.
        const double limit = now + 1e-9;
        std::vector<Timer> due;
        for (auto it = timers.begin(); it != timers.end();) {
            if (it->due <= limit) {
                due.push_back(std::move(*it));
                it = timers.erase(it);
            } else {
                ++it;
            }
        }
        if (due.empty()) return;
        std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (!settings.eventsFromWorkerThread) {
            for (auto& t : due)
                t.fn();
            return;
        }
        if (!worker) worker = std::make_unique<Worker>();
        std::vector<std::function<void()>> batch;
        std::weak_ptr<Impl> self = weak_from_this();
        for (auto& t : due)
            batch.push_back([self, fn = std::move(t.fn)] {
                if (auto alive = self.lock()) fn();
            });
        worker->postAll(std::move(batch));
    }

    // Puts a full-screen ad on screen; false while another one is showing.
    bool showFullScreen(std::string network, std::string format, std::function<void()> onClose,
                        std::function<void()> onClick = {}) {
        std::string label = "Test ad: " + network + " " + format;
        if (shown) {
            log(label + " not shown: " + shown->info.label + " is on screen");
            return false;
        }
        std::uint64_t id = nextShownId++;
        shown = Shown{{network, format, label}, id, std::move(onClose), std::move(onClick)};
        log(label + " shown");
        if (settings.autoCloseSeconds > 0)
            after(settings.autoCloseSeconds, [this, id] {
                if (shown && shown->id == id) closeShown();
            });
        return true;
    }

    bool closeShown() {
        if (!shown) return false;
        auto onClose = std::move(shown->onClose);
        log(shown->info.label + " closed");
        shown.reset();
        if (onClose) after(0, std::move(onClose));
        return true;
    }

    bool clickShown() {
        if (!shown) return false;
        if (shown->onClick) after(0, shown->onClick);
        return true;
    }

    void writeAnalytics(json line) {
        line["seq"] = analyticsSeq++;
        line["tick"] = ticks;
        line["time"] = now;
        if (analyticsFile) {
            auto text = line.dump() + "\n";
            std::fwrite(text.data(), 1, text.size(), analyticsFile);
            std::fflush(analyticsFile);
        }
        analyticsEvents.push_back(std::move(line));
    }

    void openAnalyticsFile(const std::string& path) {
        if (analyticsFile) std::fclose(analyticsFile);
        analyticsFile = nullptr;
        analyticsPath = path;
        if (path.empty()) return;
        std::error_code ec;
        auto parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        analyticsFile = std::fopen(path.c_str(), "ab");
        if (!analyticsFile)
            Debug::LogWarning("[ads-sim] analytics file cannot be opened: " + escapeForLog(path));
    }

    std::vector<ShownBanner> banners(std::vector<std::function<void()>>* clicks) {
        std::vector<ShownBanner> out;
        views.erase(
            std::remove_if(views.begin(), views.end(), [](const ViewRef& r) { return r.view.expired(); }),
            views.end());
        for (auto& ref : views) {
            auto view = ref.view.lock();
            auto& st = *ref.state;
            if (!view || !st.loaded || st.hidden) continue;
            std::string format = st.kind == "BannerView" ? "Banner" : "NativeExpress";
            out.push_back({"AdMob", format, admob::toString(st.position), st.size.width, st.size.height,
                           "Test ad: AdMob " + format});
            if (clicks) {
                std::weak_ptr<admob::AdView> weak = view;
                std::uint64_t id = st.id;
                std::string kind = st.kind;
                clicks->push_back([this, weak, id, kind] {
                    auto raise = [this, weak, id, kind](const char* name, AdEvent<> admob::AdView::*ev) {
                        after(0, [this, weak, id, kind, name, ev] {
                            auto v = weak.lock();
                            if (!v) return;
                            event("admob", kind + "." + name, {{"object", id}});
                            ((*v).*ev).raise();
                        });
                    };
                    raise("OnAdOpening", &admob::AdView::OnAdOpening);
                    raise("OnAdLeavingApplication", &admob::AdView::OnAdLeavingApplication);
                    raise("OnAdClosed", &admob::AdView::OnAdClosed);
                });
            }
        }
        for (auto pos : {StartAppBannerPosition::Bottom, StartAppBannerPosition::Top}) {
            auto it = startAppBanners.find(pos);
            if (it == startAppBanners.end()) continue;
            out.push_back({"StartApp", "Banner", toString(pos), 320, 50, "Test ad: StartApp Banner"});
            if (clicks)
                clicks->push_back([this, pos] {
                    event("startapp", "Banner.Click", {{"position", toString(pos)}});
                });
        }
        return out;
    }
};

namespace {
using Core = SimulatedAds::Impl;
} // namespace

// ---- AdMob -----------------------------------------------------------------------------------------

template <class Base> class SimView final : public Base, public std::enable_shared_from_this<SimView<Base>> {
public:
    SimView(std::weak_ptr<Core> core, ViewState st) : core_(std::move(core)), st_(std::move(st)) {}
    ViewState& state() { return st_; }

    void LoadAd(const admob::AdRequest&) override {
        auto core = core_.lock();
        if (!core) return;
        core->call("admob", st_.kind + ".LoadAd", {{"object", st_.id}});
        std::uint64_t gen = ++st_.generation;
        bool fill = core->drawFill(st_.network);
        const auto& ns = core->net(st_.network);
        std::weak_ptr<SimView> weak = this->weak_from_this();
        Core* c = core.get();
        core->after(ns.delaySeconds, [c, weak, gen, fill, msg = ns.failureMessage] {
            auto v = weak.lock();
            if (!v || v->st_.generation != gen) return; // dropped, or superseded by a newer load
            auto& st = v->st_;
            if (fill) {
                st.loaded = true;
                c->event("admob", st.kind + ".OnAdLoaded", {{"object", st.id}});
                Core::log("AdMob " + st.kind + " loaded (" + maskedIdForLog(st.unit) + ")");
                v->OnAdLoaded.raise();
            } else {
                c->event("admob", st.kind + ".OnAdFailedToLoad", {{"object", st.id}, {"message", msg}});
                Core::log("AdMob " + st.kind + " failed to load (" + maskedIdForLog(st.unit) + "): " + msg);
                v->OnAdFailedToLoad.raise(admob::AdFailedToLoadEventArgs{msg});
            }
        });
    }
    void Show() override {
        if (auto core = core_.lock()) core->call("admob", st_.kind + ".Show", {{"object", st_.id}});
        st_.hidden = false;
    }
    void Hide() override {
        if (auto core = core_.lock()) core->call("admob", st_.kind + ".Hide", {{"object", st_.id}});
        st_.hidden = true;
    }

private:
    std::weak_ptr<Core> core_;
    ViewState st_;
};

class SimInterstitial final : public admob::InterstitialAd,
                              public std::enable_shared_from_this<SimInterstitial> {
public:
    SimInterstitial(std::weak_ptr<Core> core, std::uint64_t id, std::string unit)
        : core_(std::move(core)), id_(id), unit_(std::move(unit)) {}

    void LoadAd(const admob::AdRequest&) override {
        auto core = core_.lock();
        if (!core) return;
        bool start = !loading_ && !loaded_ && !used_;
        core->call("admob", "Interstitial.LoadAd", {{"object", id_}, {"started", start}});
        if (!start) return;
        loading_ = true;
        bool fill = core->drawFill(SimNetwork::AdMobInterstitial);
        const auto& ns = core->net(SimNetwork::AdMobInterstitial);
        std::weak_ptr<SimInterstitial> weak = weak_from_this();
        Core* c = core.get();
        core->after(ns.delaySeconds, [c, weak, fill, msg = ns.failureMessage] {
            auto self = weak.lock();
            if (!self) return;
            self->loading_ = false;
            self->loaded_ = fill;
            if (fill) {
                c->event("admob", "Interstitial.Loaded", {{"object", self->id_}});
                Core::log("AdMob Interstitial loaded (" + maskedIdForLog(self->unit_) + ")");
            } else {
                c->event("admob", "Interstitial.FailedToLoad", {{"object", self->id_}, {"message", msg}});
                Core::log("AdMob Interstitial failed to load (" + maskedIdForLog(self->unit_) + "): " + msg);
            }
        });
    }
    bool IsLoaded() const override {
        if (auto core = core_.lock())
            core->call("admob", "Interstitial.IsLoaded", {{"object", id_}, {"result", loaded_}});
        return loaded_;
    }
    void Show() override {
        auto core = core_.lock();
        if (!core) return;
        bool shown = loaded_ && core->showFullScreen("AdMob", "Interstitial", {});
        core->call("admob", "Interstitial.Show", {{"object", id_}, {"shown", shown}});
        if (shown) {
            loaded_ = false;
            used_ = true;
        }
    }

private:
    std::weak_ptr<Core> core_;
    std::uint64_t id_;
    std::string unit_;
    bool loading_ = false;
    bool loaded_ = false;
    bool used_ = false;
};

class SimRewardedVideo final : public admob::RewardBasedVideoAd,
                               public std::enable_shared_from_this<SimRewardedVideo> {
public:
    explicit SimRewardedVideo(std::weak_ptr<Core> core) : core_(std::move(core)) {}

    void LoadAd(const admob::AdRequest&, const std::string& adUnitId) override {
        auto core = core_.lock();
        if (!core) return;
        bool start = !loading_;
        core->call("admob", "RewardBasedVideo.LoadAd", {{"unit", idArg(adUnitId)}, {"started", start}});
        if (!start) return;
        loading_ = true;
        loaded_ = false;
        bool fill = core->drawFill(SimNetwork::AdMobRewardedVideo);
        const auto& ns = core->net(SimNetwork::AdMobRewardedVideo);
        std::weak_ptr<SimRewardedVideo> weak = weak_from_this();
        Core* c = core.get();
        core->after(ns.delaySeconds, [c, weak, fill, msg = ns.failureMessage, unit = adUnitId] {
            auto self = weak.lock();
            if (!self) return;
            self->loading_ = false;
            self->loaded_ = fill;
            if (fill) {
                c->event("admob", "RewardBasedVideo.OnAdLoaded");
                Core::log("AdMob RewardedVideo loaded (" + maskedIdForLog(unit) + ")");
                self->OnAdLoaded.raise();
            } else {
                c->event("admob", "RewardBasedVideo.OnAdFailedToLoad", {{"message", msg}});
                Core::log("AdMob RewardedVideo failed to load (" + maskedIdForLog(unit) + "): " + msg);
                self->OnAdFailedToLoad.raise(admob::AdFailedToLoadEventArgs{msg});
            }
        });
    }
    bool IsLoaded() const override {
        if (auto core = core_.lock()) core->call("admob", "RewardBasedVideo.IsLoaded", {{"result", loaded_}});
        return loaded_;
    }
    void Show() override {
        auto core = core_.lock();
        if (!core) return;
        std::weak_ptr<SimRewardedVideo> weak = weak_from_this();
        Core* c = core.get();
        auto simple = [c, weak](const char* name, AdEvent<> admob::RewardBasedVideoAd::*ev) {
            return [c, weak, name, ev] {
                auto self = weak.lock();
                if (!self) return;
                c->event("admob", std::string("RewardBasedVideo.") + name);
                ((*self).*ev).raise();
            };
        };
        const auto& ns = core->net(SimNetwork::AdMobRewardedVideo);
        admob::Reward reward{ns.rewardAmount, ns.rewardType};
        auto onClose = [c, weak, reward, closed = simple("OnAdClosed", &RewardBasedVideoAd::OnAdClosed)] {
            auto self = weak.lock();
            if (!self) return;
            c->event("admob", "RewardBasedVideo.OnAdRewarded",
                     {{"amount", reward.Amount}, {"type", reward.Type}});
            self->OnAdRewarded.raise(reward);
            closed();
        };
        bool shown = loaded_ && core->showFullScreen("AdMob", "RewardedVideo", onClose,
                                                     simple("OnAdLeavingApplication",
                                                            &RewardBasedVideoAd::OnAdLeavingApplication));
        core->call("admob", "RewardBasedVideo.Show", {{"shown", shown}});
        if (!shown) return;
        loaded_ = false;
        core->after(0, simple("OnAdOpening", &RewardBasedVideoAd::OnAdOpening));
        core->after(0, simple("OnAdStarted", &RewardBasedVideoAd::OnAdStarted));
    }

private:
    std::weak_ptr<Core> core_;
    bool loading_ = false;
    bool loaded_ = false;
};

class SimNativeAd final : public admob::CustomNativeTemplateAd {
public:
    SimNativeAd(std::weak_ptr<Core> core, std::uint64_t id, const SimNetworkSettings& ns)
        : core_(std::move(core)), id_(id), templateId_(ns.templateId) {
        for (const auto& a : ns.assets) {
            names_.push_back(a.name);
            if (a.isImage) {
                auto img = std::make_shared<admob::AdImage>();
                img->width = a.width;
                img->height = a.height;
                img->rgba.resize(static_cast<size_t>(a.width) * static_cast<size_t>(a.height) * 4);
                for (size_t p = 0; p < img->rgba.size(); p += 4) {
                    img->rgba[p] = static_cast<std::uint8_t>(a.color >> 16);
                    img->rgba[p + 1] = static_cast<std::uint8_t>(a.color >> 8);
                    img->rgba[p + 2] = static_cast<std::uint8_t>(a.color);
                    img->rgba[p + 3] = 255;
                }
                images_[a.name] = std::move(img);
            } else {
                texts_[a.name] = a.text;
            }
        }
    }
    std::shared_ptr<const admob::AdImage> GetTexture(const std::string& name) const override {
        auto it = images_.find(name);
        bool found = it != images_.end();
        if (auto core = core_.lock())
            core->call("admob", "CustomNativeTemplateAd.GetTexture",
                       {{"object", id_}, {"asset", name}, {"found", found}});
        return found ? it->second : nullptr;
    }
    std::string GetText(const std::string& name) const override {
        auto it = texts_.find(name);
        bool found = it != texts_.end();
        if (auto core = core_.lock())
            core->call("admob", "CustomNativeTemplateAd.GetText",
                       {{"object", id_}, {"asset", name}, {"found", found}});
        return found ? it->second : std::string();
    }
    std::string GetCustomTemplateId() const override {
        if (auto core = core_.lock())
            core->call("admob", "CustomNativeTemplateAd.GetCustomTemplateId", {{"object", id_}});
        return templateId_;
    }
    std::vector<std::string> GetAvailableAssetNames() const override {
        if (auto core = core_.lock())
            core->call("admob", "CustomNativeTemplateAd.GetAvailableAssetNames", {{"object", id_}});
        return names_;
    }
    void PerformClick(const std::string& name) override {
        if (auto core = core_.lock())
            core->call("admob", "CustomNativeTemplateAd.PerformClick",
                       {{"object", id_}, {"asset", name}, {"templateId", templateId_}});
    }
    void RecordImpression() override {
        if (auto core = core_.lock())
            core->call("admob", "CustomNativeTemplateAd.RecordImpression",
                       {{"object", id_}, {"templateId", templateId_}});
    }

private:
    std::weak_ptr<Core> core_;
    std::uint64_t id_;
    std::string templateId_;
    std::vector<std::string> names_;
    std::map<std::string, std::shared_ptr<const admob::AdImage>> images_;
    std::map<std::string, std::string> texts_;
};

class SimAdLoader final : public admob::AdLoader, public std::enable_shared_from_this<SimAdLoader> {
public:
    SimAdLoader(std::weak_ptr<Core> core, std::uint64_t id, std::string unit)
        : core_(std::move(core)), id_(id), unit_(std::move(unit)) {}

    void LoadAd(const admob::AdRequest&) override {
        auto core = core_.lock();
        if (!core) return;
        core->call("admob", "AdLoader.LoadAd", {{"object", id_}});
        bool fill = core->drawFill(SimNetwork::AdMobNativeTemplate);
        const auto& ns = core->net(SimNetwork::AdMobNativeTemplate);
        std::weak_ptr<SimAdLoader> weak = weak_from_this();
        Core* c = core.get();
        core->after(ns.delaySeconds, [c, weak, fill, msg = ns.failureMessage] {
            auto self = weak.lock();
            if (!self) return;
            if (fill) {
                std::uint64_t adId = c->newObjectId();
                const auto& settings = c->net(SimNetwork::AdMobNativeTemplate);
                auto ad = std::make_shared<SimNativeAd>(c->weak_from_this(), adId, settings);
                c->event("admob", "AdLoader.OnCustomNativeTemplateAdLoaded",
                         {{"object", self->id_}, {"ad", adId}, {"templateId", settings.templateId}});
                Core::log("AdMob native template ad loaded (" + maskedIdForLog(self->unit_) + ")");
                self->OnCustomNativeTemplateAdLoaded.raise(ad);
            } else {
                c->event("admob", "AdLoader.OnAdFailedToLoad", {{"object", self->id_}, {"message", msg}});
                Core::log("AdMob native template ad failed to load (" + maskedIdForLog(self->unit_) +
                          "): " + msg);
                self->OnAdFailedToLoad.raise(admob::AdFailedToLoadEventArgs{msg});
            }
        });
    }
    std::string AdUnitId() const override { return unit_; }

private:
    std::weak_ptr<Core> core_;
    std::uint64_t id_;
    std::string unit_;
};

class SimAdMob final : public admob::AdMobClient {
public:
    explicit SimAdMob(std::weak_ptr<Core> core) : core_(std::move(core)) {}

    void Initialize(const std::string& appId) override {
        if (auto core = core_.lock()) {
            core->call("admob", "Initialize", {{"appId", idArg(appId)}});
            Core::log("AdMob initialised (" + maskedIdForLog(appId) + ")");
        }
    }
    std::shared_ptr<admob::BannerView> CreateBannerView(const std::string& unit, const admob::AdSize& size,
                                                        admob::AdPosition position) override {
        return createView<admob::BannerView>("BannerView", SimNetwork::AdMobBanner, unit, size, position);
    }
    std::shared_ptr<admob::NativeExpressAdView>
    CreateNativeExpressAdView(const std::string& unit, const admob::AdSize& size,
                              admob::AdPosition position) override {
        return createView<admob::NativeExpressAdView>("NativeExpressAdView", SimNetwork::AdMobNativeExpress,
                                                      unit, size, position);
    }
    std::shared_ptr<admob::InterstitialAd> CreateInterstitial(const std::string& unit) override {
        auto core = core_.lock();
        std::uint64_t id = core ? core->newObjectId() : 0;
        if (core) core->call("admob", "CreateInterstitial", {{"object", id}, {"unit", idArg(unit)}});
        return std::make_shared<SimInterstitial>(core_, id, unit);
    }
    std::shared_ptr<admob::RewardBasedVideoAd> RewardBasedVideo() override {
        if (auto core = core_.lock()) core->call("admob", "RewardBasedVideo");
        if (!rewarded_) rewarded_ = std::make_shared<SimRewardedVideo>(core_);
        return rewarded_;
    }
    std::shared_ptr<admob::AdLoader> BuildAdLoader(const admob::AdLoaderBuilder& builder) override {
        auto core = core_.lock();
        std::uint64_t id = core ? core->newObjectId() : 0;
        if (core)
            core->call("admob", "BuildAdLoader",
                       {{"object", id},
                        {"unit", idArg(builder.adUnitId())},
                        {"templateIds", builder.templateIds()}});
        return std::make_shared<SimAdLoader>(core_, id, builder.adUnitId());
    }

private:
    template <class Base>
    std::shared_ptr<Base> createView(const char* kind, SimNetwork network, const std::string& unit,
                                     const admob::AdSize& size, admob::AdPosition position) {
        auto core = core_.lock();
        ViewState st;
        st.id = core ? core->newObjectId() : 0;
        st.network = network;
        st.kind = kind;
        st.unit = unit;
        st.size = size;
        st.position = position;
        auto view = std::make_shared<SimView<Base>>(core_, st);
        if (core) {
            core->call("admob", std::string("Create") + kind,
                       {{"object", st.id},
                        {"unit", idArg(unit)},
                        {"size", size.name},
                        {"width", size.width},
                        {"height", size.height},
                        {"position", admob::toString(position)}});
            core->views.push_back({view, &view->state()});
        }
        return view;
    }

    std::weak_ptr<Core> core_;
    std::shared_ptr<SimRewardedVideo> rewarded_;
};

// ---- AppLovin --------------------------------------------------------------------------------------

class SimAppLovin final : public AppLovinClient {
public:
    explicit SimAppLovin(std::weak_ptr<Core> core) : core_(std::move(core)) {}

    void SetSdkKey(const std::string& key) override {
        if (auto core = core_.lock()) core->call("applovin", "SetSdkKey", {{"sdkKey", idArg(key)}});
        hasKey_ = !key.empty();
    }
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
        bool start = initialized_ && !z.loading && !z.loaded;
        core->call("applovin", "PreloadInterstitial", {{"zone", zone}, {"started", start}});
        if (!initialized_) Debug::LogWarning("[ads-sim] AppLovin preload before InitializeSdk");
        if (!start) return;
        z.loading = true;
        bool fill = core->drawFill(SimNetwork::AppLovin);
        const auto& ns = core->net(SimNetwork::AppLovin);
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
        bool r = zones_[zone].loaded;
        if (auto core = core_.lock())
            core->call("applovin", "HasPreloadedInterstitial", {{"zone", zone}, {"result", r}});
        return r;
    }
    void ShowPreloadedInterstitial(const std::string& zone) override {
        auto core = core_.lock();
        if (!core) return;
        auto& z = zones_[zone];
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

// ---- Nimbo -----------------------------------------------------------------------------------------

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
        bool start = ns.supported && !initialized_;
        core->call("nimbo", "Initialize", {{"gameId", idArg(gameId)}, {"started", start}});
        if (!start) return;
        initialized_ = true;
        Core::log("Nimbo initialised (" + maskedIdForLog(gameId) + ")");
        for (const auto& p : ns.placements)
            load(*core, p);
    }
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
        bool shown = ready && core->showFullScreen("Nimbo", "Video", [this, c, placement] {
            c->event("nimbo", "Placement.Finished", {{"placement", placement}});
            load(*c, placement);
        });
        core->call("nimbo", "Show", {{"placement", placement}, {"shown", shown}});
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
        if (p.loading || p.ready) return;
        p.loading = true;
        bool fill = core.drawFill(SimNetwork::Nimbo);
        Core* c = &core;
        core.after(core.net(SimNetwork::Nimbo).delaySeconds, [this, c, placement, fill] {
            auto& p = placements_[placement];
            p.loading = false;
            if (fill) {
                p.ready = true;
                c->event("nimbo", "Placement.Ready", {{"placement", placement}});
            } else {
                c->event("nimbo", "Placement.NoFill",
                         {{"placement", placement}, {"message", c->net(SimNetwork::Nimbo).failureMessage}});
                load(*c, placement);
            }
        });
    }

    std::weak_ptr<Core> core_;
    bool initialized_ = false;
    std::map<std::string, Placement> placements_;
};

// ---- StartApp --------------------------------------------------------------------------------------

class SimStartApp final : public StartAppClient {
public:
    explicit SimStartApp(std::weak_ptr<Core> core) : core_(std::move(core)) {}

    void ShowSplash() override {
        auto core = core_.lock();
        if (!core) return;
        core->call("startapp", "ShowSplash");
        if (splashRequested_) return;
        splashRequested_ = true;
        bool fill = core->drawFill(SimNetwork::StartAppSplash);
        const auto& ns = core->net(SimNetwork::StartAppSplash);
        Core* c = core.get();
        core->after(ns.delaySeconds, [c, fill, msg = ns.failureMessage] {
            if (!fill) {
                c->event("startapp", "Splash.FailedToLoad", {{"message", msg}});
                return;
            }
            bool shown = c->showFullScreen("StartApp", "Splash", {});
            c->event("startapp", "Splash.Shown", {{"shown", shown}});
        });
    }
    bool IsBannerExist(StartAppBannerPosition pos) override {
        auto core = core_.lock();
        bool r = core && core->startAppBanners.count(pos) > 0;
        if (core) core->call("startapp", "IsBannerExist", {{"position", toString(pos)}, {"result", r}});
        return r;
    }
    void RemoveBanner(StartAppBannerPosition pos) override {
        auto core = core_.lock();
        if (!core) return;
        bool removed = core->startAppBanners.erase(pos) > 0;
        core->call("startapp", "RemoveBanner", {{"position", toString(pos)}, {"removed", removed}});
    }
    void AddBanner(StartAppBannerType type, StartAppBannerPosition pos) override {
        auto core = core_.lock();
        if (!core) return;
        core->call("startapp", "AddBanner", {{"type", toString(type)}, {"position", toString(pos)}});
        core->startAppBanners[pos] = type;
    }

private:
    std::weak_ptr<Core> core_;
    bool splashRequested_ = false;
};

// ---- Analytics -------------------------------------------------------------------------------------

class SimAnalytics final : public AnalyticsService {
public:
    explicit SimAnalytics(std::weak_ptr<Core> core) : core_(std::move(core)) {}

    void CustomEvent(const std::string& name, const AnalyticsParams& params) override {
        auto core = core_.lock();
        if (!core) return;
        json p = json::object();
        for (const auto& [k, v] : params)
            p[k] = v;
        core->call("analytics", "CustomEvent", {{"name", name}, {"params", p}});
        core->writeAnalytics({{"type", "customEvent"}, {"name", name}, {"params", p}});
    }
    void SetUserGender(AnalyticsGender gender) override {
        auto core = core_.lock();
        if (!core) return;
        core->call("analytics", "SetUserGender", {{"gender", toString(gender)}});
        core->writeAnalytics({{"type", "userGender"}, {"gender", toString(gender)}});
    }
    void SetUserBirthYear(int year) override {
        auto core = core_.lock();
        if (!core) return;
        core->call("analytics", "SetUserBirthYear", {{"year", year}});
        core->writeAnalytics({{"type", "userBirthYear"}, {"year", year}});
    }

private:
    std::weak_ptr<Core> core_;
};

void SimulatedAds::Impl::createClients() {
    auto self = weak_from_this();
    admob = std::make_shared<SimAdMob>(self);
    appLovin = std::make_shared<SimAppLovin>(self);
    nimbo = std::make_shared<SimNimbo>(self);
    startApp = std::make_shared<SimStartApp>(self);
    analytics = std::make_shared<SimAnalytics>(self);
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
}

SimulatedAds::~SimulatedAds() {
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
