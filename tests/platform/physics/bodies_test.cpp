// Rigid bodies: gravity, kinematic moves, frozen axes, drag, bodies added at run time, and the dead
// zombie whose body stays where it fell.
#include <gtest/gtest.h>

#include "tests/platform/physics/physics_fixture.hpp"

using namespace engine;

namespace {

// Steps small scenes by a fixed number of physics steps and compares positions, velocities,
// raycast hits and pair counts with hand-worked results. At 0.02 s a step, 50 steps make one
// second. Bodies are configured first and stepped afterwards, because moves and forces show in the
// transform only once a step has run. Several tests then change a body midway, by teleport,
// freezing, adding or removing it, and step again to see what its colliders do.
class PhysicsBodies : public physics_test::PhysicsTest {};

TEST_F(PhysicsBodies, GravityKinematicAndFrozenAxes) {
    struct Case {
        const char* name;
        bool kinematic, gravity;
        RigidbodyConstraints constraints;
        glm::vec3 velocity;
        glm::vec3 expected; // after 1 s from (0, 10, 0)
        // Per axis, in units. Step-by-step integration falls a little further than the formula:
        // 9.81 * 0.02 * 0.02 * (1 + ... + 50) is about 5.00 against 4.905, hence 0.15 for falling
        // cases and far less for the others.
        float tolerance;
    };
    using RC = RigidbodyConstraints;
    const std::vector<Case> cases = {
        {"falls", false, true, RC::None, {0, 0, 0}, {0, 10 - 0.5f * 9.81f, 0}, 0.15f},
        {"no gravity keeps its velocity", false, false, RC::None, {2, 0, 0}, {2, 10, 0}, 0.01f},
        {"kinematic ignores gravity and velocity", true, true, RC::None, {2, 0, 0}, {0, 10, 0}, 1e-4f},
        {"frozen Y does not fall", false, true, RC::FreezePositionY, {3, 5, 0}, {3, 10, 0}, 0.01f},
        {"frozen X and Z fall straight",
         false,
         true,
         RC::FreezePositionX | RC::FreezePositionZ,
         {3, 0, 3},
         {0, 10 - 0.5f * 9.81f, 0},
         0.15f},
        {"frozen all", false, true, RC::FreezeAll, {3, 3, 3}, {0, 10, 0}, 1e-4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case spawns its ball at the same point, so the world is emptied first to keep
        // balls of earlier cases out of the way.
        Engine::resetForTests();
        Time::setFixedDeltaTime(0.02);
        GameObject& go = make("Ball", {0, 10, 0});
        go.AddComponent<SphereCollider>();
        auto& rb = go.AddComponent<Rigidbody>();
        rb.setIsKinematic(c.kinematic);
        rb.setUseGravity(c.gravity);
        rb.setConstraints(c.constraints);
        rb.setVelocity(c.velocity);
        steps(50);
        const glm::vec3 p = go.transform().position();
        EXPECT_NEAR(p.x, c.expected.x, c.tolerance);
        EXPECT_NEAR(p.y, c.expected.y, c.tolerance);
        EXPECT_NEAR(p.z, c.expected.z, c.tolerance);
    }
}

TEST_F(PhysicsBodies, FrozenRotationDoesNotTurn) {
    GameObject& go = make("Box", {0, 10, 0});
    box(go, {1, 1, 1});
    auto& rb = go.AddComponent<Rigidbody>();
    rb.setUseGravity(false);
    rb.setConstraints(RigidbodyConstraints::FreezeRotation);
    rb.setAngularVelocity({3, 3, 3});
    rb.AddTorque({10, 0, 0}, ForceMode::Impulse);
    steps(20);
    // q and -q are the same rotation, so the sign of the dot product is dropped. A value above
    // 0.9999 allows a turn of about 1.6 degrees at most.
    EXPECT_GT(std::abs(glm::dot(go.transform().rotation(), glm::quat(1, 0, 0, 0))), 0.9999f);
}

TEST_F(PhysicsBodies, MovePositionAppliesInTheNextStep) {
    GameObject& go = make("Mover", {0, 0, 0});
    go.AddComponent<CapsuleCollider>();
    auto& rb = go.AddComponent<Rigidbody>();
    rb.setIsKinematic(true);
    rb.MovePosition({1, 0, 0});
    EXPECT_EQ(go.transform().position(), glm::vec3(0, 0, 0)) << "a physics move waits for the step";
    // Moves made on frames without a step add up from the pending target.
    rb.MovePosition(rb.position() + glm::vec3(1, 0, 0));
    // position() already reports the pending target, 0 + 1 + 1 = 2, while the transform still
    // stands at 0. Were it to return the transform's place, the second move would end at 1.
    EXPECT_EQ(rb.position(), glm::vec3(2, 0, 0));
    steps(1);
    EXPECT_NEAR(go.transform().position().x, 2.0f, 1e-5f);
    EXPECT_NEAR(rb.velocity().x, 2.0f / 0.02f, 1e-2f) << "a kinematic move has the velocity of its travel";
    rb.MoveRotation(quatFromEuler({0, 90, 0}));
    steps(1);
    EXPECT_NEAR(go.transform().eulerAngles().y, 90.0f, 1e-3f);
}

TEST_F(PhysicsBodies, DynamicBodyRestsOnTheFloorAndFollowsATeleport) {
    floor();
    GameObject& go = make("Ball", {0, 3, 0});
    auto& s = go.AddComponent<SphereCollider>();
    s.setRadius(0.5f);
    go.AddComponent<Rigidbody>();
    steps(150);
    EXPECT_NEAR(go.transform().position().y, 0.5f, 0.05f);
    go.transform().setPosition({10, 5, 0}); // moved by code: the body starts from there
    steps(1);
    EXPECT_NEAR(go.transform().position().x, 10.0f, 1e-4f);
    // One step of gravity from rest lowers the ball by only about 0.004, so falling below 4.9
    // would mean it had not started from the new place.
    EXPECT_GT(go.transform().position().y, 4.9f);
}

TEST_F(PhysicsBodies, DeadZombieBodyStaysWhereItFell) {
    floor();
    GameObject& zombie = make("Zombie", {0, 2, 0});
    auto& capsule = zombie.AddComponent<CapsuleCollider>();
    // Raising the capsule by 1 puts the object's position at its feet, which is why it comes to
    // rest near y = 0.
    capsule.setCenter({0, 1, 0});
    auto& rb = zombie.AddComponent<Rigidbody>();
    rb.setConstraints(RigidbodyConstraints::FreezeRotation);
    steps(100);
    const glm::vec3 fell = zombie.transform().position();
    EXPECT_NEAR(fell.y, 0.0f, 0.05f);
    // The death step: collider off; kinematic, no gravity, every axis frozen.
    capsule.setEnabled(false);
    rb.setIsKinematic(true);
    rb.setUseGravity(false);
    rb.setConstraints(RigidbodyConstraints::FreezeAll);
    steps(100);
    // Compared without a tolerance: a frozen kinematic body must not drift at all in 2 s, even
    // with no collider to hold it on the floor.
    EXPECT_EQ(zombie.transform().position(), fell);
    EXPECT_EQ(Physics::Raycast(Ray{{0, 1, -5}, {0, 0, 1}}, 10.0f), false) << "its collider is off";
}

TEST_F(PhysicsBodies, AddedRigidbodyWithDragFallsAndSlows) {
    // Props stand as static boxes until an explosion adds bodies to them.
    GameObject& slow = make("Crate", {0, 100, 0});
    auto& crateBox = box(slow, {1, 1, 1});
    GameObject& fast = make("Barrel", {5, 100, 0});
    box(fast, {1, 1, 1});
    steps(10);
    EXPECT_EQ(slow.transform().position().y, 100.0f);
    EXPECT_EQ(crateBox.attachedRigidbody(), nullptr);

    auto& rb = slow.AddComponent<Rigidbody>();
    rb.setDrag(1);
    fast.AddComponent<Rigidbody>();
    EXPECT_EQ(crateBox.attachedRigidbody(), &rb);
    steps(150); // 3 s
    // The crate falls along -y, so the sign is flipped to get a positive speed. After 3 s at drag
    // 1 it has reached about 95 percent of its final speed, roughly 9.5.
    const float v = -rb.velocity().y;
    // With drag 1 the fall speed approaches g * (1 + dt) / drag, about 10 m/s; without it, g * t.
    EXPECT_GT(v, 8.0f);
    EXPECT_LT(v, 10.1f);
    // Undamped, 3 s of falling gives about 29.4, so the bound of 25 clearly separates the barrel
    // from the crate.
    EXPECT_GT(-fast.GetComponent<Rigidbody>()->velocity().y, 25.0f);
    EXPECT_LT(slow.transform().position().y, 80.0f);
    EXPECT_GT(slow.transform().position().y, fast.transform().position().y);
}

TEST_F(PhysicsBodies, RemovedBodyLeavesItsCollidersStatic) {
    GameObject& go = make("Crate", {0, 5, 0});
    auto& b = box(go, {1, 1, 1});
    auto& rb = go.AddComponent<Rigidbody>();
    steps(10);
    DestroyImmediate(&rb);
    // Read after the removal, while the crate hangs in mid-air, so the exact comparison below
    // catches any further fall.
    const float y = go.transform().position().y;
    EXPECT_EQ(b.attachedRigidbody(), nullptr);
    steps(10);
    EXPECT_EQ(go.transform().position().y, y);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray{{0, y, -5}, {0, 0, 1}}, hit, 10.0f));
    EXPECT_EQ(hit.collider.get(), &b);
}

TEST_F(PhysicsBodies, KinematicZombiesMakeNoPairsWithTheGroundOrEachOther) {
    floor();
    for (int i = 0; i < 10; ++i) {
        GameObject& z = make("Zombie", {i * 0.5f, 0, 0});
        z.AddComponent<CapsuleCollider>().setCenter({0, 1, 0});
        z.AddComponent<Rigidbody>().setIsKinematic(true);
    }
    steps(3);
    // The capsules stand half a unit apart on the floor, so zero means that such pairs are
    // filtered out, not that the objects are far from each other.
    EXPECT_EQ(Physics::broadphasePairCount(), 0u);
    // Placed low at the first zombie's x and z, so a single step is enough for pairs to appear.
    GameObject& ball = make("Ball", {0, 0.4f, 0});
    ball.AddComponent<SphereCollider>();
    ball.AddComponent<Rigidbody>();
    steps(1);
    EXPECT_GT(Physics::broadphasePairCount(), 0u) << "a dynamic body meets the floor and the zombies";
}

} // namespace
