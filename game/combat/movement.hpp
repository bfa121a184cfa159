#pragma once
// Twin-stick free movement, the follow camera, and an empty mover kept for scenes that carry it.
#include <cstdint>

#include "platform/core/component.hpp"
#include "platform/data/registry.hpp"

namespace engine {
class Rigidbody;
class Animator;
} // namespace engine

namespace game {

// Does nothing: a scene object may carry it without effect.
class PlayerMovement : public engine::Component {
public:
    static void reflect(engine::TypeBuilder<PlayerMovement>&) {}
};

namespace CompleteProject {

// Moves along world x/z from "Horizontal"/"Vertical" at a fixed speed and faces the floor point
// under the pointer; every physics step.
class PlayerMovement : public engine::Component {
public:
    float speed = 6.0f; // scene units per second
    glm::vec3 movement{0.0f};
    engine::Ref<engine::Animator> anim;
    engine::Ref<engine::Rigidbody> playerRigidbody;
    int32_t floorMask = 0;
    float camRayLength = 100.0f;

    void Awake() override;
    void FixedUpdate() override;
    void Move(float h, float v);
    void Turning();
    void Animating(float h, float v);

    static void reflect(engine::TypeBuilder<PlayerMovement>& t);
};

// Keeps the camera at its first-frame offset from the target, gliding after it every physics step.
class CameraFollow : public engine::Component {
public:
    engine::Ref<engine::Transform> target;
    float smoothing = 5.0f; // fraction of the gap per second
    glm::vec3 offset{0.0f};

    void Start() override;
    void FixedUpdate() override;

    static void reflect(engine::TypeBuilder<CameraFollow>& t);
};

} // namespace CompleteProject
} // namespace game
