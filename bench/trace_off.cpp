// What the event trace and the debug log's per-frame lines cost a frame while nobody reads them: a
// trace call with no file open against an empty loop, a trace call with a file open (to /dev/null), and a
// debug line with only the console (which does not take debug lines) as its sink. The `allocs/call`
// counter shows that the off paths allocate nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "alloc_counter.hpp"
#include "platform/core/log.hpp"
#include "platform/core/trace.hpp"

namespace {

const std::string kName = "Zombie001";

void reportAllocs(benchmark::State& state, size_t before) {
    state.counters["allocs/call"] = benchmark::Counter(
        static_cast<double>(bench_alloc::allocations() - before), benchmark::Counter::kAvgIterations);
}

void BM_EmptyLoop(benchmark::State& state) {
    glm::vec3 at(1, 2, 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(at);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EmptyLoop);

void BM_TraceEventOff(benchmark::State& state) {
    engine::Trace::close();
    glm::vec3 at(1, 2, 3);
    const size_t before = bench_alloc::allocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(at);
        engine::Trace::event("shot", "hit", kName, "point", at, "health", 15);
        benchmark::ClobberMemory();
    }
    reportAllocs(state, before);
}
BENCHMARK(BM_TraceEventOff);

void BM_TraceEventOn(benchmark::State& state) {
    if (!engine::Trace::open("/dev/null")) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    glm::vec3 at(1, 2, 3);
    const size_t before = bench_alloc::allocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(at);
        engine::Trace::event("shot", "hit", kName, "point", at, "health", 15);
        benchmark::ClobberMemory();
    }
    reportAllocs(state, before);
    engine::Trace::close();
}
BENCHMARK(BM_TraceEventOn);

void BM_DebugLineNotTaken(benchmark::State& state) {
    auto console = std::make_shared<engine::ConsoleSink>(); // takes info and above
    engine::Debug::addSink(console);
    const size_t before = bench_alloc::allocations();
    for (auto _ : state) {
        engine::Debug::LogDebug("InSide Outer IF");
        benchmark::ClobberMemory();
    }
    reportAllocs(state, before);
    engine::Debug::removeSink(console);
}
BENCHMARK(BM_DebugLineNotTaken);

} // namespace

BENCHMARK_MAIN();
