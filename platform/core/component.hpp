#pragma once
// Behaviour components.
//
// Contract of the callbacks (all optional; a component is put on a per-frame list only when its class
// overrides that callback, so an idle component costs nothing per frame):
// - Awake: once, when the object is first active in the hierarchy. During a scene load or an
//   Instantiate every object of the batch exists and every field (references included) is set before
//   the first Awake runs, so Awake may read other objects but must not rely on their Awake having run.
// - OnEnable / OnDisable: each time the component becomes active-and-enabled or stops being so
//   (enabled flag or object activation). OnEnable follows Awake directly.
// - Start: once, in the first frame that begins while the component is active and enabled, before that
//   frame's fixed steps (so before its first FixedUpdate) and before its first Update; every Awake of
//   the creating batch has run by then. A component created during the fixed steps starts after them.
// - Update / LateUpdate / OnGUI: every frame while active and enabled and started.
// - FixedUpdate: every fixed step (Time::fixedDeltaTime of game time) while active, enabled and
//   started; a component started this frame takes part in this frame's fixed steps.
// A component that becomes active-and-enabled while a pass runs (Update, FixedUpdate...) joins that
// pass's list from its next walk; the per-frame lists hold only started, active-and-enabled components.
// - OnTriggerEnter / OnTriggerExit: after the physics step that found the contact.
// - OnDestroy: once, when the component or its object is destroyed, if Awake had run.
// Destroy() takes effect at the end of the frame; handles to the target test false from then on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/coroutine.hpp"
#include "platform/core/object.hpp"

namespace engine {

class GameObject;
class Transform;
class Collider;
class Component;
struct ComponentType;

enum CallbackBits : uint32_t {
    kCbUpdate = 1u << 0,
    kCbFixedUpdate = 1u << 1,
    kCbLateUpdate = 1u << 2,
    kCbOnGUI = 1u << 3,
    kCbStart = 1u << 4,
};

// One entry of a per-frame callback list (kept by World, sorted by creation order). `run` walks the run
// of consecutive slots from `i` that share it and returns where that run ends: slots of one type share
// a runner that calls the callback directly (no virtual call), so a level full of one behaviour is one
// tight loop.
struct CallbackSlot {
    uint64_t order;
    Component* c; // null where one left while the list was walked
    size_t (*run)(const CallbackSlot* slots, size_t i, size_t end);
};

// The per-frame phases a slot runner calls.
enum class CallbackPhase { Update, FixedUpdate, LateUpdate, OnGUI };

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const { return *transform_; }
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool value);
    // Enabled and its object active in the hierarchy.
    bool isActiveAndEnabled() const;
    const ComponentType& type() const { return *type_; }

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnGUI() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnDestroy() {}

    // Runs the body at once up to its first wait; the rest runs from the frame loop. The coroutine ends
    // when this component or its object is destroyed or deactivated. The name appears in error lines.
    // The handle stops that one sequence and tells whether it has ended.
    Coroutine StartCoroutine(Task task, std::string name = {});
    void StopCoroutine(const Coroutine& coroutine) { coroutine.Stop(); }
    void StopAllCoroutines();
    // Whether a sequence it started is still running (a saved state cannot hold one).
    bool hasRunningCoroutines() const { return coroutines_ != nullptr; }
    // Calls the registered method `method` after `firstDelay` seconds of game time, then every `period`
    // seconds (once only when period <= 0). Unknown method names are logged as an error.
    void InvokeRepeating(const std::string& method, double firstDelay, double period);
    void Invoke(const std::string& method, double delay) { InvokeRepeating(method, delay, 0.0); }
    void CancelInvoke();
    void CancelInvoke(const std::string& method);

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;

