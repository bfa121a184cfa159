// Physics costs: one fixed step of a chase (200 agent-moved zombie capsules around a player on a level
// mesh, with trigger contacts), and one ray cast against the level; each beside the same work done
// on a bare Bullet world in this program.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/alloc_counter.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "platform/engine.hpp"
#include "platform/physics/physics.hpp"

using namespace engine;

namespace {

constexpr int kZombies = 200;
constexpr int kGrid = 60;     // cells per side: 2 * 60 * 60 = 7,200 triangles
constexpr float kCell = 2.0f; // metres
constexpr float kDt = 0.02f;  // fixed step
constexpr float kZombieSpeed = 3.0f;

// Both the mesh vertices and the zombies' feet take their height from this formula, so changing it
// moves the two together. The result stays between -0.4 and 0.4 m.
float groundHeight(float x, float z) {
    return 0.4f * std::sin(x * 0.21f) * std::cos(z * 0.17f);
}

// Builds 61 x 61 vertices row by row along x, covering -60 to 60 m on both axes, then two
// triangles per cell that index into those rows.
TriangleList levelMesh() {
    TriangleList t;
    const float half = kGrid * kCell / 2;
    for (int j = 0; j <= kGrid; ++j)
        for (int i = 0; i <= kGrid; ++i) {
            const float x = i * kCell - half, z = j * kCell - half;
            t.vertices.push_back({x, groundHeight(x, z), z});
        }
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            // Rows are kGrid + 1 = 61 vertices long. The first cell has a = 0, b = 1, c = 61, d =
            // 62 and gives triangles (0, 61, 1) and (1, 61, 62), both wound so that their normals
            // point up.
            const uint32_t a = j * (kGrid + 1) + i, b = a + 1, c = a + kGrid + 1, d = c + 1;
            t.indices.insert(t.indices.end(), {a, c, b, b, c, d});
        }
    return t;
}

// Where the player runs (a circle) and where each zombie stands relative to it when it catches up: a
// ring from 1 to 6 metres, so a few dozen touch the player's trigger at any time.
glm::vec3 playerAt(int step) {
    // One step turns the angle by 0.02 * 0.08 = 0.0016 rad, which at a radius of 25 m is 0.04 m of
    // travel.
    const float a = step * kDt * 0.08f; // 2 m/s: the zombies (3 m/s) catch up
    const float x = 25 * std::cos(a), z = 25 * std::sin(a);
    return {x, groundHeight(x, z) + 0.1f, z};
}
glm::vec3 zombieOffset(int i) {
    // The radius repeats every 50 indices: i = 0 gives 1.0 m, 25 gives 3.5 m and 49 gives 5.9 m. A
    // 1.2 m trigger and a 0.4 m capsule meet at 1.6 m, so about 24 of the 200 slots lie within
    // reach.
    const float a = i * 2.39996f, r = 1.0f + 5.0f * (i % 50) / 50.0f;
    return {r * std::cos(a), 0, r * std::sin(a)};
}
// Spreads the zombies over nearly a full turn (200 * 0.0314 = 6.28 rad) at 40 m. The height is
// left at 0; both scenes set it from groundHeight().
glm::vec3 zombieStart(int i) {
    const float a = i * 0.0314f;
    return {40 * std::cos(a), 0, 40 * std::sin(a)};
}
glm::vec3 chase(const glm::vec3& from, const glm::vec3& goal) {
    glm::vec3 d = goal - from;
    d.y = 0;
    const float len = glm::length(d), step = kZombieSpeed * kDt;
    glm::vec3 p = len > step ? from + d / len * step : glm::vec3(goal.x, from.y, goal.z);
    p.y = groundHeight(p.x, p.z);
    return p;
}

// The scene built from engine components. build() must run once before frame(), which uses the
// pointers it stores; the objects were created through GameObject::Create and are not deleted
// here.
struct EngineChase {
    GameObject* player = nullptr;
    Rigidbody* playerBody = nullptr;
    std::vector<Transform*> zombies;
    int step = 0;

