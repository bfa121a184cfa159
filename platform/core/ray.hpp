#pragma once
// A half-line in world space: shared by the camera's screen-to-ray conversion and the physics ray cast.
#include <glm/glm.hpp>

namespace engine {

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f}; // unit length
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

} // namespace engine
