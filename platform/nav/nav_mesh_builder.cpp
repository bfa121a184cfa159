/*
 * Turns a triangle soup into the bytes of one Detour tile. A build checks the settings and the
 * geometry, sizes a voxel grid, then runs a fixed chain: voxelise fills a compact heightfield,
 * partition shrinks it and cuts it into regions, polygons traces those into a polygon mesh and a
 * detail mesh, and tile packs both for Detour. Every step works on what the one before left
 * behind, so the first failure ends the chain and becomes the result's error text. The cache key
 * hashes the same geometry and settings without baking, and the bake counter is the only state
 * kept between calls.
 */
#include "platform/nav/nav_mesh_builder.hpp"

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

namespace engine {

namespace {

// Bumped whenever the bake pipeline or its fixed parameters change, so old cache files miss.
constexpr uint32_t kBakeVersion = 1;

// Detour's query filters accept a polygon only when its flags share a bit with the filter's
// include mask, so a polygon left at flag 0 can never be walked on.
constexpr unsigned short kPolyFlagWalk = 1;

// Atomic, so builds on several threads are all counted.
std::atomic<uint64_t> gBakes{0};

// Keeps Recast's first error message for the bake result.
class BakeContext : public rcContext {
public:
    // The base is constructed with logging and timing on. Timing is switched off again, while
    // logging has to stay on because doLog is called only then.
    BakeContext() : rcContext(true) { enableTimer(false); }
    std::string firstError;

protected:
    // Later errors are dropped because they tend to be consequences of the first one. Warnings and
    // progress messages are ignored.
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category == RC_LOG_ERROR && firstError.empty()) firstError.assign(msg, static_cast<size_t>(len));
    }
};

// Recast objects come from its rcAlloc functions and have to go back through the matching rcFree
// function. These deleters let unique_ptr do that on every early return; a plain delete would
// bypass Recast's allocator.
struct HeightfieldDel {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactDel {
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourDel {
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshDel {
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailDel {
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};

// Leaves data empty, which is what ok() tests, so a failed result needs no separate flag.
NavBakeResult fail(std::string why) {
    NavBakeResult r;
    r.error = std::move(why);
    return r;
}

// Answers an empty string when the geometry can be baked. Recast receives bare pointers and counts
// and does not check indices, so the array sizes and every index are verified here first. Four
// triangles, for example, need 12 indices and 4 areas. Empty geometry passes the size checks and
// is turned away at the end for having no walkable triangle.
std::string checkGeometry(const NavGeometry& g) {
    if (g.vertices.size() % 3 != 0) return "vertex array is not a multiple of 3 floats";
    if (g.indices.size() != g.areas.size() * 3) return "index count does not match 3 per area entry";
    for (float v : g.vertices)
        if (!std::isfinite(v)) return "a vertex coordinate is not finite";
    // Recast counts vertices in int. The count is held in a wider type so that this comparison and
    // the index check below cannot wrap.
    const auto nv = static_cast<long long>(g.vertexCount());
    if (nv > std::numeric_limits<int>::max()) return "too many vertices";
    for (int i : g.indices)
        if (i < 0 || i >= nv) return "a triangle index is out of range";
    bool walkable = false;
    for (uint8_t a : g.areas) {
        if (a > static_cast<uint8_t>(NavArea::Walkable)) return "unknown triangle area";
        walkable = walkable || a == static_cast<uint8_t>(NavArea::Walkable);
    }
    if (!walkable) return "no walkable triangle";
    return {};
}

} // namespace

// The limits are tested in order and the first one broken is reported. Each value is tested for
// being finite as well, because every comparison with NaN is false and a NaN would otherwise pass
// the range tests.
std::string NavBakeSettings::validate() const {
    auto finite = [](float v) { return std::isfinite(v); };
    if (!finite(agentRadius) || agentRadius <= 0) return "agentRadius must be > 0";
    if (!finite(agentHeight) || agentHeight <= 0) return "agentHeight must be > 0";
    if (!finite(agentMaxClimb) || agentMaxClimb < 0) return "agentMaxClimb must be >= 0";
    if (!finite(agentMaxSlope) || agentMaxSlope < 0 || agentMaxSlope >= 90)
        return "agentMaxSlope must be in [0, 90)";
    if (!finite(cellSize) || cellSize < 0.01f) return "cellSize must be >= 0.01";
    if (!finite(cellHeight) || cellHeight < 0.01f) return "cellHeight must be >= 0.01";
    // Detour stores heights in voxels of cellHeight in 13 bits and climb in whole voxels.
    if (agentHeight / cellHeight > RC_SPAN_MAX_HEIGHT) return "agentHeight is too large for cellHeight";
    return {};
}

// Each full 8-byte word is mixed and folded into h, then the remaining 0 to 7 bytes go in as one
// zero-padded word: 19 bytes make two words and a 3-byte tail. The total size is part of the start
// value, so inputs that differ only in trailing zeros start from different states. Words are read
// in the machine's byte order, through memcpy because the data may be unaligned.
uint64_t navHash64(const void* data, size_t size, uint64_t seed) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    auto mix = [](uint64_t h) {
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return h;
    };
    const auto* p = static_cast<const unsigned char*>(data);
    uint64_t h = seed ^ (size * kMul);
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ mix(w)) * kMul;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p + i, size - i);
    h = (h ^ mix(tail ^ (size - i))) * kMul;
    return mix(h);
}

