// Ray casts against layer masks.
#include <gtest/gtest.h>

#include "platform/core/layers.hpp"
#include "tests/platform/physics/physics_fixture.hpp"

using namespace engine;

namespace {

// Casts rays from near the origin at boxes placed along +z and checks which collider answers, how
// far away it is and what the hit record holds. Scenes are built with target, whose one metre
// cubes have their near face at z - 0.5, and the distance limits rest on that. Most tests cast
// straight after building, so new colliders are visible to queries without a physics step; a
// kinematic body that is moved later does need one.
class PhysicsRaycast : public physics_test::PhysicsTest {
public:
    int shootable = LayerMask::NameToLayer("Shootable");
    // A mask holds one bit per layer, so the layer index becomes a shift. The name must resolve,
    // since a negative index cannot be shifted.
    int shootableMask = 1 << LayerMask::NameToLayer("Shootable");

    GameObject& target(const std::string& name, float z, int layer, bool withBody = false) {
        GameObject& go = make(name, {0, 0, z});
        go.setLayer(layer);
        box(go, {1, 1, 1});
        // Kinematic, so gravity does not pull the target away when a test runs a step.
        if (withBody) go.AddComponent<Rigidbody>().setIsKinematic(true);
        return go;
    }
};

TEST_F(PhysicsRaycast, MasksAndDistances) {
    struct Case {
        const char* name;
        // Kept as a function so that the scene is built after the reset in the loop, not while the
        // table is filled.
        std::function<void(PhysicsRaycast&)> scene;
        float maxDistance;
        int mask;
        const char* expected; // object name, or null for no hit
    };
    // The two length cases bracket the near face of a box at z = 10: it lies at 9.5, so a limit of
    // 9.4 misses and 9.6 hits.
    const std::vector<Case> cases = {
        {"nearest hit wins",
         [](PhysicsRaycast& t) {
             t.target("Far", 10, t.shootable);
             t.target("Near", 5, t.shootable);
         },
         100, shootableMask, "Near"},
        {"a wall on the mask stops the ray",
         [](PhysicsRaycast& t) {
             t.target("Zombie", 10, t.shootable, true);
             t.target("Wall", 5, t.shootable);
         },
         100, shootableMask, "Wall"},
        {"another layer is passed through",
         [](PhysicsRaycast& t) {
             t.target("Zombie", 10, t.shootable, true);
             t.target("Crate", 5, 0);
         },
         100, shootableMask, "Zombie"},
        {"maximum length respected", [](PhysicsRaycast& t) { t.target("Zombie", 10, t.shootable); }, 9.4f,
         shootableMask, nullptr},
        {"just long enough", [](PhysicsRaycast& t) { t.target("Zombie", 10, t.shootable); }, 9.6f,
         shootableMask, "Zombie"},
        {"switched-off collider is not hit",
         [](PhysicsRaycast& t) {
             t.target("Zombie", 10, t.shootable);
             t.target("Ghost", 5, t.shootable).GetComponent<BoxCollider>()->setEnabled(false);
         },
         100, shootableMask, "Zombie"},
        {"Ignore Raycast layer is skipped by default",
         [](PhysicsRaycast& t) {
             t.target("Zombie", 10, 0);
             // Layer 2 is the one the default mask leaves out, so the nearer box is passed over
             // for the one behind it.
             t.target("Hidden", 5, 2);
         },
         100, Physics::kDefaultRaycastLayers, "Zombie"},
        {"a body's collider on another layer is passed through",
         [](PhysicsRaycast& t) {
             t.target("Zombie", 10, t.shootable);
             GameObject& body = t.make("Body", {0, 0, 5});
             // The body's object is on the mask but has no collider of its own. The child that
             // carries the collider is not given that layer, so filtering has to go by the
             // collider's object, not by the body's.
             body.setLayer(t.shootable);
             body.AddComponent<Rigidbody>().setIsKinematic(true);
             GameObject& part = t.make("Part", {0, 0, 5}, &body);
             t.box(part, {1, 1, 1});
         },
         100, shootableMask, "Zombie"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::resetForTests();
        c.scene(*this);
        RaycastHit hit;
        const Ray ray{{0, 0, 0}, {0, 0, 1}};
        const bool got = Physics::Raycast(ray, hit, c.maxDistance, c.mask);
        EXPECT_EQ(got, c.expected != nullptr);
        // The overload without a hit record has to give the same answer as the one that fills it.
        EXPECT_EQ(Physics::Raycast(ray, c.maxDistance, c.mask), got);
        // A wrong result has already been reported above; this guard keeps it from reading an
        // empty record or comparing with a null name.
        if (got && c.expected) {
            ASSERT_TRUE(hit.collider);
            EXPECT_EQ(hit.collider->gameObject().name, c.expected);
            EXPECT_EQ(hit.transform(), &hit.collider->transform());
        }
    }
}

TEST_F(PhysicsRaycast, HitRecordsPointNormalDistanceAndBody) {
    GameObject& z = target("Zombie", 10, shootable, true);
    RaycastHit hit;
    // The ray starts 0.2 above the box's centre line, so the hit point's height tells the surface
    // point apart from the object's position.
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0.2f, 0}, {0, 0, 1}}, hit, 100, shootableMask));
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
    EXPECT_NEAR(hit.point.z, 9.5f, 1e-3f);
    EXPECT_NEAR(hit.point.y, 0.2f, 1e-3f);
    // The normal points back towards the ray's origin, against its direction.
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    EXPECT_EQ(hit.rigidbody(), z.GetComponent<Rigidbody>());
    // The record keeps a checked reference: once the collider is gone it tests false.
    DestroyImmediate(&z);
    EXPECT_FALSE(hit.collider);
    EXPECT_EQ(hit.transform(), nullptr);
}

TEST_F(PhysicsRaycast, TriggersAreHitUnlessTurnedOff) {
    GameObject& zone = target("Zone", 5, 0);
    zone.GetComponent<BoxCollider>()->setIsTrigger(true);
    target("Wall", 10, 0);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_EQ(hit.collider->gameObject().name, "Zone");
    // The same ray now has to go on to the wall behind the zone, not merely report no hit.
    Physics::setQueriesHitTriggers(false);
    ASSERT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_EQ(hit.collider->gameObject().name, "Wall");
}

TEST_F(PhysicsRaycast, KinematicBodySeenWhereTheLastStepPutIt) {
    GameObject& z = target("Zombie", 10, shootable, true);
    z.transform().setPosition({0, 0, 20});
    // The old near face at 9.5 is within the 15 m limit and the new one at 19.5 is not, so a hit
    // means the query still uses the pose from before the move.
    EXPECT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, 15, shootableMask)) << "not stepped yet";
    steps(1);
    EXPECT_FALSE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, 15, shootableMask));
}

TEST_F(PhysicsRaycast, DegenerateRaysHitNothing) {
    target("Wall", 5, 0);
    // A zero direction, a zero length and a negative length each count as a miss, although a wall
    // stands ahead.
    EXPECT_FALSE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 0}}));
    EXPECT_FALSE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, 0.0f));
    EXPECT_FALSE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 1}}, -1.0f));
    EXPECT_TRUE(Physics::Raycast(Ray{{0, 0, 0}, {0, 0, 3}})) << "directions need not be unit length";
}

} // namespace
