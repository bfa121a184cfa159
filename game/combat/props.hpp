#pragma once
// Scenery that moves by itself: a follower that walks up to the player, spinning wheels and rotating
// objects, and a point marker.
#include <memory>
#include <string>

#include "platform/anim/clip.hpp"
#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/data/registry.hpp"

namespace engine {
class CharacterController;
}

namespace game {

class PlayerFollower : public engine::Component {
public:
    engine::Ref<engine::CharacterController> controller;
    glm::vec3 moveDirection{0.0f};               // scene units per second
    float maxForwardSpeed = 6.0f;                // the walking speed is 10 times this
    float gravity = 20.0f;                       // scene units per second squared
    std::shared_ptr<engine::AnimationClip> Idle; // legacy clips played on the object's Animation
    std::shared_ptr<engine::AnimationClip> Walk;
    engine::Ref<engine::Transform> targetPlayer;
    int followRange = 20;
    bool isNear = false;

    void Start() override;
    void FixedUpdate() override;

    static void reflect(engine::TypeBuilder<PlayerFollower>& t);
};

class WheelMover : public engine::Component {
public:
    float turnSpeed = 10.0f; // degrees per frame
    bool X = false;
    bool Y = false;
    bool Z = false;
    float direction = 1.0f;

    void Update() override;
    static void reflect(engine::TypeBuilder<WheelMover>& t);
};

class ObjectRotator : public engine::Component {
public:
    float RotationSpeedY = 0.0f; // degrees per second about the local up axis

    void Update() override;
    static void reflect(engine::TypeBuilder<ObjectRotator>& t);
};

class Ponit : public engine::Component {
public:
    bool Assigned = false;

    void Start() override { Assigned = false; }
    static void reflect(engine::TypeBuilder<Ponit>& t) { t.field("Assigned", &Ponit::Assigned); }
};

} // namespace game
