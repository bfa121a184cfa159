// Geometry providers for the engine's own components.
//
// Render meshes (useGeometry = RenderMeshes): a MeshFilter's mesh through its object's world transform.
// Compiled in when the render module's mesh components are part of the tree.
//
// Physics colliders (useGeometry = PhysicsColliders, the default) are provided by the physics module's
// colliders once it registers them here: BoxCollider as NavGeometry::addBox of its centre and half size,
// MeshCollider as NavGeometry::addMesh of its triangles, each through the object's world transform;
// bodies that move (non-kinematic rigid bodies) should give nothing. Until then, code may register
// providers for its own components with NavMeshSurface::addGeometryProvider.
#include "platform/nav/nav_mesh_surface.hpp"

#if __has_include("platform/render/mesh_renderer.hpp")
#include "platform/render/mesh_renderer.hpp"
#define DZ_NAV_RENDER_MESHES 1
#endif

namespace engine {

void installBuiltinGeometryProviders() {
#ifdef DZ_NAV_RENDER_MESHES
    NavMeshSurface::addGeometryProvider<MeshFilter>(
        NavGeometrySource::RenderMeshes, [](const MeshFilter& f, NavArea area, NavGeometry& g) {
            const Mesh* m = f.sharedMesh();
            if (!m) return;
            g.addMesh(m->positions, m->indices, f.transform().localToWorldMatrix(), area);
        });
#endif
}

} // namespace engine
