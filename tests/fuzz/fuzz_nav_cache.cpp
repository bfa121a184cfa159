// Feeds bytes to the navigation cache and the Detour tile checks, then uses whatever is accepted:
// nearest-point lookups, paths, ray casts, heights, wall segments and a crowd of agents. Every input
// is refused with a reason or gives a mesh that answers every query without a crash or an endless loop.
//
// The first byte picks how the rest is used:
//   0: edits to a real baked tile (pairs of a 4-byte offset and 2 bytes written there), so the
//      fuzzer starts from data that passes the size checks and reaches the index checks at once;
//   1: a whole tile;
//   2: a whole cache file, read through NavMeshCache for the key and settings in its header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "platform/nav/nav_mesh.hpp"
#include "platform/nav/nav_mesh_builder.hpp"
#include "platform/nav/nav_mesh_cache.hpp"

using namespace engine;

namespace {

std::vector<uint8_t>& bakedTile() {
    static std::vector<uint8_t> tile;
    return tile;
}

// A floor with a wall and a raised block: several polygons, internal links, a tree of some depth.
std::vector<uint8_t> bake() {
    NavGeometry g;
    const glm::mat4 id(1.0f);
    g.addBox({0, -0.5f, 0}, {10, 0.5f, 10}, id, NavArea::Walkable);
    g.addBox({0, 1, 2}, {6, 1, 0.3f}, id, NavArea::NotWalkable);
    g.addBox({-5, 0.2f, -5}, {2, 0.2f, 2}, id, NavArea::Walkable);
    NavBakeResult r = NavMeshBuilder::build(g, NavBakeSettings{});
    if (!r.ok()) std::abort();
    return r.data;
}

void exercise(const NavMesh& mesh) {
    const glm::vec3 lo = mesh.boundsMin(), hi = mesh.boundsMax();
    const glm::vec3 points[] = {lo, hi, (lo + hi) * 0.5f, {lo.x, hi.y, hi.z}, {hi.x, lo.y, lo.z}};
    std::vector<glm::vec3> corners;
    for (const glm::vec3& a : points) {
        glm::vec3 hit;
        mesh.SamplePosition(a, 50.0f, hit);
        for (const glm::vec3& b : points)
            mesh.FindPath(a, b, 50.0f, corners);
    }

    dtNavMeshQuery& q = *mesh.query();
    dtQueryFilter filter;
    const float half[3] = {50, 50, 50};
    const float centre[3] = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    dtPolyRef ref = 0;
    float nearest[3];
    if (dtStatusSucceed(q.findNearestPoly(centre, half, &filter, &ref, nearest)) && ref) {
        float h = 0;
        q.getPolyHeight(ref, nearest, &h);
        float segs[DT_VERTS_PER_POLYGON * 3 * 2 * 4];
        dtPolyRef segRefs[DT_VERTS_PER_POLYGON * 4];
        int segCount = 0;
        q.getPolyWallSegments(ref, &filter, segs, segRefs, &segCount, DT_VERTS_PER_POLYGON * 4);
        float t = 0, normal[3];
        dtPolyRef path[64];
        int count = 0;
        const float far[3] = {lo.x, centre[1], lo.z};
        q.raycast(ref, nearest, far, &filter, &t, normal, path, &count, 64);
        float closest[3];
        q.closestPointOnPoly(ref, far, closest, nullptr);
        dtPolyRef around[32];
        int aroundCount = 0;
        q.findPolysAroundCircle(ref, nearest, 5.0f, &filter, around, nullptr, nullptr, &aroundCount, 32);
    }

    // A crowd walking across the mesh for a few frames.
    NavMesh& m = const_cast<NavMesh&>(mesh);
    if (!m.resetCrowd(4, 0.6f)) return;
    dtCrowd& crowd = *m.crowd();
    dtCrowdAgentParams params{};
    params.radius = 0.5f;
    params.height = 2.0f;
    params.maxAcceleration = 8;
    params.maxSpeed = 3.5f;
    params.collisionQueryRange = 6;
    params.pathOptimizationRange = 15;
    params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                         DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    for (const glm::vec3& p : points) {
        float at[3];
        dtPolyRef start = 0;
        if (dtStatusFailed(q.findNearestPoly(&p.x, half, &filter, &start, at)) || !start) continue;
        const int id = crowd.addAgent(at, &params);
        if (id >= 0 && ref) crowd.requestMoveTarget(id, ref, nearest);
    }
    for (int i = 0; i < 10; ++i)
        crowd.update(0.1f, nullptr);
}

void tryTile(const std::vector<uint8_t>& tile) {
    std::string error;
    auto mesh = NavMesh::fromTileData(tile, error);
    if (!mesh) {
        if (error.empty()) std::abort();
        return;
    }
    exercise(*mesh);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    bakedTile() = bake();
    NavMeshCache::setDirectory(
        (std::filesystem::temp_directory_path() / ("dz-fuzz-navcache-" + std::to_string(::getpid())))
            .string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 0) {
        std::vector<uint8_t> tile = bakedTile();
        for (size_t i = 0; i + 6 <= size; i += 6) {
            uint32_t at;
            std::memcpy(&at, data + i, 4);
            at %= static_cast<uint32_t>(tile.size() - 1);
            std::memcpy(tile.data() + at, data + i + 4, 2);
        }
        tryTile(tile);
    } else if (mode == 1) {
        tryTile(std::vector<uint8_t>(data, data + size));
    } else {
        // The key and settings the file claims (so a well-formed file is looked up under its own name).
        uint64_t key = 0;
        NavBakeSettings settings;
        if (size >= 48) {
            std::memcpy(&key, data + 16, 8);
            float v[6];
            std::memcpy(v, data + 24, sizeof v);
            settings = {v[0], v[1], v[2], v[3], v[4], v[5]};
        }
        std::filesystem::create_directories(NavMeshCache::directory());
        std::ofstream(NavMeshCache::pathFor(key), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        std::string refused;
        if (auto payload = NavMeshCache::load(key, settings, &refused))
            tryTile(*payload);
        else if (refused.empty())
            std::abort(); // the file exists: a refusal always says why
        std::filesystem::remove(NavMeshCache::pathFor(key));
    }
    return 0;
}