    void build() {
        Engine::initHeadless();
        // Google Benchmark may call a benchmark function several times while it settles the
        // iteration count, so each build starts by resetting the engine.
        Engine::resetForTests();
        Time::setFixedDeltaTime(kDt);
        const int enemy = LayerMask::NameToLayer("Enemy");
        // 200 zombies could form up to 19,900 pairs among themselves. RawChase leaves out the same
        // pairs through its filter masks, and the two must agree for the step times to be
        // comparable.
        Physics::IgnoreLayerCollision(enemy, enemy);
        GameObject& level = GameObject::Create("Level");
        level.setLayer(LayerMask::NameToLayer("Floor"));
        TriangleList mesh = levelMesh();
        level.AddComponent<MeshCollider>().setTriangles(std::move(mesh.vertices), std::move(mesh.indices));

        player = &GameObject::Create("Player");
        player->tag = "Player";
        player->setLayer(LayerMask::NameToLayer("Player"));
        player->transform().setPosition(playerAt(0));
        auto& body = player->AddComponent<CapsuleCollider>();
        body.setCenter({0, 1, 0});
        auto& reach = player->AddComponent<SphereCollider>(); // zombies touching it attack
        reach.setCenter({0, 1, 0});
        reach.setRadius(1.2f);
        reach.setIsTrigger(true);
        playerBody = &player->AddComponent<Rigidbody>();
        // Keeps the capsule upright; the angular factor of 0 does this in RawChase.
        playerBody->setConstraints(RigidbodyConstraints::FreezeRotation);

        for (int i = 0; i < kZombies; ++i) {
            GameObject& z = GameObject::Create("Zombie");
            z.setLayer(enemy);
            glm::vec3 p = zombieStart(i);
            p.y = groundHeight(p.x, p.z);
            z.transform().setPosition(p);
            auto& c = z.AddComponent<CapsuleCollider>();
            // A centre at 0.9 m with a height of 1.8 m puts the capsule's lower end at the
            // transform, so positions in this scene are at the feet.
            c.setCenter({0, 0.9f, 0});
            c.setRadius(0.4f);
            c.setHeight(1.8f);
            z.AddComponent<Rigidbody>().setIsKinematic(true);
            zombies.push_back(&z.transform());
        }
    }
    // What the game does in a frame with one fixed step: the player's physics move, the agents moving
    // their zombies, then the engine frame (whose fixed step is the physics step).
    void frame() {
        ++step;
        const glm::vec3 target = playerAt(step);
        // Only x and z are prescribed. The height is the body's own, so it remains the result of
        // the simulation, and the benchmark can check it afterwards.
        playerBody->MovePosition({target.x, playerBody->position().y, target.z});
        const glm::vec3 pp = player->transform().position();
        for (int i = 0; i < kZombies; ++i)
            zombies[i]->setPosition(chase(zombies[i]->position(), pp + zombieOffset(i)));
        World::step(kDt);
    }
};

// The same scene on a bare Bullet world: kinematic capsules pushed by hand, a dynamic player capsule
// with a trigger sphere found by walking the manifolds.
struct RawChase {
    std::unique_ptr<btDefaultCollisionConfiguration> config{new btDefaultCollisionConfiguration()};
    std::unique_ptr<btCollisionDispatcher> dispatcher{new btCollisionDispatcher(config.get())};
    std::unique_ptr<btDbvtBroadphase> broadphase{new btDbvtBroadphase()};
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver{new btSequentialImpulseConstraintSolver()};
    // Members are initialised in declaration order, so the four parts passed here must stay
    // declared above the world.
    std::unique_ptr<btDiscreteDynamicsWorld> world{
        new btDiscreteDynamicsWorld(dispatcher.get(), broadphase.get(), solver.get(), config.get())};
    TriangleList mesh = levelMesh();
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> meshData;
    std::unique_ptr<btBvhTriangleMeshShape> meshShape;
    std::unique_ptr<btCollisionObject> level;
    // Bullet's capsule height is the distance between the two sphere centres: 0.4 + 1.0 + 0.4 =
    // 1.8 m in total, as in the engine scene. The player's shape below comes to 2.0 m.
    std::unique_ptr<btCapsuleShape> capsule{new btCapsuleShape(0.4f, 1.0f)};
    std::unique_ptr<btCapsuleShape> playerShape{new btCapsuleShape(0.5f, 1.0f)};
    std::unique_ptr<btSphereShape> reachShape{new btSphereShape(1.2f)};
    std::vector<std::unique_ptr<btRigidBody>> zombies;
    std::unique_ptr<btRigidBody> player;
    std::unique_ptr<btCollisionObject> reach;
    int step = 0;
    // Number of trigger manifolds with a real overlap after the latest frame(), recounted each
    // time.
    int touching = 0;

