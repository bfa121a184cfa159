#include "platform/nav/nav_mesh.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourNode.h>

namespace engine {

namespace {
constexpr int kQueryNodes = 2048;
// A path search stops after this many node expansions (each a polygon): a level's mesh has a few
// thousand polygons, so a real path never needs more, and a broken graph never spins.
constexpr int kMaxPathIterations = 8 * kQueryNodes;
// Coordinates beyond this (metres) cannot be a level; it keeps every distance and cost finite.
constexpr float kMaxCoordinate = 1e6f;

size_t align4(size_t x) {
    return (x + 3) & ~size_t(3);
}

bool finiteIn(const float* v, size_t n, const float* lo, const float* hi, float slack) {
    for (size_t i = 0; i < n; ++i) {
        const float x = v[i];
        const int a = static_cast<int>(i % 3);
        if (!std::isfinite(x) || x < lo[a] - slack || x > hi[a] + slack) return false;
    }
    return true;
}

// Whether poly `b` links back to poly `a` (0-based) over the edge from vertex `va` to `vb` of `a`:
// the same two vertices, the other way round. Detour's ray casts and corridor walks step from polygon
// to polygon over such edges; an edge that is not shared would let them bounce for ever.
bool linksBack(const dtPoly& b, int a, unsigned short va, unsigned short vb) {
    for (int k = 0; k < b.vertCount; ++k)
        if (!(b.neis[k] & DT_EXT_LINK) && b.neis[k] == a + 1 && b.verts[k] == vb &&
            b.verts[(k + 1) % b.vertCount] == va)
            return true;
    return false;
}

// Whether the polygon is convex with the winding of a bake (clockwise in x and z) and not flat:
// Detour's segment and point tests assume it.
bool convexPolygon(const dtPoly& poly, const std::vector<float>& verts) {
    const int n = poly.vertCount;
    double area = 0;
    for (int i = 0; i < n; ++i) {
        const float* a = &verts[size_t(poly.verts[i]) * 3];
        const float* b = &verts[size_t(poly.verts[(i + 1) % n]) * 3];
        const float* c = &verts[size_t(poly.verts[(i + 2) % n]) * 3];
        const double cross = double(b[0] - a[0]) * (c[2] - b[2]) - double(b[2] - a[2]) * (c[0] - b[0]);
        if (cross > 1e-6) return false;
        area += double(a[0]) * b[2] - double(b[0]) * a[2];
    }
    return area < -1e-9;
}

} // namespace

std::string checkNavTileData(const uint8_t* data, size_t size) {
    if (size < sizeof(dtMeshHeader)) return "is truncated";
    dtMeshHeader h;
    std::memcpy(&h, data, sizeof h);
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION)
        return "has the wrong magic or version";
    const int counts[] = {h.polyCount,       h.vertCount,      h.maxLinkCount, h.detailMeshCount,
                          h.detailVertCount, h.detailTriCount, h.bvNodeCount,  h.offMeshConCount};
    for (int c : counts)
        if (c < 0 || c > (1 << 22)) return "has a count out of range";
    if (h.polyCount < 1 || h.vertCount < 3) return "has no polygon";
    // A bake never makes off-mesh connections; without them every polygon is ground with a detail mesh.
    if (h.offMeshConCount != 0 || h.offMeshBase != h.polyCount) return "has off-mesh connections";
    if (h.detailMeshCount != h.polyCount) return "has a detail mesh count unlike its polygon count";
    if (h.maxLinkCount < 1) return "has no room for links";
    if (h.bvNodeCount > 2 * h.polyCount) return "has more tree nodes than its polygons need";
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(h.bmin[a]) || !std::isfinite(h.bmax[a]) || h.bmin[a] < -kMaxCoordinate ||
            h.bmax[a] > kMaxCoordinate || h.bmin[a] > h.bmax[a])
            return "has bad bounds";
    if (!(h.bmax[0] > h.bmin[0]) || !(h.bmax[2] > h.bmin[2])) return "has empty bounds";
    if (!std::isfinite(h.bvQuantFactor) || h.bvQuantFactor <= 0 ||
        h.bvQuantFactor * (h.bmax[0] - h.bmin[0]) > 65535.0f ||
        h.bvQuantFactor * (h.bmax[1] - h.bmin[1]) > 65535.0f ||
        h.bvQuantFactor * (h.bmax[2] - h.bmin[2]) > 65535.0f)
        return "has a bad tree quantisation";
    const float extras[] = {h.walkableHeight, h.walkableRadius, h.walkableClimb};
    for (float x : extras)
        if (!std::isfinite(x) || x < 0 || x > kMaxCoordinate) return "has bad agent sizes";

    const size_t headerSize = align4(sizeof(dtMeshHeader));
    const size_t vertsSize = align4(sizeof(float) * 3 * size_t(h.vertCount));
    const size_t polysSize = align4(sizeof(dtPoly) * size_t(h.polyCount));
    const size_t linksSize = align4(sizeof(dtLink) * size_t(h.maxLinkCount));
    const size_t detailMeshesSize = align4(sizeof(dtPolyDetail) * size_t(h.detailMeshCount));
    const size_t detailVertsSize = align4(sizeof(float) * 3 * size_t(h.detailVertCount));
    const size_t detailTrisSize = align4(sizeof(unsigned char) * 4 * size_t(h.detailTriCount));
    const size_t bvTreeSize = align4(sizeof(dtBVNode) * size_t(h.bvNodeCount));
    const size_t expected = headerSize + vertsSize + polysSize + linksSize + detailMeshesSize +
                            detailVertsSize + detailTrisSize + bvTreeSize;
    if (expected != size) return "does not match its header";

    // Copies keep the checks free of alignment assumptions about the caller's buffer.
    auto copyOut = [](auto& to, const uint8_t* from) {
        if (!to.empty()) std::memcpy(static_cast<void*>(to.data()), from, to.size() * sizeof(to[0]));
    };
    const uint8_t* p = data + headerSize;
    std::vector<float> verts(size_t(h.vertCount) * 3);
    copyOut(verts, p);
    p += vertsSize;
    std::vector<dtPoly> polys(size_t(h.polyCount));
    copyOut(polys, p);
    p += polysSize + linksSize; // links are rebuilt by Detour from the polygons' neighbours
    std::vector<dtPolyDetail> details(size_t(h.detailMeshCount));
    copyOut(details, p);
    p += detailMeshesSize;
    std::vector<float> detailVerts(size_t(h.detailVertCount) * 3);
    copyOut(detailVerts, p);
    p += detailVertsSize;
    const uint8_t* detailTris = p;
    p += detailTrisSize;
    std::vector<dtBVNode> nodes(size_t(h.bvNodeCount));
    copyOut(nodes, p);

    // Detail heights may stand a little above the tile's bounds: a margin of the agent's height.
    const float slack = 1.0f + h.walkableHeight;
    if (!finiteIn(verts.data(), verts.size(), h.bmin, h.bmax, slack))
        return "has a vertex outside its bounds";
    if (!finiteIn(detailVerts.data(), detailVerts.size(), h.bmin, h.bmax, slack))
        return "has a detail vertex outside its bounds";
    // Every polygon's own fields first: the link checks below read the neighbour's.
    for (const dtPoly& poly : polys) {
        if (poly.getType() != DT_POLYTYPE_GROUND) return "has a polygon of unknown type";
        if (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON)
            return "has a polygon with a bad vertex count";
        for (int j = 0; j < poly.vertCount; ++j)
            if (poly.verts[j] >= h.vertCount) return "has a polygon vertex index out of range";
    }
    long long links = 0;
    for (int i = 0; i < h.polyCount; ++i) {
        const dtPoly& poly = polys[size_t(i)];
        for (int j = 0; j < poly.vertCount; ++j) {
            const unsigned short nei = poly.neis[j];
            if (nei == 0 || (nei & DT_EXT_LINK)) continue;
            const int other = nei - 1;
            if (other >= h.polyCount) return "has a neighbour link out of range";
            if (other == i) return "has a polygon linked to itself";
            if (!linksBack(polys[size_t(other)], i, poly.verts[j], poly.verts[(j + 1) % poly.vertCount]))
                return "has a one-way neighbour link";
            ++links;
        }
        if (!convexPolygon(poly, verts)) return "has a polygon that is not convex";
        const dtPolyDetail& d = details[size_t(i)];
        if (size_t(d.vertBase) + d.vertCount > size_t(h.detailVertCount))
            return "has a detail vertex range out of range";
        if (size_t(d.triBase) + d.triCount > size_t(h.detailTriCount))
            return "has a detail triangle range out of range";
        // Detour's nearest-point search on a polygon takes the nearest boundary edge of its detail
        // triangles as given: each polygon needs triangles, one of them with a boundary edge.
        if (d.triCount == 0) return "has a polygon without detail triangles";
        bool boundary = false;
        for (int t = 0; t < d.triCount; ++t) {
            const uint8_t* tri = detailTris + (size_t(d.triBase) + size_t(t)) * 4;
            for (int k = 0; k < 3; ++k) {
                if (tri[k] >= poly.vertCount + d.vertCount) return "has a detail triangle index out of range";
                boundary = boundary || (dtGetDetailTriEdgeFlags(tri[3], k) & DT_DETAIL_EDGE_BOUNDARY);
            }
        }
        if (!boundary) return "has a polygon without a boundary edge";
    }
    if (links > h.maxLinkCount) return "has more links than room for them";
    for (int n = 0; n < h.bvNodeCount; ++n) {
        const dtBVNode& node = nodes[size_t(n)];
        if (node.i >= 0) {
            if (node.i >= h.polyCount) return "has a tree leaf out of range";
        } else if (node.i == std::numeric_limits<int>::min() || -node.i > h.bvNodeCount - n) {
            return "has a tree jump out of range";
        }
        for (int a = 0; a < 3; ++a)
            if (node.bmin[a] > node.bmax[a]) return "has a tree node with bad bounds";
    }
    return {};
}

