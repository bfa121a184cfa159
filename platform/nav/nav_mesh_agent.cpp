/*
 * Keeps an agent's goal and reports its progress by reading the Detour crowd agent that walks for
 * it. Enabling and disabling the component adds it to and removes it from Navigation. Setting a
 * goal only records it here, while clearing one also resets the crowd's move target. The crowd is
 * looked up through surface_, group_ and crowdIndex_ on each use, and only once isOnNavMesh() has
 * returned true.
 */
#include "platform/nav/nav_mesh_agent.hpp"

#include <cmath>

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "platform/nav/nav_mesh_surface.hpp"
#include "platform/nav/navigation.hpp"

namespace engine {

void NavMeshAgent::reflect(TypeBuilder<NavMeshAgent>& t) {
    t.field("speed", &NavMeshAgent::speed)                          // metres per second, >= 0
        .field("angularSpeed", &NavMeshAgent::angularSpeed)         // degrees per second, >= 0
        .field("acceleration", &NavMeshAgent::acceleration)         // metres per second squared, >= 0
        .field("radius", &NavMeshAgent::radius)                     // metres, > 0
        .field("height", &NavMeshAgent::height)                     // metres, > 0
        .field("stoppingDistance", &NavMeshAgent::stoppingDistance) // metres, >= 0
        .field("isStopped", &NavMeshAgent::isStopped)
        .field("updateRotation", &NavMeshAgent::updateRotation);
}

void NavMeshAgent::OnEnable() {
    Navigation::addAgent(*this);
}

void NavMeshAgent::OnDisable() {
    Navigation::removeAgent(*this);
}

// The goal is kept even when this returns false, so an agent off the mesh then reports
// pathPending() unless it is stopped.
bool NavMeshAgent::SetDestination(const glm::vec3& target) {
    destination_ = target;
    hasDestination_ = true;
    return isOnNavMesh();
}

void NavMeshAgent::ResetPath() {
    hasDestination_ = false;
    requestedValid_ = false;
    if (isOnNavMesh()) surface_->navMesh()->crowdOf(group_)->resetMoveTarget(crowdIndex_);
}

bool NavMeshAgent::Warp(const glm::vec3& position) {
    return Navigation::warp(*this, &position.x);
}

glm::vec3 NavMeshAgent::velocity() const {
    if (!isOnNavMesh()) return glm::vec3(0.0f);
    const dtCrowdAgent* ag = surface_->navMesh()->crowdOf(group_)->getAgent(crowdIndex_);
    return {ag->vel[0], ag->vel[1], ag->vel[2]};
}

float NavMeshAgent::remainingDistance() const {
    if (!isOnNavMesh() || !hasDestination_) return 0.0f;
    const dtCrowdAgent* ag = surface_->navMesh()->crowdOf(group_)->getAgent(crowdIndex_);
    auto dist = [](const float* a, const float* b) {
        const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    const bool hasCorners = ag->ncorners > 0 && ag->targetState == DT_CROWDAGENT_TARGET_VALID;
    // Without a valid corridor there are no corners to follow, so this is the straight line to the
    // goal, which ignores walls.
    if (!hasCorners) return dist(ag->npos, &destination_.x);
    float sum = 0;
    const float* from = ag->npos;
    for (int i = 0; i < ag->ncorners; ++i) {
        sum += dist(from, &ag->cornerVerts[i * 3]);
        from = &ag->cornerVerts[i * 3];
    }
    // The crowd holds just the next few corners. From (0,0,0) with corners (3,0,0) and (3,0,4) the
    // sum is 7; if the last is not the path's end and the target is (3,0,10), a straight 6 is
    // added, giving 13.
    if (!(ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)) sum += dist(from, ag->targetPos);
    return sum;
}

bool NavMeshAgent::hasPath() const {
    if (!isOnNavMesh() || !hasDestination_) return false;
    // A stopped agent with a goal counts as having a path whatever the crowd's target state, and
    // pathPending() is false for it.
    if (isStopped) return true;
    return surface_->navMesh()->crowdOf(group_)->getAgent(crowdIndex_)->targetState ==
           DT_CROWDAGENT_TARGET_VALID;
}

bool NavMeshAgent::pathPending() const {
    if (!hasDestination_ || isStopped) return false;
    // A goal not yet requested from the crowd is pending too; testing this first avoids reading a
    // crowd slot the agent lacks.
    if (!isOnNavMesh() || !requestedValid_) return true;
    const unsigned char s = surface_->navMesh()->crowdOf(group_)->getAgent(crowdIndex_)->targetState;
    return s == DT_CROWDAGENT_TARGET_REQUESTING || s == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           s == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

} // namespace engine
