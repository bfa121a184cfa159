// Peak resident memory of a whole bot run over the ten shipped levels, headless and as fast as the
// machine allows (the process does nothing else, so its high-water mark is the run's). Also the wall
// time and frames of the run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>

#include "bench/game_session.hpp"
#include "game/progress/preferences.hpp"
#include "game/register.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/engine.hpp"
#include "platform/nav/nav_mesh_cache.hpp"
#include "platform/store/key_value_store.hpp"
#include "tests/game/bot/content_run.hpp"

namespace {

double peakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void BM_BotTenLevels(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "dz-bench-bot-run";
    for (auto _ : state) {
        std::filesystem::remove_all(dir);
        bench_game::startGame(dir);
        engine::ScopedCapture quiet;
        const double before = peakResidentMb();
        std::string error;
        if (!bot_testing::startContent(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        game::bot::Bot bot;
        const auto t0 = std::chrono::steady_clock::now();
        bot_testing::runBot(bot, 3600);
        state.counters["wall_s"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["frames"] = static_cast<double>(engine::Time::frameCount());
        state.counters["levels_finished"] = static_cast<double>(bot.results().size());
        state.counters["all_finished"] = bot.allFinished() ? 1 : 0;
        state.counters["peak_rss_mb"] = peakResidentMb();
        state.counters["rss_before_run_mb"] = before;
        bench_game::stopGame();
    }
}
BENCHMARK(BM_BotTenLevels)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
