#pragma once
// NavMeshSurface: bakes (or loads from the cache) the navigation mesh of the static geometry under it
// and owns the crowd of the agents that walk on it. Put one on a level root (it collects that level's
// objects) or on a scene object with collectObjects = Scene (it collects the whole scene).
//
// Geometry comes from components through providers registered by component type: a provider appends
// the world-space triangles of one component. Which objects count is decided by their layer: objects
// on walkableLayers give walkable triangles (floors; steep faces of them are still unwalkable), objects
// on obstacleLayers give blocking triangles (walls, props); others are skipped, and so are inactive
// objects, disabled components and every object under a NavMeshAgent (agents are not level geometry).
//
// The bake runs on the first frame the surface is enabled (in the engine's agent phase), or at once
// through BuildNavMesh(). Its result is cached on disk under a key of the geometry and the settings
// (NavMeshCache); an unchanged level loads from there without baking.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>

#include "platform/core/component.hpp"
#include "platform/core/layers.hpp"
#include "platform/data/registry.hpp"
#include "platform/nav/nav_geometry.hpp"
#include "platform/nav/nav_mesh.hpp"
#include "platform/nav/nav_mesh_builder.hpp"

namespace engine {

enum class NavCollect { Children = 0, Scene = 1 };
// Which kind of component gives the bake its triangles: the physics colliders (the default: what the
// player collides with) or the render meshes. Each provider is registered as one of the two.
enum class NavGeometrySource { RenderMeshes = 0, PhysicsColliders = 1 };

// How the current mesh was obtained.
enum class NavBuildSource { None, Baked, Cache, Failed };

struct NavBuildReport {
    NavBuildSource source = NavBuildSource::None;
    uint64_t key = 0;        // cache key of the geometry and settings
    size_t triangles = 0;    // input triangles collected
    double milliseconds = 0; // collect + load or bake
    std::string error;       // why it failed (source Failed)
};

class NavMeshSurface : public Component {
public:
    LayerMask walkableLayers{~0u}; // every layer by default
    LayerMask obstacleLayers{0u};
    NavCollect collectObjects = NavCollect::Children;
    NavGeometrySource useGeometry = NavGeometrySource::PhysicsColliders;
    float agentRadius = 0.5f;   // metres
    float agentHeight = 2.0f;   // metres
    float agentMaxClimb = 0.4f; // metres
    float agentMaxSlope = 45;   // degrees
    float cellSize = 0.2f;      // metres
    float cellHeight = 0.1f;    // metres
    bool useCache = true;       // read and write the on-disk cache
    // Agents further than this (metres, straight line) from their destination, the player a chaser
    // follows, or out of the main camera's view, walk on the cheaper far crowd (Navigation)...
    float farAgentDistance = 25.0f;
    // ... while more than this many agents are on this surface's crowds. Fewer cost little anyway
    // and all keep the full crowd, so a level of a few dozen zombies plays exactly as without it.
    int farCrowdFromAgents = 256;

    static void reflect(TypeBuilder<NavMeshSurface>& t);

    // Collects the geometry and loads or bakes now, replacing any current mesh. Agents on the old mesh
    // re-join the new one at their positions on the next agent phase and keep their destinations.
    // Returns whether a mesh is loaded; on failure the error is logged and kept in lastBuild().
    bool BuildNavMesh();
    // The loaded mesh, or null before the first build or after a failed one.
    NavMesh* navMesh() const { return mesh_.get(); }
    const NavBuildReport& lastBuild() const { return report_; }
    NavBakeSettings bakeSettings() const;
    // Appends the triangles this surface would bake (tests, tools).
    void collectGeometry(NavGeometry& out) const;

    // Provider registry. A provider appends the world-space triangles of one component with the given
    // area; it is used by the surfaces whose useGeometry is its source. Registered by exact component
    // type; a component also matches providers of its registered base types. Registering a type again
    // replaces its provider.
    using GeometryProvider = std::function<void(const Component&, NavArea, NavGeometry&)>;
    static void addGeometryProvider(std::type_index type, NavGeometrySource source,
                                    GeometryProvider provider);
    template <class T>
    static void addGeometryProvider(NavGeometrySource source,
                                    std::function<void(const T&, NavArea, NavGeometry&)> fn) {
        addGeometryProvider(typeid(T), source,
                            [fn = std::move(fn)](const Component& c, NavArea a, NavGeometry& g) {
                                fn(static_cast<const T&>(c), a, g);
                            });
    }
    static void removeGeometryProvider(std::type_index type);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class Navigation;
    std::unique_ptr<NavMesh> mesh_;
    NavBuildReport report_;
    bool buildTried_ = false; // the first-frame build ran (successful or not)
    size_t listIndex_ = static_cast<size_t>(-1);
    int crowdAgents_ = 0;  // agents on this mesh's crowd
    int pendingJoins_ = 0; // agents about to join (agent phase only)
};

} // namespace engine
