// Cost of the ad controller's calls per call: ShowSplashAd (the main menu calls it on every GUI pass)
// and ShowSequence (rotation, fail-over and the re-request after each AdMob attempt). Each runs against
// no-op clients (the controller's own cost) and against the simulated clients (which record every
// call). Allocations per call are counted with alloc_counter.hpp.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "ads/mediation/merrow_sdk.hpp"
#include "ads/register.hpp"
#include "alloc_counter.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/world.hpp"
#include "platform/engine.hpp"
#include "platform/services/ad_clients.hpp"

namespace {

using namespace engine;
using ads::AdNetwork;

// Clients that answer at once and never have an ad: what remains is the controller's own work.
struct NullView final : admob::BannerView {
    void LoadAd(const admob::AdRequest&) override {}
    void Show() override {}
    void Hide() override {}
};
struct NullNative final : admob::NativeExpressAdView {
    void LoadAd(const admob::AdRequest&) override {}
    void Show() override {}
    void Hide() override {}
};
// IsLoaded stays false even after LoadAd, so a caller that asks before showing finds no ad here,
// however often it has requested one.
struct NullInterstitial final : admob::InterstitialAd {
    void LoadAd(const admob::AdRequest&) override {}
    bool IsLoaded() const override { return false; }
    void Show() override {}
};
struct NullVideo final : admob::RewardBasedVideoAd {
    void LoadAd(const admob::AdRequest&, const std::string&) override {}
    bool IsLoaded() const override { return false; }
    void Show() override {}
};
struct NullAdMob final : admob::AdMobClient {
    // One video object lives as long as the client and RewardBasedVideo hands out that same
    // pointer each time, so asking for it costs no allocation.
    std::shared_ptr<NullVideo> video = std::make_shared<NullVideo>();
    void Initialize(const std::string&) override {}
    std::shared_ptr<admob::BannerView> CreateBannerView(const std::string&, const admob::AdSize&,
                                                        admob::AdPosition) override {
        // Each call makes a new object, unlike RewardBasedVideo. If the controller creates a
        // banner inside the measured loop, this allocation is counted in allocs/call too.
        return std::make_shared<NullView>();
    }
    std::shared_ptr<admob::NativeExpressAdView>
    CreateNativeExpressAdView(const std::string&, const admob::AdSize&, admob::AdPosition) override {
        return std::make_shared<NullNative>();
    }
    std::shared_ptr<admob::InterstitialAd> CreateInterstitial(const std::string&) override {
        return std::make_shared<NullInterstitial>();
    }
    std::shared_ptr<admob::RewardBasedVideoAd> RewardBasedVideo() override { return video; }
    std::shared_ptr<admob::AdLoader> BuildAdLoader(const admob::AdLoaderBuilder&) override { return nullptr; }
};
struct NullAppLovin final : AppLovinClient {
    void SetSdkKey(const std::string&) override {}
    void InitializeSdk() override {}
    void PreloadInterstitial(const std::string&) override {}
    bool HasPreloadedInterstitial(const std::string&) override { return false; }
    void ShowPreloadedInterstitial(const std::string&) override {}
};
// Supported and initialized from the start, with or without Initialize, so only IsReady turns a
// caller away.
struct NullNimbo final : NimboClient {
    bool IsSupported() override { return true; }
    bool IsInitialized() override { return true; }
    void Initialize(const std::string&) override {}
    bool IsReady(const std::string&) override { return false; }
    void Show(const std::string&) override {}
};
struct NullStartApp final : StartAppClient {
    void ShowSplash() override {}
    bool IsBannerExist(StartAppBannerPosition) override { return false; }
    void RemoveBanner(StartAppBannerPosition) override {}
    void AddBanner(StartAppBannerType, StartAppBannerPosition) override {}
};
struct NullAnalytics final : AnalyticsService {
    void CustomEvent(const std::string&, const AnalyticsParams&) override {}
    void SetUserGender(AnalyticsGender) override {}
    void SetUserBirthYear(int) override {}
};

// The benchmarks cast their first argument to this type, so the order matters: 0 must stay Null
// and 1 Simulated, to match the Args registered below and the "sim" label.
enum class Clients { Null, Simulated };

// Builds a fresh world with one MerrowSdk on the chosen clients. The benchmark library may run a
// benchmark function several times while it looks for an iteration count, so each run has to start
// by clearing what the last one left. The clients are installed before the component is created.
// The caller gets a reference and does not own the component.
ads::MerrowSdk& setUp(Clients clients, std::vector<ads::AdSequence> sequences) {
    Debug::clearSinks(); // the measured calls log; keep the lines out of the figures
    Engine::initHeadless();
    Engine::resetForTests();
    ads::registerComponents();
    AdClients::reset();
    if (clients == Clients::Null) {
        AdClients::install({std::make_shared<NullAdMob>(), std::make_shared<NullAppLovin>(),
                            std::make_shared<NullNimbo>(), std::make_shared<NullStartApp>(),
                            std::make_shared<NullAnalytics>()});
    } else {
        SimulatedAdsSettings s;
        s.analyticsFile = "";
        s.autoCloseSeconds = 0;
        AdClients::installSimulated(s);
    }
    // The ID and the sequences are assigned inside the batch, so both are in place by the time
    // endBatch runs.
    World::beginBatch();
    auto& sdk = GameObject::Create("MerrowSdk").AddComponent<ads::MerrowSdk>();
    sdk.gpAdmobInterstitialID = "ca-app-pub-1111111111111111/2222222202";
    sdk.adSequences = std::move(sequences);
    World::endBatch();
    return sdk;
}

ads::AdSequence seq(std::vector<AdNetwork> n, AdNetwork failOver) {
    ads::AdSequence s;
    s.adSequence = std::move(n);
    s.failOver = failOver;
    s.skipFirst = false;
    return s;
}

// Call it after the measured loop, when iterations() holds the final count. Both numbers become
// double before the division, so a fraction survives: 1500 allocations over 1000 calls give 1.5,
// not 1.
void report(benchmark::State& state, std::uint64_t allocs) {
    state.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
}

void BM_ShowSplashAd(benchmark::State& state) {
    auto& sdk = setUp(static_cast<Clients>(state.range(0)), {});
    // Read after setUp, so that building the world and the clients is left out of the difference.
    const auto before = bench_alloc::allocations();
    for (auto _ : state)
        sdk.ShowSplashAd();
    report(state, bench_alloc::allocations() - before);
    if (auto* sim = AdClients::simulated()) sim->record().clear();
}

// range(1): 0 = a sequence of EMPTY turns (rotation, two log lines, the journal);
//           1 = every network empty (AdMob, AppLovin, Nimbo turns; fail-over tried twice each time).
void BM_ShowSequence(benchmark::State& state) {
    std::vector<ads::AdSequence> sequences;
    if (state.range(1) == 0)
        sequences = {seq({AdNetwork::EMPTY, AdNetwork::EMPTY}, AdNetwork::EMPTY)};
    else
        sequences = {seq({AdNetwork::ADMOBINTERSTITIAL, AdNetwork::APPLOVIN, AdNetwork::NIMBOADS},
                         AdNetwork::ADMOBREWARDEDVIDEO)};
    // The sequences are copied into the by-value parameter here, before the counter is read, so
    // the copy is not charged to ShowSequence.
    auto& sdk = setUp(static_cast<Clients>(state.range(0)), sequences);
    const auto before = bench_alloc::allocations();
    for (auto _ : state) {
        sdk.ShowSequence(0);
        // Keeps the journal from growing with the iteration count. The check follows each call, so
        // the size can pass 1000 by what one call adds. Pausing has a cost of its own, hence not
        // on every pass. It stops only the clock: the allocation counter runs on.
        if (sdk.decisionJournal().size() > 1000) {
            state.PauseTiming();
            sdk.clearDecisionJournal();
            if (auto* sim = AdClients::simulated()) sim->record().clear();
            state.ResumeTiming();
        }
    }
    report(state, bench_alloc::allocations() - before);
}

} // namespace

BENCHMARK(BM_ShowSplashAd)->ArgNames({"sim"})->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);
// The first number picks the clients, the second the sequence: {0, 1} runs the three-network
// sequence on the no-op clients.
BENCHMARK(BM_ShowSequence)
    ->ArgNames({"sim", "failing"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kNanosecond);

// Supplies main, which runs the benchmarks that the two BENCHMARK lines registered during static
// initialization.
BENCHMARK_MAIN();
