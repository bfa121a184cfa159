#include "game/bot/pilot.hpp"

#include <algorithm>
#include <cmath>

#include "game/bot/tuning.hpp"
#include "platform/core/time.hpp"
#include "platform/core/transform.hpp"
#include "platform/input/input.hpp"
#include "platform/nav/nav_mesh.hpp"
#include "platform/render/camera.hpp"

namespace game::bot {

void Pilot::reset() {
    path_.clear();
    path_.reserve(kMaxCorners);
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
    if (!mesh || !mesh->FindPath(view.playerPosition(), goal, Tuning::meshSnap, path_) || path_.size() < 2)
        path_ = {view.playerPosition(), goal};
    corner_ = 1;
    plannedGoal_ = goal;
    plannedAt_ = now;
    havePlan_ = true;
    ++replans_;
}

void Pilot::drive(const WorldView& view, const Orders& orders, double now) {
    releaseSpeedKey();
    const float step = learnTurning(view);
    Inputs in;
    aimed_ = firing_ = arrived_ = false;
    if (orders.aimAt) aim(view, orders, step, now, in);
    if (slow_ && !orders.aimAt) setSlow(view, false);
    if (orders.walkTo && view.canMove()) {
        walk(view, orders, step, now, in);
    } else {
        progressAt_ = view.playerPosition();
        progressTime_ = now;
    }
    // A finger stays near the trigger: whatever walks into the line of fire is shot.
    if (!firing_ && orders.fireAtWill && limits_.fireAtWill && view.canFire() && view.foeInLineOfFire())
        firing_ = true;
    capTurning(step, in);
    give(view, in);
    lastYaw_ = view.playerYaw();
    lastTurn_ = in.mouseX;
}

void Pilot::releaseSpeedKey() {
    if (keyDown_ == engine::KeyCode::None) return;
    engine::Input::releaseKey(keyDown_);
    keyDown_ = engine::KeyCode::None;
}

float Pilot::learnTurning(const WorldView& view) {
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
        if (std::fabs(d) > Tuning::turnSeen) {
            if (!signKnown_) {
                turnSign_ = d * lastTurn_ > 0 ? 1.0f : -1.0f;
                signKnown_ = true;
            }
            observedStep_ = std::fabs(d);
        }
    }
    // One frame's turn: from the controller's rate where it shows it (it follows the time scale),
    // else as last seen.
    if (view.turnSpeed() != 0 && dt > 0) return std::fabs(view.turnSpeed()) * dt;
    return observedStep_ > 0 ? observedStep_ : Tuning::firstTurnStep;
}

void Pilot::aim(const WorldView& view, const Orders& orders, float step, double now, Inputs& in) {
    const engine::GameObject* muzzle = view.muzzle();
    const glm::vec3 from = muzzle ? muzzle->transform().position() : view.playerPosition();
    const glm::vec3 fwd = muzzle ? muzzle->transform().forward() : glm::vec3(0, 0, 1);
    const float bearing = yawOf(*orders.aimAt - from);
    drawAimError(orders.aimObject, now);
    const float err = yawDifference(yawOf(fwd), bearing + aimOffset_);
    if (view.twinStick())
        in.facePoint = *orders.aimAt;
    else
        in.mouseX = turnInput(err, step);
    const float off = std::fabs(yawDifference(yawOf(fwd), bearing));
    aimed_ = off <= (limits_.fireWithin > 0 ? limits_.fireWithin : orders.aimTolerance);
    firing_ = orders.fire && view.canFire() &&
              (orders.fireAlways || (aimed_ && view.clearShot(*orders.aimAt, orders.aimObject)));
    slowForFineAim(view, orders, step, err);
}

void Pilot::drawAimError(const engine::GameObject* target, double now) {
    // An unsteady hand: the aim is off by a few degrees, the error drawn afresh for each target and
    // every second or so.
    if (limits_.aimError <= 0 || (target == aimOffsetFor_ && now < aimOffsetUntil_)) return;
    std::normal_distribution<float> off(0.0f, limits_.aimError * 0.5f);
    std::uniform_real_distribution<double> hold(Tuning::aimHoldMin, Tuning::aimHoldMax);
    aimOffset_ = std::clamp(off(rng_), -limits_.aimError, limits_.aimError);
    aimOffsetFor_ = target;
    aimOffsetUntil_ = now + hold(rng_);
}

