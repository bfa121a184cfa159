// The zombie chase: 500 agents re-targeted every frame at a player circling the level.
//   BM_ChaseNavMeshAgent  the engine frame: a chaser component per zombie sets its NavMeshAgent's
//                         destination in Update, the agent phase moves them and writes transforms;
//   BM_ChaseRawCrowd      a bare DetourCrowd loop doing the same work on the same mesh: the same
//                         re-target rule (threshold, path-end shift, search), one crowd update,
//                         positions and yaw copied out;
//   BM_ChaseRawCrowdNaive a bare loop that requests a new path for every agent every frame (context).
// Each runs the same 600 frames after the same 120-frame warm-up, so the crowds are in the same state.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "bench/nav_level.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "platform/engine.hpp"
#include "platform/nav/nav_mesh.hpp"
#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/nav/nav_mesh_builder.hpp"
#include "platform/nav/nav_mesh_cache.hpp"
#include "platform/nav/nav_mesh_surface.hpp"
#include "platform/nav/navigation.hpp"

using namespace engine;

namespace {

constexpr int kAgents = 500;
constexpr int kWarmup = 120;
// Also the divisor of the per-frame counters below, so the Iterations(kFrames) registrations must
// keep using it. At 60 steps a second this is 10 s of game time after a 2 s warm-up.
constexpr int kFrames = 600;
constexpr float kDt = 1.0f / 60.0f;

// The level's triangles, handed to the bake by a geometry provider.
struct BenchLevelGeometry : Component {
    NavGeometry geometry;
};

// The position depends only on accumulated time, as in RawChase::frame, so the engine and the bare
// loop chase along the same path.
struct PlayerMover : Component {
    double t = 0;
    void Update() override {
        t += Time::deltaTimeD();
        transform().setPosition(nav_bench::playerAt(t));
    }
};

// Both pointers are borrowed and must be set before the first Update, which dereferences them
// unchecked. The destination is set every frame, and the agent is left to decide whether that
// needs a new search.
struct Chaser : Component {
    NavMeshAgent* agent = nullptr;
    Transform* player = nullptr;
    void Update() override { agent->SetDestination(player->position()); }
};

void BM_ChaseNavMeshAgent(benchmark::State& state) {
    Engine::initHeadless();
    Engine::resetForTests();
    const auto cache = std::filesystem::temp_directory_path() / "dz-bench-chase";
    NavMeshCache::setDirectory(cache.string());
    NavMeshSurface::addGeometryProvider<BenchLevelGeometry>(
        NavGeometrySource::PhysicsColliders, [](const BenchLevelGeometry& b, NavArea, NavGeometry& out) {
            // Taken before the vertices are appended, because the component's indices count from
            // its own first vertex. If `out` already holds 100 vertices, index 2 becomes 102.
            const int base = static_cast<int>(out.vertexCount());
            out.vertices.insert(out.vertices.end(), b.geometry.vertices.begin(), b.geometry.vertices.end());
            for (int i : b.geometry.indices)
                out.indices.push_back(base + i);
            out.areas.insert(out.areas.end(), b.geometry.areas.begin(), b.geometry.areas.end());
        });
    GameObject& level = GameObject::Create("Level");
    level.AddComponent<NavMeshSurface>();
    level.AddComponent<BenchLevelGeometry>().geometry = nav_bench::geometry();
    GameObject& player = GameObject::Create("Player");
    player.AddComponent<PlayerMover>();
    for (const glm::vec3& p : nav_bench::spawnPoints(kAgents)) {
        GameObject& z = GameObject::Create("Zombie");
        z.transform().setPosition(p);
        auto& agent = z.AddComponent<NavMeshAgent>();
        auto& chaser = z.AddComponent<Chaser>();
        chaser.agent = &agent;
        chaser.player = &player.transform();
    }
    Navigation::resetStats();
    for (int i = 0; i < kWarmup; ++i)
        World::step(kDt);
    // A snapshot after the warm-up; subtracting it leaves only what the timed frames added to the
    // running totals.
    const auto before = Navigation::stats();
    for (auto _ : state)
        World::step(kDt);
    const auto after = Navigation::stats();
    state.counters["searches_per_frame"] = double(after.pathRequests - before.pathRequests) / kFrames;
    state.counters["shifts_per_frame"] = double(after.targetMoves - before.targetMoves) / kFrames;
    state.counters["far_agents"] = double(after.farSteering - before.farSteering) / kFrames;
    Engine::resetForTests();
    std::error_code ec;
    std::filesystem::remove_all(cache, ec);
}
BENCHMARK(BM_ChaseNavMeshAgent)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

// The bare loop: the same mesh, crowd size, agent parameters and re-target rule, without components.
struct RawChase {
    std::unique_ptr<NavMesh> mesh;
    dtCrowd* crowd = nullptr;
    std::vector<int> ids;
    std::vector<glm::vec3> requested;
    std::vector<bool> hasRequest;
    std::vector<glm::vec3> positions;
    std::vector<float> yaw;
    std::vector<bool> far;
    dtCrowdAgentParams params{};
    double t = 0;
    uint64_t searches = 0, shifts = 0, farFrames = 0;