    RawChase() {
        world->setForceUpdateAllAabbs(false);
        indices.assign(mesh.indices.begin(), mesh.indices.end());
        // Bullet keeps these pointers and does not copy the arrays, so mesh.vertices and indices
        // must not be resized after this. The vertex pointer is a float pointer passed as
        // btScalar, which needs a single-precision Bullet build.
        meshData.reset(new btTriangleIndexVertexArray(static_cast<int>(indices.size() / 3), indices.data(),
                                                      3 * sizeof(int), static_cast<int>(mesh.vertices.size()),
                                                      &mesh.vertices[0].x, sizeof(glm::vec3)));
        // The bounding volume tree is built here from the current vertices; later edits to them
        // would not reach it.
        meshShape.reset(new btBvhTriangleMeshShape(meshData.get(), true));
        level.reset(new btCollisionObject());
        level->setCollisionShape(meshShape.get());
        level->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        level->forceActivationState(ISLAND_SLEEPING); // its bounds are not refreshed every step
        // Groups as the engine filters: the level meets the player only, zombies meet the player and its
        // trigger, the trigger meets zombies.
        world->addCollisionObject(level.get(), btBroadphaseProxy::StaticFilter,
                                  btBroadphaseProxy::DefaultFilter);
        for (int i = 0; i < kZombies; ++i) {
            // Mass 0 and no motion state: the world transform that frame() writes is the one
            // Bullet uses.
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, capsule.get());
            glm::vec3 p = zombieStart(i);
            // Bullet places a capsule by its centre, 0.9 m above the feet. frame() subtracts this
            // before calling chase() and adds it back afterwards.
            p.y = groundHeight(p.x, p.z) + 0.9f;
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            zombies.emplace_back(new btRigidBody(info));
            btRigidBody& z = *zombies.back();
            // A body built with mass 0 is marked static; a kinematic one is not.
            z.setCollisionFlags((z.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                btCollisionObject::CF_KINEMATIC_OBJECT);
            // Bodies moved by writing transforms have no velocity to keep them awake, and with
            // forced bounds updates off a sleeping one would keep its old bounds.
            z.setActivationState(DISABLE_DEACTIVATION);
            // A pair needs both masks to accept the other's group. This mask lacks
            // KinematicFilter, the zombies' own group, so no zombie is paired with another.
            world->addRigidBody(&z, btBroadphaseProxy::KinematicFilter,
                                btBroadphaseProxy::DefaultFilter | btBroadphaseProxy::SensorTrigger);
        }
        btVector3 inertia;
        playerShape->calculateLocalInertia(80, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(80, nullptr, playerShape.get(), inertia);
        const glm::vec3 p = playerAt(0);
        info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y + 1, p.z));
        player.reset(new btRigidBody(info));
        player->setAngularFactor(0);
        // Without explicit filters Bullet gives a dynamic body the DefaultFilter group and a mask
        // of all groups. It therefore meets the level and the zombies, but not the trigger, whose
        // mask accepts KinematicFilter only.
        world->addRigidBody(player.get());
        reach.reset(new btCollisionObject());
        reach->setCollisionShape(reachShape.get());
        // Contacts are still generated for this object, but nothing is pushed by it.
        reach->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                                 btCollisionObject::CF_NO_CONTACT_RESPONSE);
        reach->setActivationState(DISABLE_DEACTIVATION);
        world->addCollisionObject(reach.get(), btBroadphaseProxy::SensorTrigger,
                                  btBroadphaseProxy::KinematicFilter);
    }
    void frame() {
        ++step;
        const glm::vec3 target = playerAt(step);
        btTransform pt = player->getWorldTransform();
        pt.setOrigin(btVector3(target.x, pt.getOrigin().y(), target.z));
        player->setWorldTransform(pt);
        // The trigger is a separate object, so it has to be carried along with the player before
        // every step.
        reach->setWorldTransform(pt);
        const glm::vec3 pp(pt.getOrigin().x(), pt.getOrigin().y() - 1, pt.getOrigin().z());
        for (int i = 0; i < kZombies; ++i) {
            btTransform t = zombies[i]->getWorldTransform();
            const glm::vec3 feet(t.getOrigin().x(), t.getOrigin().y() - 0.9f, t.getOrigin().z());
            const glm::vec3 n = chase(feet, pp + zombieOffset(i));
            t.setOrigin(btVector3(n.x, n.y + 0.9f, n.z));
            zombies[i]->setWorldTransform(t);
        }
        // With zero substeps Bullet advances by exactly the time given, one step of kDt, without
        // accumulating time or interpolating.
        world->stepSimulation(kDt, 0, kDt);
        touching = 0;
        // A manifold can exist while only the bounds overlap, and its points can have a positive
        // distance. A pair therefore counts only if some point is at or below zero, and the break
        // keeps it from counting twice.
        for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
            const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
            if (m->getBody0() != reach.get() && m->getBody1() != reach.get()) continue;
            for (int j = 0; j < m->getNumContacts(); ++j)
                if (m->getContactPoint(j).getDistance() <= 0) {
                    ++touching;
                    break;
                }
        }
    }
};