std::string checkNavLinks(const dtNavMesh& mesh) {
    // Walks every polygon's link list as Detour built it: each ends within the link count (no cycle)
    // and names a polygon of the tile.
    const dtMeshTile* tile = mesh.getTile(0);
    if (!tile || !tile->header) return "has no tile";
    const int maxLinks = tile->header->maxLinkCount;
    const dtPolyRef base = mesh.getPolyRefBase(tile);
    for (int i = 0; i < tile->header->polyCount; ++i) {
        int steps = 0;
        for (unsigned int l = tile->polys[i].firstLink; l != DT_NULL_LINK; l = tile->links[l].next) {
            if (l >= static_cast<unsigned int>(maxLinks) || ++steps > maxLinks) return "has a link cycle";
            const dtPolyRef ref = tile->links[l].ref;
            if (ref < base || ref - base >= static_cast<dtPolyRef>(tile->header->polyCount))
                return "has a link to a missing polygon";
        }
    }
    return {};
}

std::unique_ptr<NavMesh> NavMesh::fromTileData(const std::vector<uint8_t>& data, std::string& error) {
    // Detour trusts every count and index in the tile: check them all first (a cache file or a fuzzed
    // buffer may hold anything under a valid hash).
    if (std::string why = checkNavTileData(data.data(), data.size()); !why.empty()) {
        error = "navigation data " + why;
        return nullptr;
    }
    dtMeshHeader header;
    std::memcpy(&header, data.data(), sizeof header);

    std::unique_ptr<NavMesh> m(new NavMesh());
    m->mesh_ = dtAllocNavMesh();
    auto* copy = static_cast<unsigned char*>(dtAlloc(data.size(), DT_ALLOC_PERM));
    if (!m->mesh_ || !copy) {
        dtFree(copy);
        error = "out of memory";
        return nullptr;
    }
    std::memcpy(copy, data.data(), data.size());
    if (dtStatusFailed(m->mesh_->init(copy, static_cast<int>(data.size()), DT_TILE_FREE_DATA))) {
        // init frees nothing on failure: the buffer is still ours.
        dtFree(copy);
        error = "Detour refused the navigation data";
        return nullptr;
    }
    if (std::string why = checkNavLinks(*m->mesh_); !why.empty()) {
        error = "navigation data " + why;
        return nullptr;
    }
    m->query_ = dtAllocNavMeshQuery();
    if (!m->query_ || dtStatusFailed(m->query_->init(m->mesh_, kQueryNodes))) {
        error = "navigation query set-up failed";
        return nullptr;
    }
    m->chainState_.reserve(kQueryNodes + 1);
    m->chainWalk_.reserve(kQueryNodes);
    m->polygons_ = header.polyCount;
    m->bmin_ = {header.bmin[0], header.bmin[1], header.bmin[2]};
    m->bmax_ = {header.bmax[0], header.bmax[1], header.bmax[2]};
    return m;
}

