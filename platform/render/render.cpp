/*
 * Makes the render components known to the type registry, attaches range checks to their fields,
 * and hooks particle simulation into the frame. Each check pairs a test on the JSON value with a
 * phrase describing what is accepted. The checks guard the registered fields; code that sets a
 * public member directly does not pass through them.
 */
#include "platform/render/render.hpp"

#include <functional>
#include <string>

#include "platform/core/world.hpp"

namespace engine {

namespace {

// A number outside [lo, hi] (or (lo, hi] when loOpen) is refused; other kinds reach the field's own
// reader, which names the kind it wants.
std::function<bool(const json&)> numberIn(double lo, double hi, bool loOpen) {
    // Captures by value, because the returned function outlives this call's parameters.
    return [=](const json& j) {
        if (!j.is_number()) return true;
        const double v = j.get<double>();
        // The upper end is included in both cases. With limits 0 and 179.9 and loOpen set, 0 is
        // refused while 60 and 179.9 pass; without loOpen, 0 passes as well.
        return (loOpen ? v > lo : v >= lo) && v <= hi;
    };
}

// A practical ceiling for fields that need only a lower limit.
constexpr double kHuge = 1e9;

} // namespace

void registerRenderComponents() {
    // A second pass would add the Systems hook again, and particles would then be stepped twice
    // per frame.
    static bool done = false;
    if (done) return;
    done = true;
    registerEnum<CameraClearFlags>({{"SolidColor", 0}, {"Depth", 1}, {"Nothing", 2}, {"Sky", 3}});
    // The numbers follow the declaration order of LightType, so reordering its enumerators means
    // changing this table too.
    registerEnum<LightType>({{"Directional", 0}, {"Point", 1}, {"Spot", 2}});
    registerEnum<Surface>({{"None", 0},
                           {"Asphalt", 1},
                           {"Dirt", 2},
                           {"Sand", 3},
                           {"Brick", 4},
                           {"Concrete", 5},
                           {"CarPaint", 6},
                           {"Wood", 7},
                           {"Metal", 8},
                           {"Blood", 9}});

    ComponentType& camera = registerType<Camera>("Camera");
    // The upper limit is 179.9 because numberIn includes it; 180 itself would otherwise be
    // accepted.
    checkFieldValue(camera, "fieldOfView", numberIn(0, 179.9, true),
                    "a vertical field of view in degrees, above 0 and below 180");
    checkFieldValue(camera, "nearClipPlane", numberIn(0, kHuge, true), "a near clip distance above 0 metres");
    checkFieldValue(camera, "farClipPlane", numberIn(0, kHuge, true), "a far clip distance above 0 metres");
    checkFieldValue(camera, "orthographicSize", numberIn(0, kHuge, true),
                    "an orthographic half height above 0 metres");

    registerType<MeshFilter>("MeshFilter");
    registerType<MeshRenderer>("MeshRenderer");

    ComponentType& light = registerType<Light>("Light");
    checkFieldValue(light, "intensity", numberIn(0, kHuge, false), "an intensity of 0 or more");
    checkFieldValue(light, "range", numberIn(0, kHuge, true), "a range above 0 metres");
    checkFieldValue(light, "spotAngle", numberIn(0, 179.9, true),
                    "a spot angle in degrees, above 0 and below 180");

    ComponentType& ps = registerType<ParticleSystem>("ParticleSystem");
    checkFieldValue(ps, "duration", numberIn(0, kHuge, true), "a duration above 0 seconds");
    checkFieldValue(ps, "startLifetime", numberIn(0, kHuge, true), "a lifetime above 0 seconds");
    checkFieldValue(ps, "startSize", numberIn(0, kHuge, false), "a size of 0 metres or more");
    // The same limit that the particle system clamps to when it sizes its pool, so an accepted
    // value is used unchanged.
    checkFieldValue(ps, "maxParticles", numberIn(0, ParticleSystem::kMaxParticlesLimit, false),
                    "a particle count from 0 to " + std::to_string(ParticleSystem::kMaxParticlesLimit));
    checkFieldValue(ps, "emissionRate", numberIn(0, kHuge, false),
                    "an emission rate of 0 or more per second");
    checkFieldValue(ps, "burstCount", numberIn(0, ParticleSystem::kMaxParticlesLimit, false),
                    "a burst count from 0 to " + std::to_string(ParticleSystem::kMaxParticlesLimit));
    checkFieldValue(ps, "shapeAngle", numberIn(0, 90, false), "a cone half angle from 0 to 90 degrees");

    ComponentType& line = registerType<LineRenderer>("LineRenderer");
    checkFieldValue(line, "width", numberIn(0, kHuge, false), "a width of 0 metres or more");
    // Only the array's length is tested: 4096 points pass and 4097 are refused. SetPositions alone
    // would silently cut the extra points. A value that is not an array passes on to the
    // property's own reader.
    checkFieldValue(
        line, "positions",
        [](const json& j) { return !j.is_array() || j.size() <= LineRenderer::kMaxPositions; },
        "an array of at most " + std::to_string(LineRenderer::kMaxPositions) + " points");

    // Runs once per Systems phase for the whole list of enabled systems, so components need no
    // hook of their own.
    World::addHook(World::Hook::Systems, [] { ParticleSystem::simulateAll(); });
}

} // namespace engine
