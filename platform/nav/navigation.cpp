#include "platform/nav/navigation.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "platform/core/game_object.hpp"
#include "platform/core/parse_number.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/nav/nav_mesh_surface.hpp"
#include "platform/render/camera.hpp"

namespace engine {

namespace {

constexpr size_t kNoIndex = static_cast<size_t>(-1);
// A transform further than this from where the phase left it was moved from outside (metres).
constexpr float kTeleportEpsilon = 1e-3f;
// Horizontal tolerance for a shifted path end to count as the destination (metres).
constexpr float kShiftTolerance = 1e-3f;

struct State {
    std::vector<NavMeshAgent*> agents;
    std::vector<NavMeshSurface*> surfaces;
    Navigation::Stats stats;
    uint64_t generation = 1; // bumped by meshesChanged()
    bool updating = false;
};

State& S() {
    static State s;
    return s;
}

float crowdRadiusFor(const NavMeshSurface& s) {
    return std::max(1.0f, s.agentRadius * 2.0f);
}

// `avoid`: sample velocities around the neighbours. An agent that stands (stopped or braking) has
// nothing to sample: with a zero desired speed every sample is the zero velocity, and a stopped agent
// has no desired velocity at all, so it holds its place (neighbours still avoid it and push it off
// when they overlap). `far`: the cheaper sampling set. `farCrowd`: an agent on a far crowd always uses
// the cheaper set and skips the per-step visibility shortcut of its path (a ray cast).
dtCrowdAgentParams paramsOf(const NavMeshAgent& a, bool braking, bool avoid, bool far, bool farCrowd) {
    dtCrowdAgentParams p{};
    p.radius = std::max(0.01f, a.radius);
    p.height = std::max(0.01f, a.height);
    p.maxAcceleration = std::max(0.0f, a.acceleration);
    p.maxSpeed = braking ? 0.0f : std::max(0.0f, a.speed);
    p.collisionQueryRange = p.radius * 12.0f;
    p.pathOptimizationRange = p.radius * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_TOPO |
                    (farCrowd ? 0 : DT_CROWD_OPTIMIZE_VIS) | (avoid ? DT_CROWD_OBSTACLE_AVOIDANCE : 0);
    p.obstacleAvoidanceType = far || farCrowd ? NavMesh::kFarAvoidance : NavMesh::kNearAvoidance;
    p.queryFilterType = 0;
    p.userData = nullptr;
    return p;
}

// Where joins and destinations look for the mesh around a point (half sizes, metres).
void searchBox(const NavMeshAgent& a, float out[3]) {
    out[0] = std::max(2.0f, a.radius * 4.0f);
    out[1] = std::max(4.0f, a.height * 2.0f);
    out[2] = out[0];
}

float dist2XZ(const float* a, const float* b) {
    const float dx = a[0] - b[0], dz = a[2] - b[2];
    return dx * dx + dz * dz;
}

NavMeshSurface* surfaceFor(NavMeshAgent& a) {
    auto usable = [](NavMeshSurface* s) { return s && s->isActiveAndEnabled() && s->navMesh(); };
    for (Transform* t = &a.transform(); t; t = t->parent())
        if (NavMeshSurface* s = t->gameObject().GetComponent<NavMeshSurface>(); usable(s)) return s;
    const glm::vec3 p = a.transform().position();
    NavMeshSurface* any = nullptr;
    for (NavMeshSurface* s : S().surfaces) {
        if (!usable(s)) continue;
        const NavMesh& m = *s->navMesh();
        if (m.coversXZ(p, 1.0f) && p.y >= m.boundsMin().y - 4.0f && p.y <= m.boundsMax().y + 4.0f) return s;
        if (!any) any = s;
    }
    return any;
}

// `ahead`: game time since the agent's crowd last stepped (the far crowd); the position is carried on
// along the velocity for it, so a far agent moves every frame.
void writeBack(NavMeshAgent& a, const dtCrowdAgent& ag, float dt, float ahead) {
    Transform& t = a.transform();
    t.setPosition({ag.npos[0] + ag.vel[0] * ahead, ag.npos[1], ag.npos[2] + ag.vel[2] * ahead});
    if (a.updateRotation && dt > 0) {
        const float vx = ag.vel[0], vz = ag.vel[2];
        if (vx * vx + vz * vz > 1e-4f) {
            const glm::vec3 f = t.forward();
            const float current = std::atan2(f.x, f.z);
            const float wanted = std::atan2(vx, vz);
            float delta = wanted - current;
            while (delta > glm::pi<float>())
                delta -= glm::two_pi<float>();
            while (delta < -glm::pi<float>())
                delta += glm::two_pi<float>();
            const float step = glm::radians(std::max(0.0f, a.angularSpeed)) * dt;
            const float yaw = current + std::clamp(delta, -step, step);
            t.setRotation(glm::angleAxis(yaw, glm::vec3(0, 1, 0)));
        }
    }
}

} // namespace

// ---- Lists -------------------------------------------------------------------------------------------

void Navigation::addAgent(NavMeshAgent& a) {
    if (a.listIndex_ != kNoIndex) return;
    a.listIndex_ = S().agents.size();
    S().agents.push_back(&a);
    a.joinFailed_ = false;
}

void Navigation::removeAgent(NavMeshAgent& a) {
    if (a.listIndex_ == kNoIndex) return;
    leave(a);
    auto& list = S().agents;
    const size_t i = a.listIndex_;
    list[i] = list.back();
    list[i]->listIndex_ = i;
    list.pop_back();
    a.listIndex_ = kNoIndex;
}

void Navigation::addSurface(NavMeshSurface& s) {
    if (s.listIndex_ != kNoIndex) return;
    s.listIndex_ = S().surfaces.size();
    S().surfaces.push_back(&s);
    meshesChanged();
}

void Navigation::removeSurface(NavMeshSurface& s) {
    if (s.listIndex_ == kNoIndex) return;
    detachAgentsOf(s);
    auto& list = S().surfaces;
    const size_t i = s.listIndex_;
    list[i] = list.back();
    list[i]->listIndex_ = i;
    list.pop_back();
    s.listIndex_ = kNoIndex;
    meshesChanged();
}

void Navigation::meshesChanged() {
    ++S().generation;
}

void Navigation::detachAgentsOf(NavMeshSurface& s) {
    for (NavMeshAgent* a : S().agents)
        if (a->surface_ == &s) leave(*a);
}

size_t Navigation::agentCount() {
    return S().agents.size();
}
size_t Navigation::surfaceCount() {
    return S().surfaces.size();
}

const std::vector<NavMeshSurface*>& Navigation::surfaces() {
    return S().surfaces;
}
const Navigation::Stats& Navigation::stats() {
    return S().stats;
}
void Navigation::resetStats() {
    S().stats = {};
}

// ---- Crowd membership --------------------------------------------------------------------------------

bool Navigation::join(NavMeshAgent& a) {
    if (a.crowdIndex_ >= 0) return true;
    NavMeshSurface* s = a.surface_ ? a.surface_ : surfaceFor(a);
    a.surface_ = nullptr;
    if (!s || !s->navMesh()) return false;
    NavMesh& m = *s->navMesh();
    if (!m.crowd() && !m.resetCrowd(kInitialCrowdCapacity, crowdRadiusFor(*s))) return false;
    const glm::vec3 p = a.transform().position();
    float half[3];
    searchBox(a, half);
    dtPolyRef ref = 0;
    float nearest[3];
    const dtQueryFilter* filter = m.crowd()->getFilter(0);
    if (dtStatusFailed(m.query()->findNearestPoly(&p.x, half, filter, &ref, nearest)) || !ref) {
        a.joinFailed_ = true;
        a.failedJoinAt_ = p;
        a.failedGeneration_ = S().generation;
        return false;
    }
    const dtCrowdAgentParams params = paramsOf(a, false, true, false, false);
    const int idx = m.crowd()->addAgent(nearest, &params);
    if (idx < 0) return false;
    a.surface_ = s;
    a.crowdIndex_ = idx;
    a.group_ = 0;
    ++m.groupAgents[0];
    a.joinFailed_ = false;
    a.requestedValid_ = false;
    a.appliedStopped_ = false;
    a.braking_ = false;
    a.avoiding_ = true;
    a.far_ = false;
    a.appliedSpeed_ = a.speed;
    a.appliedAcceleration_ = a.acceleration;
    a.appliedRadius_ = a.radius;
    a.appliedHeight_ = a.height;
    ++s->crowdAgents_;
    ++S().stats.joins;
    a.transform().setPosition({nearest[0], nearest[1], nearest[2]});
    a.written_ = a.transform().position();
    return true;
}

void Navigation::leave(NavMeshAgent& a) {
    if (a.crowdIndex_ >= 0 && a.surface_ && a.surface_->navMesh() && a.surface_->navMesh()->crowd()) {
        NavMesh& m = *a.surface_->navMesh();
        if (dtCrowd* c = m.crowdOf(a.group_)) c->removeAgent(a.crowdIndex_);
        --m.groupAgents[a.group_];
        --a.surface_->crowdAgents_;
    }
    a.crowdIndex_ = -1;
    a.group_ = 0;
    a.surface_ = nullptr;
    a.requestedValid_ = false;
    a.braking_ = false;
}

bool Navigation::warp(NavMeshAgent& a, const float* position) {
    NavMeshSurface* s = a.surface_;
    if (a.crowdIndex_ < 0 || !s) {
        a.transform().setPosition({position[0], position[1], position[2]});
        a.joinFailed_ = false;
        return a.listIndex_ != kNoIndex && join(a);
    }
    NavMesh& m = *s->navMesh();
    float half[3];
    searchBox(a, half);
    dtPolyRef ref = 0;
    float nearest[3];
    if (dtStatusFailed(m.query()->findNearestPoly(position, half, m.crowd()->getFilter(0), &ref, nearest)) ||
        !ref)
        return false;
    leave(a);
    a.transform().setPosition({nearest[0], nearest[1], nearest[2]});
    a.surface_ = s;
    return join(a);
}

// ---- Per-agent work ----------------------------------------------------------------------------------

bool Navigation::wantsFarCrowd(const NavMeshAgent& a, const Frustum* view) {
    // Standing agents cost little on any crowd; they stay where the player may be looking.
    if (!a.hasDestination_ || a.isStopped || a.braking_) return false;
    if (a.surface_->crowdAgents_ <= a.surface_->farCrowdFromAgents) return false;
    NavMesh& m = *a.surface_->navMesh();
    const dtCrowdAgent* ag = m.crowdOf(a.group_)->getAgent(a.crowdIndex_);
    // Back by a margin, so an agent on the border does not switch every frame.
    const bool onFar = a.group_ > 0;
    const float limit = std::max(0.0f, a.surface_->farAgentDistance - (onFar ? kFarCrowdMargin : 0.0f));
    const float d2 = dist2XZ(ag->npos, &a.destination_.x);
    if (d2 > limit * limit) return true;
    if (!view || d2 <= kAlwaysNearDistance * kAlwaysNearDistance) return false;
    // Out of view by more than the agent's size (twice that to come back).
    const glm::vec3 p(ag->npos[0], ag->npos[1] + a.height * 0.5f, ag->npos[2]);
    const float outside = std::max(a.radius, a.height) * (onFar ? 1.0f : 2.0f);
    for (const glm::vec4& plane : view->planes)
        if (glm::dot(glm::vec3(plane), p) + plane.w < -outside) return true;
    return false;
}

void Navigation::switchGroup(NavMeshAgent& a, int group) {
    NavMesh& m = *a.surface_->navMesh();
    dtCrowd* from = m.crowdOf(a.group_);
    dtCrowd* to = m.crowdOf(group);
    if (!to) return;
    const dtCrowdAgent* src = from->getAgent(a.crowdIndex_);
    // Where the agent was last shown: a far agent's crowd may not have stepped this frame.
    const float ahead = m.pendingTime(a.group_);
    const float shown[3] = {src->npos[0] + src->vel[0] * ahead, src->npos[1],
                            src->npos[2] + src->vel[2] * ahead};
    const dtCrowdAgentParams params = paramsOf(a, a.braking_, a.avoiding_, a.far_, group > 0);
    const int idx = to->addAgent(src->npos, &params);
    if (idx < 0) return;
    dtCrowdAgent* dst = to->getEditableAgent(idx);
    // The path, its end and the motion come along: no new search, no stop at the switch.
    dst->corridor.reset(src->corridor.getFirstPoly(), src->npos);
    dst->corridor.setCorridor(src->corridor.getTarget(), src->corridor.getPath(),
                              src->corridor.getPathCount());
    if (ahead > 0) dst->corridor.movePosition(shown, m.query(), to->getFilter(0));
    dtVcopy(dst->npos, dst->corridor.getPos());
    dtVcopy(dst->vel, src->vel);
    dtVcopy(dst->dvel, src->dvel);
    dtVcopy(dst->nvel, src->nvel);
    dst->desiredSpeed = src->desiredSpeed;
    dst->partial = src->partial;
    dst->topologyOptTime = src->topologyOptTime;
    if (src->targetState == DT_CROWDAGENT_TARGET_VALID) {
        dst->targetState = DT_CROWDAGENT_TARGET_VALID;
        dst->targetRef = src->targetRef;
        dtVcopy(dst->targetPos, src->targetPos);
        dst->targetReplan = src->targetReplan;
        dst->targetReplanTime = src->targetReplanTime;
    } else if (src->targetState != DT_CROWDAGENT_TARGET_NONE && src->targetRef) {
        // A search under way on the old crowd starts again on the new one.
        to->requestMoveTarget(idx, src->targetRef, src->targetPos);
    }
    from->removeAgent(a.crowdIndex_);
    --m.groupAgents[a.group_];
    ++m.groupAgents[group];
    a.crowdIndex_ = idx;
    a.group_ = group;
    a.written_ = a.transform().position();
    ++S().stats.crowdSwitches;
}

void Navigation::syncSettings(NavMeshAgent& a) {
    // Braking: inside the stopping distance the crowd speed is 0 so the agent settles short of the end.
    bool brake = false;
    if (a.stoppingDistance > 0 && a.hasDestination_ && a.requestedValid_)
        brake = a.remainingDistance() <= a.stoppingDistance;
    const bool avoid = !brake && !a.isStopped;
    // Far or near by the straight line to the destination, with a margin so that an agent on the
    // border does not switch every frame.
    dtCrowd& crowd = *a.surface_->navMesh()->crowdOf(a.group_);
    bool far = false;
    if (a.hasDestination_) {
        const float limit = a.far_ ? kNearAvoidanceDistance : kFarAvoidanceDistance;
        far = dist2XZ(crowd.getAgent(a.crowdIndex_)->npos, &a.destination_.x) > limit * limit;
    }
    S().stats.farSteering += far;
    if (a.speed == a.appliedSpeed_ && a.acceleration == a.appliedAcceleration_ &&
        a.radius == a.appliedRadius_ && a.height == a.appliedHeight_ && brake == a.braking_ &&
        avoid == a.avoiding_ && far == a.far_)
        return;
    const dtCrowdAgentParams params = paramsOf(a, brake, avoid, far, a.group_ > 0);
    crowd.updateAgentParameters(a.crowdIndex_, &params);
    a.appliedSpeed_ = a.speed;
    a.appliedAcceleration_ = a.acceleration;
    a.appliedRadius_ = a.radius;
    a.appliedHeight_ = a.height;
    a.braking_ = brake;
    a.avoiding_ = avoid;
    a.far_ = far;
}

void Navigation::retarget(NavMeshAgent& a) {
    const float* dest = &a.destination_.x;
    if (a.requestedValid_) {
        const glm::vec3 d = a.destination_ - a.requested_;
        const float threshold = a.group_ > 0 ? kFarRetargetThreshold : kRetargetThreshold;
        if (glm::dot(d, d) <= threshold * threshold) return;
    }
    NavMesh& m = *a.surface_->navMesh();
    dtCrowd& crowd = *m.crowdOf(a.group_);
    dtCrowdAgent* ag = crowd.getEditableAgent(a.crowdIndex_);
    const dtQueryFilter* filter = crowd.getFilter(0);
    if (a.requestedValid_) {
        switch (ag->targetState) {
        case DT_CROWDAGENT_TARGET_REQUESTING:
        case DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE:
        case DT_CROWDAGENT_TARGET_WAITING_FOR_PATH:
            // A search is under way; restarting it every frame could starve it. The newer
            // destination is passed on once the path is there.
            return;
        case DT_CROWDAGENT_TARGET_VALID:
            // A short move: shift the end of the current corridor along the mesh instead of a search.
            if (ag->corridor.getPathCount() > 0 && ag->corridor.moveTargetPosition(dest, m.query(), filter)) {
                const float* t = ag->corridor.getTarget();
                if (dist2XZ(t, dest) <= kShiftTolerance * kShiftTolerance) {
                    ag->targetRef = ag->corridor.getLastPoly();
                    dtVcopy(ag->targetPos, t);
                    a.requested_ = a.destination_;
                    ++S().stats.targetMoves;
                    return;
                }
            }
            break;
        default:
            break;
        }
    }
    float half[3];
    searchBox(a, half);
    dtPolyRef ref = 0;
    float nearest[3];
    a.requested_ = a.destination_;
    a.requestedValid_ = true;
    // No mesh near the destination: keep walking to the last reachable one.
    if (dtStatusFailed(m.query()->findNearestPoly(dest, half, filter, &ref, nearest)) || !ref) return;
    crowd.requestMoveTarget(a.crowdIndex_, ref, nearest);
    ++S().stats.pathRequests;
}

// ---- The agent phase ---------------------------------------------------------------------------------

void Navigation::update(float dt) {
    State& st = S();
    if (st.updating) return;
    st.updating = true;

    // 1. First builds.
    for (size_t i = 0; i < st.surfaces.size(); ++i) {
        NavMeshSurface* s = st.surfaces[i];
        if (!s->buildTried_) s->BuildNavMesh();
    }

    // 2. Joins. Count the joiners per surface first, so a crowd grows once to fit them all.
    bool anyPending = false;
    for (NavMeshAgent* a : st.agents) {
        if (a->crowdIndex_ >= 0) continue;
        const glm::vec3 p = a->transform().position();
        if (a->joinFailed_ && a->failedGeneration_ == st.generation && p == a->failedJoinAt_) continue;
        a->surface_ = surfaceFor(*a);
        if (!a->surface_) {
            a->joinFailed_ = true;
            a->failedJoinAt_ = p;
            a->failedGeneration_ = st.generation;
            continue;
        }
        ++a->surface_->pendingJoins_;
        anyPending = true;
    }
    if (anyPending) {
        for (NavMeshSurface* s : st.surfaces) {
            if (s->pendingJoins_ == 0) continue;
            NavMesh& m = *s->navMesh();
            const int needed = s->crowdAgents_ + s->pendingJoins_;
            s->pendingJoins_ = 0;
            if (m.crowd() && needed <= m.crowdCapacity()) continue;
            int capacity = std::max(kInitialCrowdCapacity, m.crowdCapacity());
            while (capacity < needed)
                capacity *= 2;
            // A new crowd: the agents already on it come along, re-joining where they stand.
            for (NavMeshAgent* a : st.agents)
                if (a->crowdIndex_ >= 0 && a->surface_ == s) {
                    leave(*a);
                    a->surface_ = s;
                }
            s->crowdAgents_ = 0;
            m.resetCrowd(capacity, crowdRadiusFor(*s));
        }
        for (NavMeshAgent* a : st.agents)
            if (a->crowdIndex_ < 0 && a->surface_) join(*a);
    }

    // 3. Outside moves, crowd choice, settings, stop flag, destinations.
    Frustum view;
    const Frustum* viewPtr = nullptr;
    if (Camera* cam = Camera::main(); cam && cam->isActiveAndEnabled()) {
        view = cam->frustum();
        viewPtr = &view;
    }
    for (NavMeshAgent* a : st.agents) {
        if (a->crowdIndex_ < 0) continue;
        const glm::vec3 p = a->transform().position();
        if (glm::any(glm::greaterThan(glm::abs(p - a->written_), glm::vec3(kTeleportEpsilon)))) {
            if (!warp(*a, &p.x)) {
                leave(*a);
                a->joinFailed_ = true;
                a->failedJoinAt_ = p;
                a->failedGeneration_ = st.generation;
                continue;
            }
        }
        if (wantsFarCrowd(*a, viewPtr) != (a->group_ > 0)) switchGroup(*a, a->group_ > 0 ? 0 : 1);
        st.stats.farCrowd += a->group_ > 0;
        dtCrowd& crowd = *a->surface_->navMesh()->crowdOf(a->group_);
        if (a->isStopped != a->appliedStopped_) {
            a->appliedStopped_ = a->isStopped;
            if (a->isStopped) {
                crowd.resetMoveTarget(a->crowdIndex_);
                dtCrowdAgent* ag = crowd.getEditableAgent(a->crowdIndex_);
                dtVset(ag->vel, 0, 0, 0);
                dtVset(ag->nvel, 0, 0, 0);
                dtVset(ag->dvel, 0, 0, 0);
            }
            a->requestedValid_ = false;
        }
        if (!a->isStopped && a->hasDestination_) retarget(*a);
        syncSettings(*a);
    }

    // 4. Crowd steps.
    if (dt > 0)
        for (NavMeshSurface* s : st.surfaces)
            if (s->crowdAgents_ > 0) s->navMesh()->stepCrowds(dt);

    // 5. Write-back.
    for (NavMeshAgent* a : st.agents) {
        if (a->crowdIndex_ < 0) continue;
        NavMesh& m = *a->surface_->navMesh();
        const dtCrowdAgent* ag = m.crowdOf(a->group_)->getAgent(a->crowdIndex_);
        writeBack(*a, *ag, dt, m.pendingTime(a->group_));
        a->written_ = a->transform().position();
    }
    st.updating = false;
}

// ---- Registration ------------------------------------------------------------------------------------

namespace {

// A number outside the bounds (each one closed or open) is refused; other kinds reach the field's own
// reader, which names the kind it wants.
std::function<bool(const json&)> numberIn(double min, bool minOpen,
                                          double max = std::numeric_limits<double>::infinity(),
                                          bool maxOpen = false) {
    return [=](const json& j) {
        if (!j.is_number()) return true;
        const double v = j.get<double>();
        return (minOpen ? v > min : v >= min) && (maxOpen ? v < max : v <= max);
    };
}

// Layer lists take names known to the build list, or layer numbers.
void layerNames(ComponentType& type, const char* field) {
    for (FieldInfo& f : mutableFieldsOf(type)) {
        if (f.name != field) continue;
        f.read = [inner = f.read](Component& c, const json& j, FieldReader& r) {
            if (!j.is_array()) return r.expected("an array of layer names", j);
            bool ok = true;
            for (size_t i = 0; i < j.size(); ++i) {
                const json& e = j[i];
                const bool known = (e.is_string() && LayerMask::NameToLayer(e.get<std::string>()) >= 0) ||
                                   (e.is_number_integer() && e.get<long long>() >= 0 &&
                                    e.get<long long>() < LayerMask::kCount);
                if (known) continue;
                r.push(std::to_string(i));
                ok = r.expected("a layer name", e);
                r.pop();
            }
            if (!ok) return false;
            json names = json::array();
            for (const json& e : j)
                names.push_back(e.is_string() ? e.get<std::string>() : std::to_string(e.get<long long>()));
            return inner(c, names, r);
        };
        // Layers without a name are written as their numbers.
        f.write = [inner = f.write](const Component& c, FieldWriter& w) {
            json names = inner(c, w);
            for (json& e : names) {
                const std::string n = e.get<std::string>();
                if (LayerMask::NameToLayer(n) < 0) e = parseWhole<int>(n).value_or(-1);
            }
            return names;
        };
        return;
    }
}

} // namespace

// geometry_providers.cpp
void installBuiltinGeometryProviders();

void Navigation::install() {
    static bool done = false;
    if (done) return;
    done = true;
    registerEnum<NavCollect>({{"Children", 0}, {"Scene", 1}});
    registerEnum<NavGeometrySource>({{"RenderMeshes", 0}, {"PhysicsColliders", 1}});
    ComponentType& surface = registerType<NavMeshSurface>("NavMeshSurface");
    layerNames(surface, "walkableLayers");
    layerNames(surface, "obstacleLayers");
    checkFieldValue(surface, "agentRadius", numberIn(0, true), "a number > 0");
    checkFieldValue(surface, "agentHeight", numberIn(0, true), "a number > 0");
    checkFieldValue(surface, "agentMaxClimb", numberIn(0, false), "a number >= 0");
    checkFieldValue(surface, "agentMaxSlope", numberIn(0, false, 90, true), "a number in [0, 90)");
    checkFieldValue(surface, "cellSize", numberIn(0.01, false), "a number >= 0.01");
    checkFieldValue(surface, "cellHeight", numberIn(0.01, false), "a number >= 0.01");
    checkFieldValue(surface, "farAgentDistance", numberIn(0, true), "a number > 0");
    checkFieldValue(surface, "farCrowdFromAgents", numberIn(0, false), "a number >= 0");

    ComponentType& agent = registerType<NavMeshAgent>("NavMeshAgent");
    checkFieldValue(agent, "speed", numberIn(0, false), "a number >= 0");
    checkFieldValue(agent, "angularSpeed", numberIn(0, false), "a number >= 0");
    checkFieldValue(agent, "acceleration", numberIn(0, false), "a number >= 0");
    checkFieldValue(agent, "radius", numberIn(0, true), "a number > 0");
    checkFieldValue(agent, "height", numberIn(0, true), "a number > 0");
    checkFieldValue(agent, "stoppingDistance", numberIn(0, false), "a number >= 0");

    installBuiltinGeometryProviders();
    World::addHook(World::Hook::Systems, [] { Navigation::update(Time::deltaTime()); });
}

} // namespace engine
