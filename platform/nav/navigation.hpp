#pragma once
// The navigation system: the dense lists of enabled surfaces and agents, and the agent phase that the
// frame loop runs after Update (World::Hook::Systems). Game code uses NavMeshSurface and NavMeshAgent.
//
// Agent phase, in this order:
//   1. surfaces enabled since the last phase that have never built: collect, load or bake;
//   2. agents not on a crowd (new, re-enabled, after a rebake): join the crowd of their surface at
//      their transform's position (each crowd grows first when the joiners would not fit);
//   3. every agent on a crowd: a transform moved from outside teleports the agent; changed settings go
//      to the crowd; isStopped is applied; the destination is re-targeted when it moved more than
//      kRetargetThreshold; the stopping distance brakes or releases the agent; avoidance is chosen
//      (none while stopped or braking, cheaper far from the destination);
//   4. each crowd steps by Time::deltaTime (game time; nothing moves while it is 0);
//   5. every agent on a crowd: position (and yaw, with updateRotation) written to the transform.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class NavMeshAgent;
class NavMeshSurface;
struct Frustum;

class Navigation {
public:
    // A destination closer than this (metres) to the one last given to the crowd is not passed on.
    static constexpr float kRetargetThreshold = 0.1f;
    // The same for an agent on the far crowd, 25 m or more away or out of view: a path end that lags a
    // metre behind is not seen, and most frames cost it no path-end shift.
    static constexpr float kFarRetargetThreshold = 1.0f;
    // Agents further than this (metres, straight line) from their destination steer with the cheaper
    // avoidance (NavMesh::kFarAvoidance); back within kNearAvoidanceDistance they use the full one.
    static constexpr float kFarAvoidanceDistance = 15.0f;
    static constexpr float kNearAvoidanceDistance = 12.0f;
    // Agents a new crowd holds before it first grows (it doubles as needed).
    static constexpr int kInitialCrowdCapacity = 32;
    // Crowd level of detail (on surfaces with more than farCrowdFromAgents agents). A walking agent further
    // from its destination (for a chaser: the player) than its surface's farAgentDistance, or out of the main
    // camera's view and further than kAlwaysNearDistance, moves to the far crowd (NavMesh::kFarStepInterval):
    // the cheaper velocity sampling, no visibility shortcut, stepped every few frames and carried along its
    // velocity in between. It comes back within farAgentDistance - kFarCrowdMargin and in view. Its path and
    // motion go along at a switch. Near agents walk as before, with full avoidance.
    static constexpr float kAlwaysNearDistance = 6.0f;
    static constexpr float kFarCrowdMargin = 2.0f;

    // Registers NavMeshSurface and NavMeshAgent with the component registry and adds the agent phase
    // to the frame loop. Idempotent.
    static void install();
    // The agent phase (run by the frame loop; public for benchmarks that drive it without a frame).
    static void update(float dt);

    struct Stats {
        uint64_t pathRequests = 0;  // full path searches requested from the crowd
        uint64_t targetMoves = 0;   // destinations passed on by shifting the current path's end
        uint64_t joins = 0;         // agents added to a crowd
        uint64_t farSteering = 0;   // agent phases an agent steered with the cheaper avoidance
        uint64_t farCrowd = 0;      // agent phases an agent spent on the far crowd
        uint64_t crowdSwitches = 0; // moves between the near crowd and the far one
    };
    static const Stats& stats();
    static void resetStats();
    static size_t agentCount();
    static size_t surfaceCount();
    // The enabled surfaces, in no set order.
    static const std::vector<NavMeshSurface*>& surfaces();

private:
    friend class NavMeshAgent;
    friend class NavMeshSurface;
    static void addAgent(NavMeshAgent& agent);
    static void removeAgent(NavMeshAgent& agent);
    static void addSurface(NavMeshSurface& surface);
    static void removeSurface(NavMeshSurface& surface);
    // Takes every agent off this surface's crowd; they re-join on the next agent phase.
    static void detachAgentsOf(NavMeshSurface& surface);
    // A mesh appeared or a surface came or went: agents that found no mesh try again.
    static void meshesChanged();
    static bool join(NavMeshAgent& agent);
    static void leave(NavMeshAgent& agent);
    static bool warp(NavMeshAgent& agent, const float* position);
    static void retarget(NavMeshAgent& agent);
    static void syncSettings(NavMeshAgent& agent);
    static bool wantsFarCrowd(const NavMeshAgent& agent, const Frustum* view);
    static void switchGroup(NavMeshAgent& agent, int group);
};

} // namespace engine
