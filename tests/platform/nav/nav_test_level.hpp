#pragma once
// A small level for navigation tests: boxes as level geometry (a stand-in for colliders and meshes,
// fed to the bake through a geometry provider), a floor on "Floor" and walls on "Shootable".
#include <glm/glm.hpp>

#include "platform/core/game_object.hpp"
#include "platform/core/layers.hpp"
#include "platform/data/registry.hpp"
#include "platform/nav/nav_mesh_surface.hpp"

namespace nav_test {

constexpr int kShootable = 8;
constexpr int kFloor = 9;

// A solid box of `size` centred on its object, in the object's local space.
struct NavTestBox : engine::Component {
    glm::vec3 size{1.0f};
    static void reflect(engine::TypeBuilder<NavTestBox>& t) { t.field("size", &NavTestBox::size); }
};

inline void install() {
    engine::LayerMask::SetLayerName(kShootable, "Shootable");
    engine::LayerMask::SetLayerName(kFloor, "Floor");
    static bool done = false;
    if (done) return;
    done = true;
    engine::registerType<NavTestBox>("NavTestBox");
    engine::NavMeshSurface::addGeometryProvider<NavTestBox>(
        engine::NavGeometrySource::PhysicsColliders,
        [](const NavTestBox& b, engine::NavArea area, engine::NavGeometry& g) {
            g.addBox(glm::vec3(0.0f), b.size * 0.5f, b.transform().localToWorldMatrix(), area);
        });
}

inline engine::GameObject& box(const char* name, engine::GameObject& parent, glm::vec3 center, glm::vec3 size,
                               int layer) {
    engine::GameObject& go = engine::GameObject::Create(name, &parent);
    go.transform().setLocalPosition(center);
    go.setLayer(layer);
    go.AddComponent<NavTestBox>().size = size;
    return go;
}

// A 20 x 20 m floor (top at y = 0) split along z = 0 by a wall from x = -10 to x = `wallEnd`: the only
// way from z < 0 to z > 0 is the gap between x = wallEnd and x = 10.
inline engine::NavMeshSurface& wallLevel(float wallEnd = 6.0f, const char* name = "Level") {
    engine::GameObject& level = engine::GameObject::Create(name);
    auto& surface = level.AddComponent<engine::NavMeshSurface>();
    surface.walkableLayers.value = 1u << kFloor;
    surface.obstacleLayers.value = 1u << kShootable;
    box("Floor", level, {0, -0.1f, 0}, {20, 0.2f, 20}, kFloor);
    const float length = wallEnd + 10.0f;
    box("Wall", level, {-10.0f + length * 0.5f, 1.0f, 0}, {length, 2.0f, 0.4f}, kShootable);
    return surface;
}

} // namespace nav_test
