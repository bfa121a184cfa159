#pragma once
// The hitscan gun on the muzzle object: while "Fire1" is held it fires every timeBetweenBullets along
// the muzzle's forward axis, flashes its lights, draws the tracer and damages the zombie it hits.
#include <cstdint>

#include "platform/core/component.hpp"
#include "platform/core/ray.hpp"
#include "platform/data/registry.hpp"
#include "platform/physics/physics.hpp"

namespace engine {
class ParticleSystem;
class LineRenderer;
class AudioSource;
class Light;
} // namespace engine

namespace game::CompleteProject {

class PlayerShooting : public engine::Component {
public:
    float timeBetweenBullets = 0.15f; // seconds
    float range = 100.0f;             // scene units
    float timer = 0.0f;               // game seconds since the last shot
    engine::Ray shootRay{glm::vec3(0.0f), glm::vec3(0.0f)};
    engine::RaycastHit shootHit;
    int32_t shootableMask = 0;
    engine::Ref<engine::ParticleSystem> gunParticles;
    engine::Ref<engine::LineRenderer> gunLine;
    engine::Ref<engine::AudioSource> gunAudio;
    engine::Ref<engine::Light> gunLight;
    engine::Ref<engine::Light> faceLight;
    float effectsDisplayTime = 0.2f; // share of timeBetweenBullets the effects stay on

    // Shots fired and shots that hit a zombie since the component was created (the bot's summary).
    int shotsFired = 0;
    int zombieHits = 0;

    void Awake() override;
    void Update() override;
    void Shoot();
    void DisableEffects();

    static void reflect(engine::TypeBuilder<PlayerShooting>& t);

private:
    float aimBackDistance() const;
};

} // namespace game::CompleteProject
