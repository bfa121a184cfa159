// Per-frame lists and the frame's fixed costs: a level of 200 live components beside 1,800 on switched-off
// level roots, repeating calls, UI draw order, events. Each reports time and heap allocations per frame.
#include <benchmark/benchmark.h>

#include "alloc_counter.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/world.hpp"
#include "platform/ui/ui.hpp"

using namespace engine;

namespace {

// Overriding the per-frame callbacks of three phases makes each live component cost something in
// every one of them, not just in Update.
struct Busy : Component {
    int n = 0;
    void Start() override { ++n; }
    void Update() override { benchmark::DoNotOptimize(++n); }
    void FixedUpdate() override { benchmark::DoNotOptimize(++n); }
    void LateUpdate() override { benchmark::DoNotOptimize(++n); }
};

struct Ticking : Component {
    int ticks = 0;
    void tick() { benchmark::DoNotOptimize(++ticks); }
    // Both InvokeRepeating and PersistentCall name this method by string, so the name given here
    // must match the "tick" they pass.
    static void reflect(TypeBuilder<Ticking>& t) { t.method("tick", &Ticking::tick); }
};

// Every benchmark calls this first, so any of them can be run alone through a filter. The library
// may also enter a benchmark function several times while it settles the iteration count, and the
// flag keeps the registrations to one per process.
void registerOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    registerType<Busy>("Busy");
    registerType<Ticking>("Ticking");
    registerBuiltinComponents();
}

// `allocs` is worked out by the caller before this runs, so the allocations made by filling the
// counter map are not included.
void reportPerFrame(benchmark::State& state, size_t allocs) {
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
}

// Ten level roots of 200 components each; `activeRoots` of them switched on.
void buildLevels(int roots, int activeRoots) {
    for (int r = 0; r < roots; ++r) {
        GameObject& root = GameObject::Create("Level" + std::to_string(r));
        for (int i = 0; i < 200; ++i)
            GameObject::Create("z", &root).AddComponent<Busy>();
        // The children are added while the root is still on, and the root is switched off
        // afterwards. With 10 roots and 1 active, Level0 keeps its 200 components live and the
        // other nine hold 1,800 switched off.
        if (r >= activeRoots) root.SetActive(false);
    }
}

void BM_FrameActiveOnly(benchmark::State& state) {
    registerOnce();
    World::reset();
    buildLevels(1, 1);
    // These frames get the Start calls and the first growth of the frame's lists out of the way
    // before the baseline is read.
    World::stepFrames(3);
    const size_t before = bench_alloc::allocations();
    for (auto _ : state)
        World::step(1.0 / 60);
    reportPerFrame(state, bench_alloc::allocations() - before);
    World::reset();
}
BENCHMARK(BM_FrameActiveOnly)->Unit(benchmark::kMicrosecond);

void BM_FrameWithInactiveLevels(benchmark::State& state) {
    registerOnce();
    World::reset();
    // The live part is the same 200 components as in BM_FrameActiveOnly, so the difference between
    // the two results is the price of the inactive levels.
    buildLevels(10, 1);
    World::stepFrames(3);
    const size_t before = bench_alloc::allocations();
    for (auto _ : state)
        World::step(1.0 / 60);
    reportPerFrame(state, bench_alloc::allocations() - before);
    World::reset();
}
BENCHMARK(BM_FrameWithInactiveLevels)->Unit(benchmark::kMicrosecond);

// 200 repeating calls, all due in every frame (period of one frame).
void BM_RepeatingCallsDue(benchmark::State& state) {
    registerOnce();
    World::reset();
    for (int i = 0; i < 200; ++i) {
        auto& t = GameObject::Create("t").AddComponent<Ticking>();
        // No initial delay and a period equal to the step, so each timed frame has 200 calls to
        // make.
        t.InvokeRepeating("tick", 0, 1.0 / 60);
    }
    World::stepFrames(3);
    const size_t before = bench_alloc::allocations();
    for (auto _ : state)
        World::step(1.0 / 60);
    reportPerFrame(state, bench_alloc::allocations() - before);
    World::reset();
}
BENCHMARK(BM_RepeatingCallsDue)->Unit(benchmark::kMicrosecond);

// The UI pass's canvas order with 5,000 objects in the world, 10 of them canvases.
void BM_UIDrawOrder(benchmark::State& state) {
    registerOnce();
    World::reset();
    for (int c = 0; c < 10; ++c) {
        GameObject& canvas = GameObject::Create("Canvas");
        // Sorting orders run from 10 down to 1 as the canvases are created, the reverse of
        // ascending order, so creation order cannot pass for the sorted one. Each canvas with its
        // 499 children makes 500 objects, 5,000 in all.
        canvas.AddComponent<Canvas>().sortingOrder = 10 - c;
        for (int i = 0; i < 499; ++i)
            GameObject::Create("w", &canvas);
    }
    World::stepFrames(2);
    const size_t before = bench_alloc::allocations();
    for (auto _ : state) {
        size_t n = 0;
        // Summing the orders reads every returned canvas; with all ten present the total is 55.
        for (Canvas* c : UI::drawOrder())
            n += static_cast<size_t>(c->sortingOrder);
        benchmark::DoNotOptimize(n);
    }
    reportPerFrame(state, bench_alloc::allocations() - before);
    World::reset();
}
BENCHMARK(BM_UIDrawOrder)->Unit(benchmark::kMicrosecond);

// An event with one bound call and two listeners.
void BM_EventInvoke(benchmark::State& state) {
    registerOnce();
    World::reset();
    GameObject& go = GameObject::Create("target");
    auto& t = go.AddComponent<Ticking>();
    Event e;
    PersistentCall call;
    // The bound call is described by object, component name and method name. The two strings have
    // to match the names used in registerOnce and Ticking::reflect.
    call.target = Ref<GameObject>(&go);
    call.component = "Ticking";
    call.method = "tick";
    e.calls.push_back(call);
    int n = 0;
    // The listeners hold `n` by reference, so the event must not be invoked once `n` has gone out
    // of scope.
    e.AddListener([&n] { ++n; });
    e.AddListener([&n] { ++n; });
    const size_t before = bench_alloc::allocations();
    for (auto _ : state)
        e.Invoke();
    // Using both totals after the loop keeps the work of the listeners and the bound call
    // observable.
    benchmark::DoNotOptimize(n + t.ticks);
    state.counters["allocs_per_invoke"] = benchmark::Counter(
        static_cast<double>(bench_alloc::allocations() - before) / static_cast<double>(state.iterations()));
    World::reset();
}
BENCHMARK(BM_EventInvoke);

} // namespace

BENCHMARK_MAIN();
