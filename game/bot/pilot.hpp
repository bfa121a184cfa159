#pragma once
// The bot's hands: turns orders (walk to a point, aim at a point, fire) into the inputs a player
// gives: the axes "Vertical" and "Mouse X" for a soldier that walks forward and turns (or "Horizontal"
// / "Vertical" and the pointer for one that walks in world axes and faces the pointer), and the button
// "Fire1". Walking follows a straight path over the navigation mesh. The turning direction and rate
// are learnt from what the soldier does, so the pilot assumes nothing about the controller's sign.
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include <glm/glm.hpp>

#include "game/bot/world_view.hpp"
#include "platform/input/input.hpp"

namespace game::bot {

struct Orders {
    std::optional<glm::vec3> walkTo; // goal to walk to over the mesh
    float arriveRadius = 1.0f;       // close enough to the goal
    std::optional<glm::vec3> aimAt;  // point to turn the gun to (takes the turn from walking)
    const engine::GameObject* aimObject = nullptr;
    float aimTolerance = 3.0f; // degrees of yaw within which a shot is taken
    bool fire = false;         // fire when aimed and the shot is clear
    bool fireAlways = false;   // hold the trigger whatever the aim (a drill)
    bool fireAtWill = true;    // fire whenever a zombie or target is in the line of fire
};

// Limits of the hands: none by default (the expert).
struct PilotLimits {
    float maxTurnRate = 0;  // degrees per second the soldier is turned at most (0: as fast as he turns)
    float aimError = 0;     // degrees: each aim is off by up to this much, drawn afresh per target and now
                            // and then
    float fireWithin = 0;   // degrees between the gun's line and the target within which it fires (0: the
                            // order's tolerance)
    bool speedKeys = true;  // may slow the game down to aim
    bool fireAtWill = true; // fires at whatever walks into the line of fire
};

class Pilot {
public:
    explicit Pilot(uint64_t seed = 1, PilotLimits limits = {}) : rng_(seed), limits_(limits) {}
    // Corners of the longest path a search gives (the buffers are reserved to it).
    static constexpr size_t kMaxCorners = 512;
    void reset();
    // Sets this frame's inputs from the orders; `dt` is the frame's game time.
    void drive(const WorldView& view, const Orders& orders, double now);
    // Lets go of every control.
    static void release();
    // Back to full speed when the pilot had slowed the game for aiming.
    void endSlowMotion(const WorldView& view) {
        if (slow_) setSlow(view, false);
    }

    bool arrived() const { return arrived_; }
    bool aimed() const { return aimed_; }
    bool firing() const { return firing_; }
    bool slowMotion() const { return slow_; }
    // The path being followed (corners), for the log and tests.
    const std::vector<glm::vec3>& path() const { return path_; }
    int replans() const { return replans_; }
    // The aim's error now (degrees, added to the target's bearing).
    float aimOffset() const { return aimOffset_; }

private:
    // This frame's inputs, given at the end of drive().
    struct Inputs {
        float mouseX = 0, vertical = 0, horizontal = 0;
        std::optional<glm::vec3> facePoint; // twin-stick: where the pointer goes
    };
    void releaseSpeedKey();
    // Learns the turning direction and step from the last frame; one frame's turn in degrees.
    float learnTurning(const WorldView& view);
    void aim(const WorldView& view, const Orders& orders, float step, double now, Inputs& in);
    void drawAimError(const engine::GameObject* target, double now);
    void slowForFineAim(const WorldView& view, const Orders& orders, float step, float error);
    void walk(const WorldView& view, const Orders& orders, float step, double now, Inputs& in);
    // The way along the path to `goal` (planned afresh when it is old or the goal moved).
    glm::vec3 pathDirection(const WorldView& view, const glm::vec3& goal, double now);
    // Starts a turn away when the soldier has made no progress for a while.
    void watchProgress(const glm::vec3& pos, double now);
    void capTurning(float step, Inputs& in);
    void give(const WorldView& view, const Inputs& in) const;
    float turnInput(float error, float stepDegrees) const;
    void setSlow(const WorldView& view, bool slow, bool slower = false);
    void plan(const WorldView& view, const glm::vec3& goal, double now);
    std::mt19937_64 rng_;
    PilotLimits limits_;
    // Turning left to give under maxTurnRate (degrees); the aim's error and for what it was drawn.
    float turnBudget_ = 0;
    float aimOffset_ = 0;
    const engine::GameObject* aimOffsetFor_ = nullptr;
    double aimOffsetUntil_ = -1;
    std::vector<glm::vec3> path_;
    size_t corner_ = 0;
    glm::vec3 plannedGoal_{0.0f};
    bool havePlan_ = false;
    double plannedAt_ = -1;
    // Learnt from the soldier: +1 when a positive "Mouse X" raises the yaw, else -1; degrees per frame.
    float turnSign_ = 1;
    bool signKnown_ = false;
    float lastYaw_ = 0;
    float lastTurn_ = 0;
    float observedStep_ = 0;
    // Stuck detection: progress along the walk.
    glm::vec3 progressAt_{0.0f};
    double progressTime_ = 0;
    double escapeUntil_ = -1;
    float escapeTurn_ = 0;
    bool arrived_ = false;
    bool aimed_ = false;
    bool firing_ = false;
    int replans_ = 0;
    // Fine aiming in slow motion (digit 9 slows the game, digit 0 brings it back).
    bool slow_ = false;
    double fineSince_ = -1;
    engine::KeyCode keyDown_ = engine::KeyCode::None;
};

} // namespace game::bot
