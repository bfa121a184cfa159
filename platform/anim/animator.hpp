#pragma once
// The Animator: runs an animator controller (parameters and a state graph, see controller.hpp) on the
// parts of its object. Game code sets parameters; after the frame's Update (engine phase Systems) every
// enabled Animator advances its state by the game's delta time, takes the transitions whose conditions
// hold, blends crossfades, writes the parts' local transforms and sends the clips' events.
//
// Contract:
// - Parameters can be set at any time, also before the first frame and on an inactive object. An
//   unknown name or a mismatched type is logged once (per controller and name) and ignored.
// - A trigger stays set until a transition that tests it fires (which resets it) or ResetTrigger.
// - Each step: Any State transitions first (in file order), then the current state's own (in file
//   order); the first whose conditions all hold (and whose exit time is reached) fires. During a
//   crossfade only Any State transitions may interrupt; the pose on screen is then frozen as the
//   outgoing pose. An Any State transition never restarts the state it leads to unless it says
//   "canTransitionToSelf".
// - Parts are bound by name once, on the first enable (their pose then is their rest pose); children
//   added later are animated after Rebind(). Every channel that some clip of the controller animates
//   is written each step, with the rest value where the current clip leaves it alone.
// - Game time: with time scale 0 (or speed 0) nothing moves. updateMode UnscaledTime follows the
//   real clock instead.
// - Disabling and re-enabling starts again in the default state with default parameters, unless
//   keepAnimatorStateOnDisable.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/controller.hpp"
#include "platform/anim/rig.hpp"
#include "platform/core/component.hpp"
#include "platform/data/registry.hpp"

namespace engine {

enum class AnimatorUpdateMode { Normal, UnscaledTime };

class Animator : public Component {
public:
    float speed = 1; // factor on the delta time; 0 holds the pose
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
    bool keepAnimatorStateOnDisable = false;

    const std::shared_ptr<AnimatorController>& controller() const { return controller_; }
    // Parameters back to their defaults; an enabled animator rebinds and enters the default state.
    void setController(std::shared_ptr<AnimatorController> controller);

    // Parameter ids for the calls below (the same for every controller).
    static int StringToHash(std::string_view name);

    void SetBool(std::string_view name, bool value);
    void SetBool(int id, bool value);
    bool GetBool(std::string_view name) const;
    void SetTrigger(std::string_view name);
    void SetTrigger(int id);
    void ResetTrigger(std::string_view name);
    void ResetTrigger(int id);
    void SetFloat(std::string_view name, float value);
    void SetFloat(int id, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    void SetInteger(int id, int value);
    int GetInteger(std::string_view name) const;
    // Whether a trigger is set and not yet consumed (tests).
    bool IsTriggerSet(std::string_view name) const;

    // The state shown (during a crossfade: the one being left). Empty without a controller.
    const std::string& currentStateName() const;
    bool IsInState(std::string_view state) const { return currentStateName() == state; }
    // Time in the current state over its clip length: 0 at entry, 1 at the clip's end, 2.5 halfway
    // through a looping clip's third pass.
    float normalizedTime() const;
    bool IsInTransition() const { return next_ >= 0; }
    // The state a crossfade leads to; empty when none runs.
    const std::string& nextStateName() const;

    // Jumps to a state at a normalized time, without a crossfade. Unknown states are logged once.
    void Play(std::string_view state, float normalizedTime = 0);
    // Crossfades to a state over `seconds`.
    void CrossFade(std::string_view state, float seconds);
    // Resolves the parts again (rest pose = their pose now).
    void Rebind();

    ~Animator() override;

    void OnEnable() override;
    void OnDisable() override;
    static void reflect(TypeBuilder<Animator>& t);

private:
    friend class AnimSystem;
    struct Value {
        float f = 0;
        int i = 0;
        bool b = false;
    };

    void setTriggerByName(const std::string& n) { SetTrigger(n); }
    void resetTriggerByName(const std::string& n) { ResetTrigger(n); }
    void playByName(const std::string& n) { Play(n); }
    void advance(float dt); // one step of the state machine and the pose (engine phase Systems)
    int parameter(int hash, std::string_view name, AnimatorParameterType type) const;
    template <class V> void traceParameter(std::string_view name, V value) const;
    void resetParameters();
    void bind();
    void enterState(int state, double time);
    void enterDefault();
    bool conditionsHold(const AnimatorTransition& t) const;
    bool exitTimeReached(const AnimatorTransition& t) const;
    void startTransition(int to, float offset, float duration);
    void takeTransition(const AnimatorTransition& t);
    void finishTransition();
    bool evaluateTransitions();
    void writePose();
    bool running() const { return systemSlot_ >= 0 && alive(); }
    std::string owner() const;

    std::shared_ptr<AnimatorController> controller_;
    std::vector<Value> values_;
    mutable bool reportedNoController_ = false;
    mutable std::vector<std::string> reportedStates_;

    int state_ = -1;
    double time_ = 0;      // seconds of state time (state speed applied), unwrapped
    double prevTime_ = 0;  // time_ at the previous step, for exit times
    double eventFrom_ = 0; // events fired up to here
    int next_ = -1;        // crossfade destination, -1 when none
    double nextTime_ = 0;
    double nextEventFrom_ = 0;
    float fadeElapsed_ = 0;
    float fadeDuration_ = 0;
    bool fromSnapshot_ = false; // the outgoing pose is frozen (an interrupted crossfade)
    uint64_t generation_ = 0;   // changes when game code or an event moves the state

    bool bound_ = false;
    bool everEnabled_ = false;
    int systemSlot_ = -1;
    anim_detail::Rig rig_;
    std::vector<int> stateBinding_; // per state: binding index, -1 for an empty state
    anim_detail::Pose pose_, incoming_, snapshot_;
};

} // namespace engine
