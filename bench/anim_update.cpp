// Animator cost per frame: 200 zombies made of parts, walking (steady) or crossfading all the time,
// beside a bare C++ loop that samples the same keys into plain transforms. Also counts heap
// allocations per frame (the pass must make none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/anim/anim.hpp"
#include "platform/anim/anim_system.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "platform/engine.hpp"

// Counting replacement of the global allocation functions. GCC cannot see that this new and this
// delete pair up (both end in malloc/free) and warns where it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<long long> allocations{0};
}

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace engine;

namespace {

constexpr double kDt = 1.0 / 60.0;

GameObject& makeZombie(int i) {
    GameObject& root = GameObject::Create("Zombie" + std::to_string(i));
    root.transform().setLocalPosition({static_cast<float>(i % 20), 0, static_cast<float>(i / 20)});
    GameObject& body = GameObject::Create("Body", &root);
    body.transform().setLocalPosition({0, 1, 0});
    for (const char* n : {"Head", "LeftArm", "RightArm", "LeftLeg", "RightLeg"})
        GameObject::Create(n, &body);
    return root;
}

std::vector<Animator*> setUp(int count) {
    Engine::initHeadless();
    Engine::resetForTests();
    auto controller = AnimatorController::load("anim/zombie.controller.json");
    std::vector<Animator*> out;
    for (int i = 0; i < count; ++i) {
        auto& a = makeZombie(i).AddComponent<Animator>();
        a.setController(controller);
        a.SetBool("Walk", true);
        out.push_back(&a);
    }
    World::stepFrames(60, kDt); // into Walk, past the crossfade
    return out;
}

void report(benchmark::State& state, int count, long long allocs) {
    state.counters["per_character_ns"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocs) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

// The animator pass alone (engine phase Systems), 200 zombies walking.
void BM_AnimatorPassWalking(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto animators = setUp(count);
    // The pass reads this frame's delta time; a stepped frame set it.
    const long long before = allocations.load();
    for (auto _ : state)
        AnimSystem::update();
    report(state, count, allocations.load() - before);
    if (animators.front()->currentStateName() != "Walk") state.SkipWithError("not walking");
    World::reset();
}
BENCHMARK(BM_AnimatorPassWalking)->Arg(200)->Unit(benchmark::kMicrosecond);

// The same, every zombie crossfading between Walk and Run all the time (two clips sampled and
// blended per part).
void BM_AnimatorPassCrossfading(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto animators = setUp(count);
    int frame = 0;
    const long long before = allocations.load();
    for (auto _ : state) {
        if (frame++ % 12 == 0)
            for (Animator* a : animators)
                a->SetBool("Run", (frame / 12) % 2 == 0);
        AnimSystem::update();
    }
    report(state, count, allocations.load() - before);
    World::reset();
}
BENCHMARK(BM_AnimatorPassCrossfading)->Arg(200)->Unit(benchmark::kMicrosecond);

// A whole engine frame with 200 walking zombies (and nothing else), for scale.
void BM_EngineFrameWith200Animators(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    setUp(count);
    const long long before = allocations.load();
    for (auto _ : state)
        World::step(kDt);
    report(state, count, allocations.load() - before);
    World::reset();
}
BENCHMARK(BM_EngineFrameWith200Animators)->Arg(200)->Unit(benchmark::kMicrosecond);

// Bare loop: the walk clip's keys copied into plain arrays, sampled per character with the same
// search and interpolation, written into an array of plain transforms.
struct BareCurve3 {
    std::vector<float> t;
    std::vector<glm::vec3> v;
};
struct BareCurveQ {
    std::vector<float> t;
    std::vector<glm::quat> v;
};
struct BareTrack {
    int part;
    BareCurve3 pos;
    BareCurveQ rot;
};
struct Xf {
    glm::vec3 p{0.0f};
    glm::quat r{1, 0, 0, 0};
    glm::vec3 s{1.0f};
};

template <class C, class V, class Mix> V sampleBare(const C& c, float time, Mix&& mix) {
    const size_t i = static_cast<size_t>(std::upper_bound(c.t.begin(), c.t.end(), time) - c.t.begin());
    if (i == 0) return c.v.front();
    if (i >= c.t.size()) return c.v.back();
    return mix(c.v[i - 1], c.v[i], (time - c.t[i - 1]) / (c.t[i] - c.t[i - 1]));
}

void BM_BareSamplingLoop(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Engine::initHeadless();
    auto clip = AnimationClip::load("anim/zombie/walk.clip.json");
    std::vector<BareTrack> tracks;
    for (size_t i = 0; i < clip->tracks.size(); ++i) {
        BareTrack b;
        b.part = static_cast<int>(i);
        b.pos = {clip->tracks[i].position.times, clip->tracks[i].position.values};
        b.rot = {clip->tracks[i].rotation.times, clip->tracks[i].rotation.values};
        tracks.push_back(std::move(b));
    }
    const int parts = 6;
    std::vector<Xf> xf(static_cast<size_t>(count * parts));
    std::vector<double> times(static_cast<size_t>(count), 0.0);
    const double len = clip->length;
    const long long before = allocations.load();
    for (auto _ : state) {
        for (int c = 0; c < count; ++c) {
            double& t = times[static_cast<size_t>(c)];
            t += kDt;
            const float ct = static_cast<float>(std::fmod(t, len));
            Xf* out = &xf[static_cast<size_t>(c * parts)];
            for (const BareTrack& tr : tracks) {
                Xf& x = out[tr.part];
                if (!tr.pos.t.empty())
                    x.p = sampleBare<BareCurve3, glm::vec3>(
                        tr.pos, ct,
                        [](const glm::vec3& a, const glm::vec3& b, float w) { return glm::mix(a, b, w); });
                if (!tr.rot.t.empty())
                    x.r = sampleBare<BareCurveQ, glm::quat>(
                        tr.rot, ct,
                        [](const glm::quat& a, const glm::quat& b, float w) { return glm::slerp(a, b, w); });
            }
        }
        benchmark::DoNotOptimize(xf.data());
        benchmark::ClobberMemory();
    }
    report(state, count, allocations.load() - before);
}
BENCHMARK(BM_BareSamplingLoop)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
