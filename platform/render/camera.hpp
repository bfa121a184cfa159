#pragma once
// Cameras: the view the renderer draws and the screen-to-world conversions the game uses.
//
// Coordinates. A camera looks along its object's forward axis (+Z) with its up axis (+Y) up and its
// right axis (+X) to the right of the screen. Screen points are pixels of the whole screen
// (Application::screenWidth x screenHeight) with (0, 0) at the bottom-left, as Input::mousePosition
// reports the pointer; the z of a screen point is the distance in metres in front of the camera,
// measured along its forward axis. viewMatrix() maps world space to OpenGL eye space (looking along
// -Z), projectionMatrix() maps eye space to OpenGL clip space (depth -1..1).
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.hpp"
#include "platform/core/ray.hpp"
#include "platform/data/mesh.hpp"
#include "platform/data/registry.hpp"

namespace engine {

// What a camera clears before it draws: colour and depth, depth only (draws over the cameras before
// it), nothing, or depth with the sky of RenderSettings behind the world (a gradient with the sun's
// disc), which also gives the outdoor look: light in linear colours, fog towards the sky, a filmic
// tone map.
enum class CameraClearFlags { SolidColor, Depth, Nothing, Sky };

// The six planes of a view volume (ax + by + cz + d >= 0 inside), for culling by bounds.
struct Frustum {
    glm::vec4 planes[6];
    static Frustum fromMatrix(const glm::mat4& viewProjection);
    // False only when the box lies wholly outside one plane (conservative: may keep a box near a corner).
    bool intersects(const Bounds& worldBounds) const;
    bool contains(const glm::vec3& point) const;
};

class Camera : public Component {
public:
    float fieldOfView = 60.0f;                            // vertical, degrees, in (0, 180)
    float nearClipPlane = 0.3f;                           // metres, > 0
    float farClipPlane = 1000.0f;                         // metres, beyond nearClipPlane
    bool orthographic = false;                            // parallel projection of orthographicSize
    float orthographicSize = 5.0f;                        // half the view height in metres, when orthographic
    glm::vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1.0f}; // RGBA 0..1, cleared with SolidColor
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    float depth = 0.0f;  // drawing order: lower first, so a higher one draws on top
    bool isMain = false; // counts as a main camera even when not tagged "MainCamera"

    // The main camera: the first camera, in the order they were enabled, that is active, enabled and
    // either tagged "MainCamera" or flagged isMain. Null when there is none.
    static Camera* main();
    // Active-and-enabled cameras in the order they were enabled.
    static const std::vector<Camera*>& allCameras();
    // allCameras() sorted by depth (ties in enable order), the order the renderer draws them in. The
    // list is refilled by the next call.
    static const std::vector<Camera*>& drawOrder();

    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const; // pixelWidth / pixelHeight

    glm::mat4 viewMatrix() const;
    glm::mat4 projectionMatrix() const;
    glm::mat4 viewProjectionMatrix() const { return projectionMatrix() * viewMatrix(); }
    Frustum frustum() const { return Frustum::fromMatrix(viewProjectionMatrix()); }

    // The ray from the camera through a screen point (z is ignored). The origin lies on the near
    // plane; the direction has unit length.
    Ray ScreenPointToRay(const glm::vec3& screenPoint) const;
    // Screen pixels of a world point; z = its distance in front of the camera (negative behind it).
    glm::vec3 WorldToScreenPoint(const glm::vec3& worldPoint) const;
    // The world point at screen pixel (x, y) and distance z in front of the camera.
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screenPoint) const;

    void OnEnable() override;
    void OnDisable() override;
    static void reflect(TypeBuilder<Camera>& t);

private:
    float farPlane() const; // farClipPlane, kept beyond the near plane
};

} // namespace engine