    RawChase() {
        NavBakeResult r = NavMeshBuilder::build(nav_bench::geometry(), NavBakeSettings{});
        std::string error;
        mesh = NavMesh::fromTileData(r.data, error);
        crowd = dtAllocCrowd();
        // Room for 512 agents covers the 500 added below. addAgent returns -1 once the crowd is
        // full, and the ids are used unchecked, so raising kAgents past 512 means raising this
        // too.
        crowd->init(512, 1.0f, mesh->detour());
        // Has to follow init, which fills the crowd's avoidance sets with Detour's defaults and
        // would overwrite these.
        NavMesh::setAvoidanceParams(*crowd);
        // Kept as a member because chooseAvoidance sends the same block again with only the
        // avoidance type changed. The ranges scale with the radius: 0.5 gives a neighbour query
        // range of 6 and a path optimisation range of 15.
        dtCrowdAgentParams& p = params;
        p.radius = 0.5f;
        p.height = 2.0f;
        p.maxAcceleration = 8;
        p.maxSpeed = 3.5f;
        p.collisionQueryRange = p.radius * 12;
        p.pathOptimizationRange = p.radius * 30;
        p.separationWeight = 2;
        p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                        DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
        const float half[3] = {2, 4, 2};
        for (const glm::vec3& s : nav_bench::spawnPoints(kAgents)) {
            dtPolyRef ref = 0;
            float nearest[3];
            mesh->query()->findNearestPoly(&s.x, half, crowd->getFilter(0), &ref, nearest);
            ids.push_back(crowd->addAgent(nearest, &p));
        }
        // The new elements are zero or false: nobody has a request yet, so the first frame asks
        // for a path for every agent, and everyone starts out as near.
        requested.resize(ids.size());
        hasRequest.resize(ids.size());
        positions.resize(ids.size());
        yaw.resize(ids.size());
        far.resize(ids.size());
    }
    // The destructor body runs before the members are destroyed, so the crowd goes while the mesh
    // it points into still exists.
    ~RawChase() { dtFreeCrowd(crowd); }

    // The destination is recorded before the lookup, so a point with no polygon nearby also counts
    // as asked for, and the non-naive loop does not retry until the player has moved past the
    // threshold. A lookup can succeed and still leave `ref` at 0, meaning nothing was found, hence
    // the second test. Only requests that reach the crowd count as searches.
    void request(size_t i, const glm::vec3& dest) {
        const float half[3] = {2, 4, 2};
        dtPolyRef ref = 0;
        float nearest[3];
        requested[i] = dest;
        hasRequest[i] = true;
        if (dtStatusFailed(
                mesh->query()->findNearestPoly(&dest.x, half, crowd->getFilter(0), &ref, nearest)) ||
            !ref)
            return;
        crowd->requestMoveTarget(ids[i], ref, nearest);
        ++searches;
    }

    // The engine's avoidance choice: the cheaper set far from the destination, with the same margin.
    void chooseAvoidance(size_t i, const glm::vec3& dest) {
        // The limit depends on the current state, so an agent near the border does not flip every
        // frame. If the limits were 10 and 12, an agent at 11 would keep whichever set it already
        // had.
        const float limit = far[i] ? Navigation::kNearAvoidanceDistance : Navigation::kFarAvoidanceDistance;
        const bool f = dtVdist2DSqr(crowd->getAgent(ids[i])->npos, &dest.x) > limit * limit;
        // Counted before the early return, so it adds up agents that are far in each frame, not
        // switches; divided by the frames it is the average number of far agents.
        farFrames += f;
        if (f == far[i]) return;
        far[i] = f;
        params.obstacleAvoidanceType = f ? NavMesh::kFarAvoidance : NavMesh::kNearAvoidance;
        crowd->updateAgentParameters(ids[i], &params);
    }

