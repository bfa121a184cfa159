#pragma once
// Bakes a navigation mesh (one Detour tile) from a triangle soup with Recast. Pure: no engine state,
// so it is tested and benchmarked on triangles built in code.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/nav/nav_geometry.hpp"

namespace engine {

// What the bake assumes about the agents that will walk the mesh. Lengths in metres, angles in
// degrees. The defaults suit a human-sized character on a level a few hundred metres across.
struct NavBakeSettings {
    float agentRadius = 0.5f;   // walls are kept this far from the walkable area
    float agentHeight = 2.0f;   // minimum free height above a walkable cell
    float agentMaxClimb = 0.4f; // highest step an agent walks up or down
    float agentMaxSlope = 45;   // steepest walkable slope, [0, 90)
    float cellSize = 0.2f;      // horizontal voxel size; smaller is finer and slower
    float cellHeight = 0.1f;    // vertical voxel size

    // Empty when every value is in range; else what is wrong ("agentRadius must be > 0").
    std::string validate() const;
};

struct NavBakeResult {
    std::vector<uint8_t> data; // Detour tile data (empty on failure)
    std::string error;         // why the bake failed
    int polygons = 0;
    float bmin[3] = {0, 0, 0};
    float bmax[3] = {0, 0, 0};
    bool ok() const { return !data.empty(); }
};

class NavMeshBuilder {
public:
    // Largest voxel grid a bake accepts (width x depth cells); larger levels need a bigger cellSize.
    static constexpr long long kMaxGridCells = 2048LL * 2048LL;

    // Fails (with `error` set, never throwing) on bad settings, malformed geometry (index out of range,
    // non-finite coordinates, mismatched arrays), no walkable triangle, a grid over kMaxGridCells, or
    // when Recast or Detour gives up.
    static NavBakeResult build(const NavGeometry& geometry, const NavBakeSettings& settings);

    // Identifies a bake: equal for equal geometry and settings (and the same bake code and Detour data
    // version), different when anything that changes the result changes.
    static uint64_t cacheKey(const NavGeometry& geometry, const NavBakeSettings& settings);

    // Number of bakes run in this process (tests check that a cached load does not bake).
    static uint64_t bakeCount();
};

// A 64-bit hash of bytes, word at a time; not cryptographic. Used for cache keys and payload checks.
uint64_t navHash64(const void* data, size_t size, uint64_t seed);

} // namespace engine
