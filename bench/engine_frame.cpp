// Frame-loop costs: Update dispatch with many components, and coroutine resumption.
#include <benchmark/benchmark.h>

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"

using namespace engine;

namespace {

// The counter goes through DoNotOptimize so that the body cannot be dropped, while staying small
// enough for the dispatch to dominate.
struct Ticker : Component {
    int n = 0;
    void Update() override { benchmark::DoNotOptimize(++n); }
};
// Overrides nothing, so it adds to the number of components without adding an Update of its own.
struct Idle : Component {};

// 10,000 components on 1,000 objects, half of them overriding Update. Reported per component.
void BM_UpdateDispatch(benchmark::State& state) {
    World::reset();
    const int components = static_cast<int>(state.range(0));
    // Ten components go on each object, so the benchmark's argument must stay a multiple of ten:
    // 10,005 would still build 10,000 components, while the counter below would divide by 10,005.
    for (int i = 0; i < components / 10; ++i) {
        GameObject& go = GameObject::Create("o");
        for (int k = 0; k < 10; ++k) {
            if (k % 2 == 0)
                go.AddComponent<Ticker>();
            else
                go.AddComponent<Idle>();
        }
    }
    World::step(1.0 / 60); // Start
    for (auto _ : state)
        World::step(1.0 / 60);
    // The time is spread over Ticker and Idle alike. A frame of 50 us gives 5 ns per component,
    // which is 10 ns per Update actually run.
    state.counters["per_component_ns"] =
        benchmark::Counter(static_cast<double>(components),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    World::reset();
}
BENCHMARK(BM_UpdateDispatch)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The loop has no exit, so its coroutine is still waiting when the benchmark ends and World::reset
// clears the world.
struct Waiter : Component {
    Task loop() {
        for (;;)
            co_await WaitForSeconds(1.0 / 120); // due every frame at 60 fps
    }
};

// 10,000 coroutines each resumed once per frame on game time. Reported per resumption.
void BM_CoroutineResume(benchmark::State& state) {
    World::reset();
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        GameObject& go = GameObject::Create("c");
        auto& w = go.AddComponent<Waiter>();
        // loop() is a member coroutine, so its frame keeps a pointer to `w`; the component has to
        // outlive the coroutine.
        w.StartCoroutine(w.loop(), "loop");
    }
    // No step is run beforehand, so the first frame's one-off work is part of the timed
    // iterations.
    for (auto _ : state)
        World::step(1.0 / 60);
    state.counters["per_resume_ns"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    World::reset();
}
BENCHMARK(BM_CoroutineResume)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Waiting (not yet due) coroutines: the cost of checking them each frame.
struct Sleeper : Component {
    // A billion seconds is over 31 years of game time, far beyond what steps of 1/60 s add up to
    // here, so the wait does not end during a run.
    Task sleep() { co_await WaitForSeconds(1e9); }
};
void BM_CoroutineWaitingCheck(benchmark::State& state) {
    World::reset();
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto& s = GameObject::Create("s").AddComponent<Sleeper>();
        s.StartCoroutine(s.sleep(), "sleep");
    }
    for (auto _ : state)
        World::step(1.0 / 60);
    // Nothing is resumed in these frames, so this figure is the whole frame divided by the number
    // of sleepers, the fixed cost of a step included.
    state.counters["per_coroutine_ns"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    World::reset();
}
BENCHMARK(BM_CoroutineWaitingCheck)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
