// Coroutine scheduling: the per-frame cost of coroutines waiting on game time that are not due (should
// not grow with their number), and the cost of one resumption beside a bare C++20 resumption loop.
#include <benchmark/benchmark.h>

#include <coroutine>
#include <vector>

#include "alloc_counter.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/world.hpp"

using namespace engine;

namespace {

struct Sleeper : Component {
    Task sleep() { co_await WaitForSeconds(1e9); }
};

// Per frame with `range(0)` coroutines waiting far in the future.
void BM_WaitingNotDue(benchmark::State& state) {
    World::reset();
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto& s = GameObject::Create("s").AddComponent<Sleeper>();
        s.StartCoroutine(s.sleep(), "sleep");
    }
    World::stepFrames(2);
    const size_t before = bench_alloc::allocations();
    for (auto _ : state)
        World::step(1.0 / 60);
    state.counters["allocs_per_frame"] = benchmark::Counter(
        static_cast<double>(bench_alloc::allocations() - before) / static_cast<double>(state.iterations()));
    World::reset();
}
BENCHMARK(BM_WaitingNotDue)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

struct Looper : Component {
    Task loop() {
        for (;;)
            co_await WaitForSeconds(1.0 / 120); // due every frame at 60 fps
    }
};

// Coroutines each resumed once per frame on game time (1,000 fit the caches, 10,000 do not). Reported
// per resumption.
void BM_ResumeEveryFrame(benchmark::State& state) {
    World::reset();
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto& l = GameObject::Create("c").AddComponent<Looper>();
        l.StartCoroutine(l.loop(), "loop");
    }
    World::stepFrames(2);
    const size_t before = bench_alloc::allocations();
    for (auto _ : state)
        World::step(1.0 / 60);
    state.counters["allocs_per_frame"] = benchmark::Counter(
        static_cast<double>(bench_alloc::allocations() - before) / static_cast<double>(state.iterations()));
    state.counters["per_resume_ns"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    World::reset();
}
BENCHMARK(BM_ResumeEveryFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The baseline: bare C++20 coroutines suspended on suspend_always, resumed from a vector of handles.
struct Bare {
    struct promise_type {
        Bare get_return_object() { return Bare{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept {}
    };
    std::coroutine_handle<promise_type> h;
};

Bare bareLoop(int* counter) {
    for (;;) {
        ++*counter;
        co_await std::suspend_always{};
    }
}

void BM_ResumeBareLoop(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::coroutine_handle<Bare::promise_type>> handles;
    int counter = 0;
    for (int i = 0; i < count; ++i)
        handles.push_back(bareLoop(&counter).h);
    for (auto _ : state) {
        for (auto h : handles)
            h.resume();
        benchmark::DoNotOptimize(counter);
    }
    for (auto h : handles)
        h.destroy();
    state.counters["per_resume_ns"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResumeBareLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
