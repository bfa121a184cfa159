// Simulated AdMob client (see simulated_ads.hpp for the behaviour shared by every network).
#include "platform/services/simulated_ads_core.hpp"

namespace engine {

namespace admob {
// Gives the text that createView records for a position. A value outside the listed enumerators,
// which the unchecked int cast in SimAdMob::restore can produce, falls past the switch to
// "Unknown".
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

namespace simads {

namespace {

// A view with its load state, used for both banner and native express views through Base. It has
// to be owned by a shared_ptr, because loadDone relies on weak_from_this to notice that the view
// is gone.
template <class Base> class SimView final : public Base, public std::enable_shared_from_this<SimView<Base>> {
public:
    SimView(std::weak_ptr<Core> core, ViewState st) : core_(std::move(core)), st_(std::move(st)) {}
    // Returned by reference on purpose: createView stores the address in the core's view list, so
    // the core, save and restore all work on this very object and not on a copy.
    ViewState& state() { return st_; }

    void LoadAd(const admob::AdRequest&) override {
        auto core = core_.lock();
        if (!core) return;
        core->call("admob", st_.kind + ".LoadAd", {{"object", st_.id}});
        // Numbers this load so that its completion can be told from older ones. If the generation
        // is 4 and LoadAd is called twice before the delay ends, loads 5 and 6 are pending; when 5
        // completes it finds 6 and does nothing, and 6 alone reports.
        std::uint64_t gen = ++st_.generation;
        // The outcome is drawn when the load is requested, not when it completes, so it can be
        // written into the description below and a load rebuilt from a saved state ends the same
        // way.
        bool fill = core->drawFill(st_.network);
        const auto& ns = core->net(st_.network);
        // The lambda runs the load in this session, while the JSON holds the same values for
        // SimAdMob::callback to rebuild it. The keys "what", "object", "gen", "fill" and "message"
        // must stay in step with what that method reads.
        core->after(ns.delaySeconds,
                    [f = loadDone(core.get()), gen, fill, msg = ns.failureMessage] { f(gen, fill, msg); },
                    {{"client", "admob"},
                     {"what", "viewLoad"},
                     {"object", st_.id},
                     {"gen", gen},
                     {"fill", fill},
                     {"message", ns.failureMessage}});
    }
    // The completion of load number `gen` (nothing once the view is gone or a newer load began).
    std::function<void(std::uint64_t, bool, const std::string&)> loadDone(Core* c) {
        // The closure is also kept in the core's view list, so a strong pointer here would stop
        // the view from ever expiring. For the same reason the core is captured as a plain
        // pointer: a shared one would form a cycle through that list.
        std::weak_ptr<SimView> weak = this->weak_from_this();
        return [c, weak](std::uint64_t gen, bool fill, const std::string& msg) {
            auto v = weak.lock();
            // The locked pointer is held until the closure ends, so the view survives a handler
            // that drops the last outside reference to it.
            if (!v || v->st_.generation != gen) return; // dropped, or superseded by a newer load
            auto& st = v->st_;
            if (fill) {
                // Set before the event is raised, so a handler already sees the view as loaded.
                st.loaded = true;
                c->event("admob", st.kind + ".OnAdLoaded", {{"object", st.id}});
                Core::log("AdMob " + st.kind + " loaded (" + maskedIdForLog(st.unit) + ")");
                v->OnAdLoaded.raise();
            } else {
                // A failure leaves st.loaded as it was: a view filled by an earlier load still
                // counts as loaded after a failed reload.
                c->event("admob", st.kind + ".OnAdFailedToLoad", {{"object", st.id}, {"message", msg}});
                Core::log("AdMob " + st.kind + " failed to load (" + maskedIdForLog(st.unit) + "): " + msg);
                v->OnAdFailedToLoad.raise(admob::AdFailedToLoadEventArgs{msg});
            }
        };
    }
    void Show() override {
        if (auto core = core_.lock()) core->call("admob", st_.kind + ".Show", {{"object", st_.id}});
        // Changed even when the core is gone; in that case just the record of the call is skipped.
        // LoadAd, by contrast, does nothing without a core.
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

// A single-use ad that goes from idle to loading to loaded to used. A failed load returns it to
// idle, while a shown ad stays used and accepts no further load. It raises no load events of its
// own, so callers learn the result from IsLoaded.
class SimInterstitial final : public admob::InterstitialAd,
                              public std::enable_shared_from_this<SimInterstitial> {
public:
    SimInterstitial(std::weak_ptr<Core> core, std::uint64_t id, std::string unit)
        : core_(std::move(core)), id_(id), unit_(std::move(unit)) {}

    void LoadAd(const admob::AdRequest&) override {
        auto core = core_.lock();
        if (!core) return;
        // A call made while loading, loaded or used is still recorded, with "started" false, but
        // draws no fill and schedules nothing. After a failure all three flags are false again, so
        // a retry is accepted.
        bool start = !loading_ && !loaded_ && !used_;
        core->call("admob", "Interstitial.LoadAd", {{"object", id_}, {"started", start}});
        if (!start) return;
        loading_ = true;
        bool fill = core->drawFill(SimNetwork::AdMobInterstitial);
        const auto& ns = core->net(SimNetwork::AdMobInterstitial);
        core->after(ns.delaySeconds, loadDone(core.get(), fill, ns.failureMessage),
                    {{"client", "admob"},
                     {"what", "interstitialLoad"},
                     {"object", id_},
                     {"fill", fill},
                     {"message", ns.failureMessage}});
    }
    // Builds the completion both for LoadAd and for SimAdMob::callback. It needs no generation
    // number as views do, because loading_ admits one load at a time.
    std::function<void()> loadDone(Core* c, bool fill, std::string msg) {
        std::weak_ptr<SimInterstitial> weak = weak_from_this();
        return [c, weak, fill, msg = std::move(msg)] {
            auto self = weak.lock();
            if (!self) return;
            // Cleared on both outcomes; if it stayed set after a failure, every later LoadAd would
            // be turned away.
            self->loading_ = false;
            self->loaded_ = fill;
            if (fill) {
                c->event("admob", "Interstitial.Loaded", {{"object", self->id_}});
                Core::log("AdMob Interstitial loaded (" + maskedIdForLog(self->unit_) + ")");
            } else {
                c->event("admob", "Interstitial.FailedToLoad", {{"object", self->id_}, {"message", msg}});
                Core::log("AdMob Interstitial failed to load (" + maskedIdForLog(self->unit_) + "): " + msg);
            }
        };
    }
    std::uint64_t id() const { return id_; }
    // The ad unit is left out because the ad is created anew with its unit before restore lays
    // these values over it.
    json save() const { return {{"id", id_}, {"loading", loading_}, {"loaded", loaded_}, {"used", used_}}; }
    // Takes over the saved id as well, since the descriptions of pending loads name the ad by that
    // id. A missing key or a value of the wrong type makes the JSON library throw.
    void restore(const json& j) {
        id_ = j.at("id").get<std::uint64_t>();
        loading_ = j.at("loading").get<bool>();
        loaded_ = j.at("loaded").get<bool>();
        used_ = j.at("used").get<bool>();
    }
    bool IsLoaded() const override {
        if (auto core = core_.lock())
            core->call("admob", "Interstitial.IsLoaded", {{"object", id_}, {"result", loaded_}});
        return loaded_;
    }
    void Show() override {
        auto core = core_.lock();
        if (!core) return;
        // The short circuit means the core is not asked to show an ad that isn't loaded. If the
        // core refuses, loaded_ stays true and Show can be tried again later.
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

// The rewarded video is one reusable object: after being shown it can be loaded again, so there is
// no used flag. It has no id either, because SimAdMob holds at most one and finds it without a
// search.
class SimRewardedVideo final : public admob::RewardBasedVideoAd,
                               public std::enable_shared_from_this<SimRewardedVideo> {
public:
    explicit SimRewardedVideo(std::weak_ptr<Core> core) : core_(std::move(core)) {}

    void LoadAd(const admob::AdRequest&, const std::string& adUnitId) override {
        auto core = core_.lock();
        if (!core) return;
        // A second call during a load is dropped even if it names another ad unit; the completion
        // reports the unit of the call that started the load.
        bool start = !loading_;
        core->call("admob", "RewardBasedVideo.LoadAd", {{"unit", idArg(adUnitId)}, {"started", start}});
        if (!start) return;
        loading_ = true;
        // Starting a new load gives up an ad that was ready, so if this load fails there is
        // nothing to show.
        loaded_ = false;
        bool fill = core->drawFill(SimNetwork::AdMobRewardedVideo);
        const auto& ns = core->net(SimNetwork::AdMobRewardedVideo);
        // The unit travels with the closure and the description because the object does not store
        // it, yet the completion needs it for its log line.
        core->after(ns.delaySeconds, loadDone(core.get(), fill, ns.failureMessage, adUnitId),
                    {{"client", "admob"},
                     {"what", "rewardedLoad"},
                     {"fill", fill},
                     {"message", ns.failureMessage},
                     {"unit", adUnitId}});
    }
    std::function<void()> loadDone(Core* c, bool fill, std::string msg, std::string unit) {
        std::weak_ptr<SimRewardedVideo> weak = weak_from_this();
        return [c, weak, fill, msg = std::move(msg), unit = std::move(unit)] {
            auto self = weak.lock();
            if (!self) return;
            // Both flags are settled before an event is raised, so a handler for OnAdFailedToLoad
            // may call LoadAd directly and have it start.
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
        };
    }
    bool IsLoaded() const override {
        if (auto core = core_.lock()) core->call("admob", "RewardBasedVideo.IsLoaded", {{"result", loaded_}});
        return loaded_;
    }
    // One of the video's events raised: "OnAdOpening", "OnAdStarted", "OnAdLeavingApplication",
    // "OnAdClosed", or "Closed" (the reward, then OnAdClosed). Null for another name.
    std::function<void()> eventCallback(Core* c, const std::string& name) {
        std::weak_ptr<SimRewardedVideo> weak = weak_from_this();
        // Makes a closure that records the event and raises the member that ev points to. It keeps
        // n as a bare pointer, so callers must pass a string literal or other text that outlives
        // the closure.
        auto simple = [c, weak](const char* n,
                                AdEvent<> admob::RewardBasedVideoAd::*ev) -> std::function<void()> {
            return [c, weak, n, ev] {
                auto self = weak.lock();
                if (!self) return;
                c->event("admob", std::string("RewardBasedVideo.") + n);
                ((*self).*ev).raise();
            };
        };
        if (name == "OnAdOpening") return simple("OnAdOpening", &RewardBasedVideoAd::OnAdOpening);
        if (name == "OnAdStarted") return simple("OnAdStarted", &RewardBasedVideoAd::OnAdStarted);
        if (name == "OnAdLeavingApplication")
            return simple("OnAdLeavingApplication", &RewardBasedVideoAd::OnAdLeavingApplication);
        if (name == "OnAdClosed") return simple("OnAdClosed", &RewardBasedVideoAd::OnAdClosed);
        if (name != "Closed") return nullptr;
        // The reward is copied when the closure is made, not when it runs. Settings changed while
        // the ad is showing therefore don't alter what is paid out; a closure rebuilt after a
        // restore uses the settings in force at that moment.
        const auto& ns = c->net(SimNetwork::AdMobRewardedVideo);
        admob::Reward reward{ns.rewardAmount, ns.rewardType};
        return [c, weak, reward, closed = simple("OnAdClosed", &RewardBasedVideoAd::OnAdClosed)] {
            auto self = weak.lock();
            if (!self) return;
            c->event("admob", "RewardBasedVideo.OnAdRewarded",
                     {{"amount", reward.Amount}, {"type", reward.Type}});
            self->OnAdRewarded.raise(reward);
            // The reward comes first and closing second. Since self is still held here, closed()
            // finds the video alive even if the reward handler released the last other reference.
            closed();
        };
    }
    // Describes an event for later rebuilding: SimAdMob::callback passes "name" straight to
    // eventCallback, so it must be one of the names accepted there.
    static json eventWhat(const char* name) {
        return {{"client", "admob"}, {"what", "rewardedEvent"}, {"name", name}};
    }

    void Show() override {
        auto core = core_.lock();
        if (!core) return;
        Core* c = core.get();
        // Hands over two closures, for closing and for leaving the application, each with its
        // matching description. As with the interstitial, a refusal by the core leaves loaded_
        // untouched.
        bool shown =
            loaded_ && core->showFullScreen("AdMob", "RewardedVideo", eventCallback(c, "Closed"),
                                            eventCallback(c, "OnAdLeavingApplication"), eventWhat("Closed"),
                                            eventWhat("OnAdLeavingApplication"));
        core->call("admob", "RewardBasedVideo.Show", {{"shown", shown}});
        if (!shown) return;
        // Cleared before the opening events are scheduled, so a handler that asks IsLoaded gets
        // false for the ad now on screen.
        loaded_ = false;
        // Opening is scheduled ahead of started, both with no delay and each with a description,
        // so they too can be rebuilt from a saved state.
        core->after(0, eventCallback(c, "OnAdOpening"), eventWhat("OnAdOpening"));
        core->after(0, eventCallback(c, "OnAdStarted"), eventWhat("OnAdStarted"));
    }
    json save() const { return {{"loading", loading_}, {"loaded", loaded_}}; }
    void restore(const json& j) {
        loading_ = j.at("loading").get<bool>();
        loaded_ = j.at("loaded").get<bool>();
    }

private:
    std::weak_ptr<Core> core_;
    bool loading_ = false;
    bool loaded_ = false;
};

// A native ad whose assets are copied from the settings when it is built, so later changes to the
// settings don't reach it. Every getter records its call if the core is alive and answers from
// these copies even if it isn't.
class SimNativeAd final : public admob::CustomNativeTemplateAd {
public:
    SimNativeAd(std::weak_ptr<Core> core, std::uint64_t id, const SimNetworkSettings& ns)
        : core_(std::move(core)), id_(id), templateId_(ns.templateId) {
        for (const auto& a : ns.assets) {
            // Keeps the order of the settings. If two assets of the same kind share a name, it is
            // listed twice here, but the map keeps the later one.
            names_.push_back(a.name);
            if (a.isImage) {
                auto img = std::make_shared<admob::AdImage>();
                img->width = a.width;
                img->height = a.height;
                // Four bytes per pixel, so an image of 320 by 50 takes 64000 bytes. Casting each
                // factor first makes the multiplication run in size_t instead of a narrower type.
                img->rgba.resize(static_cast<size_t>(a.width) * static_cast<size_t>(a.height) * 4);
                for (size_t p = 0; p < img->rgba.size(); p += 4) {
                    // Splits the colour into red, green and blue by keeping the low 8 bits after
                    // each shift: 0x3366CC gives 0x33, 0x66 and 0xCC. Bits above the lowest 24 are
                    // dropped and alpha is fixed at opaque.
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
    // Returns null for an unknown name and also for the name of a text asset. The image is shared
    // with the ad, not copied, and is const so that one holder can't change it for the others.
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
        // An empty result may mean an empty text, an unknown name or an image asset; just the
        // recorded "found" tells them apart.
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
    // Records the click and nothing more. The asset name is not checked against names_, so an
    // unknown one is recorded as given.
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

// Each LoadAd starts a load of its own, without a loading flag or generation number. Several can
// be pending at once, and each one that fills delivers a separate ad.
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
        // Described without what it would need to be made again: a saved state refuses a live loader,
        // and the callback of a gone one does nothing.
        json what{{"client", "admob"}, {"what", "loaderLoad"}, {"object", id_}};
        core->after(
            ns.delaySeconds,
            [c, weak, fill, msg = ns.failureMessage] {
                auto self = weak.lock();
                if (!self) return;
                if (fill) {
                    // The id is taken on success, so failed loads use none up.
                    std::uint64_t adId = c->newObjectId();
                    // Settings are read again at completion: the ad gets the template and assets
                    // in force now, whereas fill and the failure message were fixed when LoadAd
                    // was called.
                    const auto& settings = c->net(SimNetwork::AdMobNativeTemplate);
                    auto ad = std::make_shared<SimNativeAd>(c->weak_from_this(), adId, settings);
                    c->event("admob", "AdLoader.OnCustomNativeTemplateAdLoaded",
                             {{"object", self->id_}, {"ad", adId}, {"templateId", settings.templateId}});
                    Core::log("AdMob native template ad loaded (" + maskedIdForLog(self->unit_) + ")");
                    // The loader keeps no reference to the ad, so a handler that wants it must
                    // store the pointer; otherwise the ad is destroyed when this closure returns.
                    self->OnCustomNativeTemplateAdLoaded.raise(ad);
                } else {
                    c->event("admob", "AdLoader.OnAdFailedToLoad", {{"object", self->id_}, {"message", msg}});
                    Core::log("AdMob native template ad failed to load (" + maskedIdForLog(self->unit_) +
                              "): " + msg);
                    self->OnAdFailedToLoad.raise(admob::AdFailedToLoadEventArgs{msg});
                }
            },
            std::move(what));
    }
    std::string AdUnitId() const override { return unit_; }

private:
    std::weak_ptr<Core> core_;
    std::uint64_t id_;
    std::string unit_;
};

// Creates the ad objects and turns their state into JSON and back. Views, interstitials and
// loaders belong to the caller and are tracked through weak pointers, while the rewarded video is
// owned here.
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
        // Without a core the caller still gets a non-null object, with id 0, whose LoadAd and Show
        // return without effect.
        std::uint64_t id = core ? core->newObjectId() : 0;
        if (core) core->call("admob", "CreateInterstitial", {{"object", id}, {"unit", idArg(unit)}});
        auto ad = std::make_shared<SimInterstitial>(core_, id, unit);
        // Expired entries are removed before the new one is added, which stops the list from
        // growing with dropped ads and leaves the rest in creation order, as restore needs.
        std::erase_if(interstitials_, [](const auto& w) { return w.expired(); });
        interstitials_.push_back(ad);
        return ad;
    }
    std::shared_ptr<admob::RewardBasedVideoAd> RewardBasedVideo() override {
        if (auto core = core_.lock()) core->call("admob", "RewardBasedVideo");
        // Made on first request and then handed out again, so handlers attached through one
        // pointer are seen through all. Until that first request, save writes null for it.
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
        auto loader = std::make_shared<SimAdLoader>(core_, id, builder.adUnitId());
        // The list serves one purpose: it lets save find out whether a loader is still alive.
        std::erase_if(loaders_, [](const auto& w) { return w.expired(); });
        loaders_.push_back(loader);
        return loader;
    }

    // Saved state: the live views, interstitials and the rewarded video, in the order they were made;
    // a string says why there is none.
    json save() {
        auto core = core_.lock();
        // A JSON string marks refusal and a JSON object marks success, so the caller tells them
        // apart by type.
        if (!core) return "the ad simulation is gone";
        // Pruned first so that a loader already dropped by its owner does not block saving.
        std::erase_if(loaders_, [](const auto& w) { return w.expired(); });
        if (!loaders_.empty()) return "an AdMob ad loader is alive (its ads cannot be saved)";
        json views = json::array();
        for (const Core::ViewRef& ref : liveViews(*core)) {
            const ViewState& st = *ref.state;
            // Unit and network are left out because they come from creating the view again. Kind
            // and size name are written so that restore can check it has the right view.
            views.push_back({{"kind", st.kind},
                             {"id", st.id},
                             {"size", st.size.name},
                             {"position", static_cast<int>(st.position)},
                             {"loaded", st.loaded},
                             {"hidden", st.hidden},
                             {"generation", st.generation}});
        }
        json interstitials = json::array();
        for (const auto& ad : liveInterstitials())
            interstitials.push_back(ad->save());
        return {{"views", std::move(views)},
                {"interstitials", std::move(interstitials)},
                {"rewarded", rewarded_ ? rewarded_->save() : json(nullptr)}};
    }
    // Expects the program to have already created the same objects in the same order, then lays
    // the saved values over them by index. Returns an empty string on success, otherwise the
    // reason for stopping.
    std::string restore(const json& j) {
        auto core = core_.lock();
        if (!core) return "the ad simulation is gone";
        const auto views = liveViews(*core);
        const json& savedViews = j.at("views");
        // Matching by index makes sense only for equal counts. Two saved views against one live
        // view yields "2 AdMob views were saved, 1 were made again".
        if (savedViews.size() != views.size())
            return std::to_string(savedViews.size()) + " AdMob views were saved, " +
                   std::to_string(views.size()) + " were made again";
        for (size_t i = 0; i < views.size(); ++i) {
            ViewState& st = *views[i].state;
            const json& v = savedViews[i];
            if (v.at("kind").get<std::string>() != st.kind || v.at("size").get<std::string>() != st.size.name)
                return "the AdMob view made again is a " + st.kind + " of size " + st.size.name +
                       ", not the saved " + v.at("kind").get<std::string>();
            // The saved id replaces the fresh one because pending loads refer to it. This is why
            // restore must run before callback looks anything up.
            st.id = v.at("id").get<std::uint64_t>();
            st.position = static_cast<admob::AdPosition>(v.at("position").get<int>());
            st.loaded = v.at("loaded").get<bool>();
            st.hidden = v.at("hidden").get<bool>();
            // A pending load is accepted only if its number equals this one. If load 3 was under
            // way when saved, the view must be back at 3 or the rebuilt completion would be
            // dropped as superseded.
            st.generation = v.at("generation").get<std::uint64_t>();
        }
        const auto ads = liveInterstitials();
        const json& savedAds = j.at("interstitials");
        if (savedAds.size() != ads.size())
            return std::to_string(savedAds.size()) + " AdMob interstitials were saved, " +
                   std::to_string(ads.size()) + " were made again";
        for (size_t i = 0; i < ads.size(); ++i)
            ads[i]->restore(savedAds[i]);
        const json& rewarded = j.at("rewarded");
        // Both sides must agree: null saved with no video made passes, and so does a saved state
        // with a video made. Either one without the other is an error.
        if (rewarded.is_null() != !rewarded_) return "the rewarded video was not made again as it was";
        if (rewarded_) rewarded_->restore(rewarded);
        return {};
    }
    // Turns a description given to Core::after back into a runnable closure, finding its target by
    // kind and id. An empty function means there is nothing to run, so the caller must test the
    // result before calling it.
    std::function<void()> callback(const json& what) {
        auto core = core_.lock();
        if (!core) return nullptr;
        const std::string kind = what.value("what", "");
        const auto id = what.value("object", std::uint64_t{0});
        if (kind == "viewLoad" || kind == "viewEvent") {
            for (const Core::ViewRef& ref : liveViews(*core)) {
                if (ref.state->id != id) continue;
                // Reuses the completion stored by createView, so the generation check applies to a
                // rebuilt load too.
                if (kind == "viewLoad")
                    return [f = ref.loadDone, gen = what.at("gen").get<std::uint64_t>(),
                            fill = what.at("fill").get<bool>(),
                            msg = what.at("message").get<std::string>()] { f(gen, fill, msg); };
                const std::string name = what.value("name", "");
                // Maps the saved name to the matching event member. A name not in this table
                // matches nothing, and the method ends up returning null.
                for (auto [n, ev] :
                     {std::pair{"OnAdOpening", &admob::AdView::OnAdOpening},
                      std::pair{"OnAdLeavingApplication", &admob::AdView::OnAdLeavingApplication},
                      std::pair{"OnAdClosed", &admob::AdView::OnAdClosed}})
                    if (name == n) return core->viewEvent(ref.view, id, ref.state->kind, n, ev);
            }
            return nullptr;
        }
        if (kind == "interstitialLoad") {
            for (const auto& ad : liveInterstitials())
                if (ad->id() == id)
                    return ad->loadDone(core.get(), what.at("fill").get<bool>(),
                                        what.at("message").get<std::string>());
            return nullptr;
        }
        // If no rewarded video has been made, this test and the next one fail and the result is
        // null.
        if (kind == "rewardedLoad" && rewarded_)
            return rewarded_->loadDone(core.get(), what.at("fill").get<bool>(),
                                       what.at("message").get<std::string>(),
                                       what.at("unit").get<std::string>());
        if (kind == "rewardedEvent" && rewarded_)
            return rewarded_->eventCallback(core.get(), what.value("name", ""));
        return nullptr; // a gone loader's, or a gone object's
    }

private:
    static std::vector<Core::ViewRef> liveViews(Core& core) {
        // Expired entries must go first, because their state pointers lead into destroyed views.
        // The pruned list is returned as a copy in creation order.
        std::erase_if(core.views, [](const Core::ViewRef& r) { return r.view.expired(); });
        return core.views;
    }
    std::vector<std::shared_ptr<SimInterstitial>> liveInterstitials() {
        // Holds strong pointers, so the ads stay alive while save, restore or callback works
        // through the result.
        std::vector<std::shared_ptr<SimInterstitial>> out;
        for (const auto& w : interstitials_)
            if (auto ad = w.lock()) out.push_back(std::move(ad));
        return out;
    }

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
        // The view gets its own copy of st; the local one serves afterwards just for the record of
        // the call.
        auto view = std::make_shared<SimView<Base>>(core_, st);
        if (core) {
            core->call("admob", std::string("Create") + kind,
                       {{"object", st.id},
                        {"unit", idArg(unit)},
                        {"size", size.name},
                        {"width", size.width},
                        {"height", size.height},
                        {"position", admob::toString(position)}});
            // The state pointer must lead into the view, not to the local st, which dies on
            // return. The entry does not own the view, so the pointer may be used only while the
            // view is alive.
            core->views.push_back({view, &view->state(), view->loadDone(core.get())});
        }
        return view;
    }

    std::weak_ptr<Core> core_;
    std::shared_ptr<SimRewardedVideo> rewarded_;
    std::vector<std::weak_ptr<SimInterstitial>> interstitials_;
    std::vector<std::weak_ptr<SimAdLoader>> loaders_;
};

} // namespace

std::shared_ptr<admob::AdMobClient> makeAdMob(std::weak_ptr<Core> core) {
    auto client = std::make_shared<SimAdMob>(core);
    // If the core is already gone the client is still returned, but nothing is registered for
    // saving or restoring.
    if (auto c = core.lock()) {
        SimAdMob* a = client.get(); // the core keeps the client as long as itself
        // The key equals the "client" value in the descriptions above. The three functions are
        // given by position: save, restore, then the rebuilding of callbacks.
        c->clientStates["admob"] = {[a] { return a->save(); }, [a](const json& j) { return a->restore(j); },
                                    [a](const json& what) { return a->callback(what); }};
    }
    return client;
}

} // namespace simads

} // namespace engine
