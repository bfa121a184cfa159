/*
 * Moves scenery each frame or physics step. The follower turns and walks towards its target while
 * that lies in range, and stops once it has come close, when it sets a flag that closes the
 * walking branch. The two spinners rotate their own transform, one by a fixed angle per frame and
 * the other by an angle scaled with the frame time.
 */
#include "game/combat/props.hpp"

#include "game/combat/look_rotation.hpp"
#include "platform/anim/animation.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/physics/physics.hpp"

namespace game {

namespace {
std::string formatDistance(float d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(d));
    return buf;
}
} // namespace

void PlayerFollower::Start() {
    controller = gameObject().GetComponent<engine::CharacterController>();
    if (auto* animation = gameObject().GetComponent<engine::Animation>()) {
        animation->clip = Idle;
        animation->wrapMode = engine::WrapMode::Loop;
        animation->Play();
    }
}

void PlayerFollower::FixedUpdate() {
    if (!targetPlayer) return;
    const float dt = engine::Time::deltaTime();
    const float d = glm::distance(targetPlayer->position(), transform().position());
    // Every physics step: a debug line, its text built only when a sink takes debug lines.
    if (engine::Debug::wants(engine::LogLevel::Debug))
        engine::Debug::LogDebug("Distance: " + formatDistance(d));
    auto* animation = gameObject().GetComponent<engine::Animation>();
    bool acted = false;
    // With the default range of 20 the walk runs from 20 down to 3 units. At 3 isNear is set,
    // after which a distance up to 5 means idle and a greater one matches neither branch.
    if (d <= static_cast<float>(followRange) && d > 3.0f && !isNear) {
        glm::vec3 toTarget = targetPlayer->position() - transform().position();
        // Dropping the height difference keeps the body upright when the target stands higher or
        // lower.
        toTarget.y = 0.0f;
        const glm::quat goal = lookRotation(toTarget);
        // A step of 0.02 s closes 0.2 of the remaining angle; the cap stops a long step from
        // turning past the goal.
        transform().setRotation(glm::slerp(transform().rotation(), goal, std::min(1.0f, 10.0f * dt)));
        engine::Debug::LogDebug("InSide Outer IF");
        if (controller && controller->isGrounded()) {
            engine::Debug::LogDebug("Inside Inner IF");
            // On the ground the velocity is set afresh, 60 units per second at the default speed,
            // which also clears the fall speed gathered so far. In the air the last velocity is
            // kept and gravity adds to it.
            moveDirection = transform().TransformDirection(glm::vec3(0, 0, 10)) * maxForwardSpeed;
        }
        moveDirection.y -= gravity * dt;
        if (controller) controller->Move(moveDirection * dt);
        if (animation) animation->clip = Walk;
        acted = true;
    } else if (d <= 5.0f) {
        isNear = true;
        if (animation) animation->clip = Idle;
        acted = true;
    }
    if (acted && animation) {
        animation->wrapMode = engine::WrapMode::Once;
        animation->Play();
    }
}

void PlayerFollower::reflect(engine::TypeBuilder<PlayerFollower>& t) {
    t.field("controller", &PlayerFollower::controller)
        .field("moveDirection", &PlayerFollower::moveDirection)
        .field("maxForwardSpeed", &PlayerFollower::maxForwardSpeed)
        .field("gravity", &PlayerFollower::gravity)
        .field("Idle", &PlayerFollower::Idle)
        .field("Walk", &PlayerFollower::Walk)
        .field("targetPlayer", &PlayerFollower::targetPlayer)
        .field("followRange", &PlayerFollower::followRange)
        .field("isNear", &PlayerFollower::isNear);
}

void WheelMover::Update() {
    // An angle per frame, with no time factor; a direction of -1 reverses the spin, so the default
    // speed gives 10 * -1 = -10 degrees.
    const float step = turnSpeed * direction;
    if (X) transform().Rotate(glm::vec3(step, 0, 0), engine::Space::Self);
    if (Y) transform().Rotate(glm::vec3(0, step, 0), engine::Space::Self);
    if (Z) transform().Rotate(glm::vec3(0, 0, step), engine::Space::Self);
}

void WheelMover::reflect(engine::TypeBuilder<WheelMover>& t) {
    t.field("turnSpeed", &WheelMover::turnSpeed)
        .heading("Select any of rotation axis")
        .field("X", &WheelMover::X)
        .field("Y", &WheelMover::Y)
        .field("Z", &WheelMover::Z)
        .field("direction", &WheelMover::direction);
}

void ObjectRotator::Update() {
    transform().Rotate(glm::vec3(0, 1, 0) * engine::Time::deltaTime() * RotationSpeedY, engine::Space::Self);
}

void ObjectRotator::reflect(engine::TypeBuilder<ObjectRotator>& t) {
    t.field("RotationSpeedY", &ObjectRotator::RotationSpeedY);
}

} // namespace game