NavMesh::~NavMesh() {
    dtFreeCrowd(far_);
    dtFreeCrowd(crowd_);
    dtFreeNavMeshQuery(query_);
    dtFreeNavMesh(mesh_);
}

bool NavMesh::SamplePosition(const glm::vec3& point, float maxDistance, glm::vec3& hit) const {
    const float half[3] = {maxDistance, maxDistance, maxDistance};
    dtQueryFilter filter;
    dtPolyRef ref = 0;
    float nearest[3];
    // Detour reports success with a zero reference when no polygon lies in the box, hence both
    // tests. On false, hit is left untouched.
    if (dtStatusFailed(query_->findNearestPoly(&point.x, half, &filter, &ref, nearest)) || !ref) return false;
    hit = {nearest[0], nearest[1], nearest[2]};
    return true;
}

bool NavMesh::FindPath(const glm::vec3& from, const glm::vec3& to, float maxDistance,
                       std::vector<glm::vec3>& corners, bool* complete) const {
    constexpr int kMaxPolys = 512;
    corners.clear();
    if (complete) *complete = false;
    const float half[3] = {maxDistance, maxDistance, maxDistance};
    dtQueryFilter filter;
    dtPolyRef startRef = 0, endRef = 0;
    float start[3], end[3];
    if (dtStatusFailed(query_->findNearestPoly(&from.x, half, &filter, &startRef, start)) || !startRef)
        return false;
    if (dtStatusFailed(query_->findNearestPoly(&to.x, half, &filter, &endRef, end)) || !endRef) return false;
    dtPolyRef polys[kMaxPolys];
    int polyCount = 0;
    // Sliced search with an iteration bound; before Detour walks the parent chain back from the best
    // node, the chain is walked here with a step bound, so a broken graph fails the query instead of
    // looping.
    dtStatus found = query_->initSlicedFindPath(startRef, endRef, start, end, &filter);
    if (dtStatusInProgress(found)) found = query_->updateSlicedFindPath(kMaxPathIterations, nullptr);
    if (dtStatusInProgress(found) || dtStatusFailed(found) || !parentChainsEnd()) return false;
    found = query_->finalizeSlicedFindPath(polys, &polyCount, kMaxPolys);
    if (dtStatusFailed(found) || polyCount == 0) return false;
    // A partial path ends on the polygon nearest the goal: aim at the closest point on it.
    float goal[3] = {end[0], end[1], end[2]};
    const bool reached = polys[polyCount - 1] == endRef && !dtStatusDetail(found, DT_PARTIAL_RESULT);
    if (!reached && dtStatusFailed(query_->closestPointOnPoly(polys[polyCount - 1], end, goal, nullptr)))
        return false;
    float straight[kMaxPolys * 3];
    int straightCount = 0;
    if (dtStatusFailed(query_->findStraightPath(start, goal, polys, polyCount, straight, nullptr, nullptr,
                                                &straightCount, kMaxPolys)) ||
        straightCount == 0)
        return false;
    corners.reserve(static_cast<size_t>(straightCount));
    for (int i = 0; i < straightCount; ++i)
        corners.emplace_back(straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]);
    if (complete) *complete = reached;
    return true;
}