// Each hash seeds the next, so both the order of the arrays and the length of each one count.
// Settings are hashed by their bits. A new bake setting has to be added to this list, or bakes
// that differ only in it would share a key and load each other's mesh.
uint64_t NavMeshBuilder::cacheKey(const NavGeometry& g, const NavBakeSettings& s) {
    const uint32_t versions[2] = {kBakeVersion, static_cast<uint32_t>(DT_NAVMESH_VERSION)};
    const float settings[6] = {s.agentRadius,   s.agentHeight, s.agentMaxClimb,
                               s.agentMaxSlope, s.cellSize,    s.cellHeight};
    uint64_t h = navHash64(versions, sizeof versions, 0x6E61766D657368ull);
    h = navHash64(settings, sizeof settings, h);
    h = navHash64(g.vertices.data(), g.vertices.size() * sizeof(float), h);
    h = navHash64(g.indices.data(), g.indices.size() * sizeof(int), h);
    h = navHash64(g.areas.data(), g.areas.size(), h);
    return h;
}

uint64_t NavMeshBuilder::bakeCount() {
    return gBakes.load();
}

namespace {

// The voxel grid of a bake: Recast's settings from the agent's, over the geometry's bounds. An error
// when the level needs too large a grid.
std::string configure(const NavGeometry& geometry, const NavBakeSettings& s, rcConfig& cfg) {
    // The agent's size is turned into whole voxels on the cautious side: height and radius round
    // up, climb rounds down. With the defaults that gives 20 voxels of height, 4 of climb and 3
    // cells of radius, so walls are really kept 0.6 m away instead of 0.5 m.
    cfg = rcConfig{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    // Recast takes this length in cells, so the division keeps long border edges split at about 12
    // metres whatever the cell size: 60 cells at 0.2.
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Region sizes are counted in cells, not metres. At a cell size of 0.2, isolated regions under
    // 64 cells (2.56 square metres) are dropped, and those under 400 cells (16 square metres) are
    // merged into a neighbour where possible.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    // Detour's own limit per polygon; tile creation refuses a larger value.
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = 6.0f * cfg.cs;
    cfg.detailSampleMaxError = 1.0f * cfg.ch;
    rcCalcBounds(geometry.vertices.data(), static_cast<int>(geometry.vertexCount()), cfg.bmin, cfg.bmax);
    // Keeps the climb below the agent's height. A height of 3 voxels with a climb of 4 becomes a
    // climb of 2. The height is at least 1 voxel after rounding up, so the climb cannot go
    // negative.
    if (cfg.walkableClimb >= cfg.walkableHeight) cfg.walkableClimb = cfg.walkableHeight - 1;
    // Computed in double and checked before rcCalcGridSize, whose int results could overflow on a
    // huge level. At a cell size of 0.2 the cell limit is reached by a square of about 410 metres.
    // The separate limit per side catches long thin levels: 70000 x 10 cells is a small area but
    // does not fit 16-bit cell coordinates.
    const double gw = std::ceil((double(cfg.bmax[0]) - cfg.bmin[0]) / cfg.cs);
    const double gh = std::ceil((double(cfg.bmax[2]) - cfg.bmin[2]) / cfg.cs);
    if (gw * gh > double(NavMeshBuilder::kMaxGridCells) || gw > 65000 || gh > 65000)
        return "the level needs a grid of " + std::to_string(static_cast<long long>(gw)) + " x " +
               std::to_string(static_cast<long long>(gh)) + " cells; raise cellSize";
    // Heights are stored in 16 bits of cellHeight voxels.
    if ((double(cfg.bmax[1]) - cfg.bmin[1]) / cfg.ch > 60000) return "the level is too tall for cellHeight";
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // rcCalcGridSize rounds to the nearest cell, so geometry narrower than half a cell would get a
    // grid of width 0.
    if (cfg.width < 1) cfg.width = 1;
    if (cfg.height < 1) cfg.height = 1;
    return {};
}

// Walkable triangles get RC_WALKABLE_AREA where their slope allows, judged from either side (content
// and collider meshes come in both windings); the rest rasterise as solid, unwalkable spans that still
// block (walls). The undersides of solid floors end up under their own tops, where the clearance filter
// drops them.
std::vector<unsigned char> triangleAreas(const NavGeometry& geometry, const rcConfig& cfg) {
    const int nt = static_cast<int>(geometry.triangleCount());
    const float* verts = geometry.vertices.data();
    const int* tris = geometry.indices.data();
    std::vector<unsigned char> areas(static_cast<size_t>(nt), RC_NULL_AREA);
    // The y part of a unit normal is the cosine of the slope, so the limit is compared as a
    // cosine: 45 degrees gives about 0.707, and a 30 degree ramp with 0.866 passes.
    const float walkableY = std::cos(cfg.walkableSlopeAngle / 180.0f * RC_PI);
    for (int i = 0; i < nt; ++i) {
        if (geometry.areas[static_cast<size_t>(i)] != static_cast<uint8_t>(NavArea::Walkable)) continue;
        const float* a = &verts[tris[i * 3] * 3];
        const float* b = &verts[tris[i * 3 + 1] * 3];
        const float* c = &verts[tris[i * 3 + 2] * 3];
        const float e0[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e1[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        float n[3];
        rcVcross(n, e0, e1);
        const float len = std::sqrt(rcVdot(n, n));
        // A degenerate triangle has a zero-length normal. It stays unwalkable, and testing the
        // length first avoids dividing by zero.
        if (len > 0 && std::fabs(n[1]) / len > walkableY) areas[static_cast<size_t>(i)] = RC_WALKABLE_AREA;
    }
    return areas;
}

using CompactField = std::unique_ptr<rcCompactHeightfield, CompactDel>;
using PolyMesh = std::unique_ptr<rcPolyMesh, PolyMeshDel>;
using DetailMesh = std::unique_ptr<rcPolyMeshDetail, DetailDel>;

// Each step answers the name of the Recast step that failed, or null.

// The geometry as voxels: rasterised, filtered to the spans an agent can stand on, compacted.
const char* voxelise(BakeContext& ctx, const NavGeometry& geometry, const rcConfig& cfg, CompactField& chf) {
    // The solid heightfield is needed only until the compact one is built from it, and is freed on
    // return.
    std::unique_ptr<rcHeightfield, HeightfieldDel> solid(rcAllocHeightfield());
    if (!solid ||
        !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return "heightfield";
    const std::vector<unsigned char> areas = triangleAreas(geometry, cfg);
    if (!rcRasterizeTriangles(&ctx, geometry.vertices.data(), static_cast<int>(geometry.vertexCount()),
                              geometry.indices.data(), areas.data(),
                              static_cast<int>(geometry.triangleCount()), *solid, cfg.walkableClimb))
        return "rasterisation";
    // The order matters. This filter turns low obstacles such as kerbs and steps walkable again,
    // while the next two only take walkability away. Run later, it could restore spans that the
    // ledge or clearance filter had just removed.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
    chf.reset(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return "compact heightfield";
    return nullptr;
}

// The walkable area shrunk by the agent radius and cut into regions.
const char* partition(BakeContext& ctx, const rcConfig& cfg, rcCompactHeightfield& chf) {
    // Erosion comes first so that regions form only where the agent's centre may be. A strip of
    // floor 5 cells wide vanishes entirely with a radius of 3 cells. The distance field has to
    // exist before the regions, which are grown from it.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, chf)) return "erosion";
    if (!rcBuildDistanceField(&ctx, chf)) return "distance field";
    // The border size is 0 because the mesh is a single tile with no neighbours to join.
    if (!rcBuildRegions(&ctx, chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return "regions";
    return nullptr;
}

// The regions' outlines as polygons, with the detail mesh that follows the ground's heights.
const char* polygons(BakeContext& ctx, const rcConfig& cfg, rcCompactHeightfield& chf, PolyMesh& pmesh,
                     DetailMesh& dmesh) {
    // The contours serve only the polygon mesh and are freed on return. The compact heightfield is
    // read again for the detail mesh's heights, so the caller has to keep it until this step is
    // done.
    std::unique_ptr<rcContourSet, ContourDel> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return "contours";
    pmesh.reset(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return "polygon mesh";
    dmesh.reset(rcAllocPolyMeshDetail());
    if (!dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return "detail mesh";
    return nullptr;
}

// The Detour tile of the polygons, every walkable one flagged for walking.
NavBakeResult tile(const NavBakeSettings& s, const rcConfig& cfg, rcPolyMesh& pmesh,
                   const rcPolyMeshDetail& dmesh) {
    // Recast leaves all polygon flags at 0 for the caller to fill in, which has to happen before
    // Detour copies them into the tile.
    for (int i = 0; i < pmesh.npolys; ++i)
        if (pmesh.areas[i] == RC_WALKABLE_AREA) pmesh.flags[i] = kPolyFlagWalk;

    // Zeroed fields place the tile at grid position 0, 0 and mean that it has no off-mesh
    // connections.
    dtNavMeshCreateParams params{};
    params.verts = pmesh.verts;
    params.vertCount = pmesh.nverts;
    params.polys = pmesh.polys;
    params.polyAreas = pmesh.areas;
    params.polyFlags = pmesh.flags;
    params.polyCount = pmesh.npolys;
    params.nvp = pmesh.nvp;
    params.detailMeshes = dmesh.meshes;
    params.detailVerts = dmesh.verts;
    params.detailVertsCount = dmesh.nverts;
    params.detailTris = dmesh.tris;
    params.detailTriCount = dmesh.ntris;
    // Detour wants these three in metres, so they come from the settings and not from the voxel
    // counts in cfg.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentMaxClimb;
    std::memcpy(params.bmin, pmesh.bmin, sizeof params.bmin);
    std::memcpy(params.bmax, pmesh.bmax, sizeof params.bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;

    unsigned char* navData = nullptr;
    int navDataSize = 0;
    if (!dtCreateNavMeshData(&params, &navData, &navDataSize)) return fail("Detour tile creation failed");

    NavBakeResult r;
    // The buffer belongs to Detour's allocator, so the bytes are copied out and the original is
    // returned through dtFree.
    r.data.assign(navData, navData + navDataSize);
    dtFree(navData);
    r.polygons = pmesh.npolys;
    std::memcpy(r.bmin, pmesh.bmin, sizeof r.bmin);
    std::memcpy(r.bmax, pmesh.bmax, sizeof r.bmax);
    return r;
}

} // namespace

NavBakeResult NavMeshBuilder::build(const NavGeometry& geometry, const NavBakeSettings& s) {
    // Counted before the checks, so refused builds are included.
    ++gBakes;
    // Settings are checked first because configure divides by the cell sizes, and the geometry
    // before its vertices are used for the bounds.
    if (std::string e = s.validate(); !e.empty()) return fail(e);
    if (std::string e = checkGeometry(geometry); !e.empty()) return fail(e);
    rcConfig cfg;
    if (std::string e = configure(geometry, s, cfg); !e.empty()) return fail(e);

    BakeContext ctx;
    CompactField chf;
    PolyMesh pmesh;
    DetailMesh dmesh;
    const char* failedStep = voxelise(ctx, geometry, cfg, chf);
    if (!failedStep) failedStep = partition(ctx, cfg, *chf);
    if (!failedStep) failedStep = polygons(ctx, cfg, *chf, pmesh, dmesh);
    if (failedStep)
        return fail(std::string(failedStep) + " failed" +
                    (ctx.firstError.empty() ? "" : ": " + ctx.firstError));
    // The heights are now in the detail mesh, so the large voxel data can go before the tile is
    // built.
    chf.reset();
    // Detour refuses a tile with no polygons or with 65535 or more vertices, since its vertex
    // indices have 16 bits. Testing both here gives an error that names the cause.
    if (pmesh->npolys == 0) return fail("no walkable area is left after the agent radius is applied");
    if (pmesh->nverts >= 0xffff) return fail("too many polygon vertices for one tile; raise cellSize");
    return tile(s, cfg, *pmesh, *dmesh);
}

} // namespace engine
