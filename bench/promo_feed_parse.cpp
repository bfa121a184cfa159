// Parse-and-pass cost of a 200-game promotion feed: the work one fetch does on the main thread after
// its download (XML parse, count pass, pick pass), and the same for the server switch's walk.
// Each figure is one whole document per iteration; compare it with a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <string>

#include "ads/promo/promo_feed.hpp"
#include "platform/core/log.hpp"

namespace {

constexpr int kGames = 200;

std::string feedOf(int games) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<games>\n  <count id=\"" +
                    std::to_string(games) + "\"/>\n";
    for (int i = 1; i <= games; ++i) {
        const std::string n = std::to_string(i);
        s += "  <game id=\"" + n + "\">\n    <promoText>Promoted game number " + n +
             "</promoText>\n    <thumbURL>http://127.0.0.1:8765/feeds/pictures/game" + n +
             ".png</thumbURL>\n    <Link>market://details?id=com.example.promoted" + n +
             "</Link>\n    <bundleId>com.example.promoted" + n +
             "</bundleId>\n    <adsEnabled>true</adsEnabled>\n"
             "  </game>\n";
    }
    return s + "</games>\n";
}

void BM_PromoFeedParseAndPass(benchmark::State& state) {
    const std::string doc = feedOf(kGames);
    int32_t countAds = 3;
    double pickGame = 0;
    ads::FeedGame game;
    int chosen = 0;
    const ads::PickHandlers handlers{[&] { ++chosen; }, {}};
    for (auto _ : state) {
        ads::runFeedPasses(doc, countAds, pickGame, game, "com.deadzone.game", handlers);
        benchmark::DoNotOptimize(game.link.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
    state.counters["doc_bytes"] = static_cast<double>(doc.size());
    state.counters["chosen"] = chosen;
}
BENCHMARK(BM_PromoFeedParseAndPass)->Unit(benchmark::kMicrosecond);

// The switch walk logs three lines per game; the log has no sinks here, as in a release run without
// a console.
void BM_ServerSwitchParseAndWalk(benchmark::State& state) {
    engine::Debug::clearSinks();
    const std::string doc = feedOf(kGames);
    for (auto _ : state) {
        int32_t countAds = 3;
        double pickGame = 0;
        ads::SwitchState s;
        ads::runSwitchPasses(doc, countAds, pickGame, s, "com.example.promoted150");
        benchmark::DoNotOptimize(s.adsEnabling);
    }
}
BENCHMARK(BM_ServerSwitchParseAndWalk)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
