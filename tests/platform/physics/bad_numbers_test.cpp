// Numbers that are not finite (a division by zero in game code) never reach Bullet: the body, the
// controller or the query keeps working once the numbers are sound again.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/platform/physics/physics_fixture.hpp"

using namespace engine;

namespace {

// Feeds NaN and infinity through rigid body, transform, character controller and raycast calls,
// then makes similar calls with sound numbers to show that nothing stayed poisoned. The body test
// takes each table entry through one cycle: settle, clear the log, inject the bad value, step,
// count the warnings, then move to a goal and look for the body there. World, stepping and log
// come from the fixture.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class PhysicsBadNumbers : public physics_test::PhysicsTest {};

bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The ray starts 5 units before p on z and runs 10 along +z, so for p.z = 0 it covers -5 to 5.
// Comparing addresses makes a hit on some other object count as a miss.
bool hitsAt(const glm::vec3& p, const GameObject& expected) {
    RaycastHit hit;
    return Physics::Raycast(Ray{p + glm::vec3(0, 0, -5), {0, 0, 1}}, hit, 10.0f) &&
           &hit.collider->gameObject() == &expected;
}

TEST_F(PhysicsBadNumbers, BodiesIgnoreThemAndWorkOnAfterwards) {
    struct Case {
        const char* name;
        bool kinematic;
        std::function<void(GameObject&, Rigidbody&)> bad;
    };
    const std::vector<Case> cases = {
        {"kinematic transform NaN", true,
         [](GameObject& go, Rigidbody&) {
             go.transform().setPosition({kNaN, 0, 0});
         }},
        {"kinematic MovePosition infinite", true,
         [](GameObject&, Rigidbody& rb) {
             rb.MovePosition({0, kInf, 0});
         }},
        {"kinematic MoveRotation NaN", true,
         [](GameObject&, Rigidbody& rb) { rb.MoveRotation(glm::quat(kNaN, 0, 0, 0)); }},
        {"dynamic transform NaN", false,
         [](GameObject& go, Rigidbody&) {
             go.transform().setPosition({0, kNaN, 0});
         }},
        {"dynamic velocity NaN", false,
         [](GameObject&, Rigidbody& rb) {
             rb.setVelocity({kNaN, 0, 0});
         }},
        {"dynamic force infinite", false,
         [](GameObject&, Rigidbody& rb) {
             rb.AddForce({0, kInf, 0}, ForceMode::Impulse);
         }},
        {"dynamic drag NaN", false, [](GameObject&, Rigidbody& rb) { rb.setDrag(kNaN); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& go = make("Body", {0, 0, 0});
        box(go, {1, 1, 1});
        auto& rb = go.AddComponent<Rigidbody>();
        rb.setIsKinematic(c.kinematic);
        rb.setUseGravity(false);
        steps(1);
        // Cleared after the settling step, so that only lines caused by the bad value are counted.
        log->clear();
        c.bad(go, rb);
        steps(2);
        size_t told = 0;
        for (const std::string& line : log->texts())
            told +=
                line.rfind("Rigidbody on 'Body': ", 0) == 0 && line.find("not finite") != std::string::npos;
        // Two steps follow the bad value, so a warning repeated on each step would count 2 and
        // fail.
        EXPECT_EQ(told, 1u) << "told once";
        const glm::vec3 goal(3, 1, 0);
        if (c.kinematic)
            rb.MovePosition(goal);
        else
            go.transform().setPosition(goal);
        steps(2);
        const glm::vec3 p = go.transform().position();
        EXPECT_NEAR(p.x, goal.x, 1e-3f);
        EXPECT_NEAR(p.y, goal.y, 1e-3f);
        EXPECT_TRUE(finite(rb.velocity()));
        EXPECT_TRUE(hitsAt(goal, go)) << "the body is still in the world, where it was put";
        // Each case spawns a "Body" at the origin; one left over could collide with the next or
        // answer its raycast.
        DestroyImmediate(&go);
    }
}

TEST_F(PhysicsBadNumbers, ControllerAndQueriesIgnoreThem) {
    floor();
    GameObject& player = make("Player", {0, 0.1f, 0});
    auto& cc = player.AddComponent<CharacterController>();
    cc.setCenter({0, 1, 0});
    steps(1);
    // Starting at 0.1 and moving down 0.2 presses the controller onto the floor, which gives the
    // grounded state that the bad moves must not spoil.
    cc.Move({0, -0.2f, 0});
    ASSERT_TRUE(cc.isGrounded());
    cc.Move({kNaN, 0, 0});
    cc.Move({0, 0, kInf});
    EXPECT_TRUE(finite(player.transform().position()));
    cc.Move({1, -0.1f, 0});
    EXPECT_NEAR(player.transform().position().x, 1.0f, 1e-3f);
    EXPECT_TRUE(cc.isGrounded());

    EXPECT_FALSE(Physics::Raycast(Ray{{kNaN, 1, 0}, {0, -1, 0}}, 10.0f));
    EXPECT_FALSE(Physics::Raycast(Ray{{0, 1, 0}, {0, kNaN, 0}}, 10.0f));
    EXPECT_TRUE(Physics::Raycast(Ray{{0, 1, 0}, {0, -1, 0}}, 10.0f));
}

} // namespace
