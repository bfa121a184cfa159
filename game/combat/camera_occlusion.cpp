/*
 * Keeps solid geometry from coming between a camera and its focus by sliding the camera along the
 * line from the focus to its resting place. Start records that place; each LateUpdate finds the
 * focus, casts a ball outwards and eases the distance towards what the cast allows. The distance
 * carries over between frames, so each step depends on the one before.
 */
#include "game/combat/camera_occlusion.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/core/game_object.hpp"
#include "platform/core/time.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/camera.hpp"

namespace game {

void CameraOcclusion::Start() {
    // Must be taken before LateUpdate first moves the camera, or a pulled-in place would become
    // the rest.
    restLocal_ = transform().localPosition();
}

// Distance from the camera to a corner of its near plane. Near 0.3, a 60 degree view and aspect
// 16:9 give h 0.173, w 0.308 and a reach of about 0.46.
float CameraOcclusion::nearPlaneReach() const {
    const auto* cam = gameObject().GetComponent<engine::Camera>();
    if (!cam) return 0.0f;
    const float n = cam->nearClipPlane;
    const float h =
        cam->orthographic ? cam->orthographicSize : n * std::tan(glm::radians(cam->fieldOfView) * 0.5f);
    const float w = h * cam->aspect();
    return std::sqrt(n * n + h * h + w * w);
}

float CameraOcclusion::castRadius() const {
    // Raising a small radius to the reach keeps r - nearPlaneReach() in LateUpdate from going
    // negative.
    return std::max(radius, nearPlaneReach());
}

void CameraOcclusion::LateUpdate() {
    engine::Transform& t = transform();
    engine::Transform* parent = t.parent();
    engine::Transform* focusOn = target ? target.get() : parent;
    if (!focusOn) return;
    const glm::vec3 restWorld = parent ? parent->TransformPoint(restLocal_) : restLocal_;
    const int mask = static_cast<int>(occluderLayers.value);
    const float r = castRadius();
    engine::RaycastHit hit;

    // The focus point, reached from the axis at its height: a wall in between holds it back.
    const glm::vec3 pivot = focusOn->position() + glm::vec3(0.0f, focusOffset.y, 0.0f);
    glm::vec3 focus = focusOn->TransformPoint(focusOffset);
    const glm::vec3 aside = focus - pivot;
    const float asideLength = glm::length(aside);
    // If a wall stops the ball after 0.6 of a 0.8 offset, the focus keeps three quarters of it.
    // The length test avoids a cast without a direction.
    if (asideLength > 1e-4f && engine::Physics::SphereCast(engine::Ray{pivot, aside}, r, hit, asideLength,
                                                           mask, engine::QueryColliders::StaticSolids))
        focus = pivot + aside * (hit.distance / asideLength);
    focus_ = focus;

    const glm::vec3 toRest = restWorld - focus;
    rest_ = glm::length(toRest);
    // The negated test also catches NaN, before the division by rest_ below.
    if (!(rest_ > 1e-4f)) {
        t.setPosition(restWorld);
        current_ = rest_;
        return;
    }
    const glm::vec3 dir = toRest / rest_;

    // How far out the camera may stand: where the ball touched (its target), and where the near plane
    // would reach the surface (the hard limit; the ball is at least as large as that reach).
    float goal = rest_, limit = rest_;
    occluded_ = engine::Physics::SphereCast(engine::Ray{focus, dir}, r, hit, rest_, mask,
                                            engine::QueryColliders::StaticSolids);
    if (occluded_) {
        goal = hit.distance;
        // With r 0.5, a reach of 0.46 and a hit at 2, goal is 2 and limit 2.04.
        limit = std::min(rest_, hit.distance + (r - nearPlaneReach()));
    }

    const float dt = engine::Time::deltaTime();
    if (!placed_) {
        current_ = goal; // the first frame starts where the camera belongs
        placed_ = true;
    } else {
        const float speed = goal < current_ ? pullInSpeed : easeOutSpeed;
        // Clamping to 1 stops a long frame from overshooting: speed 10 closes a fifth of the gap
        // in 0.02 s and all of it in 0.2 s.
        current_ += (goal - current_) * std::clamp(speed * dt, 0.0f, 1.0f);
    }
    // The limit overrides the easing: coming from 4 with a limit of 2.04, the camera is put at
    // 2.04 at once, and pullInSpeed governs just the remainder down to goal.
    current_ = std::clamp(current_, 0.0f, limit);
    t.setPosition(focus + dir * current_);
}

void CameraOcclusion::reflect(engine::TypeBuilder<CameraOcclusion>& t) {
    using Names = std::vector<std::string>;
    t.field("target", &CameraOcclusion::target)
        .field("focusOffset", &CameraOcclusion::focusOffset) // metres, the target's frame
        .field("radius", &CameraOcclusion::radius)           // metres
        .field("pullInSpeed", &CameraOcclusion::pullInSpeed) // 1/s
        .field("easeOutSpeed", &CameraOcclusion::easeOutSpeed)
        .property<Names>(
            "occluderLayers",
            [](const CameraOcclusion& c) {
                Names names;
                for (int i = 0; i < engine::LayerMask::kCount; ++i)
                    if (c.occluderLayers.contains(i)) {
                        const std::string n = engine::LayerMask::LayerToName(i);
                        names.push_back(n.empty() ? std::to_string(i) : n);
                    }
                return names;
            },
            [](CameraOcclusion& c, Names names) {
                // The list replaces the old mask. Names are looked up first; otherwise one or two
                // digits count as a layer number, a length that keeps stoi from overflowing.
                // Entries that match neither are skipped.
                c.occluderLayers.value = 0;
                for (const std::string& n : names) {
                    int layer = engine::LayerMask::NameToLayer(n);
                    if (layer < 0 && !n.empty() && n.size() <= 2 &&
                        n.find_first_not_of("0123456789") == std::string::npos)
                        layer = std::stoi(n);
                    if (layer >= 0 && layer < engine::LayerMask::kCount)
                        c.occluderLayers.value |= 1u << layer;
                }
            });
}

// A layer the build list does not name, or a negative size or speed, is refused.
void registerCameraOcclusion() {
    const engine::ComponentType& type = engine::registerType<CameraOcclusion>("CameraOcclusion");
    engine::checkFieldValue(
        type, "occluderLayers",
        [](const engine::json& j) {
            // Names and whole numbers may be mixed; an empty array passes too.
            if (!j.is_array()) return false;
            for (const engine::json& e : j)
                if (!(e.is_string() && engine::LayerMask::NameToLayer(e.get<std::string>()) >= 0) &&
                    !(e.is_number_integer() && e.get<long long>() >= 0 &&
                      e.get<long long>() < engine::LayerMask::kCount))
                    return false;
            return true;
        },
        "an array of layer names of the build list");
    for (const char* f : {"radius", "pullInSpeed", "easeOutSpeed"})
        engine::checkFieldValue(
            type, f, [](const engine::json& j) { return j.is_number() && j.get<double>() >= 0; },
            "a number >= 0");
}

} // namespace game
