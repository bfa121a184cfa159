#pragma once
// Shared pieces of the animation tests: characters made of the documented parts, a content folder of
// the test's own clip and controller files, and a component that records animation events.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/anim/anim.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/time.hpp"
#include "support/engine_fixture.hpp"

namespace anim_test {

using namespace engine;

// Records the events it receives, with the frame they came in.
struct EventProbe : Component {
    std::vector<std::string> calls;
    bool disableAnimatorOnHit = false;
    void Hit() {
        calls.push_back("Hit@" + std::to_string(Time::frameCount()));
        if (disableAnimatorOnHit)
            if (auto* a = gameObject().GetComponent<Animator>()) a->setEnabled(false);
    }
    void Step(int n) { calls.push_back("Step " + std::to_string(n)); }
    void Say(const std::string& s) { calls.push_back("Say " + s); }
    static void reflect(TypeBuilder<EventProbe>& t) {
        t.method("Hit", &EventProbe::Hit).method("Step", &EventProbe::Step).method("Say", &EventProbe::Say);
    }
};

// The character layout of docs/anim.md: the skeleton's joints under Rig, as the shipped characters have
// them (the clips of the shipped controllers animate these).
inline GameObject& makeCharacter(const std::string& name) {
    GameObject& root = GameObject::Create(name);
    GameObject& rig = GameObject::Create("Rig", &root);
    struct Joint {
        const char *name, *parent;
        glm::vec3 offset;
    };
    const Joint joints[] = {
        {"Body", nullptr, {0, 1, 0}},
        {"Spine", "Body", {0, 0.12f, 0}},
        {"Chest", "Spine", {0, 0.22f, 0}},
        {"Neck", "Chest", {0, 0.24f, 0}},
        {"Head", "Neck", {0, 0.08f, 0}},
        {"LeftArm", "Chest", {-0.19f, 0.2f, 0}},
        {"LeftForearm", "LeftArm", {0, -0.28f, 0}},
        {"LeftHand", "LeftForearm", {0, -0.25f, 0}},
        {"RightArm", "Chest", {0.19f, 0.2f, 0}},
        {"RightForearm", "RightArm", {0, -0.28f, 0}},
        {"RightHand", "RightForearm", {0, -0.25f, 0}},
        {"LeftLeg", "Body", {-0.1f, -0.04f, 0}},
        {"LeftShin", "LeftLeg", {0, -0.45f, 0}},
        {"LeftFoot", "LeftShin", {0, -0.43f, 0}},
        {"RightLeg", "Body", {0.1f, -0.04f, 0}},
        {"RightShin", "RightLeg", {0, -0.45f, 0}},
        {"RightFoot", "RightShin", {0, -0.43f, 0}},
    };
    std::vector<std::pair<std::string, GameObject*>> made;
    for (const Joint& j : joints) {
        GameObject* parent = &rig;
        for (auto& [n, g] : made)
            if (j.parent && n == j.parent) parent = g;
        GameObject& g = GameObject::Create(j.name, parent);
        g.transform().setLocalPosition(j.offset);
        made.emplace_back(j.name, &g);
    }
    return root;
}

inline Transform& part(GameObject& root, const char* path) {
    Transform* t = root.transform().Find(path);
    EXPECT_NE(t, nullptr) << path;
    return *t;
}

// Engine test whose content folder is a temporary one the test fills.
class OwnContentTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerType<EventProbe>("EventProbe");
        saved_ = Paths::contentDir();
        content_ = dir() / "content";
        std::filesystem::create_directories(content_ / "anim");
        Paths::setContentDir(content_.string());
    }
    void TearDown() override {
        Paths::setContentDir(saved_);
        EngineTest::TearDown();
    }
    void write(const std::string& rel, const std::string& text) {
        std::filesystem::create_directories((content_ / rel).parent_path());
        std::ofstream(content_ / rel) << text;
    }
    // A clip holding the part "P" at one position for `length` seconds (for blend checks).
    void holdClip(const std::string& rel, glm::vec3 p, float length = 1, const char* wrap = "Loop") {
        write(rel, "{\"wrapMode\": \"" + std::string(wrap) + "\", \"length\": " + std::to_string(length) +
                       ", \"tracks\": [{\"path\": \"P\", \"position\": [{\"time\": 0, \"value\": [" +
                       std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
                       "]}]}]}");
    }
    Animator& animate(GameObject& go, const std::string& controller) {
        auto& a = go.AddComponent<Animator>();
        std::string err;
        auto c = AnimatorController::load(controller, &err);
        EXPECT_TRUE(c) << err;
        a.setController(c);
        return a;
    }

    std::filesystem::path content_;
    std::string saved_;
};

} // namespace anim_test
