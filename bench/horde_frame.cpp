// A horde: 200, 1,000 and 2,000 zombies chasing the character while the gun fires, everything
// included (components, agents with the crowd's level of detail, physics and triggers, ray casts,
// animators), beside the floor measured in the same run: a bare DetourCrowd on the same mesh with as
// many agents, all with full avoidance, started where the zombies stand and re-targeted at the
// character's recorded positions, frame by frame. The level is the combat tests' scene on a 300 m
// floor with a camera following the character (what it sees is near); the horde, 40 abreast and 2 m
// apart from 30 m ahead of the character, is switched on at once and comes at it while the character
// walks a circle with the trigger held; the zombies have health enough to stay up. Measured: the
// frames after the paths are found, while the horde closes in (the first rows reach the character).
// Reported: median and 95th percentile of both frames, their ratio (also of the processor time the
// thread spent, which a busy machine does not inflate), heap allocations per game frame,
// how many zombies walked on a far crowd, and what the player sees of the near mob (the zombies
// within the default far distance, 25 m): their mean distance to the character and how many pairs of
// them overlap (closer than 0.8 m, radius 0.5 each), per frame; the same for those of them in the
// camera's view ("seen"). The second argument 0 runs the same
// frames with the level of detail off (everything near), for that comparison. (With the surface's
// defaults, 200 zombies are too few for the level of detail: both runs of 200 are the same.)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <time.h>
#include <vector>

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "bench/alloc_counter.hpp"
#include "bench/game_session.hpp"
#include "game/combat/zombies.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/log.hpp"
#include "platform/core/world.hpp"
#include "platform/nav/nav_mesh.hpp"
#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/nav/nav_mesh_surface.hpp"
#include "platform/nav/navigation.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/camera.hpp"
#include "tests/game/combat/combat_level.hpp"

namespace {

constexpr int kFrames = 900;
constexpr int kSettle = 120;
constexpr double kDt = 1.0 / 60.0;

// This thread's processor time in milliseconds: on a shared machine a frame preempted by other work
// keeps its own cost.
double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

struct Frames {
    std::vector<double> wall, cpu;
    void reserve(size_t n) {
        wall.reserve(n);
        cpu.reserve(n);
    }
};

double percentile(std::vector<double> v, int p) {
    std::sort(v.begin(), v.end());
    return v[v.size() * static_cast<size_t>(p) / 100];
}

// The bare floor: every agent with full avoidance, the same agent settings and re-target rule.
Frames bareFloor(engine::NavMesh& mesh, const std::vector<glm::vec3>& starts,
                 const std::vector<glm::vec3>& targets, float speed) {
    dtCrowd* crowd = dtAllocCrowd();
    crowd->init(static_cast<int>(starts.size()), 1.0f, mesh.detour());
    engine::NavMesh::setAvoidanceParams(*crowd);
    dtCrowdAgentParams p{};
    p.radius = 0.5f;
    p.height = 2.0f;
    p.maxAcceleration = 8;
    p.maxSpeed = speed;
    p.collisionQueryRange = p.radius * 12;
    p.pathOptimizationRange = p.radius * 30;
    p.separationWeight = 2;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                    DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    p.obstacleAvoidanceType = engine::NavMesh::kNearAvoidance;
    const float half[3] = {2, 4, 2};
    const dtQueryFilter* filter = crowd->getFilter(0);
    std::vector<int> ids;
    for (const glm::vec3& s : starts) {
        dtPolyRef ref = 0;
        float nearest[3];
        mesh.query()->findNearestPoly(&s.x, half, filter, &ref, nearest);
        ids.push_back(crowd->addAgent(nearest, &p));
    }
    std::vector<glm::vec3> requested(ids.size()), positions(ids.size());
    std::vector<bool> has(ids.size());
    auto frame = [&](const glm::vec3& dest) {
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] < 0) continue;
            if (has[i] && glm::distance(dest, requested[i]) <= engine::Navigation::kRetargetThreshold)
                continue;
            dtCrowdAgent* ag = crowd->getEditableAgent(ids[i]);
            if (has[i] && ag->targetState != DT_CROWDAGENT_TARGET_VALID) continue;
            if (has[i] && ag->corridor.getPathCount() > 0 &&
                ag->corridor.moveTargetPosition(&dest.x, mesh.query(), filter) &&
                dtVdist2DSqr(ag->corridor.getTarget(), &dest.x) <= 1e-6f) {
                ag->targetRef = ag->corridor.getLastPoly();
                dtVcopy(ag->targetPos, ag->corridor.getTarget());
                requested[i] = dest;
                continue;
            }
            dtPolyRef ref = 0;
            float nearest[3];
            requested[i] = dest;
            has[i] = true;
            if (dtStatusSucceed(mesh.query()->findNearestPoly(&dest.x, half, filter, &ref, nearest)) && ref)
                crowd->requestMoveTarget(ids[i], ref, nearest);
        }
        crowd->update(static_cast<float>(kDt), nullptr);
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] >= 0) {
                const float* n = crowd->getAgent(ids[i])->npos;
                positions[i] = {n[0], n[1], n[2]};
            }
        benchmark::DoNotOptimize(positions.data());
    };
    for (int i = 0; i < 60; ++i) // paths found, moving
        frame(targets.front());
    Frames ms;
    ms.reserve(targets.size());
    for (const glm::vec3& t : targets) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadMs();
        frame(t);
        ms.cpu.push_back(threadMs() - c0);
        ms.wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    dtFreeCrowd(crowd);
    return ms;
}

