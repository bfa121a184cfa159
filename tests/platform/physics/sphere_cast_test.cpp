// Sphere casts: the first collider a swept ball touches, by layer mask and collider kind.
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/layers.hpp"
#include "tests/platform/physics/physics_fixture.hpp"

using namespace engine;

namespace {

class PhysicsSphereCast : public physics_test::PhysicsTest {
public:
    int shootable = LayerMask::NameToLayer("Shootable");
    int shootableMask = 1 << LayerMask::NameToLayer("Shootable");

    // A box standing across the z axis at `z`, its centre moved sideways by `x`.
    GameObject& wall(const std::string& name, float z, int layer, glm::vec3 size = {4, 4, 1}, float x = 0) {
        GameObject& go = make(name, {x, 0, z});
        go.setLayer(layer);
        box(go, size);
        return go;
    }
};

TEST_F(PhysicsSphereCast, WallsGapsMasksAndKinds) {
    // The sweep: a 0.5 m ball from the origin along +z.
    struct Case {
        const char* name;
        std::function<void(PhysicsSphereCast&)> scene;
        float maxDistance;
        int mask;
        QueryColliders kind;
        const char* expected; // object name, or null for no hit
        float distance;       // the centre's travel to the touch, when hit
    };
    const auto all = QueryColliders::All, statics = QueryColliders::StaticSolids;
    const std::vector<Case> cases = {
        {"a wall stops the ball one radius before its face",
         [](PhysicsSphereCast& t) { t.wall("Wall", 10, t.shootable); }, 100, shootableMask, all, "Wall",
         9.0f},
        {"a gap wider than the ball lets it through to what stands behind",
         [](PhysicsSphereCast& t) {
             t.wall("Left", 5, t.shootable, {4, 4, 1}, -2.6f); // inner face at x = -0.6
             t.wall("Right", 5, t.shootable, {4, 4, 1}, 2.6f);
             t.wall("Back", 12, t.shootable);
         },
         100, shootableMask, all, "Back", 11.0f},
        {"a gap narrower than the ball stops it, where a ray would pass",
         [](PhysicsSphereCast& t) {
             t.wall("Left", 5, t.shootable, {4, 4, 1}, -2.3f);  // inner face at x = -0.3
             t.wall("Right", 5, t.shootable, {4, 4, 1}, 2.35f); // at x = 0.35: touched a little later
             t.wall("Back", 12, t.shootable);
         },
         100, shootableMask, all, "Left", -1},
        {"a ball passing beside a post touches it with its side",
         [](PhysicsSphereCast& t) {
             t.wall("Post", 6, t.shootable, {0.2f, 4, 0.2f}, 0.55f);
         },
         100, shootableMask, all, "Post", -1},
        {"a wall on another layer is passed through",
         [](PhysicsSphereCast& t) {
             t.wall("Glass", 5, 0);
             t.wall("Wall", 10, t.shootable);
         },
         100, shootableMask, all, "Wall", 9.0f},
        {"the maximum travel is respected", [](PhysicsSphereCast& t) { t.wall("Wall", 10, t.shootable); },
         8.9f, shootableMask, all, nullptr, 0},
        {"a moving body is hit by default",
         [](PhysicsSphereCast& t) {
             t.wall("Zombie", 5, t.shootable, {1, 2, 1}).AddComponent<Rigidbody>().setIsKinematic(true);
             t.wall("Wall", 10, t.shootable);
         },
         100, shootableMask, all, "Zombie", 4.0f},
        {"static solids only: bodies and triggers are passed through",
         [](PhysicsSphereCast& t) {
             t.wall("Zombie", 4, t.shootable, {1, 2, 1}).AddComponent<Rigidbody>().setIsKinematic(true);
             t.wall("Zone", 6, t.shootable).GetComponent<BoxCollider>()->setIsTrigger(true);
             t.wall("Wall", 10, t.shootable);
         },
         100, shootableMask, statics, "Wall", 9.0f},
        {"a trigger is hit by default",
         [](PhysicsSphereCast& t) {
             t.wall("Zone", 6, t.shootable).GetComponent<BoxCollider>()->setIsTrigger(true);
             t.wall("Wall", 10, t.shootable);
         },
         100, shootableMask, all, "Zone", 5.0f},
        {"a wall the ball starts against and leaves is not hit",
         [](PhysicsSphereCast& t) {
             t.wall("Behind", -1.0f, t.shootable); // its front face at z = -0.5, touching the ball
             t.wall("Wall", 10, t.shootable);
         },
         100, shootableMask, all, "Wall", 9.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::resetForTests();
        c.scene(*this);
        RaycastHit hit;
        const bool got =
            Physics::SphereCast(Ray{{0, 0, 0}, {0, 0, 1}}, 0.5f, hit, c.maxDistance, c.mask, c.kind);
        ASSERT_EQ(got, c.expected != nullptr) << (got ? hit.collider->gameObject().name : "");
        if (!c.expected) continue;
        ASSERT_TRUE(hit.collider);
        EXPECT_EQ(hit.collider->gameObject().name, c.expected);
        if (c.distance >= 0) {
            EXPECT_NEAR(hit.distance, c.distance, 0.02f);
            EXPECT_NEAR(hit.point.z, c.distance + 0.5f, 0.02f) << "the contact lies on the face";
            EXPECT_NEAR(hit.normal.z, -1.0f, 1e-2f);
        }
    }
}

TEST_F(PhysicsSphereCast, TheCentreNeverEndsInsideTheWall) {
    // Slanted sweeps at a wall turned 30 degrees: the ball's centre at the reported travel stays one
    // radius clear of the wall's face.
    GameObject& w = wall("Wall", 8, shootable, {10, 4, 1});
    w.transform().setEulerAngles({0, 30, 0});
    Physics::SyncTransforms();
    const glm::vec3 face = w.transform().forward(); // the wall's normal (its thin axis)
    for (float x : {-2.0f, 0.0f, 1.5f}) {
        SCOPED_TRACE(x);
        const Ray ray{{x, 0.3f, 0}, glm::normalize(glm::vec3(0.2f, 0.1f, 1))};
        RaycastHit hit;
        ASSERT_TRUE(Physics::SphereCast(ray, 0.4f, hit, 50, shootableMask, QueryColliders::StaticSolids));
        const glm::vec3 centre = ray.origin + ray.direction * hit.distance;
        // Distance of the centre from the wall's near face (the wall is 1 m thick).
        const float clearance = std::abs(glm::dot(centre - w.transform().position(), face)) - 0.5f;
        EXPECT_NEAR(clearance, 0.4f, 0.02f);
        EXPECT_NEAR(glm::dot(hit.normal, face), glm::dot(ray.direction, face) > 0 ? -1.0f : 1.0f, 0.02f)
            << "the normal faces the sweep";
    }
}

TEST_F(PhysicsSphereCast, DegenerateSweepsHitNothing) {
    wall("Wall", 5, 0);
    RaycastHit hit;
    EXPECT_FALSE(Physics::SphereCast(Ray{{0, 0, 0}, {0, 0, 0}}, 0.5f, hit));
    EXPECT_FALSE(Physics::SphereCast(Ray{{0, 0, 0}, {0, 0, 1}}, 0.0f, hit));
    EXPECT_FALSE(Physics::SphereCast(Ray{{0, 0, 0}, {0, 0, 1}}, -1.0f, hit));
    EXPECT_FALSE(Physics::SphereCast(Ray{{0, 0, 0}, {0, 0, 1}}, 0.5f, hit, 0.0f));
    EXPECT_FALSE(Physics::SphereCast(Ray{{0, 0, 0}, {0, 0, 1}}, std::nanf(""), hit));
    EXPECT_TRUE(Physics::SphereCast(Ray{{0, 0, 0}, {0, 0, 3}}, 0.5f, hit)) << "directions need not be unit";
}

} // namespace
