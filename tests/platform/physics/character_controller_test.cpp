// CharacterController.Move: walls, steps, slopes and the grounded test.
#include <gtest/gtest.h>

#include "tests/platform/physics/physics_fixture.hpp"

using namespace engine;

namespace {

// Drives a character controller through scripted moves and checks where it ends up, what it
// reports touching and which trigger it enters. Each test builds its static geometry and then
// calls spawn, which sets the pointers that walk and feet depend on. Expected positions follow
// from the size set in spawn plus the controller's own skin width. Apart from the trigger test,
// nothing here runs a physics step: moves take effect as soon as they are called.
class PhysicsCharacterController : public physics_test::PhysicsTest {
public:
    CharacterController* cc = nullptr;
    GameObject* walker = nullptr;

    // An upright controller with its feet at `feet` (centre one metre above them).
    void spawn(const glm::vec3& feet) {
        walker = &make("Follower", feet);
        cc = &walker->AddComponent<CharacterController>();
        // Half the height of 2, so the shape's bottom falls on the object's origin and feet() can
        // read the transform position directly.
        cc->setCenter({0, 1, 0});
        cc->setRadius(0.5f);
        cc->setHeight(2.0f);
    }
    // Walks like the follower does: horizontal speed plus gravity, in fixed-size moves.
    void walk(const glm::vec3& horizontalPerMove, int moves) {
        // The constant downward part keeps pressing the controller onto the ground, so the
        // grounded state stays meaningful while it walks.
        for (int i = 0; i < moves; ++i)
            cc->Move(horizontalPerMove + glm::vec3(0, -0.05f, 0));
    }
    glm::vec3 feet() const { return walker->transform().position(); }
};

TEST_F(PhysicsCharacterController, FallsLandsAndIsGrounded) {
    floor();
    spawn({0, 3, 0});
    cc->Move({0, -0.1f, 0});
    EXPECT_FALSE(cc->isGrounded());
    // Forty moves of 0.2 allow 8 m of fall for a drop of about 2.9 m; the cap just ends the loop
    // if landing is never reported.
    for (int i = 0; i < 40 && !cc->isGrounded(); ++i)
        cc->Move({0, -0.2f, 0});
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_NEAR(feet().y, cc->skinWidth(), 0.02f) << "stands one skin above the floor";
    EXPECT_TRUE(cc->collisionFlags() & CollidedBelow);
    // A jump leaves the ground.
    cc->Move({0, 0.5f, 0});
    EXPECT_FALSE(cc->isGrounded());
}

TEST_F(PhysicsCharacterController, WallsStopAndSlide) {
    floor();
    GameObject& wall = make("Wall", {3, 1, 0});
    box(wall, {1, 2, 20}); // face at x = 2.5
    spawn({0, 0.1f, 0});
    // Asks for 6 m along x and 3 m along z. The wall takes the x part, and nearly all of the z
    // part has to survive.
    walk({0.1f, 0, 0.05f}, 60);
    EXPECT_NEAR(feet().x, 2.5f - 0.5f - cc->skinWidth(), 0.03f);
    EXPECT_GT(feet().z, 2.5f) << "slides along the wall";
    EXPECT_TRUE(cc->collisionFlags() & CollidedSides);
}

TEST_F(PhysicsCharacterController, StepsAndSlopes) {
    struct Case {
        const char* name;
        float stepHeight;  // a block ahead, or
        float rampDegrees; // a ramp ahead
        bool climbs;
    };
    // spawn sets neither the step offset nor the slope limit, so these cases bracket the
    // controller's default limits.
    const std::vector<Case> cases = {
        {"low step", 0.2f, 0, true},  {"step at the limit", 0.28f, 0, true}, {"high step", 0.5f, 0, false},
        {"gentle ramp", 0, 30, true}, {"steep ramp", 0, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::resetForTests();
        floor();
        if (c.stepHeight > 0) {
            GameObject& block = make("Block", {5, c.stepHeight / 2, 0});
            box(block, {6, c.stepHeight, 6}); // front face at x = 2
        } else {
            // The centre lies half the plank's length up the slope: at 30 degrees that is (7.2,
            // 3), which puts the lower end at x = 2, y = 0.
            const float a = glm::radians(c.rampDegrees);
            // A 12 m plank rising from x = 2 along +x.
            GameObject& ramp = make("Ramp", {2 + 6 * std::cos(a), 6 * std::sin(a), 0});
            ramp.transform().setEulerAngles({0, 0, c.rampDegrees});
            box(ramp, {12, 0.1f, 6});
        }
        spawn({0, 0.05f, 0});
        walk({0, 0, 0}, 5);
        ASSERT_TRUE(cc->isGrounded());
        walk({0.05f, 0, 0}, 100); // 5 m of intended travel
        if (c.climbs) {
            EXPECT_GT(feet().x, 4.0f);
            // Height is checked too, so passing through the obstacle at floor level would not
            // count as climbing.
            EXPECT_GT(feet().y, 0.15f);
            EXPECT_TRUE(cc->isGrounded());
        } else {
            EXPECT_LT(feet().x, 2.0f);
            EXPECT_LT(feet().y, 0.35f);
        }
    }
}

TEST_F(PhysicsCharacterController, TakesPartInTriggers) {
    GameObject& zone = make("Zone", {0, 1, 5});
    box(zone, {2, 2, 2}, true);
    auto& zoneLog = zone.AddComponent<physics_test::TriggerLog>();
    spawn({0, 0, 0});
    steps(1);
    EXPECT_EQ(zoneLog.enters, 0);
    // Ten moves of 0.5 m end at z = 5, the centre of a zone spanning z = 4 to 6. The enter is
    // delivered by the step that follows.
    for (int i = 0; i < 10; ++i)
        cc->Move({0, 0, 0.5f});
    steps(1);
    EXPECT_EQ(zoneLog.events, std::vector<std::string>{"enter:Follower"});
}

TEST_F(PhysicsCharacterController, SwitchedOffControllerDoesNotMove) {
    floor();
    spawn({0, 1, 0});
    cc->setEnabled(false);
    cc->Move({1, 0, 0});
    // Exact comparison: a disabled controller must not even settle or fall.
    EXPECT_EQ(feet(), glm::vec3(0, 1, 0));
}

} // namespace
