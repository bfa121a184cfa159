/*
 * Keeps a shared list of enabled cameras and turns each camera's transform and lens settings into
 * matrices, culling planes and screen conversions. OnEnable and OnDisable maintain the list, and
 * main() and drawOrder() read it, so enable order decides ties. The view and projection matrices
 * feed WorldToScreenPoint and the frustum. The opposite path, ScreenPointToRay and
 * ScreenToWorldPoint, works straight from the field of view or orthographic size, so a change to
 * the projection must be made in both places.
 */
#include "platform/render/camera.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/game_object.hpp"
#include "platform/services/application.hpp"

namespace engine {

namespace {
// A function-local static is built on first use, so the list is ready whichever file asks first.
// It holds plain pointers and owns no camera.
std::vector<Camera*>& cameras() {
    static std::vector<Camera*> list;
    return list;
}

// Camera space (+Z forward) to OpenGL eye space (-Z forward).
const glm::mat4 kFlipZ = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f));
} // namespace

// ---- Frustum --------------------------------------------------------------------------------------

Frustum Frustum::fromMatrix(const glm::mat4& m) {
    // Rows of the matrix (glm is column-major: m[col][row]).
    auto row = [&](int r) { return glm::vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    const glm::vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    Frustum f;
    // A point is inside the left side when clip x >= -w, that is (r3 + r0) . p >= 0; the other
    // five planes follow from the same kind of inequality.
    f.planes[0] = r3 + r0; // left
    f.planes[1] = r3 - r0; // right
    f.planes[2] = r3 + r1; // bottom
    f.planes[3] = r3 - r1; // top
    f.planes[4] = r3 + r2; // near
    f.planes[5] = r3 - r2; // far
    for (auto& p : f.planes) {
        const float len = glm::length(glm::vec3(p));
        // With a unit normal, the plane equation gives a true distance. A plane without a normal
        // is left alone to avoid dividing by zero.
        if (len > 0) p /= len;
    }
    return f;
}

bool Frustum::intersects(const Bounds& b) const {
    if (b.isEmpty()) return false;
    for (const auto& p : planes) {
        // The box corner furthest along the plane's normal.
        const glm::vec3 far(p.x >= 0 ? b.max.x : b.min.x, p.y >= 0 ? b.max.y : b.min.y,
                            p.z >= 0 ? b.max.z : b.min.z);
        // If even this corner is outside, the whole box is. For plane (1, 0, 0, 5) and a box with
        // max.x = -6 the sum is -1, so the box is culled.
        if (glm::dot(glm::vec3(p), far) + p.w < 0) return false;
    }
    return true;
}

bool Frustum::contains(const glm::vec3& point) const {
    for (const auto& p : planes)
        if (glm::dot(glm::vec3(p), point) + p.w < 0) return false;
    return true;
}

// ---- Camera ---------------------------------------------------------------------------------------

Camera* Camera::main() {
    for (Camera* c : cameras())
        if (c->isMain || c->gameObject().CompareTag("MainCamera")) return c;
    return nullptr;
}

const std::vector<Camera*>& Camera::allCameras() {
    return cameras();
}

const std::vector<Camera*>& Camera::drawOrder() {
    // Refilled on each call into the same storage; an insertion sort keeps ties in enable order and,
    // unlike std::stable_sort, needs no buffer. There are only a few cameras.
    static std::vector<Camera*> order;
    order.assign(cameras().begin(), cameras().end());
    // Only a strictly lower depth moves forward: depths 2, 0, 2 become 0, 2, 2 with the two equal
    // cameras in their old order.
    for (size_t i = 1; i < order.size(); ++i)
        for (size_t j = i; j > 0 && order[j]->depth < order[j - 1]->depth; --j)
            std::swap(order[j], order[j - 1]);
    return order;
}

void Camera::OnEnable() {
    cameras().push_back(this);
}

void Camera::OnDisable() {
    auto& list = cameras();
    // Erasing keeps the order of the remaining cameras, which main() and drawOrder() depend on.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

int Camera::pixelWidth() const {
    // At least 1, because aspect() and ScreenPointToRay divide by the pixel sizes and a window may
    // report zero.
    return std::max(1, Application::screenWidth());
}

int Camera::pixelHeight() const {
    return std::max(1, Application::screenHeight());
}

float Camera::aspect() const {
    return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight());
}

float Camera::farPlane() const {
    // Equal planes would make the projection divide by zero. With near at 0.3, the far plane is
    // never below 0.3004.
    return std::max(farClipPlane, nearClipPlane * 1.001f + 1e-4f);
}

glm::mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    // Only position and rotation enter, so scaling the object does not distort the view.
    const glm::mat4 world = glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
    return kFlipZ * glm::inverse(world);
}

