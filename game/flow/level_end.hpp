#pragma once
// The level-end object (a car): blows up on request, then its collider, now a trigger, completes the
// level when the player walks into it.
#include "platform/core/component.hpp"
#include "platform/core/coroutine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/roster.hpp"
#include "platform/data/registry.hpp"

namespace engine {
class MeshRenderer;
class BoxCollider;
class Collider;
} // namespace engine

namespace game {

class LevelComplete : public engine::Component {
public:
    engine::Ref<engine::GameObject> explosionParticles;
    engine::Ref<engine::MeshRenderer> carMeshRenderer;
    engine::Ref<engine::BoxCollider> carBoxCollider;

    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void levelCompleteFunctionality();

    static void reflect(engine::TypeBuilder<LevelComplete>& t);

private:
    engine::Task particlesDelay();

    engine::Roster<LevelComplete>::Entry rosterEntry_{this}; // listed while it lives
};

} // namespace game