bool NavMesh::parentChainsEnd() const {
    const dtNodePool* pool = query_->getNodePool();
    const int n = pool->getNodeCount();
    // 0 not seen, 1 on the walk in progress, 2 known to end.
    std::vector<unsigned char>& state = chainState_;
    state.assign(static_cast<size_t>(n) + 1, 0);
    std::vector<unsigned>& walk = chainWalk_;
    for (int i = 1; i <= n; ++i) {
        walk.clear();
        unsigned idx = static_cast<unsigned>(i);
        while (idx != 0 && state[idx] != 2) {
            if (idx > static_cast<unsigned>(n) || state[idx] == 1) return false;
            state[idx] = 1;
            walk.push_back(idx);
            idx = pool->getNodeAtIdx(idx)->pidx;
        }
        for (unsigned w : walk)
            state[w] = 2;
    }
    return true;
}

// Compares bounds only, so a point over a hole in the mesh still counts; height is ignored.
bool NavMesh::coversXZ(const glm::vec3& p, float margin) const {
    return p.x >= bmin_.x - margin && p.x <= bmax_.x + margin && p.z >= bmin_.z - margin &&
           p.z <= bmax_.z + margin;
}

bool NavMesh::resetCrowd(int capacity, float maxAgentRadius) {
    dtFreeCrowd(far_);
    far_ = nullptr;
    farPending_ = 0;
    for (int& n : groupAgents)
        n = 0;
    dtFreeCrowd(crowd_);
    crowd_ = dtAllocCrowd();
    crowdCapacity_ = 0;
    maxAgentRadius_ = maxAgentRadius;
    if (!crowd_ || !crowd_->init(capacity, maxAgentRadius, mesh_)) {
        dtFreeCrowd(crowd_);
        crowd_ = nullptr;
        return false;
    }
    setAvoidanceParams(*crowd_);
    crowdCapacity_ = capacity;
    return true;
}

