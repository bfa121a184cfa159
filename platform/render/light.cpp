/*
 * Keeps the list of enabled lights and decides whether a light can touch a bounding box. Lights
 * enter the list in OnEnable() and leave it in OnDisable(), and each stores its own slot so that
 * removal needs no search. The reach test goes from cheap to costly: light type, range sphere,
 * then the spot cone.
 */
#include "platform/render/light.hpp"

#include <algorithm>

#include "platform/core/game_object.hpp"

namespace engine {

namespace {
std::vector<Light*>& lights() {
    static std::vector<Light*> list;
    return list;
}
} // namespace

bool Light::reaches(const Bounds& b) const {
    if (type == LightType::Directional) return true;
    if (b.isEmpty()) return false;
    const glm::vec3 p = transform().position();
    // The point of the box closest to the light; inside the box it is the light's own position, so
    // the distance is zero.
    const glm::vec3 nearest = glm::clamp(p, b.min, b.max);
    const glm::vec3 d = nearest - p;
    if (glm::dot(d, d) > range * range) return false;
    if (type == LightType::Spot && !b.Contains(p)) {
        // The box's bounding sphere against the cone (conservative: may keep a box just outside).
        const glm::vec3 axis = transform().forward();
        const glm::vec3 toCentre = b.center() - p;
        const float dist = glm::length(toCentre);
        const float radius = glm::length(b.extents());
        if (dist > radius) {
            const float half = glm::radians(std::min(spotAngle, 179.0f) * 0.5f);
            const float angle = std::acos(std::clamp(glm::dot(toCentre / dist, axis), -1.0f, 1.0f));
            const float spread = std::asin(std::clamp(radius / dist, 0.0f, 1.0f));
            // The sphere widens the cone by its angular radius. With radius 1 at distance 2 the
            // spread is 30 degrees, so a 30 degree spot keeps boxes whose centre is up to 45
            // degrees off axis.
            if (angle - spread > half) return false;
        }
    }
    return true;
}

const std::vector<Light*>& Light::all() {
    return lights();
}

void Light::OnEnable() {
    listIndex_ = lights().size();
    lights().push_back(this);
}

void Light::OnDisable() {
    auto& list = lights();
    if (listIndex_ < list.size() && list[listIndex_] == this) {
        // The last light fills the gap and must learn its new slot, or its own removal would fail
        // the check above.
        list[listIndex_] = list.back();
        list[listIndex_]->listIndex_ = listIndex_;
        list.pop_back();
    }
}

void Light::reflect(TypeBuilder<Light>& t) {
    t.field("lightType", &Light::type) // "type" names the component in scene files
        .field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("range", &Light::range)
        .field("spotAngle", &Light::spotAngle)
        .field("shadows", &Light::shadows);
}

} // namespace engine
