// Geometry providers for the engine's own components.
//
// Render meshes (useGeometry = RenderMeshes): a MeshFilter's mesh through its object's world transform.
//
// Physics colliders (useGeometry = PhysicsColliders, the default): BoxCollider as NavGeometry::addBox of
// its centre and half size, MeshCollider as NavGeometry::addMesh of its triangles (given in code, or a
// built-in primitive named by `mesh`), each through the object's world transform. Triggers give
// nothing (nothing stands on them), nor do colliders of bodies that physics moves (non-kinematic rigid
// bodies). Code may register providers for its own components with NavMeshSurface::addGeometryProvider.
#include "platform/nav/nav_mesh_surface.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/mesh_renderer.hpp"

namespace engine {

namespace {
bool solidAndStill(const Collider& c) {
    if (c.isTrigger()) return false;
    const Rigidbody* body = c.attachedRigidbody();
    if (!body) body = c.gameObject().GetComponentInParent<Rigidbody>();
    return !body || body->isKinematic();
}
} // namespace

void installBuiltinGeometryProviders() {
    NavMeshSurface::addGeometryProvider<BoxCollider>(
        NavGeometrySource::PhysicsColliders, [](const BoxCollider& b, NavArea area, NavGeometry& g) {
            if (!solidAndStill(b)) return;
            g.addBox(b.center(), b.size() * 0.5f, b.transform().localToWorldMatrix(), area);
        });
    NavMeshSurface::addGeometryProvider<MeshCollider>(
        NavGeometrySource::PhysicsColliders, [](const MeshCollider& m, NavArea area, NavGeometry& g) {
            if (!solidAndStill(m)) return;
            if (!m.triangles().empty()) {
                g.addMesh(m.triangles().vertices, m.triangles().indices, m.transform().localToWorldMatrix(),
                          area);
                return;
            }
            TriangleList primitive;
            if (MeshCollider::primitiveTriangles(m.mesh(), primitive))
                g.addMesh(primitive.vertices, primitive.indices, m.transform().localToWorldMatrix(), area);
        });
    NavMeshSurface::addGeometryProvider<MeshFilter>(
        NavGeometrySource::RenderMeshes, [](const MeshFilter& f, NavArea area, NavGeometry& g) {
            const Mesh* m = f.sharedMesh();
            if (!m) return;
            g.addMesh(m->positions, m->indices, f.transform().localToWorldMatrix(), area);
        });
}

} // namespace engine
