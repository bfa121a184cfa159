#pragma once
// What makes a hit readable, beside the gun's own brief effects: a tracer that fades along each shot,
// a flash at the muzzle, a burst where a shot strikes a zombie or a target, a short marker on the HUD
// where it struck, a zombie that fades away after its fall, and the edge of the screen on the side a
// blow came from. They only watch the gun, the zombie and the soldier, and change nothing of the play.
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.hpp"
#include "platform/data/registry.hpp"

namespace engine {
class LineRenderer;
class MeshRenderer;
class ParticleSystem;
class CanvasGroup;
} // namespace engine

namespace game {

namespace CompleteProject {
class PlayerShooting;
}
class ZombHealth;
class PlayerController;

// On the muzzle beside the gun: after each shot, the tracer line of its own lies along the shot and
// fades out over tracerFadeTime, the flash emits its particles at the muzzle, and a shot that struck a
// zombie or a target emits the burst and the spark at the hit point, facing back along the shot. A
// zombie struck leaves a blood splat on the ground under the wound (a larger one where it dies), which
// stays splatTime seconds, fading over the last splatFade; the splats are a ring of bloodSplats decals
// made at Awake and reused, the oldest first.
class ShotEffects : public engine::Component {
public:
    engine::Ref<engine::LineRenderer> tracer;
    float tracerFadeTime = 0.12f; // seconds from full colour to nothing
    engine::Ref<engine::ParticleSystem> flash;
    engine::Ref<engine::ParticleSystem> hitBurst;
    engine::Ref<engine::ParticleSystem> hitSpark; // a bright flick at the wound, read on any colour
    int hits = 0;                                 // shots that struck a zombie or a target
    glm::vec3 lastHitPoint{0.0f};                 // where the last of them struck
    float tracerAge = 0.0f;                       // seconds since the tracer was laid
    int bloodSplats = 12;                         // decals in the ring (0: none)
    float splatTime = 4.0f;                       // seconds a splat lies
    float splatFade = 1.5f;                       // seconds of fading at its end
    int splatsLaid = 0;

    void Awake() override;
    // After the gun's own Update (it comes first on the object): the HUD's LateUpdate sees the hit in
    // the frame of the shot.
    void Update() override;

    static void reflect(engine::TypeBuilder<ShotEffects>& t);

private:
    void onShot();
    void laySplat(const glm::vec3& ground, float size);
    void ageSplats();
    engine::Ref<CompleteProject::PlayerShooting> gun_;
    struct Splat {
        engine::Ref<engine::MeshRenderer> renderer;
        float age = 1e9f;
    };
    std::vector<Splat> splats_;
    int seenShots_ = 0;
    glm::vec4 tracerColor_{1.0f};
};

// On a zombie: once it is dead and has had `delay` seconds to fall, its parts fade out over fadeTime
// and are then switched off.
class DeathFade : public engine::Component {
public:
    float delay = 1.2f;    // seconds: the fall
    float fadeTime = 1.0f; // seconds from whole to gone
    float sinceDeath = 0.0f;
    bool faded = false;

    void LateUpdate() override;
    static void reflect(engine::TypeBuilder<DeathFade>& t);

private:
    engine::Ref<ZombHealth> zombie_;
    std::vector<engine::MeshRenderer*> parts_;
    bool started_ = false;
};

// A HUD marker that flashes for showTime where the soldier's last shot struck a zombie or a target (the
// point on screen the shot reached). It watches the ShotEffects of the soldier in play; its
// CanvasGroup's alpha is 1 at the hit and falls to 0.
class HitMarker : public engine::Component {
public:
    float showTime = 0.25f; // seconds
    float age = 1e9f;       // seconds since the last hit

    void Awake() override;
    void LateUpdate() override;
    // Shows the marker at the screen point of `worldPoint` (the screen's centre when no camera sees it).
    void show(const glm::vec3& worldPoint);
    float alpha() const;

    static void reflect(engine::TypeBuilder<HitMarker>& t);

private:
    engine::Ref<engine::CanvasGroup> group_;
    engine::Ref<PlayerController> player_;
    engine::Ref<ShotEffects> shots_;
    int seenHits_ = 0;
};

// The HUD's red screen edges: a blow from a known place lights the edge on its side of the view (left,
// right, front at the top, behind at the bottom; in between, the two nearest in proportion), and the
// light fades over showTime. Blows on a dead soldier light nothing.
class DamageIndicator : public engine::Component {
public:
    engine::Ref<engine::CanvasGroup> left, right, front, back;
    float showTime = 0.8f; // seconds
    float age = 1e9f;      // seconds since the last blow

    void LateUpdate() override;
    // Lights the edges for a blow from `source` (world position) on the soldier at `target`.
    void hitFrom(const glm::vec3& source, const glm::vec3& target);
    // The edges' weights of the last blow, left, right, front, back (each 0..1).
    glm::vec4 weights() const { return weights_; }

    static void reflect(engine::TypeBuilder<DamageIndicator>& t);

private:
    void apply();
    engine::Ref<PlayerController> player_;
    int seenHits_ = 0;
    glm::vec4 weights_{0.0f};
};

} // namespace game
