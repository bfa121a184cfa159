#include "platform/render/render.hpp"

#include <string>

#include "platform/core/world.hpp"

namespace engine {

namespace {

// Refuses a number outside [lo, hi] (or (lo, hi] when loOpen) for one registered field; other JSON
// kinds fall through to the field's own reader, which names what it wanted.
void requireRange(ComponentType& type, const std::string& field, double lo, double hi, bool loOpen,
                  const std::string& what) {
    for (auto& f : mutableFieldsOf(type)) {
        if (f.name != field) continue;
        auto inner = f.read;
        f.read = [inner, lo, hi, loOpen, what](Component& c, const json& j, FieldReader& r) {
            if (j.is_number()) {
                const double v = j.get<double>();
                if (v < lo || v > hi || (loOpen && v == lo)) return r.expected(what, j);
            }
            return inner(c, j, r);
        };
        return;
    }
}

// Refuses an array longer than `max` elements for one registered field.
void requireMaxLength(ComponentType& type, const std::string& field, size_t max) {
    for (auto& f : mutableFieldsOf(type)) {
        if (f.name != field) continue;
        auto inner = f.read;
        f.read = [inner, max](Component& c, const json& j, FieldReader& r) {
            if (j.is_array() && j.size() > max)
                return r.expected("an array of at most " + std::to_string(max) + " points", j);
            return inner(c, j, r);
        };
        return;
    }
}

constexpr double kHuge = 1e9;

} // namespace

void registerRenderComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    registerEnum<CameraClearFlags>({{"SolidColor", 0}, {"Depth", 1}, {"Nothing", 2}});
    registerEnum<LightType>({{"Directional", 0}, {"Point", 1}, {"Spot", 2}});

    ComponentType& camera = registerType<Camera>("Camera");
    requireRange(camera, "fieldOfView", 0, 179.9, true,
                 "a vertical field of view in degrees, above 0 and below 180");
    requireRange(camera, "nearClipPlane", 0, kHuge, true, "a near clip distance above 0 metres");
    requireRange(camera, "farClipPlane", 0, kHuge, true, "a far clip distance above 0 metres");
    requireRange(camera, "orthographicSize", 0, kHuge, true, "an orthographic half height above 0 metres");

    registerType<MeshFilter>("MeshFilter");
    registerType<MeshRenderer>("MeshRenderer");

    ComponentType& light = registerType<Light>("Light");
    requireRange(light, "intensity", 0, kHuge, false, "an intensity of 0 or more");
    requireRange(light, "range", 0, kHuge, true, "a range above 0 metres");
    requireRange(light, "spotAngle", 0, 179.9, true, "a spot angle in degrees, above 0 and below 180");

    ComponentType& ps = registerType<ParticleSystem>("ParticleSystem");
    requireRange(ps, "duration", 0, kHuge, true, "a duration above 0 seconds");
    requireRange(ps, "startLifetime", 0, kHuge, true, "a lifetime above 0 seconds");
    requireRange(ps, "startSize", 0, kHuge, false, "a size of 0 metres or more");
    requireRange(ps, "maxParticles", 0, ParticleSystem::kMaxParticlesLimit, false,
                 "a particle count from 0 to " + std::to_string(ParticleSystem::kMaxParticlesLimit));
    requireRange(ps, "emissionRate", 0, kHuge, false, "an emission rate of 0 or more per second");
    requireRange(ps, "burstCount", 0, ParticleSystem::kMaxParticlesLimit, false,
                 "a burst count from 0 to " + std::to_string(ParticleSystem::kMaxParticlesLimit));
    requireRange(ps, "shapeAngle", 0, 90, false, "a cone half angle from 0 to 90 degrees");

    ComponentType& line = registerType<LineRenderer>("LineRenderer");
    requireRange(line, "width", 0, kHuge, false, "a width of 0 metres or more");
    requireMaxLength(line, "positions", LineRenderer::kMaxPositions);

    World::addHook(World::Hook::Systems, [] { ParticleSystem::simulateAll(); });
}

} // namespace engine
