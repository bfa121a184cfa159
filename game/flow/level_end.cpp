/*
 * Hands over in two stages on one object: levelCompleteFunctionality() starts a coroutine that
 * ends by making the box collider a trigger, and OnTriggerEnter() takes that flag as its go-ahead
 * to report to the GameManager. No separate state variable exists; the collider's flag is the
 * state.
 */
#include "game/flow/level_end.hpp"

#include "game/flow/game_manager.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/mesh_renderer.hpp"

namespace game {

void LevelComplete::Start() {
    carMeshRenderer = gameObject().GetComponent<engine::MeshRenderer>();
    carBoxCollider = gameObject().GetComponent<engine::BoxCollider>();
}

void LevelComplete::levelCompleteFunctionality() {
    StartCoroutine(particlesDelay(), "particlesDelay");
}

engine::Task LevelComplete::particlesDelay() {
    if (explosionParticles) explosionParticles->SetActive(true);
    co_await engine::WaitForSeconds(1); // game time
    if (carMeshRenderer) carMeshRenderer->setEnabled(false);
    if (carBoxCollider) carBoxCollider->setIsTrigger(true);
}

void LevelComplete::OnTriggerEnter(engine::Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    // Contacts end here while the collider is still solid, which holds completion back until
    // particlesDelay() has passed its wait.
    if (!carBoxCollider || !carBoxCollider->isTrigger()) return;
    if (GameManager::Instance) GameManager::Instance->LevelComplete();
}

void LevelComplete::reflect(engine::TypeBuilder<LevelComplete>& t) {
    t.field("explosionParticles", &LevelComplete::explosionParticles)
        .field("carMeshRenderer", &LevelComplete::carMeshRenderer)
        .field("carBoxCollider", &LevelComplete::carBoxCollider)
        .method("levelCompleteFunctionality", &LevelComplete::levelCompleteFunctionality);
}

} // namespace game