dtCrowd* NavMesh::crowdOf(int group) {
    if (group <= 0) return crowd_;
    if (!far_ && crowd_) {
        far_ = dtAllocCrowd();
        if (far_ && !far_->init(crowdCapacity_, maxAgentRadius_, mesh_)) {
            dtFreeCrowd(far_);
            far_ = nullptr;
        }
        if (far_) setAvoidanceParams(*far_);
        farPending_ = 0;
    }
    return far_;
}

void NavMesh::stepCrowds(float dt) {
    if (dt <= 0) return;
    if (crowd_ && groupAgents[0] > 0) crowd_->update(dt, nullptr);
    farPending_ += dt;
    farPhase_ = (farPhase_ + 1) % kFarStepInterval;
    if (farPhase_ != 0) return;
    if (far_ && groupAgents[1] > 0) far_->update(farPending_, nullptr);
    farPending_ = 0;
}

void NavMesh::setAvoidanceParams(dtCrowd& crowd) {
    // Avoidance sampling: the crowd's default of 5 refinement steps made the 500-agent chase benchmark
    // about 45% slower per frame than 3, which still keeps agents apart (NavAgents tests).
    dtObstacleAvoidanceParams avoidance = *crowd.getObstacleAvoidanceParams(0);
    avoidance.adaptiveDepth = kAvoidanceDepth;
    // The same struct is edited further for the far setting, so fields not assigned below carry
    // over from the near one.
    crowd.setObstacleAvoidanceParams(kNearAvoidance, &avoidance);
    // Far from the destination: 5 directions on 2 rings, one pass (11 samples instead of 45).
    avoidance.adaptiveDivs = 5;
    avoidance.adaptiveRings = 2;
    avoidance.adaptiveDepth = 1;
    crowd.setObstacleAvoidanceParams(kFarAvoidance, &avoidance);
}

} // namespace engine
