#pragma once
// The game's ad controller. One `MerrowSdk` lives on a scene object (content/prefabs/merrow_sdk.json,
// placed in the main menu scene) that survives every later scene load. Screens and the match
// controller reach it through `MerrowSdk::Instance()` and never depend on a result:
//
//   if (auto* sdk = ads::MerrowSdk::Instance()) sdk->ShowBanner();
//
// Full-screen ads are shown through numbered ad sequences (`adSequences`): each names the networks
// that take turns in rotation and a fail-over network tried when the current one has nothing ready.
// Every id, key, URL, sequence and the banner's size and anchor are scene settings.
//
// Main thread only. No call waits for an ad: each checks readiness, shows or returns, and starts the
// next load in the ad client's background.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/component.hpp"
#include "platform/core/object.hpp"
#include "platform/data/registry.hpp"
#include "platform/services/admob_client.hpp"
#include "platform/services/analytics.hpp"
#include "platform/services/startapp_client.hpp"

namespace engine {
struct Prefab;
}

namespace ads {

class AdMob;
class CrossPromo;

// Full-screen ad sources; the number is what a sequence stores.
enum class AdNetwork {
    EMPTY = 0,
    ADMOBINTERSTITIAL = 1,
    MERROWINTERSTITIAL = 2,
    ADMOBREWARDEDVIDEO = 3,
    APPLOVIN = 4,
    NIMBOADS = 5
};
// The enumerator's name ("APPLOVIN"); the decimal number for a value without a name.
std::string toString(AdNetwork n);

// AdMob standard banner sizes of the same names.
enum class BannerSize { Banner = 0, MediumRectangle = 1, IABBanner = 2, Leaderboard = 3, SmartBanner = 4 };
enum class AndroidStore { Google = 0, Amazon = 1 };
// Declared for the choice of banner network; nothing reads it (the banner is always AdMob's).
enum class BannerAdnetwork { Admob = 0, StartApp = 1 };

// One configured rotation of networks. `count` and `isFirst` live in memory only: every run starts at
// 0 and true, and both carry across scene loads with the controller.
struct AdSequence {
    std::vector<AdNetwork> adSequence; // rotation order; at least one entry
    AdNetwork failOver = AdNetwork::EMPTY;
    bool skipFirst = true; // the first request of the run shows nothing

    // Returns whether no request has been consumed yet, and consumes it.
    bool IsFirst() {
        const bool v = isFirst;
        isFirst = false;
        return v;
    }
    // The same answer without consuming it.
    bool peekIsFirst() const { return isFirst; }
    int Count() const { return count; }
    void setCount(int value) { count = value; }
    void setFirst(bool value) { isFirst = value; }

private:
    int count = 0; // index in adSequence of the network whose turn is next
    bool isFirst = true;
};

} // namespace ads

namespace engine {
// Settings whose numbers outside the names have a meaning of their own (see OpenEnumCodec).
template <> struct OpenEnum<ads::BannerSize> {
    static constexpr const char* type = "banner size";
    static constexpr const char* meaning = "no banner is created; ShowBanner and HideBanner do nothing";
};
template <> struct OpenEnum<ads::AdNetwork> {
    static constexpr const char* type = "ad network";
    static constexpr const char* meaning = "its turn shows nothing and counts as shown (no fail-over)";
};
template <> struct OpenEnum<ads::AndroidStore> {
    static constexpr const char* type = "store";
    static constexpr const char* meaning = "RateUs and MoreFun open nothing";
};
} // namespace engine

namespace engine {
template <> struct FieldCodec<ads::BannerSize> : OpenEnumCodec<ads::BannerSize> {};
template <> struct FieldCodec<ads::AdNetwork> : OpenEnumCodec<ads::AdNetwork> {};
template <> struct FieldCodec<ads::AndroidStore> : OpenEnumCodec<ads::AndroidStore> {};

// An AdSequence in scene data: {"adSequence": ["APPLOVIN", "ADMOBINTERSTITIAL"], "failOver": "EMPTY",
// "skipFirst": true}; every key optional (defaults above), unknown keys refused.
template <> struct FieldCodec<ads::AdSequence> {
    static const char* kind() { return "an ad sequence {adSequence, failOver, skipFirst}"; }
    static bool read(const json& j, ads::AdSequence& out, FieldReader& r);
    static json write(const ads::AdSequence& v, FieldWriter& w);
};
} // namespace engine

namespace ads {

// One ShowSequence call as decided: what was tried and what came of it.
struct SequenceDecision {
    enum class Outcome {
        Ignored,      // id out of range or empty rotation: nothing happened
        SkippedFirst, // first call of a skip-first sequence: nothing shown, rotation unchanged
        Shown,        // the network counted as shown; no fail-over
        FailedSame,   // the network failed; the fail-over is the same network, so none was tried
        FailedOver    // the network failed; the fail-over was tried
    };
    std::uint64_t seq = 0;   // 1, 2, ... per controller
    std::uint64_t frame = 0; // engine frame count at the call
    int sequenceId = 0;
    int position = -1;     // rotation index used (-1 when nothing was tried)
    int nextPosition = -1; // rotation index after the call
    AdNetwork network = AdNetwork::EMPTY;
    bool networkResult = false;
    AdNetwork failOver = AdNetwork::EMPTY;
    bool failOverTried = false;
    bool failOverResult = false;
    bool failOverRetried = false; // the fail-over failed and was attempted a second time
    Outcome outcome = Outcome::Ignored;

