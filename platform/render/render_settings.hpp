#pragma once
// Scene-wide drawing settings the game may change at run time: the ambient light, the shadow reach and
// a full-screen tint drawn over the world (the blood overlay). Plain values; headless runs keep them
// too, so game code reads and writes the same state in both modes.
#include <glm/glm.hpp>

namespace engine {

struct RenderSettings {
    glm::vec3 ambientLight{0.3f, 0.3f, 0.32f}; // added to every lit surface, RGB 0..1
    // Drawn over the whole screen after the world, blended by its alpha (alpha 0: nothing drawn).
    glm::vec4 screenTint{0.0f};
    float shadowDistance = 40.0f; // metres from the camera that the directional shadow covers

    static RenderSettings& current();
    // Back to the defaults (tests, scene resets).
    static void reset();
};

} // namespace engine
