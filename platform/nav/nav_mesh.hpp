#pragma once
// A loaded navigation mesh: the Detour mesh, a query object for lookups, and the crowd that moves the
// agents standing on it. Made from tile data (a bake or the cache) by a NavMeshSurface; game code reads
// it through the surface.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

class dtNavMesh;
class dtNavMeshQuery;
class dtCrowd;

namespace engine {

// Empty when Detour tile data is safe to hand to Detour: sizes match the header, every vertex,
// polygon, neighbour, detail and tree index is in range, coordinates are finite and inside the tile's
// bounds, and neighbour links go both ways. Else what is wrong ("has a detail triangle range out of
// range").
std::string checkNavTileData(const uint8_t* data, size_t size);
// Empty when every link list of a loaded mesh's tile ends (no cycle) and names one of its polygons.
std::string checkNavLinks(const dtNavMesh& mesh);

class NavMesh {
public:
    // Null (with `error` set) when the data fails checkNavTileData or checkNavLinks or Detour refuses it.
    static std::unique_ptr<NavMesh> fromTileData(const std::vector<uint8_t>& data, std::string& error);
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // The nearest point on the mesh within a box of `maxDistance` half size around `point`.
    bool SamplePosition(const glm::vec3& point, float maxDistance, glm::vec3& hit) const;
    // The straight path over the mesh from `from` to `to` (both snapped to the mesh within a box of
    // `maxDistance` half size): its corners, the first at the start and the last at the end (or at
    // the nearest reachable point when the end cannot be reached; `complete` tells which). False when
    // either point is off the mesh.
    bool FindPath(const glm::vec3& from, const glm::vec3& to, float maxDistance,
                  std::vector<glm::vec3>& corners, bool* complete = nullptr) const;
    int polygonCount() const { return polygons_; }
    const glm::vec3& boundsMin() const { return bmin_; }
    const glm::vec3& boundsMax() const { return bmax_; }
    // Whether the point lies over the mesh's bounds in the horizontal plane (with `margin`).
    bool coversXZ(const glm::vec3& p, float margin = 0.0f) const;

    // Engine side (the agent system and benchmarks).
    dtNavMesh* detour() const { return mesh_; }
    dtNavMeshQuery* query() const { return query_; }
    dtCrowd* crowd() const { return crowd_; }
    int crowdCapacity() const { return crowdCapacity_; }
    // Agents far from the player walk on a second crowd, stepped every kFarStepInterval-th agent phase
    // by the game time gathered since its last step, with the cheaper velocity sampling. It is one
    // crowd, so far agents still meet and slow each other as they do on the near one: a horde keeps
    // its pace. Group 0 is crowd(), group 1 the far crowd, made with crowd()'s capacity on first use
    // (null when that fails).
    static constexpr int kFarStepInterval = 4;
    dtCrowd* crowdOf(int group);
    // Game time gathered by the far crowd since its last step (0 for group 0).
    float pendingTime(int group) const { return group > 0 ? farPending_ : 0.0f; }
    // Agents on each group's crowd (kept by the agent system).
    int groupAgents[2] = {};
    // Steps crowd() by dt, and the far crowd by its gathered time when its turn has come.
    void stepCrowds(float dt);
    // Refinement steps of the crowd's velocity sampling for avoidance (dtObstacleAvoidanceParams).
    static constexpr unsigned char kAvoidanceDepth = 3;
    // The crowd's avoidance settings: kNearAvoidance for agents close to their destination (where the
    // player looks), kFarAvoidance, a quarter of the velocity samples, for the others.
    static constexpr unsigned char kNearAvoidance = 0;
    static constexpr unsigned char kFarAvoidance = 1;
    // Gives a crowd the two avoidance settings above (also used by the bare-crowd benchmark).
    static void setAvoidanceParams(dtCrowd& crowd);
    // Replaces the crowd with an empty one for `capacity` agents (every agent on the old one and on
    // the far crowd is gone; the far crowd is made again when next needed).
    bool resetCrowd(int capacity, float maxAgentRadius);

private:
    NavMesh() = default;
    // Whether every parent chain in the query's node pool ends (a path can be read back safely).
    bool parentChainsEnd() const;
    // parentChainsEnd's buffers, reserved for the query's node pool so a path query allocates nothing.
    mutable std::vector<unsigned char> chainState_;
    mutable std::vector<unsigned> chainWalk_;
    dtNavMesh* mesh_ = nullptr;
    dtNavMeshQuery* query_ = nullptr;
    dtCrowd* crowd_ = nullptr;
    dtCrowd* far_ = nullptr;
    float farPending_ = 0;
    int farPhase_ = 0;
    float maxAgentRadius_ = 1.0f;
    int crowdCapacity_ = 0;
    int polygons_ = 0;
    glm::vec3 bmin_{0.0f};
    glm::vec3 bmax_{0.0f};
};

} // namespace engine