    nlohmann::json toJson() const;
};
const char* toString(SequenceDecision::Outcome o);

// What the next ShowSequence(id) would do, answered without showing anything or moving the rotation.
struct SequencePlan {
    bool valid = false;      // id names a sequence with at least one network
    bool skipsFirst = false; // the next call is a skip-first call and shows nothing
    int position = -1;       // rotation index of the network whose turn it is
    AdNetwork network = AdNetwork::EMPTY;
    AdNetwork failOver = AdNetwork::EMPTY;
    bool failOverWouldRun = false; // failOver differs from network and network can fail (not EMPTY or
                                   // MERROWINTERSTITIAL)
};

class MerrowSdk : public engine::Component {
public:
    MerrowSdk();
    ~MerrowSdk() override;

    static void reflect(engine::TypeBuilder<MerrowSdk>& t);

    // The live controller, initialised; found by type when none is registered. Null when no
    // MerrowSdk exists in any loaded scene.
    static MerrowSdk* Instance();

    void Awake() override;

    // ---- The face the game calls ------------------------------------------------------------------
    void ShowBanner();
    void HideBanner();
    void ShowSequence(int sequenceId);
    void ShowSplashAd();
    void RateUs();
    void MoreFun();

    // ---- Further operations -----------------------------------------------------------------------
    bool showAdNetwork(AdNetwork currNetwork);
    void initializeAdmobBanner();
    bool ShowAdmobRewardedVideo();
    bool ShowApplovin();
    bool ShowNimboAd();
    bool isNimboRewardedAvailable();
    bool ShowNimboRewardedAd();
    void LogScreen(const std::string& title);
    void SetGenderAge(engine::AnalyticsGender gender, int age);

    // ---- Diagnostics (change nothing) -------------------------------------------------------------
    SequencePlan peekSequence(int sequenceId) const;
    const std::vector<SequenceDecision>& decisionJournal() const { return journal_; }
    void clearDecisionJournal() { journal_.clear(); }
    // The journal as JSON lines (one decision per line). False when the file cannot be written.
    bool writeDecisionJournal(const std::string& path) const;
    static constexpr size_t kMaxJournalEntries = 10000;

    // ---- Replay checkpoints -----------------------------------------------------------------------
    // What the controller carries over a scene load that the next frames depend on: the rotation
    // positions, the banner position, the adapter's requests and the cross promotion's game and
    // picture. "" with it in `out`, or why it cannot be saved now.
    std::string saveState(nlohmann::json& out) const;
    // Makes the controller again from its template (kTemplate), with the object numbers it had, and
    // puts a saved state back; "" or why not. The ad clients' own state is put back after this.
    static std::string restoreState(const nlohmann::json& state);
    static constexpr const char* kTemplate = "prefabs/merrow_sdk.json";

    // ---- Fields (declaration order of the configuration) ------------------------------------------
    std::string ProductName;
    std::string BundleID;
    AndroidStore StoreName = AndroidStore::Google;
    std::vector<AdSequence> adSequences;
    BannerSize admobBannerSize = BannerSize::SmartBanner;
    engine::AdPosition admobBannerPosition = engine::AdPosition::Top; // written by the main menu
    bool initialized = false;
    engine::StartAppBannerType StartAppBannerType = engine::StartAppBannerType::Automatic; // not read
    engine::StartAppBannerPosition StartAppBannerPosition =
        engine::StartAppBannerPosition::Bottom; // not read
    std::string bundleIdentifier;
    AndroidStore androidStore = AndroidStore::Google; // not read
    std::string gpMoreFunURL;
    std::string gpAdmobBannerID;
    std::string gpAdmobInterstitialID;
    std::string gpAdmobRewardedID;
    std::string gpNimboAdsID;
    std::string gpStartAppApplicationID; // not read by this class
    std::string gpApplovinSdkKey;
    std::string moreFunURL;
    std::string rateUsURL; // not read
    std::string admobBannerID;
    std::string admobInterstitialID;
    std::string admobRewardedID;
    std::string nimboAdsID;
    std::string applovinSdkKey;
    bool initAdmobBanner = false;
    bool initAdmobInterstitial = false;
    bool initAdmobRewarded = false;
    std::string store;
    std::shared_ptr<engine::Prefab> CrossPromo; // template of the cross-promotion interstitial
    engine::Ref<ads::CrossPromo> crossPromo;    // its component on the object made from the template
    AdMob* adMob = nullptr;                     // the AdMob adapter, owned by this controller

private:
    void initialize();
    void initAdNetwork(AdNetwork adNetwork);
    void initializeAdmobInterstitial();
    void initializeAdmobRewardedVideo();
    void initializeNimboAds();
    void initializeApplovin();
    bool ShowAdmobInterstitial();
    bool showMerrowInterstitial();
    void ShowFailover(AdNetwork current, AdNetwork failOver, SequenceDecision& d);
    void journal(SequenceDecision d);

    static engine::Ref<MerrowSdk> _instance;

    std::unique_ptr<AdMob> adMobOwned_;
    bool initializing_ = false;
    std::vector<SequenceDecision> journal_;
    std::uint64_t journalSeq_ = 0;
};

} // namespace ads
