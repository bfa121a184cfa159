#pragma once
// The render model: cameras, mesh renderers, lights, particle systems and line renderers. Drawing
// reads this model; headless runs and tests use it as it is (particles are simulated either way).
#include "platform/render/camera.hpp"
#include "platform/render/light.hpp"
#include "platform/render/line_renderer.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/render/particle_system.hpp"

namespace engine {

// Registers Camera, MeshFilter, MeshRenderer, Light, ParticleSystem and LineRenderer with their fields
// (scene files refuse values out of range with the file and JSON path), and adds the particle
// simulation to the engine-systems phase of the frame. Idempotent.
void registerRenderComponents();

} // namespace engine
