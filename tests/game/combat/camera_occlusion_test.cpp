// The camera that rides on the soldier is pulled in front of a wall between them, never into it, and
// eases back out once the wall is gone; zombies and trigger zones do not pull it in.
#include "combat_fixture.hpp"

#include <algorithm>

#include "game/combat/camera_occlusion.hpp"
#include "platform/core/game_object.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/camera.hpp"

namespace {

using engine::GameObject;

class CameraPullIn : public combat_testing::CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        engine::Time::setFixedDeltaTime(0.02);
        soldier = &GameObject::Create("Soldier");
        soldier->setLayer(engine::LayerMask::NameToLayer("Player"));
        auto& body = soldier->AddComponent<engine::Rigidbody>();
        body.setIsKinematic(true);
        auto& capsule = soldier->AddComponent<engine::CapsuleCollider>();
        capsule.setCenter({0, 1, 0});
        camera = &GameObject::Create("Camera", soldier);
        camera->transform().setLocalPosition(kRest);
        camera->transform().setLocalEulerAngles({14, 0, 0});
        auto& cam = camera->AddComponent<engine::Camera>();
        cam.nearClipPlane = 0.1f;
        occlusion = &camera->AddComponent<game::CameraOcclusion>();
        occlusion->occluderLayers.value = engine::LayerMask::GetMask({"Default", "Shootable", "Floor"});
    }

    // A static box across the line behind the soldier: its face towards him at z = faceZ (< 0).
    GameObject& wall(float faceZ, const char* name = "Wall", const char* layer = "Shootable") {
        GameObject& w = GameObject::Create(name);
        w.setLayer(engine::LayerMask::NameToLayer(layer));
        w.transform().setPosition({0, 3, faceZ - 0.25f});
        w.AddComponent<engine::BoxCollider>().setSize({12, 8, 0.5f});
        return w;
    }
    glm::vec3 camPos() const { return camera->transform().position(); }
    glm::vec3 focus() const { return occlusion->focus(); }
    // How far the camera stands off a wall face at z = faceZ, on the soldier's side.
    float clearance(float faceZ) const { return camPos().z - faceZ; }
    // Distance of the camera from the line through the focus point and the rest place.
    float offLine() const {
        const glm::vec3 d = glm::normalize(soldier->transform().TransformPoint(kRest) - focus());
        const glm::vec3 v = camPos() - focus();
        return glm::length(v - d * glm::dot(v, d));
    }

    static constexpr glm::vec3 kRest{0, 3.4f, -6.0f};
    GameObject* soldier = nullptr;
    GameObject* camera = nullptr;
    game::CameraOcclusion* occlusion = nullptr;
};

TEST_F(CameraPullIn, PulledInFrontOfTheWallAndEasedBackOutWhenItIsGone) {
    frames(2);
    EXPECT_FALSE(occlusion->occluded());
    EXPECT_NEAR(glm::distance(camPos(), kRest), 0, 1e-4) << "a clear way leaves the camera at rest";
    const float rest = occlusion->restDistance();
    const float reach = occlusion->nearPlaneReach();
    ASSERT_GT(reach, 0.1f);
    ASSERT_LT(reach, occlusion->castRadius() + 1e-6f);

    // A wall comes between (as when the soldier turns his back to a building): the camera is in front of
    // it from the first frame on, its near plane never in the wall, and settles one ball radius off it.
    GameObject& w = wall(-3.0f);
    for (int i = 0; i < 30; ++i) {
        frames(1);
        ASSERT_TRUE(occlusion->occluded());
        ASSERT_GE(clearance(-3.0f), reach - 1e-3f) << "frame " << i;
        ASSERT_LT(offLine(), 1e-3f) << "stays on the line from the soldier to its rest place";
    }
    const float pulled = occlusion->distance();
    EXPECT_LT(pulled, rest * 0.6f);
    EXPECT_NEAR(clearance(-3.0f), occlusion->castRadius(), 0.03f);
    EXPECT_NEAR(camera->transform().eulerAngles().x, 14, 1e-3) << "the rotation is never changed";

    // The wall goes: the camera eases out slowly (a few percent of the gap per frame), never jumping,
    // and is back at rest after a few seconds.
    engine::DestroyImmediate(&w);
    float last = occlusion->distance();
    frames(1);
    EXPECT_FALSE(occlusion->occluded());
    EXPECT_GT(occlusion->distance(), last);
    EXPECT_LT(occlusion->distance() - last, (rest - last) * 0.06f);
    for (int i = 0; i < 60; ++i) {
        last = occlusion->distance();
        frames(1);
        ASSERT_GE(occlusion->distance(), last - 1e-5f);
    }
    EXPECT_LT(occlusion->distance(), rest - 0.1f) << "after one second it is still easing out";
    frames(240);
    EXPECT_NEAR(glm::distance(camPos(), kRest), 0, 0.01f);
}