void Pilot::slowForFineAim(const WorldView& view, const Orders& orders, float step, float err) {
    // A target narrower than one frame's turn: slow the game down (the slow-motion key) to aim.
    const bool fine = limits_.speedKeys && !view.twinStick() && !aimed_ &&
                      orders.aimTolerance < step * 0.5f && std::fabs(err) < step * Tuning::fineWindow;
    if (!fine)
        fineSince_ = -1;
    else if (fineSince_ < 0)
        fineSince_ = engine::Time::unscaledTime();
    if (!fine || slow_ || engine::Time::unscaledTime() - fineSince_ <= Tuning::fineAimAfter) return;
    // The slower key when a turn at the slow key's scale would still be too coarse.
    const float scale = engine::Time::timeScale() > 0 ? engine::Time::timeScale() : 1.0f;
    const bool slower = step / scale * Tuning::slowScale * 0.5f > orders.aimTolerance;
    setSlow(view, true, slower);
}

void Pilot::walk(const WorldView& view, const Orders& orders, float step, double now, Inputs& in) {
    const glm::vec3 pos = view.playerPosition();
    const glm::vec3 goal = *orders.walkTo;
    if (flatDistance(goal, pos) <= orders.arriveRadius) {
        arrived_ = true;
        return;
    }
    const glm::vec3 dir = pathDirection(view, goal, now);
    watchProgress(pos, now);
    if (view.twinStick()) {
        const glm::vec3 d =
            escapeUntil_ >= now ? glm::vec3(dir.z * escapeTurn_, 0, -dir.x * escapeTurn_) : dir;
        in.horizontal = d.x;
        in.vertical = d.z;
        if (!in.facePoint) in.facePoint = pos + d * Tuning::faceAhead;
    } else if (escapeUntil_ >= now) {
        in.mouseX = escapeTurn_;
        in.vertical = 1;
    } else {
        const float err = yawDifference(view.playerYaw(), yawOf(dir));
        if (!orders.aimAt) in.mouseX = turnInput(err, step);
        if (std::fabs(err) < Tuning::walkCone) in.vertical = 1;
    }
}

glm::vec3 Pilot::pathDirection(const WorldView& view, const glm::vec3& goal, double now) {
    const glm::vec3 pos = view.playerPosition();
    if (!havePlan_ || flatDistance(goal, plannedGoal_) > Tuning::goalMoved ||
        now - plannedAt_ > Tuning::replanEvery)
        plan(view, goal, now);
    while (corner_ + 1 < path_.size() && flatDistance(path_[corner_], pos) < Tuning::cornerReached)
        ++corner_;
    glm::vec3 dir = path_[std::min(corner_, path_.size() - 1)] - pos;
    dir.y = 0;
    return glm::length(dir) > 1e-4f ? glm::normalize(dir) : dir;
}

void Pilot::watchProgress(const glm::vec3& pos, double now) {
    // Stuck: no progress for a while; turn a random way and walk on, then plan again.
    if (flatDistance(pos, progressAt_) > Tuning::progress) {
        progressAt_ = pos;
        progressTime_ = now;
    } else if (now - progressTime_ > Tuning::stuckAfter && escapeUntil_ < now) {
        std::uniform_int_distribution<int> side(0, 1);
        std::uniform_int_distribution<int> tenths(Tuning::unstickMin, Tuning::unstickMax);
        escapeTurn_ = side(rng_) ? 1.0f : -1.0f;
        escapeUntil_ = now + tenths(rng_) / 10.0;
        progressTime_ = now;
        havePlan_ = false;
    }
}

void Pilot::capTurning(float step, Inputs& in) {
    // Under the rate cap a turn is given only while it stays within the budget (a frame's turn at most
    // saved up, so the rate holds over any stretch of time).
    if (limits_.maxTurnRate <= 0) return;
    turnBudget_ = std::min(turnBudget_, step);
    if (in.mouseX != 0 && turnBudget_ < step) in.mouseX = 0;
}

void Pilot::give(const WorldView& view, const Inputs& in) const {
    engine::Input::setAxis("Horizontal", in.horizontal);
    engine::Input::setAxis("Vertical", in.vertical);
    engine::Input::setAxis("Mouse X", in.mouseX);
    engine::Input::setButton("Fire1", firing_);
    if (!in.facePoint) return;
    if (const engine::Camera* cam = engine::Camera::main()) {
        glm::vec3 p = *in.facePoint;
        p.y = view.playerPosition().y;
        const glm::vec3 s = cam->WorldToScreenPoint(p);
        if (s.z > 0) engine::Input::setPointer({s.x, s.y}, true);
    }
}

} // namespace game::bot
