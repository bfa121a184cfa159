/*
 * Turns events recorded elsewhere into brief visual feedback. Three of the components keep the
 * last value they saw of a counter and play an effect when the live one differs, so several events
 * between two looks give one effect. A shot travels from the gun's shotsFired to ShotEffects,
 * which lays the tracer, emits particles and raises its own hits; HitMarker then reads hits and
 * lastHitPoint in LateUpdate. DamageIndicator follows the soldier's directedHits instead, and
 * DeathFade polls the zombie's death flag. Fades are worked out from an age in seconds, not by
 * shrinking the last alpha, so they do not depend on the frame rate.
 */
#include "game/combat/hit_effects.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "game/combat/player.hpp"
#include "game/combat/shooting.hpp"
#include "game/combat/zombies.hpp"
#include "platform/core/time.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/line_renderer.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/render/particle_system.hpp"
#include "platform/services/application.hpp"
#include "platform/ui/ui.hpp"

namespace game {

namespace {

// A rotation whose forward axis is `dir` (particles leave along it).
glm::quat facing(const glm::vec3& dir) {
    // `dir` must not be zero, since it is normalized here; onShot checks the length before
    // calling.
    const glm::vec3 f = glm::normalize(dir);
    // Within about 8 degrees of vertical the world's up is nearly parallel to `f` and their cross
    // product would shrink towards zero, so +Z stands in for it.
    const glm::vec3 up = std::abs(f.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    const glm::vec3 r = glm::normalize(glm::cross(up, f));
    // The columns are right, up and forward. For `dir` = +Z they come out as X, Y and Z, which is
    // no rotation.
    return glm::quat_cast(glm::mat3(r, glm::cross(f, r), f));
}

} // namespace

// ---- ShotEffects -------------------------------------------------------------------------------------

void ShotEffects::Awake() {
    // The blood splats: flat quads on the ground, hidden (alpha 0) until laid, so laying and fading
    // them never regroups the renderer's batches.
    splats_.clear();
    // The ring's size is fixed here; changing bloodSplats later adds or removes nothing.
    for (int i = 0; i < bloodSplats; ++i) {
        engine::GameObject& go = engine::GameObject::Create("BloodSplat");
        go.AddComponent<engine::MeshFilter>().setMesh(engine::PrimitiveType::Quad);
        engine::MeshRenderer& r = go.AddComponent<engine::MeshRenderer>();
        // Just under opaque, so the batch is blended by the splat texture's coverage.
        r.setMaterial({glm::vec4(0.62f, 0.06f, 0.05f, 0.95f), engine::Surface::Blood});
        r.castShadows = false;
        r.alpha = 0.0f;
        // The huge age counts as already expired, so ageSplats passes over the splat until
        // laySplat sets it to 0.
        splats_.push_back({&r, 1e9f});
    }
    gun_ = gameObject().GetComponent<CompleteProject::PlayerShooting>();
    // Starting from the gun's present count keeps shots fired before this point from being shown.
    seenShots_ = gun_ ? gun_->shotsFired : 0;
    if (tracer) {
        // The colour set in the scene is kept apart because Update overwrites the line's own alpha
        // while fading.
        tracerColor_ = tracer->color;
        tracer->setEnabled(false);
    }
}

void ShotEffects::Update() {
    // Ageing runs before the shot is handled, so a splat laid in this frame keeps its age of 0 and
    // full alpha until the next one.
    ageSplats();
    // The tracer ages only in frames without a new shot, so the frame that lays it shows it at
    // full colour.
    if (gun_ && gun_->shotsFired != seenShots_) {
        seenShots_ = gun_->shotsFired;
        onShot();
    } else if (tracer && tracer->enabled()) {
        tracerAge += engine::Time::deltaTime();
    }
    if (!tracer || !tracer->enabled()) return;
    // The share of the fade still to go: 0.03 s into a 0.12 s fade leaves 0.75. A fade time of
    // zero or less gives 0, which hides the tracer in the same frame it was laid.
    const float left = tracerFadeTime > 0.0f ? 1.0f - tracerAge / tracerFadeTime : 0.0f;
    if (left <= 0.0f) {
        tracer->setEnabled(false);
        return;
    }
    tracer->color = glm::vec4(glm::vec3(tracerColor_), tracerColor_.a * left);
}

// Relies on the gun still holding the ray and hit of its latest shot. Tracer and flash follow
// every shot seen; the count, splat and bursts need a zombie or a shootable target.
void ShotEffects::onShot() {
    const CompleteProject::PlayerShooting& gun = *gun_;
    const glm::vec3 origin = gun.shootRay.origin, dir = gun.shootRay.direction;
    engine::Collider* struck = gun.shootHit.collider.get();
    // A shot that struck nothing is drawn to the gun's full range.
    const glm::vec3 end = struck ? gun.shootHit.point : origin + dir * gun.range;
    if (tracer) {
        tracer->setPositionCount(2);
        tracer->SetPosition(0, origin);
        tracer->SetPosition(1, end);
        tracer->color = tracerColor_;
        tracer->setEnabled(true);
        tracerAge = 0.0f;
    }
    if (flash) flash->Emit(std::max(flash->burstCount, 1));
    // The components are looked for on the collider's own object, so a collider on a child without
    // them counts as scenery.
    const bool target = struck && (struck->gameObject().GetComponent<ZombHealth>() ||
                                   struck->gameObject().GetComponent<ShootableTarget>());
    if (!target) return;
    ++hits;
    lastHitPoint = end;
    if (const ZombHealth* z = struck->gameObject().GetComponent<ZombHealth>()) {
        // The splat takes x and z from the wound but its height from the struck object's origin,
        // so a head shot still marks the ground.
        const glm::vec3 feet = struck->transform().position();
        laySplat({end.x, feet.y, end.z}, z->isZombDead ? 1.6f : 0.8f);
    }
    if (glm::length(dir) <= 0.0f) return;
    // The burst leaves the wound back towards the shooter (and falls, by its gravity).
    for (engine::ParticleSystem* ps : {hitBurst.get(), hitSpark.get()}) {
        if (!ps) continue;
        // Set 5 cm back along the shot, so the particles start in front of the struck surface.
        ps->transform().setPosition(end - glm::normalize(dir) * 0.05f);
        ps->transform().setRotation(facing(-dir));
        ps->Emit(std::max(ps->burstCount, 1));
    }
}

void ShotEffects::laySplat(const glm::vec3& ground, float size) {
    if (splats_.empty()) return;
    // With 12 splats, the thirteenth (splatsLaid = 12) lands on index 0 again, the oldest one.
    Splat& s = splats_[static_cast<size_t>(splatsLaid) % splats_.size()];
    // A turn and size of its own from the count (the same on every replay); each a little above the
    // one before, so overlapping splats do not fight over the depth.
    const uint32_t h = static_cast<uint32_t>(splatsLaid) * 2654435761u;
    // Counted before the renderer is checked, so a destroyed splat costs one turn of the ring
    // instead of blocking it.
    ++splatsLaid;
    engine::MeshRenderer* r = s.renderer.get();
    if (!r) return;
    // Ten bits of the hash choose one of 1024 even steps around the full circle.
    const float turn = static_cast<float>(h >> 8 & 1023u) * (6.2831853f / 1024.0f);
    // Eight other bits, 0 to 255, map to a factor of 0.8 to 1.2, so a splat of size 1.6 comes out
    // between 1.28 and 1.92.
    const float k = 0.8f + 0.4f * static_cast<float>(h >> 20 & 255u) / 255.0f;
    engine::Transform& t = r->transform();
    // The lift cycles through eight heights, from 0.015 to 0.022 above the ground.
    t.setPosition(ground + glm::vec3(0, 0.015f + 0.001f * static_cast<float>(splatsLaid % 8), 0));
    // The quad faces -Z: turned to face up, then about the vertical.
    t.setRotation(glm::angleAxis(turn, glm::vec3(0, 1, 0)) * glm::angleAxis(1.5707963f, glm::vec3(1, 0, 0)));
    t.setLocalScale(glm::vec3(size * k, size * k, 1.0f));
    s.age = 0.0f;
    r->alpha = 1.0f;
}

void ShotEffects::ageSplats() {
    const float dt = engine::Time::deltaTime();
    for (Splat& s : splats_) {
        // The step that crosses splatTime still runs to the end and writes alpha 0; from then on
        // the splat is skipped.
        if (s.age >= splatTime) continue;
        s.age += dt;
        engine::MeshRenderer* r = s.renderer.get();
        if (!r) continue;
        // With 4 s and a 1.5 s fade, a splat is whole until 2.5 s and at half alpha at 3.25 s.
        // Without a fade it stays whole and vanishes at splatTime.
        r->alpha = splatFade > 0.0f ? std::clamp((splatTime - s.age) / splatFade, 0.0f, 1.0f)
                                    : (s.age < splatTime ? 1.0f : 0.0f);
    }
}

void ShotEffects::reflect(engine::TypeBuilder<ShotEffects>& t) {
    t.field("tracer", &ShotEffects::tracer)
        .field("tracerFadeTime", &ShotEffects::tracerFadeTime)
        .field("flash", &ShotEffects::flash)
        .field("hitBurst", &ShotEffects::hitBurst)
        .field("hitSpark", &ShotEffects::hitSpark)
        .field("hits", &ShotEffects::hits)
        .field("bloodSplats", &ShotEffects::bloodSplats)
        .field("splatTime", &ShotEffects::splatTime)
        .field("splatFade", &ShotEffects::splatFade)
        .field("splatsLaid", &ShotEffects::splatsLaid);
}

// ---- DeathFade ---------------------------------------------------------------------------------------

void DeathFade::LateUpdate() {
    if (faded) return;
    if (!zombie_) zombie_ = gameObject().GetComponent<ZombHealth>();
    if (!zombie_ || !zombie_->isZombDead) return;
    // The parts are gathered once, in the first frame the death is seen; sinceDeath starts
    // counting in the next.
    if (!started_) {
        started_ = true;
        parts_ = gameObject().GetComponentsInChildren<engine::MeshRenderer>(true);
    } else {
        sinceDeath += engine::Time::deltaTime();
    }
    // With a delay of 1.2 and a fade of 1, alpha stays 1 up to 1.2 s, is 0.5 at 1.7 s and reaches
    // 0 at 2.2 s.
    const float a = fadeTime > 0.0f ? std::clamp(1.0f - (sinceDeath - delay) / fadeTime, 0.0f, 1.0f)
                                    : (sinceDeath >= delay ? 0.0f : 1.0f);
    for (engine::MeshRenderer* r : parts_) {
        r->alpha = a;
        if (a <= 0.0f) r->setEnabled(false);
    }
    // Set in the same frame the renderers go off, after which LateUpdate returns at once.
    faded = a <= 0.0f;
}

void DeathFade::reflect(engine::TypeBuilder<DeathFade>& t) {
    t.field("delay", &DeathFade::delay).field("fadeTime", &DeathFade::fadeTime);
}

// ---- HitMarker ---------------------------------------------------------------------------------------

void HitMarker::Awake() {
    group_ = gameObject().GetComponent<engine::CanvasGroup>();
    if (group_) group_->alpha = 0.0f;
}

float HitMarker::alpha() const {
    // The starting age of 1e9 falls in here, so nothing shows before the first hit.
    if (showTime <= 0.0f || age >= showTime) return 0.0f;
    // Whole for the first half, then fading.
    return std::clamp(2.0f * (1.0f - age / showTime), 0.0f, 1.0f);
}

void HitMarker::LateUpdate() {
    // The soldier in play changes with the level: follow the live one (looked up when it changes).
    PlayerController* player = PlayerController::Instance_PlayerController.get();
    // On a change of soldier the count is taken over as it stands, so hits made before the marker
    // followed them do not flash.
    if (player != player_.get()) {
        player_ = player;
        shots_ = player ? player->gameObject().GetComponentInChildren<ShotEffects>() : nullptr;
        seenHits_ = shots_ ? shots_->hits : 0;
    }
    ShotEffects* shots = shots_.get();
    // Aged before the check, so a new hit resets it to 0 and the alpha written below is that of a
    // fresh marker.
    age += engine::Time::deltaTime();
    if (shots && shots->hits != seenHits_) {
        seenHits_ = shots->hits;
        show(shots->lastHitPoint);
    }
    if (group_) group_->alpha = alpha();
}

void HitMarker::show(const glm::vec3& worldPoint) {
    // Age and alpha are set before the layout lookups, so without a RectTransform or Canvas the
    // marker still flashes, where it already was.
    age = 0.0f;
    if (group_) group_->alpha = 1.0f;
    auto* rt = gameObject().GetComponent<engine::RectTransform>();
    const engine::Canvas* canvas = gameObject().GetComponentInParent<engine::Canvas>();
    if (!rt || !canvas) return;
    const glm::vec2 screen(static_cast<float>(engine::Application::screenWidth()),
                           static_cast<float>(engine::Application::screenHeight()));
    glm::vec2 at = screen * 0.5f;
    if (const engine::Camera* cam = engine::Camera::main()) {
        const glm::vec3 s = cam->WorldToScreenPoint(worldPoint);
        // A point at or behind the camera plane has no usable screen position, so the centre is
        // kept; others are held to the screen's edges.
        if (s.z > 0.0f) at = glm::clamp(glm::vec2(s), glm::vec2(0.0f), screen);
    }
    // Laid out from the canvas's bottom-left corner, in canvas units.
    const float scale = engine::UI::canvasScale(*canvas, screen);
    rt->anchorMin = rt->anchorMax = glm::vec2(0.0f);
    // Pixels become canvas units: at a scale of 2, pixel 960 lies at 480.
    rt->anchoredPosition = scale > 0.0f ? at / scale : at;
}

void HitMarker::reflect(engine::TypeBuilder<HitMarker>& t) {
    t.field("showTime", &HitMarker::showTime);
}

// ---- DamageIndicator ---------------------------------------------------------------------------------

void DamageIndicator::LateUpdate() {
    PlayerController* player = PlayerController::Instance_PlayerController.get();
    if (player != player_.get()) {
        player_ = player;
        seenHits_ = player ? player->directedHits : 0;
    }
    age += engine::Time::deltaTime();
    if (player && player->directedHits != seenHits_) {
        // Taken over even when the soldier is dead, so those blows are used up and not shown
        // later.
        seenHits_ = player->directedHits;
        // The blows that go on after the soldier's death tell the player nothing more.
        if (!player->isPlayerDead) hitFrom(player->lastHitFrom, player->transform().position());
    }
    apply();
}

void DamageIndicator::hitFrom(const glm::vec3& source, const glm::vec3& target) {
    // The blow's direction in the view's frame on the ground: the camera's when there is one (the
    // screen's left is its left), else the soldier's.
    const engine::Transform* frame = nullptr;
    if (const engine::Camera* cam = engine::Camera::main()) frame = &cam->transform();
    if (!frame && player_) frame = &player_->transform();
    glm::vec3 fwd = frame ? frame->forward() : glm::vec3(0, 0, 1);
    fwd.y = 0.0f;
    // A view straight up or down has no direction left once flattened, so +Z is used.
    fwd = glm::length(fwd) > 1e-4f ? glm::normalize(fwd) : glm::vec3(0, 0, 1);
    const glm::vec3 rightAxis = glm::cross(glm::vec3(0, 1, 0), fwd); // +X for a view along +Z
    glm::vec3 d = source - target;
    d.y = 0.0f;
    age = 0.0f;
    if (glm::length(d) < 1e-4f) {
        weights_ = glm::vec4(1.0f); // from right on top: all round
    } else {
        d = glm::normalize(d);
        const float x = glm::dot(d, rightAxis), z = glm::dot(d, fwd);
        // For a view along +Z and a blow from (0.6, 0, 0.8), right gets 0.6, front 0.8, left and
        // back 0.
        weights_ = glm::vec4(std::max(0.0f, -x), std::max(0.0f, x), std::max(0.0f, z), std::max(0.0f, -z));
    }
    apply();
}

void DamageIndicator::apply() {
    const float fade = showTime > 0.0f ? std::clamp(1.0f - age / showTime, 0.0f, 1.0f) : 0.0f;
    // The order must match weights_: left, right, front, back.
    engine::CanvasGroup* edges[4] = {left.get(), right.get(), front.get(), back.get()};
    for (int i = 0; i < 4; ++i)
        if (edges[i]) edges[i]->alpha = weights_[i] * fade;
}

void DamageIndicator::reflect(engine::TypeBuilder<DamageIndicator>& t) {
    t.field("left", &DamageIndicator::left)
        .field("right", &DamageIndicator::right)
        .field("front", &DamageIndicator::front)
        .field("back", &DamageIndicator::back)
        .field("showTime", &DamageIndicator::showTime);
}

} // namespace game
