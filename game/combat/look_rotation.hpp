#pragma once
// Rotation whose forward (+Z) looks along `forward` with `up` as near to up as possible.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace game {

inline glm::quat lookRotation(const glm::vec3& forward, const glm::vec3& up = glm::vec3(0, 1, 0)) {
    const float len = glm::length(forward);
    if (len < 1e-6f) return glm::quat(1, 0, 0, 0);
    const glm::vec3 f = forward / len;
    glm::vec3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) r = glm::vec3(1, 0, 0); // looking straight up or down
    r = glm::normalize(r);
    const glm::vec3 u = glm::cross(f, r);
    return glm::normalize(glm::quat_cast(glm::mat3(r, u, f)));
}

} // namespace game