    // Targets are settled for all agents before the single crowd update, which then plans and
    // moves them together; positions are copied out only after that.
    void frame(bool naive) {
        t += kDt;
        const glm::vec3 dest = nav_bench::playerAt(t);
        for (size_t i = 0; i < ids.size(); ++i) {
            chooseAvoidance(i, dest);
            if (naive) {
                request(i, dest);
                continue;
            }
            // The comparison is with the last destination acted on, not last frame's, so small
            // steps add up until they cross the threshold.
            if (hasRequest[i] && glm::distance(dest, requested[i]) <= Navigation::kRetargetThreshold)
                continue;
            dtCrowdAgent* ag = crowd->getEditableAgent(ids[i]);
            if (hasRequest[i]) {
                // A search is still under way. Asking again would restart it, and with a player
                // who keeps moving the path might never arrive. `requested` stays as it was, so
                // the agent is looked at again next frame.
                if (ag->targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
                    ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
                    ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH)
                    continue;
                // Moves the end of the existing path along the mesh surface, which avoids a
                // search. It can stop short, at a wall for example, so the result is checked
                // before it is accepted.
                if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->corridor.getPathCount() > 0 &&
                    ag->corridor.moveTargetPosition(&dest.x, mesh->query(), crowd->getFilter(0))) {
                    const float* c = ag->corridor.getTarget();
                    // A squared distance: the path end must be within 0.001 units of the player
                    // horizontally. Otherwise control falls through to a full request.
                    if (dtVdist2DSqr(c, &dest.x) <= 1e-6f) {
                        // The agent's own target has to follow the corridor's new end. The crowd
                        // compares the last polygon with targetRef near the end of a path, and
                        // replans when they differ.
                        ag->targetRef = ag->corridor.getLastPoly();
                        dtVcopy(ag->targetPos, c);
                        requested[i] = dest;
                        ++shifts;
                        continue;
                    }
                }
            }
            request(i, dest);
        }
        crowd->update(kDt, nullptr);
        for (size_t i = 0; i < ids.size(); ++i) {
            const dtCrowdAgent* ag = crowd->getAgent(ids[i]);
            positions[i] = {ag->npos[0], ag->npos[1], ag->npos[2]};
            // Below a speed of 0.01 (squared, 1e-4) the direction is mostly noise, so the last yaw
            // is kept. Moving along +z gives 0 and along +x gives a quarter turn.
            if (ag->vel[0] * ag->vel[0] + ag->vel[2] * ag->vel[2] > 1e-4f)
                yaw[i] = std::atan2(ag->vel[0], ag->vel[2]);
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(yaw.data());
    }
};

// Baking the mesh, filling the crowd and the warm-up all happen before the timed loop, and the
// totals are noted after the warm-up so that the counters cover the same frames as the timing.
void rawChase(benchmark::State& state, bool naive) {
    RawChase chase;
    for (int i = 0; i < kWarmup; ++i)
        chase.frame(naive);
    const uint64_t searches = chase.searches, shifts = chase.shifts, farFrames = chase.farFrames;
    for (auto _ : state)
        chase.frame(naive);
    state.counters["searches_per_frame"] = double(chase.searches - searches) / kFrames;
    state.counters["shifts_per_frame"] = double(chase.shifts - shifts) / kFrames;
    state.counters["far_agents"] = double(chase.farFrames - farFrames) / kFrames;
}

void BM_ChaseRawCrowd(benchmark::State& state) {
    rawChase(state, false);
}
BENCHMARK(BM_ChaseRawCrowd)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

// The naive path skips both the threshold and the shift, so shifts stay at 0 and searches reach
// 500 a frame when every lookup finds a polygon.
void BM_ChaseRawCrowdNaive(benchmark::State& state) {
    rawChase(state, true);
}
BENCHMARK(BM_ChaseRawCrowdNaive)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
