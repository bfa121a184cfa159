/*
 * Chooses and shows the next ad when the game asks for a numbered sequence, and prepares the
 * networks those sequences name. Awake registers one controller in _instance and initialize sets
 * it up; Instance() does the same if it is reached first. ShowSequence advances the sequence's
 * counter, tries the chosen network, passes a failure to ShowFailover and records the outcome
 * through journal, while peekSequence reads the same state without moving it. For a replay,
 * saveState writes out the counters and flags, and restoreState puts them into a controller newly
 * made from the template.
 */
#include "ads/mediation/merrow_sdk.hpp"

#include <fstream>
#include <optional>

#include "ads/mediation/admob.hpp"
#include "ads/mediation/mediation_settings.hpp"
#include "ads/promo/cross_promo.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/recording.hpp"
#include "platform/core/time.hpp"
#include "platform/data/assets.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/application.hpp"
#include "platform/services/url_opener.hpp"

namespace ads {

using engine::AdClients;
using engine::Debug;

// A value outside the enumerators falls out of the switch and is written as its number. With no
// default case, compiler warnings can point at an enumerator that lacks a name here.
std::string toString(AdNetwork n) {
    switch (n) {
    case AdNetwork::EMPTY:
        return "EMPTY";
    case AdNetwork::ADMOBINTERSTITIAL:
        return "ADMOBINTERSTITIAL";
    case AdNetwork::MERROWINTERSTITIAL:
        return "MERROWINTERSTITIAL";
    case AdNetwork::ADMOBREWARDEDVIDEO:
        return "ADMOBREWARDEDVIDEO";
    case AdNetwork::APPLOVIN:
        return "APPLOVIN";
    case AdNetwork::NIMBOADS:
        return "NIMBOADS";
    }
    return std::to_string(static_cast<int>(n));
}

const char* toString(SequenceDecision::Outcome o) {
    switch (o) {
    case SequenceDecision::Outcome::Ignored:
        return "Ignored";
    case SequenceDecision::Outcome::SkippedFirst:
        return "SkippedFirst";
    case SequenceDecision::Outcome::Shown:
        return "Shown";
    case SequenceDecision::Outcome::FailedSame:
        return "FailedSame";
    case SequenceDecision::Outcome::FailedOver:
        return "FailedOver";
    }
    return "?";
}

// The entry grows with how far the decision got: a skipped first call adds the networks, an
// attempt adds its result, and the fail-over keys appear only if the fail-over was tried. A
// FailedSame entry thus has networkResult false and no failOverResult; a reader must take an
// absent key as "not reached".
nlohmann::json SequenceDecision::toJson() const {
    nlohmann::json j{{"seq", seq},
                     {"frame", frame},
                     {"sequenceId", sequenceId},
                     {"outcome", toString(outcome)},
                     {"position", position},
                     {"nextPosition", nextPosition}};
    if (outcome == Outcome::Ignored) return j;
    j["network"] = toString(network);
    j["failOver"] = toString(failOver);
    if (outcome == Outcome::SkippedFirst) return j;
    j["networkResult"] = networkResult;
    if (failOverTried) {
        j["failOverResult"] = failOverResult;
        j["failOverRetried"] = failOverRetried;
    }
    return j;
}

namespace {

// Networks whose show can come back empty; the others always count as shown.
bool canFail(AdNetwork n) {
    // Must agree with showAdNetwork, where the remaining networks return true. peekSequence uses
    // this to predict a fail-over, so a new network whose show can fail has to be added here too.
    return n == AdNetwork::ADMOBINTERSTITIAL || n == AdNetwork::ADMOBREWARDEDVIDEO ||
           n == AdNetwork::APPLOVIN || n == AdNetwork::NIMBOADS;
}

// The rotation index to use: `count` itself, folded into range should it ever be set outside it.
int positionOf(const AdSequence& seq) {
    // The sequence must not be empty, or the remainder below divides by zero; both callers check
    // that first.
    const int n = static_cast<int>(seq.adSequence.size());
    const int c = seq.Count();
    // With three entries, a count of 4 folds to 1 and -1 folds to 2. The extra "+ n" is needed
    // because the remainder of a negative number is negative in C++.
    return c >= 0 && c < n ? c : ((c % n) + n) % n;
}

const char* const kNimboPlacement = "video";

} // namespace

engine::Ref<MerrowSdk> MerrowSdk::_instance;

// The banner size set here is a default that scene data can replace. adMob is a plain pointer to
// the adapter that adMobOwned_ owns, so it must not be deleted through it.
MerrowSdk::MerrowSdk() : adMobOwned_(std::make_unique<AdMob>()) {
    admobBannerSize = BannerSize::SmartBanner;
    adMob = adMobOwned_.get();
}

// Defined here, where AdMob is a complete type, as the owning pointer needs in order to delete it.
MerrowSdk::~MerrowSdk() = default;

// The quoted names are what scene data refers to, so renaming a C++ member should leave its string
// alone. Working copies such as admobBannerID and moreFunURL are not listed because initialize
// fills them.
void MerrowSdk::reflect(engine::TypeBuilder<MerrowSdk>& t) {
    t.field("ProductName", &MerrowSdk::ProductName)
        .field("BundleID", &MerrowSdk::BundleID)
        .field("StoreName", &MerrowSdk::StoreName)
        .field("adSequences", &MerrowSdk::adSequences)
        .field("admobBannerSize", &MerrowSdk::admobBannerSize)
        .field("admobBannerPosition", &MerrowSdk::admobBannerPosition)
        .field("StartAppBannerType", &MerrowSdk::StartAppBannerType)
        .field("StartAppBannerPosition", &MerrowSdk::StartAppBannerPosition)
        .field("androidStore", &MerrowSdk::androidStore)
        .field("gpMoreFunURL", &MerrowSdk::gpMoreFunURL)
        .field("gpAdmobBannerID", &MerrowSdk::gpAdmobBannerID)
        .field("gpAdmobInterstitialID", &MerrowSdk::gpAdmobInterstitialID)
        .field("gpAdmobRewardedID", &MerrowSdk::gpAdmobRewardedID)
        .field("gpNimboAdsID", &MerrowSdk::gpNimboAdsID)
        .field("gpStartAppApplicationID", &MerrowSdk::gpStartAppApplicationID)
        .field("gpApplovinSdkKey", &MerrowSdk::gpApplovinSdkKey)
        .field("rateUsURL", &MerrowSdk::rateUsURL)
        .field("CrossPromo", &MerrowSdk::CrossPromo)
        .method("ShowBanner", &MerrowSdk::ShowBanner)
        .method("HideBanner", &MerrowSdk::HideBanner)
        .method("ShowSequence", &MerrowSdk::ShowSequence)
        .method("ShowSplashAd", &MerrowSdk::ShowSplashAd)
        .method("RateUs", &MerrowSdk::RateUs)
        .method("MoreFun", &MerrowSdk::MoreFun)
        .method("LogScreen", &MerrowSdk::LogScreen);
}

// ---- Lifetime --------------------------------------------------------------------------------------

void MerrowSdk::Awake() {
    // These lines come before the registration test, so a later copy runs them too. ProductName
    // and BundleID are overwritten with the running application's values, whatever the scene held.
    engine::Application::setSleepTimeout(engine::SleepTimeout::NeverSleep);
    bundleIdentifier = engine::Application::identifier();
    ProductName = engine::Application::productName();
    BundleID = engine::Application::identifier();
    // Instance() may have registered this very object before its Awake ran. Then neither branch
    // applies and the object is kept.
    if (!_instance) {
        // Registered before initialize(), so components that call Instance() during setup find
        // this controller instead of searching for one.
        _instance = this;
        initialize();
        engine::DontDestroyOnLoad(gameObject());
    } else if (_instance.get() != this) {
        // A later scene's copy: the registered controller keeps its rotation and banner.
        engine::Destroy(&gameObject());
    }
}

// Returns null when no controller is registered or found in the scene, so callers must check.
// During setup it hands out the controller before it is complete, because initialize returns at
// once on re-entry.
MerrowSdk* MerrowSdk::Instance() {
    if (!_instance) {
        if (auto* found = engine::FindObjectOfType<MerrowSdk>()) {
            _instance = found;
            engine::DontDestroyOnLoad(found->gameObject());
        }
    }
    MerrowSdk* sdk = _instance.get();
    if (sdk) sdk->initialize();
    return sdk;
}

void MerrowSdk::initialize() {
    // Also guards against re-entry: the template's components may ask for Instance() while it is built.
    if (initialized || initializing_) return;
    initializing_ = true;
    // The working copies are filled first because the requests further down pass them to the
    // networks.
    store = "google";
    moreFunURL = gpMoreFunURL;
    admobBannerID = gpAdmobBannerID;
    admobInterstitialID = gpAdmobInterstitialID;
    admobRewardedID = gpAdmobRewardedID;
    nimboAdsID = gpNimboAdsID;
    applovinSdkKey = gpApplovinSdkKey;

    if (CrossPromo) {
        engine::GameObject* promo =
            engine::Instantiate(*CrossPromo, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        if (promo) {
            // As a child of the controller the promotion stays with it across scene loads, and its
            // objects belong to the subtree whose ids saveState records.
            promo->transform().SetParent(&transform(), true);
            crossPromo = promo->GetComponentInChildren<ads::CrossPromo>(true);
        }
        if (!crossPromo) Debug::LogWarning("MerrowSdk: the cross-promotion template has no CrossPromo");
    } else {
        Debug::LogWarning("MerrowSdk: no cross-promotion template set");
    }

    // The banner is requested whether or not a sequence names AdMob.
    initializeAdmobBanner();
    // Repeated entries are passed on as they are, and each initializer decides what a repeat
    // means. For APPLOVIN, ADMOBINTERSTITIAL, APPLOVIN with fail-over ADMOBINTERSTITIAL, the
    // interstitial is requested once and AppLovin is set up twice.
    for (const AdSequence& seq : adSequences) {
        for (AdNetwork n : seq.adSequence)
            initAdNetwork(n);
        initAdNetwork(seq.failOver);
    }
    initialized = true;
    initializing_ = false;
}

// A size without a case leaves `size` empty and nothing is requested. The flag is set even then,
// so later calls do not try again.
void MerrowSdk::initializeAdmobBanner() {
    if (initAdmobBanner) return;
    using engine::admob::AdSize;
    std::optional<AdSize> size;
    switch (admobBannerSize) {
    case BannerSize::Banner:
        size = AdSize::Banner();
        break;
    case BannerSize::MediumRectangle:
        size = AdSize::MediumRectangle();
        break;
    case BannerSize::IABBanner:
        size = AdSize::IABBanner();
        break;
    case BannerSize::Leaderboard:
        size = AdSize::Leaderboard();
        break;
    case BannerSize::SmartBanner:
        size = AdSize::SmartBanner();
        break;
    }
    if (size && adMob) adMob->RequestBanner(admobBannerID, *size, admobBannerPosition);
    initAdmobBanner = true;
}

void MerrowSdk::initAdNetwork(AdNetwork adNetwork) {
    switch (adNetwork) {
    case AdNetwork::ADMOBINTERSTITIAL:
        initializeAdmobInterstitial();
        break;
    case AdNetwork::ADMOBREWARDEDVIDEO:
        initializeAdmobRewardedVideo();
        break;
    case AdNetwork::APPLOVIN:
        initializeApplovin();
        break;
    case AdNetwork::NIMBOADS:
        initializeNimboAds();
        break;
    // EMPTY needs no setup, and MERROWINTERSTITIAL uses the cross-promotion object that initialize
    // has already built.
    default:
        break;
    }
}

// The flag guards only the start-up request. Refills go straight to the adapter from
// ShowAdmobInterstitial.
void MerrowSdk::initializeAdmobInterstitial() {
    if (initAdmobInterstitial) return;
    if (adMob) adMob->RequestInterstitial(admobInterstitialID);
    initAdmobInterstitial = true;
}

void MerrowSdk::initializeAdmobRewardedVideo() {
    // Requesting again for a repeated entry would raise the adapter's request count and make each
    // rewarded-video event log one more time.
    if (initAdmobRewarded) return;
    if (adMob) adMob->RequestRewardBasedVideo(admobRewardedID);
    initAdmobRewarded = true;
}

void MerrowSdk::initializeNimboAds() {
    auto& nimbo = AdClients::nimbo();
    // The client's own state replaces a once-flag here, so a client that is already initialised is
    // left alone.
    if (nimbo.IsSupported() && !nimbo.IsInitialized()) nimbo.Initialize(nimboAdsID);
}

void MerrowSdk::initializeApplovin() {
    // No once-flag: runs for every occurrence in the sequences and fail-overs.
    auto& appLovin = AdClients::appLovin();
    // The key is set first so that it is in place when the SDK starts.
    appLovin.SetSdkKey(applovinSdkKey);
    appLovin.InitializeSdk();
}

// ---- Sequences -------------------------------------------------------------------------------------

void MerrowSdk::ShowSequence(int sequenceId) {
    // Every way out of this method journals one entry. An unknown id or an empty sequence is
    // recorded with the entry's initial values, and no network is tried.
    SequenceDecision d;
    d.sequenceId = sequenceId;
    d.frame = engine::Time::frameCount();
    if (sequenceId < 0 || static_cast<size_t>(sequenceId) >= adSequences.size() ||
        adSequences[sequenceId].adSequence.empty()) {
        journal(d);
        return;
    }
    AdSequence& seq = adSequences[sequenceId];
    const int n = static_cast<int>(seq.adSequence.size());
    const int position = positionOf(seq);
    const AdNetwork network = seq.adSequence[position];
    const AdNetwork failOver = seq.failOver;
    d.position = position;
    d.network = network;
    d.failOver = failOver;
    // IsFirst() is asked only if skipFirst is set. A skipped call leaves the counter alone, so the
    // next call starts at the same position.
    if (seq.skipFirst && seq.IsFirst()) {
        d.outcome = SequenceDecision::Outcome::SkippedFirst;
        d.nextPosition = position;
        journal(d);
        return;
    }
    // The counter moves before the ad is tried, so a network that fails still uses up its turn.
    // With three entries, position 2 is tried now and the counter becomes (2 + 1) % 3 = 0; the log
    // line below prints that 0, not the position tried.
    seq.setCount((position + 1) % n);
    d.nextPosition = seq.Count();
    Debug::Log(std::to_string(seq.Count()));
    Debug::Log(toString(network));
    d.networkResult = showAdNetwork(network);
    // Set before the fail-over step because ShowFailover overwrites it with FailedSame or
    // FailedOver.
    d.outcome = SequenceDecision::Outcome::Shown;
    if (!d.networkResult) ShowFailover(network, failOver, d);
    journal(d);
}

// True means the turn counts as used, not that an ad was seen. EMPTY returns true, which makes it
// a turn without an ad and without a fail-over; MERROWINTERSTITIAL does so even when there is no
// promotion object.
bool MerrowSdk::showAdNetwork(AdNetwork currNetwork) {
    switch (currNetwork) {
    case AdNetwork::ADMOBINTERSTITIAL:
        return ShowAdmobInterstitial();
    case AdNetwork::MERROWINTERSTITIAL:
        if (crossPromo) crossPromo->showTovikAds();
        return true;
    case AdNetwork::ADMOBREWARDEDVIDEO:
        return ShowAdmobRewardedVideo();
    case AdNetwork::APPLOVIN:
        return ShowApplovin();
    case AdNetwork::NIMBOADS:
        return ShowNimboAd();
    default:
        return true;
    }
}

void MerrowSdk::ShowFailover(AdNetwork current, AdNetwork failOver, SequenceDecision& d) {
    Debug::Log("Failed: " + toString(current));
    // The network has just failed, so naming it as its own fail-over does not earn it another try.
    if (failOver == current) {
        d.outcome = SequenceDecision::Outcome::FailedSame;
        return;
    }
    d.outcome = SequenceDecision::Outcome::FailedOver;
    d.failOverTried = true;
    const bool r = showAdNetwork(failOver);
    d.failOverResult = r;
    Debug::Log(std::string("fail over result ") + (r ? "True" : "False"));
    if (!r) {
        d.failOverRetried = true;
        // At most two fail-over attempts are made. The result of the second is neither logged nor
        // stored: the entry keeps failOverResult false and failOverRetried true even if this one
        // shows an ad.
        showAdNetwork(failOver);
    }
}

bool MerrowSdk::ShowAdmobInterstitial() {
    if (!adMob) return false;
    // Showing has to come before the request, since RequestInterstitial replaces the pointer and
    // would drop the loaded ad. The request also follows a failed show, so a later turn has a new
    // load to look at.
    const bool r = adMob->ShowInterstitial();
    adMob->RequestInterstitial(admobInterstitialID);
    return r;
}

bool MerrowSdk::ShowAdmobRewardedVideo() {
    if (!adMob) return false;
    bool r = false;
    if (adMob->rewardBasedVideo && adMob->rewardBasedVideo->IsLoaded()) {
        adMob->rewardBasedVideo->Show();
        r = true;
    }
    // Reloads the shared object whether or not it was shown. Each call therefore adds one to the
    // adapter's request count and one log line to every later rewarded-video event.
    adMob->RequestRewardBasedVideo(admobRewardedID);
    return r;
}

bool MerrowSdk::ShowApplovin() {
    auto& appLovin = AdClients::appLovin();
    const auto& zone = engine::AppLovinClient::DefaultZone;
    // The first preload asks for an ad in case none is held yet; the one at the end asks for the
    // next, after a show as well as after a miss.
    appLovin.PreloadInterstitial(zone);
    bool r = false;
    if (appLovin.HasPreloadedInterstitial(zone)) {
        appLovin.ShowPreloadedInterstitial(zone);
        r = true;
    }
    appLovin.PreloadInterstitial(zone);
    return r;
}

bool MerrowSdk::ShowNimboAd() {
    auto& nimbo = AdClients::nimbo();
    bool r = false;
    if (nimbo.IsReady(kNimboPlacement)) {
        nimbo.Show(kNimboPlacement);
        r = true;
    }
    // Written on each call, whether or not an ad was shown; the result still reports the real
    // outcome.
    Debug::Log("Please use admob mediation");
    return r;
}

bool MerrowSdk::isNimboRewardedAvailable() {
    return true;
}

bool MerrowSdk::ShowNimboRewardedAd() {
    Debug::Log("Please use admob mediation");
    return true;
}

bool MerrowSdk::showMerrowInterstitial() {
    if (crossPromo) crossPromo->showTovikAds();
    return true;
}

// ---- Banner, splash, store pages, analytics --------------------------------------------------------

void MerrowSdk::ShowBanner() {
    // Shows the banner requested during setup. If that request gave no view, this does nothing and
    // does not ask for another.
    if (adMob && adMob->bannerView) {
        initializeAdmobBanner();
        adMob->bannerView->Show();
    }
}

void MerrowSdk::HideBanner() {
    // The view is only hidden, not released, so ShowBanner can bring it back without a new
    // request.
    if (adMob && adMob->bannerView) adMob->bannerView->Hide();
}

void MerrowSdk::ShowSplashAd() {
    AdClients::startApp().ShowSplash();
}

void MerrowSdk::RateUs() {
    const auto& stores = MediationSettings::current().stores;
    // The page address is the store's prefix followed directly by the application identifier, so
    // the prefix must end where the identifier begins. Other store values open nothing.
    switch (StoreName) {
    case AndroidStore::Google:
        engine::UrlOpener::open(stores.googlePlayDetailsPrefix + bundleIdentifier);
        break;
    case AndroidStore::Amazon:
        engine::UrlOpener::open(stores.amazonAppStorePrefix + bundleIdentifier);
        break;
    default:
        break;
    }
}

// Both stores open the same address, the copy that initialize took from gpMoreFunURL.
void MerrowSdk::MoreFun() {
    if (StoreName == AndroidStore::Google || StoreName == AndroidStore::Amazon)
        engine::UrlOpener::open(moreFunURL);
}

void MerrowSdk::LogScreen(const std::string& title) {
    AdClients::analytics().CustomEvent(title);
}

void MerrowSdk::SetGenderAge(engine::AnalyticsGender gender, int age) {
    auto& analytics = AdClients::analytics();
    analytics.SetUserGender(gender);
    // An approximation from the current year: in 2030 an age of 30 gives 2000, though someone
    // whose birthday is still to come that year was born in 1999.
    const int birthYear = engine::Application::today().year - age;
    analytics.SetUserBirthYear(birthYear);
    Debug::Log(std::string("Gender set : ") + engine::toString(gender) +
               " Birth year: " + std::to_string(birthYear));
}

// ---- Diagnostics -----------------------------------------------------------------------------------

SequencePlan MerrowSdk::peekSequence(int sequenceId) const {
    // Follows the same checks and position rule as ShowSequence and must change together with it.
    // An unknown id or empty sequence returns the plan as constructed, without setting `valid`.
    SequencePlan p;
    if (sequenceId < 0 || static_cast<size_t>(sequenceId) >= adSequences.size()) return p;
    const AdSequence& seq = adSequences[sequenceId];
    if (seq.adSequence.empty()) return p;
    p.valid = true;
    p.position = positionOf(seq);
    p.network = seq.adSequence[p.position];
    p.failOver = seq.failOver;
    p.skipsFirst = seq.skipFirst && seq.peekIsFirst();
    // Says that a fail-over would follow if the network failed, not that it will fail. APPLOVIN
    // with fail-over ADMOBINTERSTITIAL gives true; MERROWINTERSTITIAL gives false because its show
    // counts as successful.
    p.failOverWouldRun = !p.skipsFirst && canFail(p.network) && p.failOver != p.network;
    return p;
}

// ---- Replay checkpoints ----------------------------------------------------------------------------

std::string MerrowSdk::saveState(nlohmann::json& out) const {
    // `out` is assigned only at the end, so any refusal leaves the caller's value as it was.
    if (!initialized) return "the ad controller is not initialised";
    nlohmann::json sequences = nlohmann::json::array();
    for (const AdSequence& seq : adSequences)
        sequences.push_back({{"count", seq.Count()}, {"isFirst", seq.peekIsFirst()}});
    nlohmann::json adapter = nullptr;
    if (adMob) {
        std::string why;
        adapter = adMob->saveState(why);
        if (!why.empty()) return why;
    }
    nlohmann::json promo = nullptr;
    if (crossPromo) {
        if (std::string why = crossPromo->saveState(promo); !why.empty()) return why;
    }
    // firstId lets restoreState number the new controller as in the saved run. Of the journal only
    // the last number is kept, not the entries.
    out = {{"firstId", gameObject().instanceId()},
           {"ids", engine::Recording::subtreeIds(gameObject())},
           {"sequences", std::move(sequences)},
           {"bannerPosition", static_cast<int>(admobBannerPosition)},
           {"journalSeq", journalSeq_},
           {"adMob", std::move(adapter)},
           {"crossPromo", std::move(promo)}};
    return {};
}

// Instantiating the template runs Awake, which registers and initialises the controller; the saved
// values are then written over that fresh state. A failure after this point leaves the new
// controller in place, so a second call would report that one exists already.
std::string MerrowSdk::restoreState(const nlohmann::json& st) {
    if (_instance) return "an ad controller exists already";
    const auto prefab = engine::Prefab::load(kTemplate);
    if (!prefab) return std::string("its template ") + kTemplate + " does not load";
    try {
        // The current number is kept and put back after the template is built, so objects made
        // later continue the replay's own numbering.
        const std::uint64_t resume = engine::Object::nextInstanceId();
        engine::Object::setNextInstanceId(st.at("firstId").get<std::uint64_t>()); // numbered as in the run
        engine::Instantiate(*prefab);
        engine::Object::setNextInstanceId(resume);
        MerrowSdk* sdk = _instance.get();
        if (!sdk || !sdk->initialized) return "its template made no initialised controller";
        // The scene load numbered the main menu's objects in its own order: edits name them by id.
        if (std::string why = engine::Recording::aliasSubtree(sdk->gameObject(),
                                                              st.at("ids").get<std::vector<std::uint64_t>>());
            !why.empty())
            return why;
        const auto& sequences = st.at("sequences");
        // Sequences are matched by index, so the two counts must agree before the loop below.
        if (sequences.size() != sdk->adSequences.size())
            return "the template has " + std::to_string(sdk->adSequences.size()) +
                   " ad sequences, the state " + std::to_string(sequences.size());
        for (size_t i = 0; i < sequences.size(); ++i) {
            sdk->adSequences[i].setCount(sequences[i].at("count").get<int>());
            sdk->adSequences[i].setFirst(sequences[i].at("isFirst").get<bool>());
        }
        sdk->admobBannerPosition = static_cast<engine::AdPosition>(st.at("bannerPosition").get<int>());
        // Numbering goes on from the saved run: with 41 saved, the next decision is entry 42.
        sdk->journalSeq_ = st.at("journalSeq").get<std::uint64_t>();
        const auto& adapter = st.at("adMob");
        // True when only one side has an adapter: saved null with an adapter present, or saved
        // data with none. The cross promotion is tested the same way below.
        if (adapter.is_null() != !sdk->adMob) return "the AdMob adapter was not made again as it was";
        if (sdk->adMob)
            if (std::string why = sdk->adMob->restoreState(adapter); !why.empty()) return why;
        const auto& promo = st.at("crossPromo");
        if (promo.is_null() != !sdk->crossPromo) return "the cross promotion was not made again as it was";
        if (sdk->crossPromo)
            if (std::string why = sdk->crossPromo->restoreState(promo); !why.empty()) return why;
    } catch (const nlohmann::json::exception& e) {
        return std::string("its saved state does not read: ") + e.what();
    }
    return {};
}

void MerrowSdk::journal(SequenceDecision d) {
    // The number keeps rising when old entries are dropped, so a first number above 1 shows that
    // the journal was trimmed.
    d.seq = ++journalSeq_;
    // A full journal loses its oldest quarter at once, so shifting the rest is not needed for each
    // new entry. With a limit of 100, the 101st entry would drop 25 and leave 76.
    if (journal_.size() >= kMaxJournalEntries)
        journal_.erase(journal_.begin(), journal_.begin() + kMaxJournalEntries / 4);
    journal_.push_back(d);
    // Written out with the simulated clients' call record, in order with the calls it caused.
    if (auto* sim = AdClients::simulated())
        sim->record().add("decision", "mediation", "ShowSequence", d.toJson(), sim->tickCount(), sim->time());
}

// Replaces an existing file with one JSON object per line, oldest first, covering only the entries
// still held.
bool MerrowSdk::writeDecisionJournal(const std::string& path) const {
    std::ofstream out(path, std::ios::trunc);
    if (!out) return false;
    for (const auto& d : journal_)
        out << d.toJson().dump() << '\n';
    return static_cast<bool>(out);
}

} // namespace ads

// ---- Scene data --------------------------------------------------------------------------------------

namespace engine {

bool FieldCodec<ads::AdSequence>::read(const json& j, ads::AdSequence& out, FieldReader& r) {
    if (!j.is_object()) return r.expected(kind(), j);
    // Each read stands to the left of "&& ok", so it runs even after an earlier key has failed and
    // one pass reports all bad keys. A key that is absent leaves its member in `out` unchanged.
    bool ok = true;
    for (auto& [key, value] : j.items()) {
        // Adds the key to the path the reader holds while the value is read; the pop below must
        // match it.
        r.push(key);
        if (key == "adSequence")
            ok = FieldCodec<std::vector<ads::AdNetwork>>::read(value, out.adSequence, r) && ok;
        else if (key == "failOver")
            ok = FieldCodec<ads::AdNetwork>::read(value, out.failOver, r) && ok;
        else if (key == "skipFirst")
            ok = FieldCodec<bool>::read(value, out.skipFirst, r) && ok;
        else
            ok = r.expected("one of the keys adSequence, failOver, skipFirst", value) && ok;
        r.pop();
    }
    return ok;
}

// Writes the three keys that read accepts. The rotation counter and first-call flag are running
// state and travel through MerrowSdk::saveState instead.
json FieldCodec<ads::AdSequence>::write(const ads::AdSequence& v, FieldWriter& w) {
    return json{{"adSequence", FieldCodec<std::vector<ads::AdNetwork>>::write(v.adSequence, w)},
                {"failOver", FieldCodec<ads::AdNetwork>::write(v.failOver, w)},
                {"skipFirst", v.skipFirst}};
}

} // namespace engine
