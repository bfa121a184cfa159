// Transform costs: the world position at depth 10 with and without a change above it, and a behaviour
// moving toward a target through the public Transform API beside a bare C++ loop doing the same work.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/core/game_object.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"

using namespace engine;

namespace {

// Each node becomes the child of the one before, and the deepest is returned, so depth must be at
// least 1 or parent is still null at the return. Every link is offset by 1 in x and turned by 10
// about y, so a leaf's world position depends on all rotations above it: with depth 10, nine
// ancestors turn the last link by 90 in total.
Transform& chain(int depth) {
    GameObject* parent = nullptr;
    for (int i = 0; i < depth; ++i) {
        GameObject& go = GameObject::Create("n", parent);
        go.transform().setLocalPosition({1, 0, 0});
        go.transform().setLocalEulerAngles({0, 10, 0});
        parent = &go;
    }
    return parent->transform();
}

void BM_PositionDepth10Unchanged(benchmark::State& state) {
    World::reset();
    Transform& leaf = chain(10);
    for (auto _ : state)
        benchmark::DoNotOptimize(leaf.position());
    World::reset();
}
BENCHMARK(BM_PositionDepth10Unchanged);

void BM_PositionDepth10AfterRootMove(benchmark::State& state) {
    World::reset();
    Transform& leaf = chain(10);
    // Looked up before the loop so that finding the root is not part of the measure.
    Transform& root = leaf.root();
    float x = 0;
    for (auto _ : state) {
        // A new x each pass makes every write a real change above the leaf.
        x += 0.001f;
        root.setLocalPosition({x, 0, 0});
        benchmark::DoNotOptimize(leaf.position());
    }
    World::reset();
}
BENCHMARK(BM_PositionDepth10AfterRootMove);

constexpr float kSpeed = 3.5f; // metres per second

// Lands exactly on the target once it is within maxStep, so it cannot overshoot. From (0,0,0) to
// (3,0,4) with maxStep 1, len is 5 and the result is (0.6, 0, 0.8). The zero test keeps the
// division off a zero length even for a negative maxStep.
glm::vec3 moveTowards(glm::vec3 from, glm::vec3 to, float maxStep) {
    const glm::vec3 d = to - from;
    const float len = glm::length(d);
    return len <= maxStep || len == 0.0f ? to : from + d / len * maxStep;
}

struct Chaser : Component {
    glm::vec3 target{1000.0f, 0.0f, 1000.0f};
    void Update() override {
        Transform& t = transform();
        t.setPosition(moveTowards(t.position(), target, kSpeed * Time::deltaTime()));
    }
};

void BM_MoveTowardThroughTransform(benchmark::State& state) {
    World::reset();
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        GameObject& go = GameObject::Create("zombie");
        // Rows of 100: i = 250 starts at (50, 0, 2).
        go.transform().setPosition({static_cast<float>(i % 100), 0.0f, static_cast<float>(i / 100)});
        go.AddComponent<Chaser>();
    }
    // Keeps work done only in the first frames out of the measure.
    World::stepFrames(2);
    for (auto _ : state)
        World::step(1.0 / 60);
    World::reset();
}
BENCHMARK(BM_MoveTowardThroughTransform)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same work as a bare loop over plain positions (the frame of a hand-written game loop).
void BM_MoveTowardBareLoop(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<glm::vec3> positions(static_cast<size_t>(n)), targets(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        positions[static_cast<size_t>(i)] = {static_cast<float>(i % 100), 0.0f, static_cast<float>(i / 100)};
        targets[static_cast<size_t>(i)] = {1000.0f, 0.0f, 1000.0f};
    }
    const float dt = 1.0f / 60.0f;
    for (auto _ : state) {
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = moveTowards(positions[i], targets[i], kSpeed * dt);
        // Together with ClobberMemory this makes the compiler treat the stored positions as read,
        // so the writes cannot be dropped.
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MoveTowardBareLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
