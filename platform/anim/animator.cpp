/*
 * Runs a controller's state graph on one object. Game code stores parameter values by name or by
 * id; each call of advance() then moves the playheads, fires clip events, finishes or starts
 * transitions on those values, and writes the resulting pose to the object's parts. state_ is the
 * current state and next_ the one being faded in, with -1 meaning none, and both index
 * controller_->states. Values must be sized by resetParameters() and clips bound by bind() before
 * a step can use them, which setController() and OnEnable() see to. generation_ rises with every
 * jump or new fade, so a step can tell that an event receiver changed the state under it.
 */
#include "platform/anim/animator.hpp"

#include <algorithm>
#include <cmath>

#include "platform/anim/anim_system.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/trace.hpp"

namespace engine {

namespace {
// The state name getters return a reference, so the "no state" answer needs a string that outlives
// the call.
const std::string kNoState;
}

int Animator::StringToHash(std::string_view name) {
    return anim_detail::stringHash(name);
}

std::string Animator::owner() const {
    return "Animator on '" + gameObject().name + "'";
}

// ---- Parameters -------------------------------------------------------------------------------------

int Animator::parameter(int hash, std::string_view name, AnimatorParameterType type) const {
    // Warned once per animator, whatever the parameter: the flag silences later calls with other
    // names too, and setController() does not clear it.
    if (!controller_) {
        if (!reportedNoController_) {
            reportedNoController_ = true;
            Debug::LogWarning(owner() + " has no controller: parameter '" + std::string(name) +
                              "' is ignored");
        }
        return -1;
    }
    // The index serves both controller_->parameters and values_, which resetParameters() keeps the
    // same length. A parameter of another type counts as not found, so a setter cannot write a
    // member of Value that the conditions would not read.
    const int index = controller_->findParameter(hash, name);
    if (index >= 0 && controller_->parameters[static_cast<size_t>(index)].type == type) return index;
    // Reported once per controller and name (and wanted type), whichever animator meets it first.
    std::string key = std::string(name) + "/" + parameterTypeName(type);
    if (controller_->reported.insert(key).second) {
        if (index < 0)
            Debug::LogWarning(owner() + ": parameter '" + std::string(name) + "' does not exist in " +
                              controller_->path);
        else
            Debug::LogWarning(owner() + ": parameter '" + std::string(name) + "' of " + controller_->path +
                              " is a " +
                              parameterTypeName(controller_->parameters[static_cast<size_t>(index)].type) +
                              ", not a " + parameterTypeName(type));
    }
    // Setters do nothing on -1, and getters answer false or 0.
    return -1;
}

namespace {
// A hash-only call has no name to compare; the id must match exactly one parameter.
int byHash(const std::shared_ptr<AnimatorController>& c, int id) {
    // Returns the first parameter with this hash and ignores its type; the type is checked when
    // the caller goes on by name.
    if (!c) return -1;
    for (size_t i = 0; i < c->parameters.size(); ++i)
        if (c->parameters[i].hash == id) return static_cast<int>(i);
    return -1;
}
} // namespace

// Traced only when the value changes: the game sets most parameters every frame to the same value.
template <class V> void Animator::traceParameter(std::string_view name, V value) const {
    Trace::event("anim_param", "object", gameObject().name, "param", name, "value", value);
}

void Animator::SetBool(std::string_view name, bool value) {
    const int i = parameter(StringToHash(name), name, AnimatorParameterType::Bool);
    // Has to come before the write, since it compares the old value with the new one.
    if (Trace::enabled() && i >= 0 && values_[static_cast<size_t>(i)].b != value) traceParameter(name, value);
    if (i >= 0) values_[static_cast<size_t>(i)].b = value;
}
// Turns the id into the parameter's name and lets the overload by name do the type check, the
// trace and the write. For an unknown id parameter() is called just for its warning, with "#" and
// the number standing in for the name.
void Animator::SetBool(int id, bool value) {
    const int i = byHash(controller_, id);
    if (i >= 0)
        SetBool(controller_->parameters[static_cast<size_t>(i)].name, value);
    else
        parameter(id, "#" + std::to_string(id), AnimatorParameterType::Bool);
}
// A missing parameter, or one that is not a Bool (a Trigger, for example), reads as false.
bool Animator::GetBool(std::string_view name) const {
    const int i = parameter(StringToHash(name), name, AnimatorParameterType::Bool);
    return i >= 0 && values_[static_cast<size_t>(i)].b;
}
// The trigger stays set until a transition that tests it is taken, ResetTrigger() clears it or the
// parameters are reset. Setting it twice before that counts as once.
void Animator::SetTrigger(std::string_view name) {
    const int i = parameter(StringToHash(name), name, AnimatorParameterType::Trigger);
    if (Trace::enabled() && i >= 0 && !values_[static_cast<size_t>(i)].b) traceParameter(name, true);
    if (i >= 0) values_[static_cast<size_t>(i)].b = true;
}
void Animator::SetTrigger(int id) {
    const int i = byHash(controller_, id);
    if (i >= 0)
        SetTrigger(controller_->parameters[static_cast<size_t>(i)].name);
    else
        parameter(id, "#" + std::to_string(id), AnimatorParameterType::Trigger);
}
// Withdraws a trigger that no transition has used yet. Unlike setting one, this leaves no trace
// event.
void Animator::ResetTrigger(std::string_view name) {
    const int i = parameter(StringToHash(name), name, AnimatorParameterType::Trigger);
    if (i >= 0) values_[static_cast<size_t>(i)].b = false;
}
void Animator::ResetTrigger(int id) {
    const int i = byHash(controller_, id);
    if (i >= 0)
        ResetTrigger(controller_->parameters[static_cast<size_t>(i)].name);
    else
        parameter(id, "#" + std::to_string(id), AnimatorParameterType::Trigger);
}
// Reads the trigger without using it up.
bool Animator::IsTriggerSet(std::string_view name) const {
    const int i = parameter(StringToHash(name), name, AnimatorParameterType::Trigger);
    return i >= 0 && values_[static_cast<size_t>(i)].b;
}
void Animator::SetFloat(std::string_view name, float value) {
    const int i = parameter(StringToHash(name), name, AnimatorParameterType::Float);
    if (Trace::enabled() && i >= 0 && values_[static_cast<size_t>(i)].f != value) traceParameter(name, value);
    if (i >= 0) values_[static_cast<size_t>(i)].f = value;
}
void Animator::SetFloat(int id, float value) {
    const int i = byHash(controller_, id);
    if (i >= 0)
        SetFloat(controller_->parameters[static_cast<size_t>(i)].name, value);
    else
        parameter(id, "#" + std::to_string(id), AnimatorParameterType::Float);
}
float Animator::GetFloat(std::string_view name) const {
    const int i = parameter(StringToHash(name), name, AnimatorParameterType::Float);
    return i >= 0 ? values_[static_cast<size_t>(i)].f : 0.0f;
}
void Animator::SetInteger(std::string_view name, int value) {
    const int i = parameter(StringToHash(name), name, AnimatorParameterType::Int);
    if (Trace::enabled() && i >= 0 && values_[static_cast<size_t>(i)].i != value) traceParameter(name, value);
    if (i >= 0) values_[static_cast<size_t>(i)].i = value;
}
void Animator::SetInteger(int id, int value) {
    const int i = byHash(controller_, id);
    if (i >= 0)
        SetInteger(controller_->parameters[static_cast<size_t>(i)].name, value);
    else
        parameter(id, "#" + std::to_string(id), AnimatorParameterType::Int);
}
int Animator::GetInteger(std::string_view name) const {
    const int i = parameter(StringToHash(name), name, AnimatorParameterType::Int);
    return i >= 0 ? values_[static_cast<size_t>(i)].i : 0;
}

// Sizes values_ to the controller's parameter list, or empties it without a controller, and drops
// whatever the game had set.
void Animator::resetParameters() {
    values_.assign(controller_ ? controller_->parameters.size() : 0, Value{});
    if (!controller_) return;
    for (size_t i = 0; i < values_.size(); ++i) {
        const AnimatorParameter& p = controller_->parameters[i];
        values_[i].f = p.defaultFloat;
        values_[i].i = p.defaultInt;
        // Only a Bool takes its default from the file; a Trigger starts unset whatever defaultBool
        // says.
        values_[i].b = p.type == AnimatorParameterType::Bool && p.defaultBool;
    }
}

// ---- Controller, binding, lifecycle -----------------------------------------------------------------

void Animator::setController(std::shared_ptr<AnimatorController> controller) {
    controller_ = std::move(controller);
    resetParameters();
    // The bindings and state indices belong to the previous controller, so they are dropped
    // together with any running fade.
    bound_ = false;
    state_ = -1;
    next_ = -1;
    fromSnapshot_ = false;
    ++generation_;
    // An animator that is already in the pass gets no further OnEnable(), so it binds and enters
    // the default state here. Otherwise OnEnable() does it, seeing bound_ false and state_ at -1.
    if (systemSlot_ >= 0) {
        bind();
        enterDefault();
    }
}

// Gives each state with a clip its binding index in the rig. A state without one keeps -1, which
// writePose() shows as the rest pose.
void Animator::bind() {
    rig_.clear();
    stateBinding_.assign(controller_ ? controller_->states.size() : 0, -1);
    if (controller_)
        for (size_t i = 0; i < controller_->states.size(); ++i)
            if (controller_->states[i].clip)
                stateBinding_[i] = rig_.bind(gameObject(), controller_->states[i].clip, owner());
    // All three buffers are sized here so that the copies between them in startTransition() and
    // writePose() need no allocation.
    rig_.fit(pose_);
    rig_.fit(incoming_);
    rig_.fit(snapshot_);
    // A fade interrupted before the first writePose() takes its snapshot from pose_, so pose_ must
    // already hold a usable pose.
    rig_.restPose(pose_);
    bound_ = controller_ != nullptr;
}

// Binds the clips to the object's parts again but keeps the state, the playheads and the
// parameters, so play goes on from the same time.
void Animator::Rebind() {
    bind();
}

Animator::~Animator() {
    AnimSystem::leave(*this); // normally left in OnDisable already
}

void Animator::OnEnable() {
    if (controller_ && !bound_) bind();
    // The first enable skips this, so parameters set and a Play() made before it survive. Later
    // enables start over from the defaults unless keepAnimatorStateOnDisable is set; then the
    // state, its time and a running fade go on where they stopped.
    if (everEnabled_ && !keepAnimatorStateOnDisable) {
        resetParameters();
        state_ = -1;
    }
    if (controller_ && state_ < 0) enterDefault();
    everEnabled_ = true;
    // Joins last, when the bindings and the state are ready for a step.
    AnimSystem::join(*this);
}

void Animator::OnDisable() {
    AnimSystem::leave(*this);
}

// ---- States and transitions -------------------------------------------------------------------------

void Animator::enterState(int state, double time) {
    state_ = state;
    time_ = prevTime_ = time;
    // Starts the event range a little before the playhead, so that an event placed exactly at the
    // start time falls within the first step.
    eventFrom_ = time - anim_detail::kBeforeStart;
    ++generation_;
}

// With an empty controller state_ is left alone; while it is -1, advance() returns at once.
void Animator::enterDefault() {
    next_ = -1;
    fromSnapshot_ = false;
    if (controller_ && !controller_->states.empty()) enterState(controller_->defaultState, 0);
}

const std::string& Animator::currentStateName() const {
    return controller_ && state_ >= 0 ? controller_->states[static_cast<size_t>(state_)].name : kNoState;
}

const std::string& Animator::nextStateName() const {
    return controller_ && next_ >= 0 ? controller_->states[static_cast<size_t>(next_)].name : kNoState;
}

// Not wrapped: the whole part counts finished passes. A state 2 s long at time 5 gives 2.5.
float Animator::normalizedTime() const {
    if (!controller_ || state_ < 0) return 0;
    return static_cast<float>(time_ / controller_->states[static_cast<size_t>(state_)].length());
}

// Cuts to the state at once and drops a running fade. An unknown state changes nothing and is
// reported once per animator and name.
void Animator::Play(std::string_view state, float normalizedTime) {
    const int s = controller_ ? controller_->findState(state) : -1;
    if (s < 0) {
        if (std::find(reportedStates_.begin(), reportedStates_.end(), state) == reportedStates_.end()) {
            reportedStates_.emplace_back(state);
            Debug::LogWarning(owner() + ": state '" + std::string(state) + "' does not exist" +
                              (controller_ ? " in " + controller_->path : std::string(" (no controller)")));
        }
        return;
    }
    next_ = -1;
    fromSnapshot_ = false;
    // The start is a fraction of the state's length: 0.5 in a 2 s state starts at 1 s. Negative
    // values start at 0; there is no upper limit.
    enterState(s, std::max(0.0f, normalizedTime) * controller_->states[static_cast<size_t>(s)].length());
}

// An unknown state goes to Play() for its warning, and a time of zero or less becomes a plain cut.
void Animator::CrossFade(std::string_view state, float seconds) {
    const int s = controller_ ? controller_->findState(state) : -1;
    if (s < 0 || seconds <= 0) {
        Play(state);
        return;
    }
    startTransition(s, 0, seconds);
}

// Every condition must hold, so an empty list always does. Triggers are only read here: clearing
// them before the whole list has passed would lose them to a transition that is not taken.
bool Animator::conditionsHold(const AnimatorTransition& t) const {
    for (const AnimatorCondition& c : t.conditions) {
        const Value& v = values_[static_cast<size_t>(c.parameter)];
        const bool isInt = c.onInt;
        bool ok = false;
        switch (c.mode) {
        case AnimatorCondition::Mode::If:
        case AnimatorCondition::Mode::Trigger:
            ok = v.b;
            break;
        case AnimatorCondition::Mode::IfNot:
            ok = !v.b;
            break;
        case AnimatorCondition::Mode::Greater:
            ok = isInt ? v.i > c.intThreshold : v.f > c.threshold;
            break;
        case AnimatorCondition::Mode::Less:
            ok = isInt ? v.i < c.intThreshold : v.f < c.threshold;
            break;
        case AnimatorCondition::Mode::Equals:
            ok = v.i == c.intThreshold;
            break;
        case AnimatorCondition::Mode::NotEquals:
            ok = v.i != c.intThreshold;
            break;
        }
        if (!ok) return false;
    }
    return true;
}

// Exit times are fractions of the state's length. At 1 or above, or for a clip that does not
// repeat, the total play time counts, so 2 waits for two full passes. Below 1 each pass counts:
// with length 2 and exit time 0.75, a step from 2.9 s to 4.1 s goes from 1.45 to 2.05. The
// fraction 0.05 is too small, but the whole part rose from 1 to 2, so 0.75 was passed.
bool Animator::exitTimeReached(const AnimatorTransition& t) const {
    const AnimatorState& st = controller_->states[static_cast<size_t>(state_)];
    const double len = st.length();
    const double now = time_ / len, before = prevTime_ / len;
    if (!st.repeats() || t.exitTime >= 1) return now >= t.exitTime;
    // Within every pass of a repeating clip; a step that wrapped past the end has passed it too.
    return now - std::floor(now) >= t.exitTime || std::floor(now) > std::floor(before);
}

// The offset is a fraction of the target's length (0.25 of a 2 s state starts at 0.5 s), while the
// duration is in seconds.
void Animator::startTransition(int to, float offset, float duration) {
    const double start = offset * controller_->states[static_cast<size_t>(to)].length();
    if (duration <= 0) {
        next_ = -1;
        fromSnapshot_ = false;
        enterState(to, start);
        return;
    }
    // Fading from A to B and then to C freezes the A/B blend last written, makes B the current
    // state with its own playhead, and fades C in over the frozen pose. Without the snapshot the
    // parts would jump to B's full pose.
    if (next_ >= 0) {
        // Interrupted crossfade: what is on screen becomes the outgoing pose.
        snapshot_ = pose_;
        fromSnapshot_ = true;
        state_ = next_;
        time_ = prevTime_ = nextTime_;
        eventFrom_ = nextEventFrom_;
    }
    next_ = to;
    nextTime_ = start;
    nextEventFrom_ = start - anim_detail::kBeforeStart;
    fadeElapsed_ = 0;
    fadeDuration_ = duration;
    ++generation_;
}

// Uses up the triggers this transition tested, so one SetTrigger() starts one transition even if
// others wait for the same trigger.
void Animator::takeTransition(const AnimatorTransition& t) {
    for (const AnimatorCondition& c : t.conditions)
        if (c.mode == AnimatorCondition::Mode::Trigger) values_[static_cast<size_t>(c.parameter)].b = false;
    startTransition(t.to, t.offset, t.duration);
}

// The incoming state keeps its playhead and its event position, so it does not rewind and no event
// is repeated or skipped at the handover.
void Animator::finishTransition() {
    state_ = next_;
    time_ = prevTime_ = nextTime_;
    eventFrom_ = nextEventFrom_;
    next_ = -1;
    fromSnapshot_ = false;
}

// Takes at most one transition, the first in list order that qualifies, with the any-state list
// ahead of the state's own. Exit times are not looked at for any-state transitions.
bool Animator::evaluateTransitions() {
    const int heading = next_ >= 0 ? next_ : state_;
    for (const AnimatorTransition& t : controller_->anyStateTransitions) {
        // The target already being faded in is skipped even with canTransitionToSelf. Otherwise a
        // Bool that stays true would restart the fade on every step and it would never end.
        if (t.to == heading && (!t.canTransitionToSelf || next_ >= 0)) continue;
        if (!conditionsHold(t)) continue;
        takeTransition(t);
        return true;
    }
    // During a fade only any-state transitions may interrupt; the states' own transitions wait
    // until it is over.
    if (next_ >= 0) return false;
    for (const AnimatorTransition& t : controller_->states[static_cast<size_t>(state_)].transitions) {
        if (t.hasExitTime && !exitTimeReached(t)) continue;
        if (!conditionsHold(t)) continue;
        takeTransition(t);
        return true;
    }
    return false;
}

// ---- The step ---------------------------------------------------------------------------------------

void Animator::advance(float dt) {
    if (!controller_ || state_ < 0) return;
    dt *= speed;
    // Written this way round to catch NaN as well. With a speed of zero or less nothing happens at
    // all: parameters set meanwhile are kept and take effect once time moves again.
    if (!(dt > 0)) return;
    const auto& states = controller_->states;
    const AnimatorState& cur = states[static_cast<size_t>(state_)];
    prevTime_ = time_;
    // Each state's speed scales its own playhead, while the fade runs on dt alone. With speed 2, a
    // frame of 0.1 s and a state speed of 0.5, the playhead moves 0.1 s and the fade 0.2 s.
    time_ += static_cast<double>(dt) * cur.speed;
    if (next_ >= 0) {
        nextTime_ += static_cast<double>(dt) * states[static_cast<size_t>(next_)].speed;
        fadeElapsed_ += dt;
    }

    // Events of the clips whose playheads moved. A receiver may change this animator's state (the rest
    // of the step then follows the new state) or disable it (the step ends).
    const uint64_t gen = generation_;
    auto still = [&] { return running() && generation_ == gen; };
    // After an interrupted fade the outgoing side is a frozen pose, so its clip fires no events.
    if (cur.clip && !fromSnapshot_) {
        const double from = eventFrom_;
        // Stored before the events fire: a receiver that calls Play() sets eventFrom_ itself, and
        // a later write would overwrite that.
        eventFrom_ = time_;
        anim_detail::fireEvents(*cur.clip, cur.clip->wrapMode, from, time_, gameObject(), still);
    }
    // Asked again because a receiver of the first clip's events may have replaced or ended the
    // fade.
    if (still() && next_ >= 0) {
        const AnimatorState& nx = states[static_cast<size_t>(next_)];
        const double from = nextEventFrom_;
        nextEventFrom_ = nextTime_;
        if (nx.clip)
            anim_detail::fireEvents(*nx.clip, nx.clip->wrapMode, from, nextTime_, gameObject(), still);
    }
    if (!still()) return; // moved or stopped by a receiver: the next step goes on from there

    // Finishing first lets the new state's own transitions be tried in this same step. The pose
    // comes last so that it shows the outcome; a fade begun just now has weight 0 and still shows
    // the outgoing pose.
    if (next_ >= 0 && fadeElapsed_ >= fadeDuration_) finishTransition();
    evaluateTransitions();
    writePose();
}

void Animator::writePose() {
    const auto& states = controller_->states;
    const int curBinding = stateBinding_[static_cast<size_t>(state_)];
    if (next_ >= 0) {
        const int nextBinding = stateBinding_[static_cast<size_t>(next_)];
        if (nextBinding >= 0) {
            const AnimationClip& clip = *states[static_cast<size_t>(next_)].clip;
            // The playheads run on without wrapping; clipTime() maps them into the clip by the
            // clip's own wrap mode.
            rig_.pose(nextBinding, clip.clipTime(nextTime_, WrapMode::Default), incoming_);
        } else {
            rig_.restPose(incoming_);
        }
        if (fromSnapshot_) {
            pose_ = snapshot_; // same sizes: copies, never allocates
        } else if (curBinding >= 0) {
            const AnimationClip& clip = *states[static_cast<size_t>(state_)].clip;
            rig_.pose(curBinding, clip.clipTime(time_, WrapMode::Default), pose_);
        } else {
            rig_.restPose(pose_);
        }
        // The incoming state's share: 0.1 s into a fade of 0.25 s gives 0.4.
        const float w = fadeDuration_ > 0 ? std::clamp(fadeElapsed_ / fadeDuration_, 0.0f, 1.0f) : 1.0f;
        // The blend ends up in pose_, which is both what gets applied below and what
        // startTransition() copies if this fade is interrupted.
        rig_.blend(pose_, incoming_, w);
    } else if (curBinding >= 0) {
        const AnimationClip& clip = *states[static_cast<size_t>(state_)].clip;
        rig_.pose(curBinding, clip.clipTime(time_, WrapMode::Default), pose_);
    } else {
        rig_.restPose(pose_);
    }
    rig_.applyAll(pose_);
}

void Animator::reflect(TypeBuilder<Animator>& t) {
    // Goes through setController() rather than a plain field, so that assigning a controller from
    // data also resets the parameters and the state.
    t.property<std::shared_ptr<AnimatorController>>(
         "controller",
         std::function<std::shared_ptr<AnimatorController>(const Animator&)>(
             [](const Animator& a) { return a.controller(); }),
         std::function<void(Animator&, std::shared_ptr<AnimatorController>)>(
             [](Animator& a, std::shared_ptr<AnimatorController> c) { a.setController(std::move(c)); }))
        .field("speed", &Animator::speed) // factor on delta time
        .field("updateMode", &Animator::updateMode)
        .field("keepAnimatorStateOnDisable", &Animator::keepAnimatorStateOnDisable)
        .method("SetTrigger", &Animator::setTriggerByName)
        .method("ResetTrigger", &Animator::resetTriggerByName)
        .method("Play", &Animator::playByName)
        .method("Rebind", &Animator::Rebind);
}

} // namespace engine