glm::mat4 Camera::projectionMatrix() const {
    if (orthographic) {
        // The size is half the height: 5 with an aspect of 2 shows 20 by 10 metres.
        const float h = orthographicSize, w = orthographicSize * aspect();
        return glm::ortho(-w, w, -h, h, nearClipPlane, farPlane());
    }
    return glm::perspective(glm::radians(fieldOfView), aspect(), nearClipPlane, farPlane());
}

Ray Camera::ScreenPointToRay(const glm::vec3& screenPoint) const {
    // Maps pixels to -1..1: on an 800 pixel wide screen, x = 400 gives 0. y needs no flip, since
    // both systems count upwards.
    const glm::vec2 ndc(2.0f * screenPoint.x / static_cast<float>(pixelWidth()) - 1.0f,
                        2.0f * screenPoint.y / static_cast<float>(pixelHeight()) - 1.0f);
    const Transform& t = transform();
    const glm::quat rot = t.rotation();
    Ray ray;
    if (orthographic) {
        // Parallel rays share one direction, so the screen point shifts the origin across the near
        // plane instead.
        const glm::vec3 local(ndc.x * orthographicSize * aspect(), ndc.y * orthographicSize, nearClipPlane);
        ray.origin = t.position() + rot * local;
        ray.direction = glm::normalize(rot * glm::vec3(0, 0, 1));
        return ray;
    }
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    const glm::vec3 local(ndc.x * tanHalf * aspect(), ndc.y * tanHalf, 1.0f); // at 1 m in front
    // local has a z of exactly 1, so scaling it by nearClipPlane puts the origin on the near
    // plane. This must happen before normalizing, which changes z.
    ray.origin = t.position() + rot * (local * nearClipPlane);
    ray.direction = glm::normalize(rot * local);
    return ray;
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& worldPoint) const {
    const glm::vec4 eye = viewMatrix() * glm::vec4(worldPoint, 1.0f);
    const glm::vec4 clip = projectionMatrix() * eye;
    const float distance = -eye.z; // in front of the camera along its forward axis
    // Keeps the division finite for a point in the camera's own plane. Behind a perspective camera
    // w is negative, which mirrors x and y, so callers must check the returned z before using
    // them.
    const float w = std::abs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    const glm::vec2 ndc = glm::vec2(clip) / w;
    return {(ndc.x + 1.0f) * 0.5f * static_cast<float>(pixelWidth()),
            (ndc.y + 1.0f) * 0.5f * static_cast<float>(pixelHeight()), distance};
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screenPoint) const {
    const Ray ray = ScreenPointToRay(screenPoint);
    const glm::vec3 forward = transform().rotation() * glm::vec3(0, 0, 1);
    // The ray starts at distance nearClipPlane; walk on until the distance along forward is z.
    const float along = glm::dot(ray.direction, forward);
    if (along <= 1e-6f) return ray.origin;
    // An oblique ray has to travel further than its depth: with near 0.3, z = 5.3 and along = 0.5,
    // it goes 5 / 0.5 = 10 metres.
    return ray.origin + ray.direction * ((screenPoint.z - nearClipPlane) / along);
}

} // namespace engine

namespace engine {

void Camera::reflect(TypeBuilder<Camera>& t) {
    t.field("fieldOfView", &Camera::fieldOfView)
        .field("nearClipPlane", &Camera::nearClipPlane)
        .field("farClipPlane", &Camera::farClipPlane)
        .field("orthographic", &Camera::orthographic)
        .field("orthographicSize", &Camera::orthographicSize)
        .field("backgroundColor", &Camera::backgroundColor)
        .field("clearFlags", &Camera::clearFlags)
        .field("depth", &Camera::depth)
        .field("isMain", &Camera::isMain);
}

} // namespace engine
