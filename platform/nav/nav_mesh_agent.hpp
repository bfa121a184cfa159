#pragma once
// NavMeshAgent: walks its object over a NavMeshSurface's mesh towards a destination, moved by that
// surface's crowd (paths, steering, avoidance of other agents) in the engine's agent phase, after
// Update. The crowd's position is written to the transform every frame; moving the transform from
// outside (setPosition) teleports the agent there, like Warp.
//
// Settings are plain fields, read every frame: change them at any time. `destination` is set with
// SetDestination, as often as wanted (a chasing zombie does it every frame): the agent's move target is
// only touched when the destination moved more than Navigation::kRetargetThreshold from the last one
// given to the crowd, and a short move shifts the end of the current path instead of planning a new
// one.
//
// Switching the component off (or deactivating its object) takes the agent out of the crowd: it stops
// at once and nothing moves it. Switched on again it joins at its transform's position and walks on to
// its destination.
#include <cstddef>
#include <cstdint>

#include <glm/glm.hpp>

#include "platform/core/component.hpp"
#include "platform/data/registry.hpp"

namespace engine {

class NavMeshSurface;

class NavMeshAgent : public Component {
public:
    float speed = 3.5f;         // top speed, metres per second
    float angularSpeed = 120;   // turning speed, degrees per second (updateRotation)
    float acceleration = 8;     // metres per second squared, speeding up and braking
    float radius = 0.5f;        // metres, for avoidance
    float height = 2.0f;        // metres
    float stoppingDistance = 0; // stops this far (metres along the path) before the destination
    bool isStopped = false;     // holds position at once; the destination is kept for resuming
    bool updateRotation = true; // turns the transform's yaw towards the walking direction

    static void reflect(TypeBuilder<NavMeshAgent>& t);

    // Sets the destination (world position). False when the agent is not on a mesh yet (disabled, no
    // surface, or not joined); the destination is kept and used once it is.
    bool SetDestination(const glm::vec3& target);
    const glm::vec3& destination() const { return destination_; }
    bool hasDestination() const { return hasDestination_; }
    // Forgets the destination; the agent brakes and stands.
    void ResetPath();
    // Moves the agent to the mesh point nearest `position` (within a few metres) at once, keeping
    // the destination. False (and nothing moved) when there is no mesh there.
    bool Warp(const glm::vec3& position);

    // Current velocity in metres per second (zero when not on a mesh).
    glm::vec3 velocity() const;
    // Distance left along the path's known corners (0 without a path). While the path's end lies
    // beyond the corners the crowd keeps, the rest is counted as a straight line.
    float remainingDistance() const;
    // A path to the destination is being followed (also while isStopped).
    bool hasPath() const;
    // A path request is still being searched.
    bool pathPending() const;
    bool isOnNavMesh() const { return crowdIndex_ >= 0; }
    // Walking on the cheaper far crowd (far from its destination or out of view; Navigation).
    bool onFarCrowd() const { return crowdIndex_ >= 0 && group_ > 0; }
    NavMeshSurface* surface() const { return surface_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Navigation;
    glm::vec3 destination_{0.0f};
    bool hasDestination_ = false;

    // Crowd binding (Navigation only).
    NavMeshSurface* surface_ = nullptr;
    int crowdIndex_ = -1;
    int group_ = 0; // the mesh's crowd the agent is on: 0 near, 1 far
    size_t listIndex_ = static_cast<size_t>(-1);
    glm::vec3 requested_{0.0f}; // destination last given to the crowd
    bool requestedValid_ = false;
    bool appliedStopped_ = false;
    bool braking_ = false; // within stoppingDistance: crowd speed 0
    bool avoiding_ = true; // the crowd samples velocities around neighbours (not while standing)
    bool far_ = false;     // steers with the cheaper avoidance (far from the destination)
    // Settings as last given to the crowd (crowd speed is 0 while braking).
    float appliedSpeed_ = -1, appliedAcceleration_ = -1, appliedRadius_ = -1, appliedHeight_ = -1;
    glm::vec3 written_{0.0f}; // position last written to the transform
    // A join found no mesh here; retried once the agent moves or the meshes change.
    glm::vec3 failedJoinAt_{0.0f};
    uint64_t failedGeneration_ = 0;
    bool joinFailed_ = false;
};

} // namespace engine
