// The shipped soldiers' camera in a real level: with a building at the soldier's back the camera is
// pulled in front of it, and the soldier's meshes are all drawn through occluders.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/combat/camera_occlusion.hpp"
#include "game/combat/player.hpp"
#include "game/flow/screens.hpp"
#include "game/progress/preferences.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "support/briefings_seen.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

class SoldierCamera : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string err;
        ASSERT_TRUE(SceneLoader::installBuildList("build.json", err)) << err;
        testing_support::markBriefingsSeen(); // the camera in play, not the first-play briefing
    }
    void play(int level, int character) {
        game::Preferences::Instance().SetLevel(level);
        game::SelectionHandler::PlayerNumber = character;
        frames(1);
        std::string err;
        ASSERT_TRUE(SceneManager::LoadSceneNow("GamePlay", &err)) << err;
        frames(3);
    }
};

TEST_F(SoldierCamera, ABuildingAtHisBackPullsTheCameraInFrontOfIt) {
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE("soldier " + std::to_string(c + 1));
        play(3, c);
        GameObject* soldier = game::PlayerManager::player.get();
        ASSERT_TRUE(soldier);
        Transform* camT = soldier->transform().Find("Camera");
        ASSERT_TRUE(camT);
        auto* occlusion = camT->gameObject().GetComponent<game::CameraOcclusion>();
        ASSERT_TRUE(occlusion);
        int renderers = 0, flagged = 0;
        std::function<void(Transform&)> walk = [&](Transform& t) {
            if (auto* r = t.gameObject().GetComponent<MeshRenderer>()) {
                ++renderers;
                flagged += r->showThroughOccluders;
            }
            for (Transform* child : t.children())
                walk(*child);
        };
        walk(soldier->transform());
        EXPECT_GE(renderers, 1) << "his skinned figure";
        EXPECT_EQ(flagged, renderers) << "all of him shows through zombies";

        // The soldier 1.5 m in front of the south face of a building, his back to it.
        GameObject* building = GameObject::Find("Building01");
        ASSERT_TRUE(building);
        const glm::vec3 centre = building->transform().position();
        const glm::vec3 half = building->transform().localScale() * 0.5f;
        const float face = centre.z - half.z;
        soldier->transform().setPosition({centre.x, 0.02f, face - 1.5f});
        soldier->transform().setEulerAngles({0, 180, 0});
        frames(2);
        EXPECT_TRUE(occlusion->occluded());
        const glm::vec3 cam = camT->position();
        EXPECT_LE(cam.z, face - occlusion->nearPlaneReach() + 1e-3f) << "in front of the wall, not in it";
        EXPECT_LT(occlusion->distance(), 1.5f);

        // Turned round, the way is clear and the camera eases back out to its place behind him.
        soldier->transform().setEulerAngles({0, 0, 0});
        seconds(4.0);
        EXPECT_FALSE(occlusion->occluded());
        EXPECT_NEAR(occlusion->distance(), occlusion->restDistance(), 0.01f);
    }
}

} // namespace