TEST_F(CameraPullIn, BackingTowardsAWallNeverPutsTheCameraInsideIt) {
    // The soldier walks backwards at 6 m/s until his back nearly touches the wall; the camera that rides
    // on him is pulled along in front of it every frame.
    wall(-8.0f);
    frames(1);
    EXPECT_FALSE(occlusion->occluded()) << "the wall stands beyond the camera's rest place";
    const float reach = occlusion->nearPlaneReach();
    for (int i = 0; i < 70; ++i) {
        const glm::vec3 p = soldier->transform().position();
        soldier->transform().setPosition({p.x, p.y, std::max(p.z - 0.1f, -7.4f)});
        frames(1);
        ASSERT_GE(clearance(-8.0f), reach - 1e-3f) << "frame " << i;
        ASSERT_GE(camPos().z, -8.0f + reach - 1e-3f);
    }
    EXPECT_TRUE(occlusion->occluded());
    EXPECT_LT(occlusion->distance(), 1.0f) << "close behind the soldier's head";
}

TEST_F(CameraPullIn, AFocusOverTheShoulderIsHeldBackByAWallBesideHim) {
    // The focus point 0.6 m to the soldier's right. In the open the camera pulled in by a wall behind
    // goes towards that point; with a wall close on his right, the focus point stops in front of it.
    occlusion->focusOffset = {0.6f, 1.9f, 0};
    frames(1);
    EXPECT_NEAR(glm::distance(occlusion->focus(), glm::vec3(0.6f, 1.9f, 0)), 0, 1e-4);
    EXPECT_NEAR(glm::distance(camPos(), kRest), 0, 1e-4);
    GameObject& side = GameObject::Create("SideWall");
    side.setLayer(engine::LayerMask::NameToLayer("Shootable"));
    side.transform().setPosition({0.8f + 0.25f, 3, -3}); // its face at x = 0.8
    side.AddComponent<engine::BoxCollider>().setSize({0.5f, 8, 12});
    wall(-1.5f);
    frames(30);
    const float r = occlusion->castRadius();
    EXPECT_NEAR(occlusion->focus().x, 0.8f - r, 0.02f) << "held one ball radius off the side wall";
    EXPECT_LE(camPos().x, 0.8f - occlusion->nearPlaneReach() + 1e-3f);
    EXPECT_GE(clearance(-1.5f), occlusion->nearPlaneReach() - 1e-3f);
    EXPECT_LT(offLine(), 1e-3f);
}

TEST_F(CameraPullIn, OnlyStaticGeometryOnTheOccluderLayersPullsIn) {
    struct Case {
        const char* name;
        std::function<void()> scene;
    };
    const std::vector<Case> cases = {
        {"a zombie (a moving body) between them",
         [] {
             GameObject& z = GameObject::Create("Zombie");
             z.setLayer(engine::LayerMask::NameToLayer("Shootable"));
             z.transform().setPosition({0, 1, -3});
             z.AddComponent<engine::Rigidbody>().setIsKinematic(true);
             z.AddComponent<engine::CapsuleCollider>().setCenter({0, 1, 0});
         }},
        {"a trigger zone between them",
         [] {
             GameObject& z = GameObject::Create("Zone");
             z.setLayer(engine::LayerMask::NameToLayer("Shootable"));
             z.transform().setPosition({0, 2, -3});
             auto& box = z.AddComponent<engine::BoxCollider>();
             box.setSize({6, 6, 6});
             box.setIsTrigger(true);
         }},
        {"a wall on a layer that is not an occluder", [this] { wall(-3.0f, "Glass", "Enemy"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.scene();
        frames(10);
        EXPECT_FALSE(occlusion->occluded());
        EXPECT_NEAR(glm::distance(camPos(), kRest), 0, 1e-4);
    }
}

} // namespace
