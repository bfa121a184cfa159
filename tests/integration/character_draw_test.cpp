// The shipped characters drawn by the forward renderer into off-screen frames under a private Xvfb, on an
// OpenGL 3.3 core and an OpenGL ES 3.0 context, and read back: the walking and the running zombie, the
// soldier and the survivor change their pose between two times of their clips, fill their part of the
// view and show their vertex colours (the zombies' grey-green skin); sixteen zombies of a level, as the game
// scene places them, differ in colouring and size and one has lost an arm. With $DZ_SCREENSHOT_DIR set the
// close-ups and the crowd are saved there. Skipped, with the reason, without a display server.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "game/combat/zombies.hpp"
#include "platform/anim/anim.hpp"
#include "platform/core/paths.hpp"
#include "platform/data/assets.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/render/frame_readback.hpp"

using namespace engine;

namespace {

class ShippedCharacters : public testing_support::FrameReadback {};

// The zombies of a level as the game scene places them (prefab instances with their overrides).
std::vector<nlohmann::json> levelZombies(const std::string& level) {
    std::ifstream in(Paths::contentDir() + "/scenes/gameplay.json");
    const nlohmann::json doc = nlohmann::json::parse(in);
    for (const auto& o : doc["objects"])
        if (o.value("name", "") == "LevelManager")
            for (const auto& l : o["children"])
                if (l.value("name", "") == level)
                    for (const auto& c : l["children"])
                        if (c.value("name", "") == "EnemyParent")
                            return std::vector<nlohmann::json>(c["children"].begin(), c["children"].end());
    return {};
}

} // namespace

TEST_P(ShippedCharacters, ShippedCharactersChangePoseBetweenTwoClipTimes) {
    const glm::ivec2 size{320, 320};
    sunlight();
    struct Case {
        const char* prefab;
        const char* state; // bool parameter that starts the clip
        const char* shot;
    };
    const Case cases[] = {{"prefabs/zombie_walker.json", "Walk", "zombie_walker"},
                          {"prefabs/zombie_runner.json", "Run", "zombie_runner"},
                          {"prefabs/soldier1.json", "Run", "soldier"},
                          {"prefabs/survivor.json", "Walk", "survivor"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefab);
        World::reset();
        RenderSettings::reset();
        sunlight();
        makeCamera();
        lookAt({-3.9f, 1.2f, 0.3f}, {0, 0.95f, 0});
        // The figure alone: the prefab's Rig and its Animator (no body, camera or HUD of the soldier).
        auto prefab = Prefab::load(c.prefab);
        ASSERT_TRUE(prefab);
        Prefab figure;
        figure.path = c.prefab;
        figure.root = {{"name", "Figure"},
                       {"components", nlohmann::json::array()},
                       {"children", nlohmann::json::array()}};
        for (const auto& comp : prefab->root["components"])
            if (comp["type"] == "Animator" || comp["type"] == "Animation")
                figure.root["components"].push_back(comp);
        for (const auto& child : prefab->root["children"])
            if (child["name"] == "Rig") figure.root["children"].push_back(child);
        GameObject* ch = Instantiate(figure);
        ASSERT_TRUE(ch);
        if (Animator* anim = ch->GetComponent<Animator>()) {
            anim->SetBool(c.state, true);
            anim->SetBool("Idle", false);
        } else {
            Animation* legacy = ch->GetComponent<Animation>(); // the survivor
            ASSERT_TRUE(legacy);
            EXPECT_TRUE(legacy->Play(c.state));
        }
        seconds(0.5);
        const std::vector<uint8_t> a = draw(size);
        seconds(0.2);
        const std::vector<uint8_t> b = draw(size);
        save(a, std::string("character_") + c.shot);
        if (std::getenv("DZ_SCREENSHOT_DIR")) { // and from the front, for a person to look at
            lookAt({1.0f, 1.6f, 2.4f}, {0, 1.2f, 0});
            save(draw(size), std::string("character_") + c.shot + "_front");
        }
        EXPECT_GT(covered(a), 2500) << "the figure fills part of the view";
        EXPECT_GT(differing(a, b, 30), 300) << "the pose moved between the two times";
        // The palette comes from the vertex colours (the material is white).
        int greenish = 0;
        for (size_t i = 0; i + 3 < a.size(); i += 4)
            greenish += a[i + 1] > a[i] + 4 && a[i + 1] > a[i + 2] + 4 && a[i + 1] > 40;
        if (std::string(c.prefab).find("zombie") != std::string::npos) {
            EXPECT_GT(greenish, 200) << "grey-green zombie skin";
        }
    }
}

TEST_P(ShippedCharacters, ALevelsCrowdIsNotClones) {
    // Sixteen zombies of level 10 as placed, in four rows before the camera, shambling or running.
    const glm::ivec2 size{480, 270};
    sunlight();
    camera_->fieldOfView = 50;
    lookAt({0, 2.2f, -4.5f}, {0, 1.0f, 3.0f});
    std::vector<nlohmann::json> zombies = levelZombies("Level10");
    ASSERT_GE(zombies.size(), 16u);
    std::set<std::string> meshes;
    std::set<float> sizes;
    int armless = 0;
    for (int i = 0; i < 16; ++i) {
        nlohmann::json z = zombies[static_cast<size_t>(i)];
        z["active"] = true;
        z["position"] = {-2.4 + 1.6 * (i % 4), 0, 0.5 + 2.0 * (i / 4)};
        z["rotation"] = {0, 180, 0};
        GameObject* go = Instantiate(Prefab{"zombie", z});
        ASSERT_TRUE(go);
        // Posed, not hunting.
        go->GetComponent<game::ZombHealth>()->setEnabled(false);
        go->GetComponent<NavMeshAgent>()->setEnabled(false);
        Animator* anim = go->GetComponent<Animator>();
        ASSERT_TRUE(anim);
        anim->SetBool(z["prefab"] == "prefabs/zombie_runner.json" ? "Run" : "Walk", true);
        Transform* rig = go->transform().Find("Rig");
        ASSERT_TRUE(rig);
        meshes.insert(rig->Find("Skin")->gameObject().GetComponent<MeshFilter>()->mesh().source);
        sizes.insert(rig->localScale().x);
        for (const char* arm : {"Body/Spine/Chest/LeftArm", "Body/Spine/Chest/RightArm"})
            armless += rig->Find(arm)->localScale().x < 0.1f;
    }
    EXPECT_GE(meshes.size(), 3u) << "several colourings";
    EXPECT_GE(sizes.size(), 8u) << "several sizes";
    EXPECT_GE(armless, 1) << "one has lost an arm";
    seconds(0.6);
    const std::vector<uint8_t> crowd = draw(size);
    save(crowd, "crowd");
    EXPECT_GT(covered(crowd), size.x * size.y / 14) << "the crowd fills the view";
}

INSTANTIATE_TEST_SUITE_P(Contexts, ShippedCharacters, ::testing::Values(GlApi::Core33, GlApi::ES30),
                         testing_support::glApiName);
