// The core's block pool against plain new/delete, weighed on real game frames: the 200-zombie horde
// frame (bench/horde_level.hpp: the median processor time of 600 frames while the horde closes in) and
// a bot run over the ten shipped levels
// (its processor time). Each measurement runs in a child process of its own, started with the chosen
// variant, so none inherits another's heap or caches and the pool's way is fixed before its first
// block. Reported per run as manual time, with the heap allocations per frame beside it; run pinned to
// one core, e.g. `taskset -c 3 bench_pool_and_prefetch`, which gives medians of 5 repetitions.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/alloc_counter.hpp"
#include "bench/horde_level.hpp"
#include "platform/core/block_pool.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "tests/game/bot/content_run.hpp"

namespace {

constexpr int kHordeFrames = 600;
constexpr int kRepetitions = 5;
// The pool's ways by number: 0 the pool, 1 the pool without its 2 MiB chunks, 2 plain new/delete.
const std::vector<int64_t> kWays = {0, 1, 2};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// What a child sends back: the measured seconds, heap allocations per frame, or why it failed.
struct Outcome {
    double seconds = 0;
    double allocsPerFrame = 0;
    char error[160] = {};
};

Outcome fail(const std::string& why) {
    Outcome o;
    std::snprintf(o.error, sizeof o.error, "%s", why.c_str());
    return o;
}

// The horde frame: the median processor time of a frame once the paths are found.
Outcome hordeFrames() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("dz-bench-pool-horde-" + std::to_string(static_cast<long>(getpid())));
    engine::ScopedCapture quiet;
    bench_horde::start(dir, 200, true, 120);
    std::vector<double> frames;
    frames.reserve(kHordeFrames);
    const size_t allocBefore = bench_alloc::allocations();
    for (int i = 0; i < kHordeFrames; ++i) {
        const double t0 = threadSeconds();
        engine::World::step(bench_horde::kDt);
        frames.push_back(threadSeconds() - t0);
    }
    Outcome o;
    o.allocsPerFrame = double(bench_alloc::allocations() - allocBefore) / kHordeFrames;
    std::nth_element(frames.begin(), frames.begin() + kHordeFrames / 2, frames.end());
    o.seconds = frames[kHordeFrames / 2];
    bench_game::stopGame();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return o;
}

// The bot over the ten shipped levels, loads included: its processor time.
Outcome botRun() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("dz-bench-pool-bot-" + std::to_string(static_cast<long>(getpid())));
    bench_game::startGame(dir);
    engine::ScopedCapture quiet;
    std::string error;
    if (!bot_testing::startContent(error)) return fail(error);
    game::bot::Bot bot;
    const size_t allocBefore = bench_alloc::allocations();
    const double t0 = threadSeconds();
    bot_testing::runBot(bot, 3600);
    Outcome o;
    o.seconds = threadSeconds() - t0;
    o.allocsPerFrame = double(bench_alloc::allocations() - allocBefore) / double(engine::Time::frameCount());
    if (!bot.allFinished()) return fail("the bot did not finish the ten levels");
    bench_game::stopGame();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return o;
}

// Runs `measure` in a child process with the pool's way.
Outcome inChild(engine::BlockPool::Way way, Outcome (*measure)()) {
    int fds[2];
    if (pipe(fds) != 0) return fail("no pipe");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return fail("no fork");
    if (pid == 0) {
        close(fds[0]);
        Outcome o;
        if (!engine::BlockPool::setWay(way)) {
            o = fail("a pool was made before the switch");
        } else {
            o = measure();
        }
        const ssize_t written = write(fds[1], &o, sizeof o);
        _exit(written == sizeof o ? 0 : 1);
    }
    close(fds[1]);
    Outcome o = fail("the child ended without an answer");
    Outcome got;
    if (read(fds[0], &got, sizeof got) == sizeof got) o = got;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return o;
}

void report(benchmark::State& state, Outcome (*measure)()) {
    const auto way = static_cast<engine::BlockPool::Way>(state.range(0));
    if (engine::BlockPool::bypassed()) {
        state.SkipWithError("built with AddressSanitizer: the pool is bypassed");
        return;
    }
    for (auto _ : state) {
        const Outcome o = inChild(way, measure);
        if (o.error[0]) {
            state.SkipWithError(o.error);
            return;
        }
        state.SetIterationTime(o.seconds);
        state.counters["allocs_per_frame"] = o.allocsPerFrame;
    }
}

void BM_HordeFrame200(benchmark::State& state) {
    report(state, hordeFrames);
}
void BM_BotTenLevels(benchmark::State& state) {
    report(state, botRun);
}
BENCHMARK(BM_HordeFrame200)
    ->ArgName("way")
    ->ArgsProduct({kWays})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BotTenLevels)
    ->ArgName("way")
    ->ArgsProduct({kWays})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
