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
    // The outdoor look of cameras that clear to the sky (CameraClearFlags::Sky): the sky's colours
    // straight up, at the horizon and below it (display RGB 0..1); the fog, from fogStart metres to
    // fogEnd (or the camera's far plane, if nearer), where surfaces take the sky's colour; the exposure
    // before the filmic tone map.
    glm::vec3 skyZenith{0.3f, 0.5f, 0.78f};
    glm::vec3 skyHorizon{0.78f, 0.82f, 0.84f};
    glm::vec3 skyGround{0.5f, 0.49f, 0.46f};
    float fogStart = 30.0f;
    float fogEnd = 240.0f;
    float exposure = 0.9f;

    static RenderSettings& current();
    // Back to the defaults (tests, scene resets).
    static void reset();
};

} // namespace engine
