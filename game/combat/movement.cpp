/*
 * Drives a character and its camera from the physics step. PlayerMovement reads the two move axes
 * in FixedUpdate, then moves the body, turns it towards the pointer and sets the walking flag,
 * using the components and layer mask that Awake stored. CameraFollow records its offset from the
 * target in Start and closes part of the gap to that spot on each step.
 */
#include "game/combat/movement.hpp"

#include <glm/gtc/quaternion.hpp>

#include "game/combat/look_rotation.hpp"
#include "platform/anim/animator.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/time.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/camera.hpp"

namespace game::CompleteProject {

void PlayerMovement::Awake() {
    floorMask = static_cast<int32_t>(engine::LayerMask::GetMask({"Floor"}));
    anim = gameObject().GetComponent<engine::Animator>();
    playerRigidbody = gameObject().GetComponent<engine::Rigidbody>();
}

void PlayerMovement::FixedUpdate() {
    const float h = engine::Input::GetAxisRaw("Horizontal");
    const float v = engine::Input::GetAxisRaw("Vertical");
    Move(h, v);
    Turning();
    Animating(h, v);
}

void PlayerMovement::Move(float h, float v) {
    movement = glm::vec3(h, 0.0f, v);
    const float length = glm::length(movement);
    // Scaling to length 1 keeps diagonals from being faster: input (1, 1) becomes about (0.71,
    // 0.71). The length test avoids dividing by zero when no key is held.
    movement = length > 1e-5f ? movement / length : glm::vec3(0.0f);
    // At speed 6 and a step of 0.02 seconds this is 0.12 units.
    movement *= speed * engine::Time::deltaTime();
    if (playerRigidbody) playerRigidbody->MovePosition(transform().position() + movement);
}

void PlayerMovement::Turning() {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return;
    const engine::Ray camRay = cam->ScreenPointToRay(glm::vec3(engine::Input::mousePosition(), 0.0f));
    engine::RaycastHit floorHit;
    // Only the floor layer counts, so other objects under the pointer are ignored. If no floor
    // lies within camRayLength, the facing stays as it was.
    if (!engine::Physics::Raycast(camRay, floorHit, camRayLength, floorMask)) return;
    glm::vec3 playerToMouse = floorHit.point - transform().position();
    // Dropping the height difference keeps the character upright instead of tilting towards the
    // floor point.
    playerToMouse.y = 0.0f;
    if (glm::length(playerToMouse) < 1e-5f) return; // no direction to look along
    const glm::quat newRotation = lookRotation(playerToMouse, glm::vec3(0, 1, 0));
    if (playerRigidbody) playerRigidbody->MoveRotation(newRotation);
}

void PlayerMovement::Animating(float h, float v) {
    if (anim) anim->SetBool("IsWalking", h != 0.0f || v != 0.0f);
}

void PlayerMovement::reflect(engine::TypeBuilder<PlayerMovement>& t) {
    t.field("speed", &PlayerMovement::speed)
        .field("movement", &PlayerMovement::movement)
        .field("anim", &PlayerMovement::anim)
        .field("playerRigidbody", &PlayerMovement::playerRigidbody)
        .field("floorMask", &PlayerMovement::floorMask)
        .field("camRayLength", &PlayerMovement::camRayLength);
}

void CameraFollow::Start() {
    // Without a target the offset keeps its stored value.
    if (target) offset = transform().position() - target->position();
}

void CameraFollow::FixedUpdate() {
    if (!target) return;
    const glm::vec3 goal = target->position() + offset;
    // With smoothing 5 and a 0.02 second step, a tenth of the remaining gap is closed, so the
    // camera slows as it nears the goal. The cap at 1 stops long steps from overshooting.
    const float fraction = std::min(1.0f, smoothing * engine::Time::deltaTime());
    transform().setPosition(glm::mix(transform().position(), goal, fraction));
}

void CameraFollow::reflect(engine::TypeBuilder<CameraFollow>& t) {
    t.field("target", &CameraFollow::target)
        .field("smoothing", &CameraFollow::smoothing)
        .field("offset", &CameraFollow::offset);
}

} // namespace game::CompleteProject
