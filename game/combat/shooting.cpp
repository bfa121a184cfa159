/*
 * Fires a hitscan gun from the object it sits on. Update gathers game time in timer and Shoot sets
 * it back to zero, so that one value both spaces the shots and decides when the flash and tracer
 * go out. Shoot turns the effects on, casts along the aim and passes a hit on to the zombie or
 * target that was struck; DisableEffects ends the picture a moment later.
 */
#include "game/combat/shooting.hpp"

#include <algorithm>

#include "game/combat/zombies.hpp"
#include "platform/anim/animator.hpp"
#include "platform/audio/audio.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/time.hpp"
#include "platform/core/trace.hpp"
#include "platform/input/input.hpp"
#include "platform/render/light.hpp"
#include "platform/render/line_renderer.hpp"
#include "platform/render/particle_system.hpp"

namespace game::CompleteProject {

namespace {
std::string_view hitName(const engine::RaycastHit& hit) {
    return hit.collider ? std::string_view(hit.collider->gameObject().name) : std::string_view();
}
} // namespace

void PlayerShooting::Awake() {
    // Only colliders in this layer can stop or take a shot; the mask is stored signed to fit the
    // field.
    shootableMask = static_cast<int32_t>(engine::LayerMask::GetMask({"Shootable"}));
    gunParticles = gameObject().GetComponent<engine::ParticleSystem>();
    gunLine = gameObject().GetComponent<engine::LineRenderer>();
    gunAudio = gameObject().GetComponent<engine::AudioSource>();
    gunLight = gameObject().GetComponent<engine::Light>();
}

void PlayerShooting::Update() {
    timer += engine::Time::deltaTime();
    const bool firing = engine::Input::GetButton("Fire1");
    // A time scale of 0 means game time stands still, when a held trigger must not fire.
    if (firing && timer >= timeBetweenBullets && engine::Time::timeScale() != 0) Shoot();
    // The soldier raises the carbine while the trigger is held (a look only).
    if (engine::Animator* anim = gameObject().GetComponentInParent<engine::Animator>())
        anim->SetBool("Aim", firing);
    // At the defaults 0.15 * 0.2 gives 0.03 s of light and tracer. This comes after Shoot, whose
    // reset of timer keeps a new shot's effects on for this frame.
    if (timer >= timeBetweenBullets * effectsDisplayTime) DisableEffects();
}

float PlayerShooting::aimBackDistance() const {
    const engine::Rigidbody* body = gameObject().GetComponentInParent<engine::Rigidbody>();
    // A body on the muzzle's own object gives no distance to step back, so the cast then starts at
    // the muzzle.
    if (!body || &body->gameObject() == &gameObject()) return 0.0f;
    // How far the muzzle stands ahead of the body's centre along the aim; nothing when it is behind.
    return std::max(0.0f,
                    glm::dot(transform().position() - body->transform().position(), transform().forward()));
}

void PlayerShooting::DisableEffects() {
    if (gunLine) gunLine->setEnabled(false);
    if (faceLight) faceLight->setEnabled(false);
    if (gunLight) gunLight->setEnabled(false);
}

void PlayerShooting::Shoot() {
    timer = 0;
    ++shotsFired;
    if (engine::Animator* anim = gameObject().GetComponentInParent<engine::Animator>())
        anim->SetTrigger("Fire");
    if (gunAudio) gunAudio->Play();
    if (gunLight) gunLight->setEnabled(true);
    if (faceLight) faceLight->setEnabled(true);
    if (gunParticles) {
        gunParticles->Stop();
        gunParticles->Play();
    }
    const glm::vec3 origin = transform().position();
    if (gunLine) {
        gunLine->setEnabled(true);
        gunLine->SetPosition(0, origin);
    }
    shootRay.origin = origin;
    shootRay.direction = transform().forward();
    // A zombie striking the soldier can hold the muzzle inside its capsule, which a ray starting there
    // would not meet: the cast runs along the same aim line from level with the body that carries the
    // gun, and reaches as far as a shot from the muzzle would.
    const float back = aimBackDistance();
    // With the muzzle 0.8 ahead of the body the cast starts 0.8 further back and runs 100.8 units,
    // ending at the same point 100 units from the muzzle. shootRay itself keeps the muzzle as its
    // origin, which the tracer needs.
    const engine::Ray cast{shootRay.origin - shootRay.direction * back, shootRay.direction};
    if (engine::Physics::Raycast(cast, shootHit, range + back, shootableMask)) {
        engine::Trace::event("shot", "from", origin, "hit", hitName(shootHit), "point", shootHit.point);
        if (shootHit.collider) {
            // The zombie is looked for first, and only zombies count in zombieHits; an object with
            // neither component just stops the shot.
            if (auto* zombie = shootHit.collider->gameObject().GetComponent<ZombHealth>()) {
                ++zombieHits;
                zombie->ZombHealthReduce();
            } else if (auto* target = shootHit.collider->gameObject().GetComponent<ShootableTarget>()) {
                target->TakeHit();
            }
        }
        if (gunLine) gunLine->SetPosition(1, shootHit.point);
    } else {
        // Cleared so that shootHit does not keep the previous shot's collider.
        shootHit = engine::RaycastHit{};
        if (gunLine) gunLine->SetPosition(1, shootRay.origin + shootRay.direction * range);
        engine::Trace::event("shot", "from", origin, "hit", "");
    }
}

void PlayerShooting::reflect(engine::TypeBuilder<PlayerShooting>& t) {
    t.field("timeBetweenBullets", &PlayerShooting::timeBetweenBullets)
        .field("range", &PlayerShooting::range)
        .field("timer", &PlayerShooting::timer)
        .field("shootableMask", &PlayerShooting::shootableMask)
        .field("gunParticles", &PlayerShooting::gunParticles)
        .field("gunLine", &PlayerShooting::gunLine)
        .field("gunAudio", &PlayerShooting::gunAudio)
        .field("gunLight", &PlayerShooting::gunLight)
        .field("faceLight", &PlayerShooting::faceLight)
        .field("effectsDisplayTime", &PlayerShooting::effectsDisplayTime)
        .method("Shoot", &PlayerShooting::Shoot)
        .method("DisableEffects", &PlayerShooting::DisableEffects);
}

} // namespace game::CompleteProject