private:
    friend class GameObject;
    friend class World;
    friend struct CoroutineEntry;
    friend struct CallbackRunners;
    // Ends this component's coroutines (and its repeating calls too when `repeating`): its object stopped
    // being active in the hierarchy, or it is being destroyed.
    void endCoroutines(bool repeating);
    GameObject* gameObject_ = nullptr;
    CoroutineEntry* coroutines_ = nullptr; // the sequences it started, linked through their entries
    const ComponentType* type_ = nullptr;
    uint64_t order_ = 0; // creation order: the per-frame lists are kept sorted by it
    uint32_t callbacks_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enabledCalled_ = false; // OnEnable delivered and not yet matched by OnDisable
    bool startQueued_ = false;   // on the list of components waiting for Start
    bool destroyed_ = false;
    bool pendingDestroy_ = false;
    bool listed_ = false; // on the per-frame lists of its callbacks (started, enabled and active)
    // What the frame's walks read, last: next to the first fields of the derived class, so an Update
    // over a small component touches few lines of it.
    Transform* transform_ = nullptr; // its object's, kept here so behaviours reach it in one load
    bool started_ = false;
};

// The slot runners: each walks a span of consecutive slots that share it. An exception in a callback is
// logged and the walk goes on with the next slot.
struct CallbackRunners {
    using Run = size_t (*)(const CallbackSlot*, size_t, size_t);

    template <CallbackPhase P> static void callVirtual(Component& c) {
        if constexpr (P == CallbackPhase::Update)
            c.Update();
        else if constexpr (P == CallbackPhase::FixedUpdate)
            c.FixedUpdate();
        else if constexpr (P == CallbackPhase::LateUpdate)
            c.LateUpdate();
        else
            c.OnGUI();
    }
    // A direct call to T's own callback (T must be the component's dynamic type).
    template <class T, CallbackPhase P> static void callDirect(T& t) {
        if constexpr (P == CallbackPhase::Update)
            t.T::Update();
        else if constexpr (P == CallbackPhase::FixedUpdate)
            t.T::FixedUpdate();
        else if constexpr (P == CallbackPhase::LateUpdate)
            t.T::LateUpdate();
        else
            t.T::OnGUI();
    }
    template <class T, CallbackPhase P> static constexpr bool directCallable() {
        if constexpr (std::is_abstract_v<T>)
            return false;
        else if constexpr (P == CallbackPhase::Update)
            return requires(T & t) {
                t.T::Update();
            };
        else if constexpr (P == CallbackPhase::FixedUpdate)
            return requires(T & t) {
                t.T::FixedUpdate();
            };
        else if constexpr (P == CallbackPhase::LateUpdate)
            return requires(T & t) {
                t.T::LateUpdate();
            };
        else
            return requires(T & t) {
                t.T::OnGUI();
            };
    }

    // Calls `each` for every component of the span [i, end) of one runner (skipping slots left empty
    // during the walk).
    template <class Each>
    [[gnu::always_inline]] static size_t forSpan(const CallbackSlot* s, size_t i, size_t end, Each&& each) {
        for (const CallbackSlot *at = s + i, *const last = s + end; at != last; ++at)
            if (Component* c = at->c) each(*c);
        return end;
    }

    // Any component type, through the virtual callback.
    template <CallbackPhase P> static size_t runVirtual(const CallbackSlot* s, size_t i, size_t end) {
        return forSpan(s, i, end, [](Component& c) {
            try {
                callVirtual<P>(c);
            } catch (...) {
                failed(c, P);
            }
        });
    }
    // Components whose dynamic type is T.
    template <class T, CallbackPhase P> static size_t runDirect(const CallbackSlot* s, size_t i, size_t end) {
        return forSpan(s, i, end, [](Component& c) {
            try {
                callDirect<T, P>(static_cast<T&>(c));
            } catch (...) {
                failed(c, P);
            }
        });
    }
    template <class T, CallbackPhase P> static constexpr Run runnerOf() {
        if constexpr (directCallable<T, P>())
            return &runDirect<T, P>;
        else
            return nullptr;
    }

    // Logs the exception being handled as "Exception in Type.<callback> on 'name': what".
    static void failed(Component& c, CallbackPhase phase);
};

// Which per-frame callbacks a class overrides (decided at compile time).
template <class T> constexpr uint32_t callbackMaskOf() {
    uint32_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>) m |= kCbUpdate;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), decltype(&Component::FixedUpdate)>)
        m |= kCbFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>)
        m |= kCbLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::OnGUI), decltype(&Component::OnGUI)>) m |= kCbOnGUI;
    if constexpr (!std::is_same_v<decltype(&T::Start), decltype(&Component::Start)>) m |= kCbStart;
    return m;
}

} // namespace engine