void BM_PhysicsStep_Chase200(benchmark::State& state) {
    EngineChase chase;
    chase.build();
    for (int i = 0; i < 600; ++i) // let the zombies catch up
        chase.frame();
    // Read after the warm-up, so that building the scene and its first 600 frames are left out of
    // the count.
    const size_t allocs = bench_alloc::allocations();
    for (auto _ : state)
        chase.frame();
    // Heap allocations of the engine's C++ code (Bullet pools its own memory).
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench_alloc::allocations() - allocs) / static_cast<double>(state.iterations());
    // These counters read the live scene and must come before the reset at the end.
    state.counters["trigger_pairs"] = static_cast<double>(Physics::triggerPairCount());
    state.counters["broadphase_pairs"] = static_cast<double>(Physics::broadphasePairCount());
    state.counters["player_y"] = chase.player->transform().position().y;
    state.counters["level_triangles"] = static_cast<double>(levelMesh().indices.size() / 3);
    // The figure means nothing unless the zombies reach the player and the player stays on the level.
    if (Physics::triggerPairCount() == 0) state.SkipWithError("no zombie touches the player's trigger");
    // The ground never goes below -0.4 m, so a height under -1 m means the player is no longer
    // standing on it.
    if (chase.player->transform().position().y < -1.0f)
        state.SkipWithError("the player fell through the level");
    Engine::resetForTests();
}
BENCHMARK(BM_PhysicsStep_Chase200)->Unit(benchmark::kMicrosecond);

// Uses the same warm-up and movement as the engine benchmark. The timed frame includes the walk
// over the manifolds, which is how this scene finds its trigger contacts.
void BM_RawBulletStep_Chase200(benchmark::State& state) {
    RawChase chase;
    for (int i = 0; i < 600; ++i)
        chase.frame();
    for (auto _ : state)
        chase.frame();
    state.counters["trigger_pairs"] = chase.touching;
    state.counters["broadphase_pairs"] =
        static_cast<double>(chase.world->getPairCache()->getNumOverlappingPairs());
    if (chase.touching == 0) state.SkipWithError("no zombie touches the player's trigger");
}
BENCHMARK(BM_RawBulletStep_Chase200)->Unit(benchmark::kMicrosecond);

// Rays as the gun and the floor aim cast them: from above the ground, mostly level, some down.
std::vector<Ray> rays() {
    // The fixed seed gives both ray benchmarks the same 256 rays.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-50, 50), dir(-1, 1);
    std::vector<Ray> out;
    for (int i = 0; i < 256; ++i) {
        Ray r;
        r.origin = {pos(rng), 1.2f, pos(rng)};
        // Every fourth ray has y = -1 before normalising and points clearly down; the others stay
        // within 0.05 of level.
        r.direction = glm::normalize(glm::vec3(dir(rng), i % 4 == 0 ? -1.0f : dir(rng) * 0.05f, dir(rng)));
        out.push_back(r);
    }
    return out;
}

void BM_Raycast_Physics(benchmark::State& state) {
    EngineChase chase;
    chase.build();
    // 100 steps are 2 s, in which a zombie covers at most 6 m, so the horde is still spread out
    // when the rays are cast.
    for (int i = 0; i < 100; ++i)
        chase.frame();
    const auto list = rays();
    const int mask = LayerMask::GetMask({"Floor", "Enemy"});
    size_t i = 0, hits = 0;
    RaycastHit hit;
    const size_t allocs = bench_alloc::allocations();
    for (auto _ : state) {
        // The mask of 255 wraps the index from 255 back to 0. It fits only because rays() returns
        // 256 entries, a power of two.
        hits += Physics::Raycast(list[i++ & 255], hit, 100.0f, mask);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["allocs_per_ray"] =
        static_cast<double>(bench_alloc::allocations() - allocs) / static_cast<double>(state.iterations());
    state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    Engine::resetForTests();
}
BENCHMARK(BM_Raycast_Physics)->Unit(benchmark::kNanosecond);

void BM_Raycast_RawBullet(benchmark::State& state) {
    RawChase chase;
    for (int i = 0; i < 100; ++i)
        chase.frame();
    const auto list = rays();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& r = list[i++ & 255];
        // Bullet casts between two points, so the end lies 100 m along the direction, the same
        // reach as in the engine benchmark.
        const glm::vec3 to = r.origin + r.direction * 100.0f;
        const btVector3 from(r.origin.x, r.origin.y, r.origin.z), end(to.x, to.y, to.z);
        // The callback's default filter is the DefaultFilter group with all groups accepted. The
        // level, zombies and player can be hit; the trigger's mask rules it out.
        btCollisionWorld::ClosestRayResultCallback cb(from, end);
        chase.world->rayTest(from, end, cb);
        hits += cb.hasHit();
        benchmark::DoNotOptimize(cb.m_hitPointWorld);
    }
    state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Raycast_RawBullet)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
