/*
 * Gathers level geometry from game objects and turns it into the surface's navigation mesh.
 * Component types register a provider that adds their triangles; a build walks the objects, calls
 * the provider found for each enabled component, and hashes the result into a cache key. The mesh
 * then comes from the cache or, failing that, from a new bake that is stored for next time. Agents
 * are detached before the old mesh goes, and Navigation is told once a new one is in place.
 */
#include "platform/nav/nav_mesh_surface.hpp"

#include <chrono>
#include <unordered_map>

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/parse_number.hpp"
#include "platform/core/scene.hpp"
#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/nav/nav_mesh_cache.hpp"
#include "platform/nav/navigation.hpp"

namespace engine {

namespace {

struct Provider {
    NavGeometrySource source;
    NavMeshSurface::GeometryProvider fn;
};

// Created on first use, so providers can be registered during static initialisation, whatever the
// order.
std::unordered_map<std::type_index, Provider>& providers() {
    static std::unordered_map<std::type_index, Provider> p;
    return p;
}

// Climbs from the component's own type through its bases, and the first registered type decides.
// If that one supplies the other kind of geometry the answer is null, even when a base further up
// would match, so a derived type can override its base. The pointer stays valid until that type's
// provider is removed.
const NavMeshSurface::GeometryProvider* providerFor(const Component& c, NavGeometrySource source) {
    auto& all = providers();
    for (const ComponentType* t = &c.type(); t; t = t->base)
        if (auto it = all.find(t->typeIndex); it != all.end())
            return it->second.source == source ? &it->second.fn : nullptr;
    return nullptr;
}

// An inactive object or one with an agent ends the walk for its whole subtree, so moving
// characters and what they carry leave no holes in the mesh.
void collectFrom(const GameObject& go, const NavMeshSurface& s, NavGeometry& out) {
    if (!go.activeInHierarchy() || go.GetComponent<NavMeshAgent>()) return;
    const int layer = go.layer();
    const bool walkable = s.walkableLayers.contains(layer);
    if (walkable || s.obstacleLayers.contains(layer)) {
        // A layer in both masks counts as walkable.
        const NavArea area = walkable ? NavArea::Walkable : NavArea::NotWalkable;
        for (const auto& c : go.components())
            if (c && c->enabled())
                if (const auto* p = providerFor(*c, s.useGeometry)) (*p)(*c, area, out);
    }
    // Children are visited even when this object's layer is in neither mask, since each child is
    // judged by its own layer.
    for (const Transform* child : go.transform().children())
        collectFrom(child->gameObject(), s, out);
}

// Layer masks are written as layer names (numbers for layers without a name).
std::vector<std::string> maskNames(const LayerMask& m) {
    std::vector<std::string> names;
    for (int i = 0; i < LayerMask::kCount; ++i)
        if (m.contains(i)) {
            std::string n = LayerMask::LayerToName(i);
            names.push_back(n.empty() ? std::to_string(i) : n);
        }
    return names;
}

// A name is looked up first and read as a number only if no layer has it, so "12" sets bit 12
// unless a layer is called that. Entries that match neither way are skipped, and the range test
// keeps the shift valid.
LayerMask maskOf(const std::vector<std::string>& names) {
    LayerMask m;
    for (const std::string& n : names) {
        int layer = LayerMask::NameToLayer(n);
        if (layer < 0) layer = parseWhole<int>(n).value_or(-1);
        if (layer >= 0 && layer < LayerMask::kCount) m.value |= 1u << layer;
    }
    return m;
}

} // namespace

void NavMeshSurface::reflect(TypeBuilder<NavMeshSurface>& t) {
    using Names = std::vector<std::string>;
    // Setting either mask replaces it as a whole: layers left out of the list are cleared.
    t.property<Names>(
         "walkableLayers", [](const NavMeshSurface& s) { return maskNames(s.walkableLayers); },
         [](NavMeshSurface& s, Names v) { s.walkableLayers = maskOf(v); })
        .property<Names>(
            "obstacleLayers", [](const NavMeshSurface& s) { return maskNames(s.obstacleLayers); },
            [](NavMeshSurface& s, Names v) { s.obstacleLayers = maskOf(v); })
        .field("collectObjects", &NavMeshSurface::collectObjects)
        .field("useGeometry", &NavMeshSurface::useGeometry)
        .field("agentRadius", &NavMeshSurface::agentRadius)     // metres, > 0
        .field("agentHeight", &NavMeshSurface::agentHeight)     // metres, > 0
        .field("agentMaxClimb", &NavMeshSurface::agentMaxClimb) // metres, >= 0
        .field("agentMaxSlope", &NavMeshSurface::agentMaxSlope) // degrees, [0, 90)
        .field("cellSize", &NavMeshSurface::cellSize)           // metres, >= 0.01
        .field("cellHeight", &NavMeshSurface::cellHeight)       // metres, >= 0.01
        .field("useCache", &NavMeshSurface::useCache)
        .field("farAgentDistance", &NavMeshSurface::farAgentDistance) // metres, > 0
        .field("farCrowdFromAgents", &NavMeshSurface::farCrowdFromAgents);
}

// Registering a type again replaces its earlier provider, including the kind of geometry it
// supplies.
void NavMeshSurface::addGeometryProvider(std::type_index type, NavGeometrySource source,
                                         GeometryProvider provider) {
    providers()[type] = Provider{source, std::move(provider)};
}

void NavMeshSurface::removeGeometryProvider(std::type_index type) {
    providers().erase(type);
}

// A new bake setting has to be copied here and also added to the cache key and the cache file's
// settings.
NavBakeSettings NavMeshSurface::bakeSettings() const {
    NavBakeSettings s;
    s.agentRadius = agentRadius;
    s.agentHeight = agentHeight;
    s.agentMaxClimb = agentMaxClimb;
    s.agentMaxSlope = agentMaxSlope;
    s.cellSize = cellSize;
    s.cellHeight = cellHeight;
    return s;
}

// Appends to the caller's geometry without clearing it. Scene collection falls back to this object
// and its children when the object is in no scene.
void NavMeshSurface::collectGeometry(NavGeometry& out) const {
    if (collectObjects == NavCollect::Scene && gameObject().scene()) {
        for (GameObject* root : gameObject().scene()->rootObjects())
            if (root) collectFrom(*root, *this, out);
        return;
    }
    collectFrom(gameObject(), *this, out);
}

bool NavMeshSurface::BuildNavMesh() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    buildTried_ = true;
    // Agents hold an index into the crowd of this mesh, so they have to let go before the mesh is
    // destroyed.
    Navigation::detachAgentsOf(*this);
    mesh_.reset();
    report_ = {};

