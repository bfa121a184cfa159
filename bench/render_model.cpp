// Per-frame costs of the render model: particle simulation and the renderer's walk over the mesh
// batches with culling. Allocations per frame are counted with alloc_counter.hpp; the
// steady state must show none.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "alloc_counter.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/world.hpp"
#include "platform/engine.hpp"
#include "platform/render/render.hpp"

using namespace engine;

namespace {

void reportAllocs(benchmark::State& state, std::uint64_t allocs) {
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
}

// `systems` looping systems in their steady state (about 300 live particles each: 600 per second for
// half a second), simulated as the engine-systems phase does.
void BM_ParticleSimulation(benchmark::State& state) {
    Engine::initHeadless();
    World::reset();
    const int systems = static_cast<int>(state.range(0));
    for (int i = 0; i < systems; ++i) {
        GameObject& go = GameObject::Create("fx");
        go.transform().setPosition({static_cast<float>(i), 0, 0});
        auto& ps = go.AddComponent<ParticleSystem>();
        ps.emissionRate = 600;
        ps.startLifetime = 0.5f;
        ps.gravityModifier = 1;
        ps.randomSeed = static_cast<uint32_t>(i + 1);
    }
    const float dt = 1.0f / 60.0f;
    for (int f = 0; f < 60; ++f) // into the steady state
        for (ParticleSystem* ps : ParticleSystem::all())
            ps->Simulate(dt);
    size_t particles = 0;
    for (ParticleSystem* ps : ParticleSystem::all())
        particles += static_cast<size_t>(ps->particleCount());
    const auto before = bench_alloc::allocations();
    for (auto _ : state)
        for (ParticleSystem* ps : ParticleSystem::all())
            ps->Simulate(dt);
    reportAllocs(state, bench_alloc::allocations() - before);
    state.counters["particles"] = static_cast<double>(particles);
    state.counters["per_particle_ns"] =
        benchmark::Counter(static_cast<double>(particles),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    World::reset();
}
BENCHMARK(BM_ParticleSimulation)->Arg(20)->Unit(benchmark::kMicrosecond);

// The walk a forward renderer makes each frame: 200 zombies of one mesh and 50 props in two colours,
// batches fetched, every renderer's world bounds culled against the main camera's frustum.
void BM_BatchWalkAndCull(benchmark::State& state) {
    Engine::initHeadless();
    World::reset();
    GameObject& camObj = GameObject::Create("Main Camera");
    camObj.tag = "MainCamera";
    camObj.transform().setPosition({0, 20, -20});
    camObj.transform().setEulerAngles({45, 0, 0});
    camObj.AddComponent<Camera>();
    for (int i = 0; i < 250; ++i) {
        GameObject& go = GameObject::Create(i < 200 ? "zombie" : "prop");
        go.transform().setPosition(
            {static_cast<float>(i % 25) * 3 - 36, 0, static_cast<float>(i / 25) * 3 - 10});
        go.AddComponent<MeshFilter>().setMesh(i < 200 ? PrimitiveType::Capsule : PrimitiveType::Cube);
        go.AddComponent<MeshRenderer>().setColor(i % 2 ? glm::vec4(1, 0, 0, 1) : glm::vec4(0, 1, 0, 1));
    }
    MeshRenderer::batches();
    const auto before = bench_alloc::allocations();
    size_t visible = 0;
    for (auto _ : state) {
        const Frustum frustum = Camera::main()->frustum();
        visible = 0;
        for (const RenderBatch& b : MeshRenderer::batches())
            for (const MeshRenderer* r : b.renderers)
                visible += frustum.intersects(r->worldBounds()) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    reportAllocs(state, bench_alloc::allocations() - before);
    state.counters["batches"] = static_cast<double>(MeshRenderer::batches().size());
    state.counters["visible"] = static_cast<double>(visible);
    World::reset();
}
BENCHMARK(BM_BatchWalkAndCull)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
