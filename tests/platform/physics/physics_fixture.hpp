#pragma once
// Shared helpers for the physics tests: objects with colliders built in code, a fixed step per frame.
#include <string>
#include <vector>

#include "platform/core/game_object.hpp"
#include "platform/core/time.hpp"
#include "platform/physics/physics.hpp"
#include "support/engine_fixture.hpp"

namespace physics_test {

// Records the trigger callbacks its object receives, with the other collider's object name.
struct TriggerLog : engine::Component {
    std::vector<std::string> events; // "enter:Name" / "exit:Name"
    int enters = 0, exits = 0;
    bool inFixedStep = true;
    void OnTriggerEnter(engine::Collider& other) override {
        ++enters;
        inFixedStep = inFixedStep && engine::Time::inFixedStep();
        events.push_back("enter:" + other.gameObject().name);
    }
    void OnTriggerExit(engine::Collider& other) override {
        ++exits;
        inFixedStep = inFixedStep && engine::Time::inFixedStep();
        events.push_back("exit:" + other.gameObject().name);
    }
};

class PhysicsTest : public testing_support::EngineTest {
public:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Time::setFixedDeltaTime(0.02);
    }
    // Frames of exactly one fixed step each.
    void steps(int n) { frames(n, 0.02); }

    static engine::GameObject& make(const std::string& name, const glm::vec3& position,
                                    engine::GameObject* parent = nullptr) {
        engine::GameObject& go = engine::GameObject::Create(name, parent);
        go.transform().setPosition(position);
        return go;
    }
    static engine::BoxCollider& box(engine::GameObject& go, const glm::vec3& size, bool trigger = false) {
        auto& b = go.AddComponent<engine::BoxCollider>();
        b.setSize(size);
        b.setIsTrigger(trigger);
        return b;
    }
    // A static floor whose top is at y = 0.
    static engine::GameObject& floor(const std::string& name = "Floor") {
        engine::GameObject& go = make(name, {0, -0.5f, 0});
        box(go, {200, 1, 200});
        return go;
    }
};

} // namespace physics_test