// The near mob of one frame: zombies within `range` of the character, their summed distance to it and
// their overlapping pairs (sweep over x; `scratch` is reserved by the caller).
struct MobSample {
    int count = 0;
    double distanceSum = 0;
    int overlaps = 0;
};
MobSample nearMob(const std::vector<game::ZombHealth*>& zombies, const glm::vec3& player, float range,
                  const engine::Frustum* view, std::vector<glm::vec3>& scratch) {
    MobSample m;
    scratch.clear();
    for (auto* z : zombies) {
        if (!z->isActiveAndEnabled() || z->isZombDead) continue;
        const glm::vec3 p = z->transform().position();
        const float d = glm::length(glm::vec2(p.x - player.x, p.z - player.z));
        if (d > range || (view && !view->contains(p + glm::vec3(0, 1, 0)))) continue;
        ++m.count;
        m.distanceSum += d;
        scratch.push_back(p);
    }
    std::sort(scratch.begin(), scratch.end(),
              [](const glm::vec3& a, const glm::vec3& b) { return a.x < b.x; });
    constexpr float kOverlap = 0.8f;
    for (size_t i = 0; i < scratch.size(); ++i)
        for (size_t j = i + 1; j < scratch.size() && scratch[j].x - scratch[i].x < kOverlap; ++j)
            m.overlaps +=
                glm::length(glm::vec2(scratch[j].x - scratch[i].x, scratch[j].z - scratch[i].z)) < kOverlap;
    return m;
}

