#pragma once
// Inside of the simulated ad networks (simulated_ads.hpp), shared by the files of the module: the
// clock, timers, fill draws, screen and record that every simulated network uses. One file per network
// (simulated_ads_admob.cpp, _applovin, _nimbo, _startapp, _analytics) builds its client on this core.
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
#include "platform/core/recording.hpp"
#include "platform/core/trace.hpp"
#include "platform/services/id_mask.hpp"
#include "platform/services/simulated_ads.hpp"

namespace engine {

namespace simads {

using nlohmann::json;

// Puts a masked form and a hash in the record in place of the raw id.
inline json idArg(std::string_view id) {
    return json{{"masked", maskId(id)}, {"hash", idHash(id)}};
}

// Hands closures to MainThread::post from its own thread, the way an SDK reports from its threads.
class Worker {
public:
    Worker() : thread_([this] { run(); }) {}
    // The flag is set under the mutex so that the thread cannot miss it between testing its
    // condition and going to sleep. Closures still queued are posted before the join returns.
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
        // Both counters run on across batches: after a batch of 2 and then one of 3, the second
        // call waits for completed_ to reach 5.
        submitted_ += batch.size();
        wake_.notify_all();
        done_.wait(lock, [&] { return completed_ == submitted_; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            // The wait ends on stop or on work, so an empty queue here can only mean stop; pending
            // work is finished first.
            if (queue_.empty()) return; // stopping
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            // Posting happens without the lock, so the queue stays open to other threads
            // meanwhile. The count goes up after the post, which is what lets postAll promise that
            // its closures have been handed over.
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

} // namespace simads

struct SimulatedAds::Impl : std::enable_shared_from_this<SimulatedAds::Impl> {
    using json = nlohmann::json;
    using Worker = simads::Worker;
    using ViewState = simads::ViewState;
    // A pending callback. `what` describes it ({"client": ..., what it does}) so a saved state can
    // make it again (SimulatedAds::saveState); null for one that cannot be made again.
    struct Timer {
        double due;
        std::uint64_t order;
        std::function<void()> fn;
        json what;
    };
    struct Shown {
        ShownAd info;
        std::uint64_t id;
        std::function<void()> onClose;
        std::function<void()> onClick;
        json onCloseWhat, onClickWhat;
    };
    struct ViewRef {
        std::weak_ptr<admob::AdView> view;
        ViewState* state; // valid while `view` can be locked
        // The view's load completing with `fill` for its load number `generation` (a saved timer).
        std::function<void(std::uint64_t generation, bool fill, const std::string& message)> loadDone;
    };
    // A client's part of a saved state: its fields, and its pending callbacks made again from their
    // descriptions (null when the callback's object is gone: it would have done nothing).
    struct ClientState {
        std::function<json()> save;
        std::function<std::string(const json&)> restore;
        std::function<std::function<void()>(const json&)> callback;
    };

    SimulatedAdsSettings settings;
    std::mt19937 rng[kSimNetworkCount];
    size_t fillIndex[kSimNetworkCount] = {};
    std::uint64_t draws[kSimNetworkCount] = {}; // outputs taken from each generator since its seeding
    CallRecord record;
    std::uint64_t ticks = 0;
    double now = 0;
    std::vector<Timer> timers;
    std::uint64_t nextOrder = 0;
    std::uint64_t nextObjectId = 1;

    std::optional<Shown> shown;
    std::uint64_t nextShownId = 1;
    std::vector<ViewRef> views;
    // Keyed by position, so each position holds at most one banner.
    std::map<StartAppBannerPosition, StartAppBannerType> startAppBanners;

    std::string analyticsPath;
    // Null when no path is set or the file could not be opened; events are then kept in
    // analyticsEvents alone.
    std::FILE* analyticsFile = nullptr;
    std::vector<json> analyticsEvents;
    std::uint64_t analyticsSeq = 1;

    std::map<std::string, ClientState> clientStates; // by the "client" of a timer's description

    std::unique_ptr<Worker> worker;
    FramePollers::Id poller = 0;

    std::shared_ptr<admob::AdMobClient> admob;
    std::shared_ptr<AppLovinClient> appLovin;
    std::shared_ptr<NimboClient> nimbo;
    std::shared_ptr<StartAppClient> startApp;
    std::shared_ptr<AnalyticsService> analytics;

    explicit Impl(SimulatedAdsSettings s) : settings(std::move(s)) { reseed(); }
    ~Impl() {
        if (analyticsFile) std::fclose(analyticsFile);
    }

    void createClients(); // after construction: the clients keep a weak pointer back

    void reseed() {
        for (int i = 0; i < kSimNetworkCount; ++i) {
            rng[i].seed(settings.seed ^ (0x9E3779B9u * static_cast<std::uint32_t>(i + 1)));
            fillIndex[i] = 0;
            draws[i] = 0;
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
        ++draws[i];
        double u = static_cast<double>(rng[i]()) / 4294967296.0;
        return Recording::adFill(i, u < s.fillProbability); // a replay takes the recorded decision
    }

    std::uint64_t newObjectId() { return nextObjectId++; }

    void call(const char* client, std::string name, json args = json::object()) {
        record.add("call", client, std::move(name), std::move(args), ticks, now);
    }
    void event(const char* client, std::string name, json args = json::object()) {
        record.add("event", client, std::move(name), std::move(args), ticks, now);
    }
    static void log(const std::string& text) { Debug::Log("[ads-sim] " + text); }

    // Runs fn on the main thread on the first tick at least `delay` seconds from now. `what`
    // describes it for a saved state (see Timer).
    void after(double delay, std::function<void()> fn, json what = nullptr) {
        timers.push_back({now + std::max(0.0, delay), nextOrder++, std::move(fn), std::move(what)});
    }
    // The callback `what` describes, made again (null when its object is gone).
    std::function<void()> callbackFor(const json& what);
    // The auto-close of the full-screen ad `id`.
    std::function<void()> autoClose(std::uint64_t id) {
        return [this, id] {
            if (shown && shown->id == id) closeShown();
        };
    }
    json saveState(std::string& why) const;
    std::string restoreState(const json& state);

    void tick(double dt) {
        ++ticks;
        // A negative dt still counts as a tick but does not turn the time back.
        now += std::max(0.0, dt);
        // Small tolerance: a 1.0 s delay stepped in 1/60 s frames must fire on frame 60.
        const double limit = now + 1e-9;
        // Due timers are moved out before any of them runs, because callbacks may call after(),
        // and a push_back into `timers` during the walk would invalidate the iterators. A timer
        // added by a callback therefore waits for the next tick.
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
        // The main thread may run a posted closure after the core is destroyed. The lock then
        // fails and the closure is skipped; when it succeeds, it holds the core alive for the
        // whole call, so raw core pointers captured inside remain valid.
        std::weak_ptr<Impl> self = weak_from_this();
        for (auto& t : due)
            batch.push_back([self, fn = std::move(t.fn)] {
                if (auto alive = self.lock()) fn();
            });
        // Blocks until the closures are posted, not until they have run.
        worker->postAll(std::move(batch));
    }

    // Puts a full-screen ad on screen; false while another one is showing.
    bool showFullScreen(std::string network, std::string format, std::function<void()> onClose,
                        std::function<void()> onClick = {}, json onCloseWhat = nullptr,
                        json onClickWhat = nullptr) {
        std::string label = "Test ad: " + network + " " + format;
        if (shown) {
            log(label + " not shown: " + shown->info.label + " is on screen");
            return false;
        }
        std::uint64_t id = nextShownId++;
        shown = Shown{{network, format, label}, id,
                      std::move(onClose),       std::move(onClick),
                      std::move(onCloseWhat),   std::move(onClickWhat)};
        log(label + " shown");
        Trace::event("ad_shown", "network", network, "format", format);
        if (settings.autoCloseSeconds > 0)
            after(settings.autoCloseSeconds, autoClose(id),
                  {{"client", "core"}, {"what", "autoClose"}, {"id", id}});
        return true;
    }

    bool closeShown() {
        if (!shown) return false;
        auto onClose = std::move(shown->onClose);
        json what = std::move(shown->onCloseWhat);
        log(shown->info.label + " closed");
        Trace::event("ad_closed", "network", shown->info.network, "format", shown->info.format);
        shown.reset();
        if (onClose) after(0, std::move(onClose), std::move(what));
        return true;
    }

    bool clickShown() {
        if (!shown) return false;
        record.add("user", "screen", "ClickAd", json{{"label", shown->info.label}}, ticks, now);
        if (!shown->info.clicked) log(shown->info.label + " tapped: opening the advertiser's page");
        shown->info.clicked = true;
        if (shown->onClick) after(0, shown->onClick, shown->onClickWhat);
        return true;
    }

    void writeAnalytics(json line) {
        // These three keys overwrite fields of the same name in the caller's object.
        line["seq"] = analyticsSeq++;
        line["tick"] = ticks;
        line["time"] = now;
        if (analyticsFile) {
            // One JSON object per line, flushed at once so that readers of the file see each event
            // without waiting for the close.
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
        // A failure to create the folder is not thrown; it shows up as the failed open below.
        // Append mode keeps the lines of earlier runs.
        std::error_code ec;
        auto parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        analyticsFile = std::fopen(path.c_str(), "ab");
        if (!analyticsFile)
            Debug::LogWarning("[ads-sim] analytics file cannot be opened: " + escapeForLog(path));
    }

    // A banner view's event raised (after a tap on it).
    std::function<void()> viewEvent(std::weak_ptr<admob::AdView> weak, std::uint64_t id, std::string kind,
                                    const char* name, AdEvent<> admob::AdView::*ev) {
        return [this, weak, id, kind, name, ev] {
            auto v = weak.lock();
            if (!v) return;
            event("admob", kind + "." + name, {{"object", id}});
            ((*v).*ev).raise();
        };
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
                        after(0, viewEvent(weak, id, kind, name, ev),
                              {{"client", "admob"}, {"what", "viewEvent"}, {"object", id}, {"name", name}});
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

namespace simads {
using Core = SimulatedAds::Impl;

// The clients of each network, made once per SimulatedAds; each keeps a weak pointer to the core.
std::shared_ptr<admob::AdMobClient> makeAdMob(std::weak_ptr<Core> core);
std::shared_ptr<AppLovinClient> makeAppLovin(std::weak_ptr<Core> core);
std::shared_ptr<NimboClient> makeNimbo(std::weak_ptr<Core> core);
std::shared_ptr<StartAppClient> makeStartApp(std::weak_ptr<Core> core);
std::shared_ptr<AnalyticsService> makeAnalytics(std::weak_ptr<Core> core);
} // namespace simads

} // namespace engine
