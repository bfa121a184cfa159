#include "game/bot/pilot.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/time.hpp"
#include "platform/core/transform.hpp"
#include "platform/input/input.hpp"
#include "platform/nav/nav_mesh.hpp"
#include "platform/render/camera.hpp"

namespace game::bot {

namespace {

constexpr float kWalkCone = 35.0f;     // degrees off the path within which the soldier walks on
constexpr double kReplanSeconds = 2.0; // a path is planned afresh this often
constexpr float kGoalMoved = 1.5f;     // metres the goal may move before the path is planned again
constexpr double kStuckSeconds = 1.5;  // no progress for this long is being stuck
constexpr float kProgress = 0.3f;      // metres that count as progress
constexpr float kSnap = 5.0f;          // metres within which a point is snapped to the mesh

float flatDistance(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

} // namespace

void Pilot::reset() {
    path_.clear();
    corner_ = 0;
    havePlan_ = false;
    plannedAt_ = -1;
    lastTurn_ = 0;
    observedStep_ = 0;
    escapeUntil_ = -1;
    progressTime_ = engine::Time::time();
    arrived_ = aimed_ = firing_ = false;
    slow_ = false;
    fineSince_ = -1;
    keyDown_ = engine::KeyCode::None;
    turnBudget_ = 0;
    aimOffset_ = 0;
    aimOffsetFor_ = nullptr;
    aimOffsetUntil_ = -1;
}

void Pilot::setSlow(const WorldView& view, bool slow, bool slower) {
    if (!limits_.speedKeys) return;
    engine::KeyCode key = slow ? view.slowKey() : view.fullSpeedKey();
    if (slow && slower && view.slowerKey() != engine::KeyCode::None) key = view.slowerKey();
    if (key == engine::KeyCode::None || view.fullSpeedKey() == engine::KeyCode::None) return;
    slow_ = slow;
    engine::Input::pressKey(key);
    keyDown_ = key;
}

void Pilot::release() {
    engine::Input::setAxis("Horizontal", 0);
    engine::Input::setAxis("Vertical", 0);
    engine::Input::setAxis("Mouse X", 0);
    engine::Input::setButton("Fire1", false);
}

float Pilot::turnInput(float error, float step) const {
    if (std::fabs(error) <= step * 0.5f) return 0;
    // Just turned past the mark: a turn back would overshoot as far the other way.
    const float dir = error > 0 ? 1.0f : -1.0f;
    if (std::fabs(error) < step && lastTurn_ != 0 && lastTurn_ * turnSign_ * dir < 0) return 0;
    return dir * turnSign_;
}

void Pilot::plan(const WorldView& view, const glm::vec3& goal, double now) {
    path_.clear();
    const engine::NavMesh* mesh = view.navMesh();
    if (!mesh || !mesh->FindPath(view.playerPosition(), goal, kSnap, path_) || path_.size() < 2)
        path_ = {view.playerPosition(), goal};
    corner_ = 1;
    plannedGoal_ = goal;
    plannedAt_ = now;
    havePlan_ = true;
    ++replans_;
}

void Pilot::drive(const WorldView& view, const Orders& orders, double now) {
    if (keyDown_ != engine::KeyCode::None) {
        engine::Input::releaseKey(keyDown_);
        keyDown_ = engine::KeyCode::None;
    }
    const glm::vec3 pos = view.playerPosition();
    const float yaw = view.playerYaw();
    const float dt = engine::Time::deltaTime();

    // The turning given under the rate cap: each frame adds its share, each turn made takes it back.
    if (limits_.maxTurnRate > 0) {
        const float turned = lastTurn_ != 0 ? std::fabs(yawDifference(lastYaw_, yaw)) : 0.0f;
        turnBudget_ += limits_.maxTurnRate * dt - turned;
    }
    // Learn how the soldier turns from the last frame's turn input.
    if (lastTurn_ != 0) {
        const float d = yawDifference(lastYaw_, yaw);
        if (std::fabs(d) > 0.01f) {
            if (!signKnown_) {
                turnSign_ = d * lastTurn_ > 0 ? 1.0f : -1.0f;
                signKnown_ = true;
            }
            observedStep_ = std::fabs(d);
        }
    }
    // One frame's turn: from the controller's rate where it shows it (it follows the time scale),
    // else as last seen.
    float step = observedStep_ > 0 ? observedStep_ : 2.0f;
    if (view.turnSpeed() != 0 && dt > 0) step = std::fabs(view.turnSpeed()) * dt;

    float mouseX = 0, vertical = 0, horizontal = 0;
    std::optional<glm::vec3> facePoint; // twin-stick: where the pointer goes
    aimed_ = firing_ = false;
    arrived_ = false;

    const engine::GameObject* muzzle = view.muzzle();
    if (orders.aimAt) {
        const glm::vec3 from = muzzle ? muzzle->transform().position() : pos;
        const glm::vec3 fwd = muzzle ? muzzle->transform().forward() : glm::vec3(0, 0, 1);
        const float bearing = yawOf(*orders.aimAt - from);
        // An unsteady hand: the aim is off by a few degrees, the error drawn afresh for each target and
        // every second or so.
        if (limits_.aimError > 0 && (orders.aimObject != aimOffsetFor_ || now >= aimOffsetUntil_)) {
            std::normal_distribution<float> off(0.0f, limits_.aimError * 0.5f);
            std::uniform_real_distribution<double> hold(0.6, 1.4);
            aimOffset_ = std::clamp(off(rng_), -limits_.aimError, limits_.aimError);
            aimOffsetFor_ = orders.aimObject;
            aimOffsetUntil_ = now + hold(rng_);
        }
        const float err = yawDifference(yawOf(fwd), bearing + aimOffset_);
        if (view.twinStick())
            facePoint = *orders.aimAt;
        else
            mouseX = turnInput(err, step);
        const float off = std::fabs(yawDifference(yawOf(fwd), bearing));
        aimed_ = off <= (limits_.fireWithin > 0 ? limits_.fireWithin : orders.aimTolerance);
        firing_ = orders.fire && view.canFire() &&
                  (orders.fireAlways || (aimed_ && view.clearShot(*orders.aimAt, orders.aimObject)));
        // A target narrower than one frame's turn: slow the game down (the slow-motion key) to aim.
        const bool fine = limits_.speedKeys && !view.twinStick() && !aimed_ &&
                          orders.aimTolerance < step * 0.5f && std::fabs(err) < step * 1.5f;
        if (!fine)
            fineSince_ = -1;
        else if (fineSince_ < 0)
            fineSince_ = engine::Time::unscaledTime();
        if (fine && !slow_ && engine::Time::unscaledTime() - fineSince_ > 0.3) {
            // The slower key when a turn at 0.3 of the speed would still be too coarse.
            const float scale = engine::Time::timeScale() > 0 ? engine::Time::timeScale() : 1.0f;
            const bool slower = step / scale * 0.3f * 0.5f > orders.aimTolerance;
            setSlow(view, true, slower);
        }
    }
    if (slow_ && !orders.aimAt) setSlow(view, false);

    if (orders.walkTo && view.canMove()) {
        const glm::vec3 goal = *orders.walkTo;
        if (flatDistance(goal, pos) <= orders.arriveRadius) {
            arrived_ = true;
        } else {
            if (!havePlan_ || flatDistance(goal, plannedGoal_) > kGoalMoved ||
                now - plannedAt_ > kReplanSeconds)
                plan(view, goal, now);
            while (corner_ + 1 < path_.size() && flatDistance(path_[corner_], pos) < 0.7f)
                ++corner_;
            const glm::vec3 wp = path_[std::min(corner_, path_.size() - 1)];
            glm::vec3 dir = wp - pos;
            dir.y = 0;
            if (glm::length(dir) > 1e-4f) dir = glm::normalize(dir);

            // Stuck: no progress for a while; turn a random way and walk on, then plan again.
            if (flatDistance(pos, progressAt_) > kProgress) {
                progressAt_ = pos;
                progressTime_ = now;
            } else if (now - progressTime_ > kStuckSeconds && escapeUntil_ < now) {
                std::uniform_int_distribution<int> side(0, 1);
                std::uniform_int_distribution<int> tenths(4, 10);
                escapeTurn_ = side(rng_) ? 1.0f : -1.0f;
                escapeUntil_ = now + tenths(rng_) / 10.0;
                progressTime_ = now;
                havePlan_ = false;
            }

            if (view.twinStick()) {
                if (escapeUntil_ >= now) dir = glm::vec3(dir.z * escapeTurn_, 0, -dir.x * escapeTurn_);
                horizontal = dir.x;
                vertical = dir.z;
                if (!facePoint) facePoint = pos + dir * 5.0f;
            } else if (escapeUntil_ >= now) {
                mouseX = escapeTurn_;
                vertical = 1;
            } else {
                const float err = yawDifference(yaw, yawOf(dir));
                if (!orders.aimAt) mouseX = turnInput(err, step);
                if (std::fabs(err) < kWalkCone) vertical = 1;
            }
        }
    } else {
        progressAt_ = pos;
        progressTime_ = now;
    }

    // A finger stays near the trigger: whatever walks into the line of fire is shot.
    if (!firing_ && orders.fireAtWill && limits_.fireAtWill && view.canFire() && view.foeInLineOfFire())
        firing_ = true;

    // Under the rate cap a turn is given only while it stays within the budget (a frame's turn at most
    // saved up, so the rate holds over any stretch of time).
    if (limits_.maxTurnRate > 0) {
        turnBudget_ = std::min(turnBudget_, step);
        if (mouseX != 0 && turnBudget_ < step) mouseX = 0;
    }

    engine::Input::setAxis("Horizontal", horizontal);
    engine::Input::setAxis("Vertical", vertical);
    engine::Input::setAxis("Mouse X", mouseX);
    engine::Input::setButton("Fire1", firing_);
    if (facePoint)
        if (const engine::Camera* cam = engine::Camera::main()) {
            glm::vec3 p = *facePoint;
            p.y = pos.y;
            const glm::vec3 s = cam->WorldToScreenPoint(p);
            if (s.z > 0) engine::Input::setPointer({s.x, s.y}, true);
        }
    lastYaw_ = yaw;
    lastTurn_ = mouseX;
}

} // namespace game::bot