void BM_HordeFrame(benchmark::State& state) {
    const int zombies = static_cast<int>(state.range(0));
    const bool detail = state.range(1) != 0;
    const auto dir = std::filesystem::temp_directory_path() / "dz-bench-horde";
    bench_game::startGame(dir);
    engine::LayerMask::SetLayerName(8, "Shootable");
    engine::LayerMask::SetLayerName(9, "Floor");
    engine::LayerMask::SetLayerName(10, "Player");
    engine::LayerMask::SetLayerName(11, "Enemy");
    engine::Physics::IgnoreLayerCollision(11, 11);
    engine::Physics::IgnoreLayerCollision(11, 8);
    auto audio = std::make_shared<bench_game::CountingAudio>();
    engine::Audio::setBackend(audio);
    engine::ScopedCapture quiet;

    combat_testing::LevelOptions o;
    o.zombies = zombies;
    o.zombieColumns = 40;
    o.firstZombie = {-39, 0, 30};
    o.floorSize = 300;
    o.timeToSpawn = 0.001f;
    o.zombieHealth = 1000000000;
    o.playerHealth = 1e12f;
    o.mission = 3;
    combat_testing::registerScenes(o);
    game::Preferences::Instance().SetLevelUnlock(o.level);
    game::Preferences::Instance().SetLevel(o.level);
    engine::SceneManager::LoadSceneNow("GamePlay");

    // The camera the game puts behind and above the character, looking down at the ground ahead.
    engine::GameObject* player = engine::GameObject::FindWithTag("Player");
    engine::GameObject& camera = engine::GameObject::Create("Main Camera");
    camera.tag = "MainCamera";
    camera.AddComponent<engine::Camera>();
    if (player) {
        camera.transform().SetParent(&player->transform(), false);
        camera.transform().setLocalPosition({0, 4, -7});
        camera.transform().setLocalEulerAngles({20, 0, 0});
    }

    engine::Input::setAxis("Vertical", 1);
    engine::Input::setAxis("Mouse X", 0.2f);
    engine::Input::setButton("Fire1", true);
    engine::World::step(kDt);
    engine::NavMeshSurface* surface = engine::FindObjectOfType<engine::NavMeshSurface>();
    const float nearRange = surface ? surface->farAgentDistance : 25.0f;
    if (!detail && surface) surface->farCrowdFromAgents = std::numeric_limits<int>::max();
    if (auto* c = game::EnemyController::Instance_EnemyController.get(); c && c->EnemyParent) {
        engine::Transform& parent = c->EnemyParent->transform();
        for (size_t i = 0; i < parent.childCount(); ++i)
            parent.GetChild(i)->gameObject().SetActive(true);
        c->activateEnemyNo = static_cast<int>(parent.childCount());
    }
    for (int i = 0; i < kSettle; ++i)
        engine::World::step(kDt);

    // The floor's start: the zombies where they stand now.
    std::vector<glm::vec3> starts;
    float speed = 3;
    for (auto* z : engine::FindObjectsOfType<game::ZombHealth>())
        if (z->isActiveAndEnabled() && !z->isZombDead) {
            starts.push_back(z->transform().position());
            if (z->zombNavMesh) speed = z->zombNavMesh->speed;
        }
    std::vector<game::ZombHealth*> all = engine::FindObjectsOfType<game::ZombHealth>();
    std::vector<glm::vec3> targets, scratch;
    targets.reserve(kFrames);
    scratch.reserve(all.size());
    MobSample mob, seen;
    engine::Camera* lens = camera.GetComponent<engine::Camera>();
    size_t mobAllocs = 0;
    Frames frames;
    frames.reserve(kFrames);
    std::vector<double>& ms = frames.wall;
    quiet->clear();
    engine::Navigation::resetStats();
    const size_t allocBefore = bench_alloc::allocations();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadMs();
        engine::World::step(kDt);
        frames.cpu.push_back(threadMs() - c0);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        targets.push_back(player ? player->transform().position() : glm::vec3(0.0f)); // reserved
        const size_t a0 = bench_alloc::allocations();
        const engine::Frustum view = lens->frustum();
        for (const engine::Frustum* v : {static_cast<const engine::Frustum*>(nullptr), &view}) {
            const MobSample m = nearMob(all, targets.back(), nearRange, v, scratch);
            MobSample& sum = v ? seen : mob;
            sum.count += m.count;
            sum.distanceSum += m.distanceSum;
            sum.overlaps += m.overlaps;
        }
        mobAllocs += bench_alloc::allocations() - a0;
    }
    const size_t allocs = bench_alloc::allocations() - allocBefore - mobAllocs;
    const double farAgents = double(engine::Navigation::stats().farCrowd) / double(ms.size());

    Frames floor;
    if (surface && surface->navMesh()) floor = bareFloor(*surface->navMesh(), starts, targets, speed);

    state.counters["zombies"] = static_cast<double>(starts.size());
    state.counters["far_agents"] = farAgents;
    state.counters["median_ms"] = percentile(ms, 50);
    state.counters["p95_ms"] = percentile(ms, 95);
    state.counters["near_mob"] = double(mob.count) / double(ms.size());
    state.counters["near_mean_m"] = mob.count ? mob.distanceSum / mob.count : 0.0;
    state.counters["near_overlaps"] = double(mob.overlaps) / double(ms.size());
    state.counters["seen_mob"] = double(seen.count) / double(ms.size());
    state.counters["seen_mean_m"] = seen.count ? seen.distanceSum / seen.count : 0.0;
    state.counters["seen_overlaps"] = double(seen.overlaps) / double(ms.size());
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(ms.size());
    state.counters["cpu_median_ms"] = percentile(frames.cpu, 50);
    if (!floor.wall.empty()) {
        state.counters["floor_median_ms"] = percentile(floor.wall, 50);
        state.counters["floor_p95_ms"] = percentile(floor.wall, 95);
        state.counters["floor_cpu_median_ms"] = percentile(floor.cpu, 50);
        state.counters["ratio"] = percentile(ms, 50) / percentile(floor.wall, 50);
        state.counters["ratio_cpu"] = percentile(frames.cpu, 50) / percentile(floor.cpu, 50);
    }
    bench_game::stopGame();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_HordeFrame)
    ->ArgNames({"zombies", "detail"})
    ->ArgsProduct({{200, 1000, 2000}, {1, 0}})
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
