#pragma once
// Keeps level geometry from hiding the player: the camera is pulled in front of a wall between it and
// its target.
#include <glm/glm.hpp>

#include "platform/core/component.hpp"
#include "platform/core/layers.hpp"
#include "platform/data/registry.hpp"

namespace game {

// For a camera that rides on its target (a child of the soldier, or of anything that carries it). Its
// rest place is its local position of the first frame. Every frame, after the behaviours, a ball of
// `radius` is swept from the target's focus point towards the rest place against the static
// colliders (no bodies, no triggers) on `occluderLayers`; when it meets one, the camera is pulled in
// along that line to where the ball touched, at `pullInSpeed`, and never further out than where its
// near plane would reach into the hit surface. Once the way is clear again it eases back out at
// `easeOutSpeed`. The camera's rotation is never changed.
//
// The focus point may lie off the target's axis (over a shoulder), so that a camera pulled right up
// to it looks past the character rather than into its back. It is reached by a first sweep from the
// axis at the same height, so a wall beside the character moves the focus point in towards the axis
// instead of letting the camera through.
class CameraOcclusion : public engine::Component {
public:
    engine::Ref<engine::Transform> target; // what must stay in view; the camera's parent when unset
    // The focus point, metres in the target's frame (x right, y up, z forward): the sweep towards the
    // camera starts here.
    glm::vec3 focusOffset{0.0f, 1.5f, 0.0f};
    // Metres. The ball is never smaller than the reach of the near plane's corners from the camera (of
    // a Camera on this object), so the near plane stays out of the wall.
    float radius = 0.3f;
    float pullInSpeed = 20.0f;                    // share of the gap closed per second while pulled in
    float easeOutSpeed = 2.0f;                    // share of the gap closed per second while easing back out
    engine::LayerMask occluderLayers{~(1u << 2)}; // every layer but "Ignore Raycast"

    void Start() override;
    void LateUpdate() override;

    // The focus point of the last frame (world), after the sweep out from the target's axis.
    glm::vec3 focus() const { return focus_; }
    // Metres from the focus point to the camera now, and to its rest place.
    float distance() const { return current_; }
    float restDistance() const { return rest_; }
    // Whether something stood between the focus point and the rest place in the last frame.
    bool occluded() const { return occluded_; }
    // The sweep's ball: `radius`, or the near plane's reach when that is larger.
    float castRadius() const;
    // How far the near plane's corners lie from the camera's position (0 without a Camera).
    float nearPlaneReach() const;

    static void reflect(engine::TypeBuilder<CameraOcclusion>& t);

private:
    glm::vec3 restLocal_{0.0f}, focus_{0.0f};
    float current_ = 0.0f, rest_ = 0.0f;
    bool placed_ = false, occluded_ = false;
};

// Registers the component and the checks of its scene-file values (once, with the combat types).
void registerCameraOcclusion();

} // namespace game
