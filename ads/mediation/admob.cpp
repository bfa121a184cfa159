/*
 * Wraps the AdMob client behind one object that requests, shows and hides several ad formats. A
 * request picks the unit id, replaces the pointer held for that format and starts a load; a later
 * show call tests that pointer and, for the interstitials, whether the load has finished. Banner,
 * native and rewarded-video events return through handlers that reach the adapter by a weak
 * reference to self_. The rewarded video object is shared with the client and reused between
 * requests, so its handlers are subscribed once and repeated by a counter, which saveState and
 * restoreState carry across a replay.
 */
#include "ads/mediation/admob.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "ads/mediation/mediation_settings.hpp"
#include "platform/core/log.hpp"
#include "platform/core/log_text.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/application.hpp"

namespace ads {

using namespace engine::admob;

namespace {

// A number as the debug log shows it: whole numbers without a fraction ("10"), others in the shortest
// form that reads back to the same value ("2.5"); exponent form only for very large or small values.
std::string formatAmount(double v) {
    // Fixed form is used only from 1e-5 up to below 1e15, so even 17 significant digits with sign
    // and leading zeros fit easily in 64 characters. That is why the conversion's error code is
    // not tested.
    char buf[64];
    const double a = std::fabs(v);
    // Zero needs its own test: it is below 1e-5 and would otherwise print as "0e+00" instead of
    // "0". Infinity and NaN also take the fixed branch and come out as words.
    const bool scientific = std::isfinite(v) && a != 0 && (a >= 1e15 || a < 1e-5);
    auto res = std::to_chars(buf, buf + sizeof buf, v,
                             scientific ? std::chars_format::scientific : std::chars_format::fixed);
    std::string s(buf, res.ptr);
    // Turns the exponent mark into upper case, so 1e15 is logged as "1E+15". The texts for
    // infinity and NaN contain no "e" and pass through unchanged.
    for (auto& c : s)
        if (c == 'e') c = 'E';
    return s;
}

} // namespace

// The adapter's handlers on the shared rewarded-video object. The client's events call every handler
// once per subscription, and the adapter subscribes on every request; one subscription per event that
// runs its handler `requests` times gives the same lines without a handler list that grows for the
// whole run.
struct AdMob::RewardedSubscriptions {
    // Tells which object the ids below belong to without keeping it alive.
    std::weak_ptr<RewardBasedVideoAd> video;
    // The index is the event: 0 loaded, 1 failed, 2 opening, 3 started, 4 rewarded, 5 closed, 6
    // leaving. RequestRewardBasedVideo fills the slots and the destructor reads them, so both must
    // keep this order.
    std::array<engine::AdEvent<>::Id, 7> ids{};
    int requests = 0; // requests on this object so far
};

// self_ is a shared cell holding this object's address; handlers keep weak references to the cell,
// not to the adapter. The device ids are copied once here, so settings replaced later do not reach
// an existing adapter.
AdMob::AdMob()
    : self_(std::make_shared<AdMob*>(this)), rewardedSubs_(std::make_unique<RewardedSubscriptions>()) {
    const auto& td = MediationSettings::current().testDevices;
    note5 = td.note5;
    lgg2 = td.lgg2;
    s6 = td.s6;
    tab = td.tab;
    lgg3 = td.lgg3;
    lgg3b = td.lgg3b;
}

// Clearing the cell comes first, so a handler that has already locked it sees null and stops.
// Banner and native handlers are left subscribed and rely on that test; the rewarded-video
// handlers are also removed because the client may go on using that object.
AdMob::~AdMob() {
    *self_ = nullptr;
    auto& subs = *rewardedSubs_;
    // If the lock fails the video object is already destroyed, and its event lists went with it.
    if (auto v = subs.video.lock()) {
        v->OnAdLoaded.unsubscribe(subs.ids[0]);
        v->OnAdFailedToLoad.unsubscribe(subs.ids[1]);
        v->OnAdOpening.unsubscribe(subs.ids[2]);
        v->OnAdStarted.unsubscribe(subs.ids[3]);
        v->OnAdRewarded.unsubscribe(subs.ids[4]);
        v->OnAdClosed.unsubscribe(subs.ids[5]);
        v->OnAdLeavingApplication.unsubscribe(subs.ids[6]);
    }
}

// Matches the short names exactly, including case. An unknown name gives a reference to a static
// empty string, so the result can be bound to a reference either way; a known name's reference
// lasts as long as the adapter.
const std::string& AdMob::testDevice(const std::string& deviceName) const {
    static const std::string none;
    if (deviceName == "note5") return note5;
    if (deviceName == "lgg2") return lgg2;
    if (deviceName == "s6") return s6;
    if (deviceName == "tab") return tab;
    if (deviceName == "lgg3") return lgg3;
    if (deviceName == "lgg3b") return lgg3b;
    return none;
}

std::string AdMob::chooseUnit(const std::string& sampleUnit, const std::string& passed) const {
    return engine::Application::isDebugBuild() ? sampleUnit : passed;
}

// A handler bound to this adapter: it does nothing once the adapter is gone.
#define DZ_BIND0(method)                                                                                     \
    [w = std::weak_ptr<AdMob*>(self_)] {                                                                     \
        if (auto p = w.lock(); p && *p) (*p)->method();                                                      \
    }
// The same guard for events that carry an argument, which is passed on by the type named in
// ArgType.
#define DZ_BIND1(method, ArgType)                                                                            \
    [w = std::weak_ptr<AdMob*>(self_)](ArgType a) {                                                          \
        if (auto p = w.lock(); p && *p) (*p)->method(a);                                                     \
    }

// Called before LoadAd, so an event raised during the load finds its handlers in place. Native
// views differ only in the loaded handler, which may hide the view again.
void AdMob::subscribeView(AdView& view, bool native) {
    if (native)
        view.OnAdLoaded += DZ_BIND0(HandleOnAdLoadedNative);
    else
        view.OnAdLoaded += DZ_BIND0(HandleOnAdLoaded);
    view.OnAdFailedToLoad += DZ_BIND1(HandleOnAdFailedToLoad, const AdFailedToLoadEventArgs&);
    view.OnAdOpening += DZ_BIND0(HandleOnAdOpened);
    view.OnAdClosed += DZ_BIND0(HandleOnAdClosed);
    view.OnAdLeavingApplication += DZ_BIND0(HandleOnAdLeavingApplication);
}

// Each call drops the adapter's reference to the previous banner. If the client returns no view,
// bannerView stays null and the show and hide calls below do nothing.
void AdMob::RequestBanner(const std::string& adID, const AdSize& adSize, AdPosition adPosition) {
    const auto unit = chooseUnit(MediationSettings::current().sampleUnits.banner, adID);
    bannerView = engine::AdClients::admob().CreateBannerView(unit, adSize, adPosition);
    if (!bannerView) return;
    AdRequest request = AdRequest::Builder().Build();
    subscribeView(*bannerView, false);
    bannerView->LoadAd(request);
}

void AdMob::ShowAdmobBanner() {
    if (bannerView) bannerView->Show();
}
void AdMob::HideAdmobBanner() {
    if (bannerView) bannerView->Hide();
}

// The caller chooses the position only; the size is fixed at 360 by 320 here.
void AdMob::RequestNativeExpressAdView(const std::string& adID, AdPosition adPosition) {
    const auto unit = chooseUnit(MediationSettings::current().sampleUnits.nativeExpress, adID);
    nativeExpressAdView =
        engine::AdClients::admob().CreateNativeExpressAdView(unit, AdSize(360, 320), adPosition);
    if (!nativeExpressAdView) return;
    AdRequest request = AdRequest::Builder().Build();
    subscribeView(*nativeExpressAdView, true);
    nativeExpressAdView->LoadAd(request);
}

void AdMob::ShowAdmobNative() {
    if (nativeExpressAdView) nativeExpressAdView->Show();
}
void AdMob::HideAdmobNative() {
    if (nativeExpressAdView) nativeExpressAdView->Hide();
}

// Attaches no handlers, so the outcome of the load is seen through IsLoaded in ShowInterstitial
// rather than through a log line of this adapter.
void AdMob::RequestInterstitial(const std::string& adUnitId) {
    const auto unit = chooseUnit(MediationSettings::current().sampleUnits.interstitial, adUnitId);
    interstitial = engine::AdClients::admob().CreateInterstitial(unit);
    if (!interstitial) return;
    interstitial->LoadAd(AdRequest::Builder().Build());
}

// Returns false both when nothing was requested and while the load is still running. It does not
// request the next ad; that is the caller's job, as MerrowSdk::ShowAdmobInterstitial does after
// each attempt.
bool AdMob::ShowInterstitial() {
    if (interstitial && interstitial->IsLoaded()) {
        interstitial->Show();
        return true;
    }
    return false;
}

// Shares the interstitial sample unit in a debug build but has its own pointer, so both kinds can
// be loaded side by side. Once one is held, saveState refuses.
void AdMob::RequestHouseInterstitial(const std::string& adUnitId) {
    const auto unit = chooseUnit(MediationSettings::current().sampleUnits.interstitial, adUnitId);
    houseInterstitial = engine::AdClients::admob().CreateInterstitial(unit);
    if (!houseInterstitial) return;
    houseInterstitial->LoadAd(AdRequest::Builder().Build());
}

bool AdMob::ShowHouseInterstitial() {
    if (houseInterstitial && houseInterstitial->IsLoaded()) {
        houseInterstitial->Show();
        return true;
    }
    return false;
}

// A rewarded-video handler: runs the adapter's handler once for every request made so far.
#define DZ_REPEAT0(method)                                                                                   \
    [w = std::weak_ptr<AdMob*>(self_), subs = rewardedSubs_.get()] {                                         \
        auto p = w.lock();                                                                                   \
        for (int i = 0; p && *p && i < subs->requests; ++i)                                                  \
            (*p)->method();                                                                                  \
    }
// The loop tests *p before it reads subs->requests on each pass. subs is a plain pointer into the
// adapter, so this order keeps it from being read after the adapter is gone, even if a handler
// destroys the adapter midway.
#define DZ_REPEAT1(method, ArgType)                                                                          \
    [w = std::weak_ptr<AdMob*>(self_), subs = rewardedSubs_.get()](ArgType a) {                              \
        auto p = w.lock();                                                                                   \
        for (int i = 0; p && *p && i < subs->requests; ++i)                                                  \
            (*p)->method(a);                                                                                 \
    }

// The first request on an object subscribes seven handlers and leaves the count at 1. Two more
// requests subscribe nothing and raise it to 3, so one closed event then writes three log lines.
void AdMob::RequestRewardBasedVideo(const std::string& adUnitId) {
    rewardBasedVideo = engine::AdClients::admob().RewardBasedVideo();
    if (!rewardBasedVideo) return;
    auto& v = *rewardBasedVideo;
    auto& subs = *rewardedSubs_;
    // rewardBasedVideo is not null here, so a weak pointer that was never set or has expired,
    // which locks to null, also counts as a new object.
    if (subs.video.lock() != rewardBasedVideo) {
        // First request on this object (a new client starts a new count).
        subs.video = rewardBasedVideo;
        subs.requests = 0;
        // The handlers read the count when the event arrives, not when they are subscribed, so
        // later requests and restoreState take effect without subscribing again.
        subs.ids[0] = v.OnAdLoaded.subscribe(DZ_REPEAT0(HandleRewardBasedVideoLoaded));
        subs.ids[1] = v.OnAdFailedToLoad.subscribe(
            DZ_REPEAT1(HandleRewardBasedVideoFailedToLoad, const AdFailedToLoadEventArgs&));
        subs.ids[2] = v.OnAdOpening.subscribe(DZ_REPEAT0(HandleRewardBasedVideoOpened));
        subs.ids[3] = v.OnAdStarted.subscribe(DZ_REPEAT0(HandleRewardBasedVideoStarted));
        subs.ids[4] = v.OnAdRewarded.subscribe(DZ_REPEAT1(HandleRewardBasedVideoRewarded, const Reward&));
        subs.ids[5] = v.OnAdClosed.subscribe(DZ_REPEAT0(HandleRewardBasedVideoClosed));
        subs.ids[6] = v.OnAdLeavingApplication.subscribe(DZ_REPEAT0(HandleRewardBasedVideoLeftApplication));
    }
    // Each request adds one more run of every handler: n requests log each event n times.
    ++subs.requests;
    const auto unit = chooseUnit(MediationSettings::current().sampleUnits.rewardedVideo, adUnitId);
    // Runs after the count is raised, so an event raised from within LoadAd already includes this
    // request.
    v.LoadAd(AdRequest::Builder().Build(), unit);
}

#undef DZ_REPEAT0
#undef DZ_REPEAT1
#undef DZ_BIND0
#undef DZ_BIND1

// Success leaves `why` untouched, so the caller must pass it in empty and test it afterwards. The
// three format flags record that an object exists, not whether it has loaded.
nlohmann::json AdMob::saveState(std::string& why) const {
    if (nativeExpressAdView || houseInterstitial) {
        why = "the AdMob adapter holds a native view or a house interstitial";
        return nullptr;
    }
    return {{"rewardedRequests", rewardedSubs_->requests},
            {"hideNative", hideNative},
            {"banner", bannerView != nullptr},
            {"interstitial", interstitial != nullptr},
            {"rewarded", rewardBasedVideo != nullptr}};
}

// Expects the controller's start-up requests to have been made already. The formats are compared
// before anything is written, so a mismatch changes nothing. A missing or mistyped key throws a
// JSON exception, which MerrowSdk::restoreState catches.
std::string AdMob::restoreState(const nlohmann::json& st) {
    if (st.at("banner").get<bool>() != (bannerView != nullptr) ||
        st.at("interstitial").get<bool>() != (interstitial != nullptr) ||
        st.at("rewarded").get<bool>() != (rewardBasedVideo != nullptr))
        return "the AdMob adapter made again holds other formats than the saved one";
    // Replaces the count left by the start-up request: with 5 saved and 1 present, the next event
    // logs five lines, as in the saved run.
    rewardedSubs_->requests = st.at("rewardedRequests").get<int>();
    hideNative = st.at("hideNative").get<bool>();
    return {};
}

void AdMob::HandleOnAdLoaded() {
    engine::Debug::Log("OnAdLoaded event received.");
}
// Hiding has to wait for this event because hideNative asks for the view to vanish once it has
// loaded, whatever was called before.
void AdMob::HandleOnAdLoadedNative() {
    engine::Debug::Log("OnAdLoaded event received.");
    if (hideNative && nativeExpressAdView) nativeExpressAdView->Hide();
}
// Serves banner and native views alike through subscribeView, so the log text does not tell which
// of them failed.
void AdMob::HandleOnAdFailedToLoad(const AdFailedToLoadEventArgs& args) {
    engine::Debug::Log("Interstitial Failed to load: " + engine::escapeForLog(args.Message));
}
void AdMob::HandleOnAdOpened() {
    engine::Debug::Log("HandleAdOpened event received");
}
void AdMob::HandleOnAdClosed() {
    engine::Debug::Log("HandleAdClosed event received");
}
void AdMob::HandleOnAdLeavingApplication() {
    engine::Debug::Log("HandleAdLeftApplication event received");
}
void AdMob::HandleRewardBasedVideoLoaded() {
    engine::Debug::Log("HandleRewardBasedVideoLoaded event received");
}
void AdMob::HandleRewardBasedVideoFailedToLoad(const AdFailedToLoadEventArgs& args) {
    engine::Debug::Log("HandleRewardBasedVideoFailedToLoad event received with message: " +
                       engine::escapeForLog(args.Message));
}
void AdMob::HandleRewardBasedVideoOpened() {
    engine::Debug::Log("HandleRewardBasedVideoOpened event received");
}
void AdMob::HandleRewardBasedVideoStarted() {
    engine::Debug::Log("HandleRewardBasedVideoStarted event received");
}
// Runs once per request made so far, so anything granted here would be multiplied: after three
// requests one reward arrives three times. An amount of 10 is logged as "10", 2.5 as "2.5".
void AdMob::HandleRewardBasedVideoRewarded(const Reward& args) {
    engine::Debug::Log("HandleRewardBasedVideoRewarded event received for " + formatAmount(args.Amount) +
                       " " + engine::escapeForLog(args.Type));
}
void AdMob::HandleRewardBasedVideoClosed() {
    engine::Debug::Log("HandleRewardBasedVideoClosed event received");
}
void AdMob::HandleRewardBasedVideoLeftApplication() {
    engine::Debug::Log("HandleRewardBasedVideoLeftApplication event received");
}

} // namespace ads