    NavGeometry geometry;
    collectGeometry(geometry);
    const NavBakeSettings settings = bakeSettings();
    report_.triangles = geometry.triangleCount();
    // Collecting and hashing happen on every build, cached or not, because the key depends on the
    // actual triangles. Moving one wall therefore leads to a different file.
    report_.key = NavMeshBuilder::cacheKey(geometry, settings);
    std::string error;
    if (useCache) {
        // A refused file (damaged, foreign, or tile data that fails the checks) is reported once here
        // and replaced by the bake below; a missing file is the ordinary first start.
        std::string refused;
        // Bytes that pass the cache's checks can still be rejected as a tile. The reason then
        // lands in the same string, mesh_ stays empty and the bake below takes over.
        if (auto cached = NavMeshCache::load(report_.key, settings, &refused)) {
            mesh_ = NavMesh::fromTileData(*cached, refused);
            if (mesh_) report_.source = NavBuildSource::Cache;
        }
        if (!mesh_ && !refused.empty())
            Debug::LogWarning("NavMeshSurface '" + gameObject().name + "': navigation cache " +
                              NavMeshCache::pathFor(report_.key) + " refused (" + refused +
                              "), baking again");
    }
    if (!mesh_) {
        NavBakeResult baked = NavMeshBuilder::build(geometry, settings);
        if (baked.ok())
            mesh_ = NavMesh::fromTileData(baked.data, error);
        else
            error = baked.error;
        if (mesh_) {
            report_.source = NavBuildSource::Baked;
            // Stored only after the tile was accepted as a mesh, so a bake that cannot be loaded
            // is not cached. A failed write costs just a warning, as the mesh itself is already
            // usable.
            if (useCache && !NavMeshCache::store(report_.key, settings, baked.data))
                Debug::LogWarning("NavMeshSurface '" + gameObject().name +
                                  "': could not write the navigation cache " +
                                  NavMeshCache::pathFor(report_.key));
        }
    }
    // Covers collecting, hashing, cache access and baking, for failed builds too.
    report_.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The previous mesh was dropped at the start, so after a failure the surface has none at all.
    if (!mesh_) {
        report_.source = NavBuildSource::Failed;
        report_.error = error;
        Debug::LogError("NavMeshSurface '" + gameObject().name + "': no navigation mesh: " + error);
        return false;
    }
    // Gives agents that found no mesh to join a reason to try again.
    Navigation::meshesChanged();
    return true;
}

void NavMeshSurface::OnEnable() {
    Navigation::addSurface(*this);
}

void NavMeshSurface::OnDisable() {
    Navigation::removeSurface(*this);
}

// Unregisters before freeing the mesh, so Navigation does not keep a surface whose mesh is gone.
// OnDisable, by contrast, does not free the mesh itself.
void NavMeshSurface::OnDestroy() {
    Navigation::removeSurface(*this);
    mesh_.reset();
}

} // namespace engine
