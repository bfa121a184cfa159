#include "platform/nav/nav_mesh.hpp"

#include <cstring>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

namespace engine {

namespace {
constexpr int kQueryNodes = 2048;
}

std::unique_ptr<NavMesh> NavMesh::fromTileData(const std::vector<uint8_t>& data, std::string& error) {
    // Detour checks the header's magic and version; the sizes inside it are trusted, so refuse data
    // shorter than its own header claims before handing it over.
    if (data.size() < sizeof(dtMeshHeader)) {
        error = "navigation data is truncated";
        return nullptr;
    }
    dtMeshHeader header;
    std::memcpy(&header, data.data(), sizeof header);
    if (header.magic != DT_NAVMESH_MAGIC || header.version != DT_NAVMESH_VERSION) {
        error = "navigation data has the wrong magic or version";
        return nullptr;
    }
    auto align4 = [](size_t x) { return (x + 3) & ~size_t(3); };
    auto count = [](int n) { return n < 0 ? size_t(1) << 40 : static_cast<size_t>(n); };
    const size_t expected = align4(sizeof(dtMeshHeader)) +
                            align4(sizeof(float) * 3 * count(header.vertCount)) +
                            align4(sizeof(dtPoly) * count(header.polyCount)) +
                            align4(sizeof(dtLink) * count(header.maxLinkCount)) +
                            align4(sizeof(dtPolyDetail) * count(header.detailMeshCount)) +
                            align4(sizeof(float) * 3 * count(header.detailVertCount)) +
                            align4(sizeof(unsigned char) * 4 * count(header.detailTriCount)) +
                            align4(sizeof(dtBVNode) * count(header.bvNodeCount)) +
                            align4(sizeof(dtOffMeshConnection) * count(header.offMeshConCount));
    if (expected != data.size() || header.polyCount < 1) {
        error = "navigation data does not match its header";
        return nullptr;
    }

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
    m->query_ = dtAllocNavMeshQuery();
    if (!m->query_ || dtStatusFailed(m->query_->init(m->mesh_, kQueryNodes))) {
        error = "navigation query set-up failed";
        return nullptr;
    }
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
    const dtStatus found =
        query_->findPath(startRef, endRef, start, end, &filter, polys, &polyCount, kMaxPolys);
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
    crowd.setObstacleAvoidanceParams(kNearAvoidance, &avoidance);
    // Far from the destination: 5 directions on 2 rings, one pass (11 samples instead of 45).
    avoidance.adaptiveDivs = 5;
    avoidance.adaptiveRings = 2;
    avoidance.adaptiveDepth = 1;
    crowd.setObstacleAvoidanceParams(kFarAvoidance, &avoidance);
}

} // namespace engine
