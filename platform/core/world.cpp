/*
 * Drives each frame and owns the live objects, the per-frame callback lists, the hooks and the
 * queues of things waiting to start or to be destroyed, all in one State that the static methods
 * share. An enabled component waits in startPending until runStarts marks it started and joinLists
 * puts it on the lists, which World::step then walks in a fixed order. Destruction has two stages:
 * destroyNow runs the callbacks and marks things dead, while collect frees the memory later, once
 * no MemoryHold forbids it. Callbacks may create, disable or destroy things in the middle of a
 * walk, so lists are walked by index or through cleared slots and tidied afterwards.
 */
#include "platform/core/world.hpp"

#include <algorithm>
#include <exception>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "platform/core/component_type.hpp"
#include "platform/core/frame_profile.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/misuse.hpp"
#include "platform/core/recording.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/scheduler.hpp"
#include "platform/core/stand_still.hpp"
#include "platform/core/time.hpp"

namespace engine {

namespace {

// Removal during a run only sets the removed flag, because erasing the entry could destroy the
// very function that is executing.
struct HookEntry {
    World::HookId id;
    World::Hook hook;
    std::function<void()> fn;
    bool removed = false;
};

// A per-frame callback list: the started, active-and-enabled components that override the callback, sorted by
// creation order. Leaving only clears the slot (compacted at the end of the frame); joining while the
// list is walked waits until the walk ends, so a walk never sees the list move.
struct CallbackList {
    using Slot = CallbackSlot;
    // Consecutive slots with one runner, found again only after the slots changed, so a runner loops
    // over a span whose end it knows.
    struct Span {
        // Half-open range of slot indices. Slots with the runners A A B A give the spans [0,2),
        // [2,3) and [3,4): equal runners that are not neighbours stay apart, since creation order
        // must hold.
        size_t begin, end;
        CallbackRunners::Run run;
    };
    std::vector<Slot> slots;
    std::vector<Slot> joins;
    std::vector<Span> spans;
    // Depth of nested walks. Above zero the slots must not move: join diverts to joins and compact
    // does nothing.
    int walking = 0;
    bool holes = false;
    // Set when slots are inserted or erased. A slot that is merely cleared keeps its index and
    // runner, so the spans stay right.
    bool spansStale = false;

    static bool before(const Slot& a, uint64_t order) { return a.order < order; }
    void insert(const Slot& s) {
        // A newly created component normally has the highest order and is appended. The search is
        // for one that comes back later, such as an old component enabled again.
        if (slots.empty() || slots.back().order < s.order)
            slots.push_back(s);
        else
            slots.insert(std::lower_bound(slots.begin(), slots.end(), s.order, before), s);
        spansStale = true;
    }
    void findSpans() {
        spans.clear();
        for (size_t i = 0; i < slots.size();) {
            size_t end = i + 1;
            while (end < slots.size() && slots[end].run == slots[i].run)
                ++end;
            spans.push_back({i, end, slots[i].run});
            i = end;
        }
        spansStale = false;
    }
    void join(Component* c, uint64_t order, CallbackRunners::Run run) {
        // An insert now could reallocate slots while walk still passes its data pointer to the
        // runners.
        if (walking > 0)
            joins.push_back({order, c, run});
        else
            insert({order, c, run});
    }
    // Calls the callback of every component on the list, in order.
    void walk() {
        if (spansStale) findSpans(); // (never during a walk: joins wait until it ends)
        ++walking;
        const Slot* s = slots.data();
        for (size_t k = 0, count = spans.size(); k < count; ++k)
            spans[k].run(s, spans[k].begin, spans[k].end);
        endWalk();
    }
    void leave(Component* c, uint64_t order) {
        // A component that joined during the current walk is not in slots yet, so the waiting list
        // is searched first.
        for (auto& j : joins)
            if (j.c == c) {
                j.c = nullptr;
                return;
            }
        // Several slots can share one order: a component that left and rejoined before compact has
        // a cleared slot beside its live one. The scan therefore goes over all equal orders and
        // matches the pointer.
        for (auto it = std::lower_bound(slots.begin(), slots.end(), order, before);
             it != slots.end() && it->order == order; ++it)
            if (it->c == c) {
                it->c = nullptr;
                holes = true;
                return;
            }
    }
    void endWalk() {
        // Only the outermost walk merges the waiting joins; those that left again meanwhile are
        // null and are dropped.
        if (--walking > 0) return;
        for (auto& j : joins)
            if (j.c) insert(j);
        joins.clear();
    }
    void compact() {
        // Erasing shifts the slots, so it waits while a walk is under way; holes stays set and a
        // later collect does it.
        if (!holes || walking > 0) return;
        slots.erase(std::remove_if(slots.begin(), slots.end(), [](const Slot& s) { return !s.c; }),
                    slots.end());
        holes = false;
        spansStale = true;
    }
    void clear() {
        slots.clear();
        joins.clear();
        spans.clear();
        holes = false;
        spansStale = false;
    }
};

// The raw pointers in the queues and lists do not own anything. Ownership lies with objects, with
// each object's own component list, and briefly with the two graveyards.
struct State {
    std::vector<std::unique_ptr<GameObject>> objects; // creation order
    std::unordered_map<uint64_t, GameObject*> byId;
    CallbackList updateList, fixedList, lateList, guiList;
    std::vector<Component*> startPending; // waiting for Start; null where one left meanwhile
    std::vector<std::function<void()>> resetHandlers;
    uint64_t nextOrder = 0;
    std::vector<GameObject*> destroyQueue;
    std::vector<Component*> destroyComponentQueue;
    // Dead objects are moved here before they are freed, so that their destructors run when the
    // main list is already consistent again.
    std::vector<std::unique_ptr<GameObject>> graveyard;
    std::vector<std::unique_ptr<Component>> componentGraveyard;
    std::vector<GameObject*> batchObjects;
    std::vector<GameObject*> objectsWithDeadComponents;
    std::vector<std::unique_ptr<HookEntry>> hooks; // by pointer: entries stay put while the list grows
    int runningHooks = 0;                          // > 0 during runHooks: removals only mark
    World::HookId nextHook = 1;
    int batchDepth = 0;
    bool deadObjects = false;
    bool deadComponents = false;
    double fixedAccumulator = 0;
};

// Built on first use, so a hook can be registered during static initialisation of another source
// file.
State& S() {
    static State s;
    return s;
}

// Slack for rounding in summed times: an accumulator of 0.0199999995 still counts as a whole step
// of 0.02.
constexpr double kTimeEpsilon = 1e-6;

// Runs a callback; an exception is logged as "Exception in Type.<callback><detail> on 'name': what".
template <class Fn> void guarded(Component& c, const char* callback, Fn&& fn, std::string_view detail = {}) {
    guardCallback(c, callback, std::forward<Fn>(fn), detail);
}

} // namespace

// Must be called while an exception is being handled: the bare throw raises that same exception
// again inside guarded, which logs it. Without a current exception it would end the program. The
// names are indexed by the phase's numeric value, so their order must match the enum.
void CallbackRunners::failed(Component& c, CallbackPhase phase) {
    static const char* const names[] = {"Update", "FixedUpdate", "LateUpdate", "OnGUI"};
    guarded(c, names[static_cast<int>(phase)], [] { throw; });
}

void World::runStarts() {
    // Components queued while Start runs wait for the next pass.
    auto& pending = S().startPending;
    // The count is fixed up front, and only these first n entries are erased at the end, so what
    // Start queues behind them is kept.
    const size_t n = pending.size();
    if (n == 0) return;
    for (size_t i = 0; i < n; ++i) {
        Component* c = pending[i];
        if (!c) continue;
        c->startQueued_ = false;
        pending[i] = nullptr;
        if (c->destroyed_ || c->started_ || !c->enabledCalled_) continue;
        // Marked started and listed before Start is called, so that a Start which disables its own
        // component takes it off the lists again through componentDisabled. Joining afterwards
        // would list a disabled component.
        c->started_ = true;
        joinLists(*c); // the per-frame lists hold started components only
        if (c->callbacks_ & kCbStart) guarded(*c, "Start", [&] { c->Start(); });
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
}

void World::runHooks(Hook hook) {
    // By index, without copying the list every frame: a hook added meanwhile runs from the next call,
    // one removed meanwhile is only marked until the walk ends.
    auto& hooks = S().hooks;
    const size_t n = hooks.size();
    ++S().runningHooks;
    for (size_t i = 0; i < n; ++i) {
        // The entry's address stays valid even if fn adds a hook and the vector reallocates, since
        // the vector holds pointers.
        HookEntry* h = hooks[i].get();
        if (h->hook == hook && !h->removed) h->fn();
    }
    // Hooks can run nested, so marked entries are erased only when the outermost run ends; an
    // outer loop still relies on its indices and count.
    if (--S().runningHooks == 0)
        hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [](const auto& h) { return h->removed; }),
                    hooks.end());
}

void World::step(double realDelta) {
    const Recording::Step recorded(realDelta); // a windowed recording keeps whole microseconds
    State& s = S();
    FrameProfile::begin();
    // 1. input and hand-over from other threads
    runHooks(Hook::Input);
    MainThread::drain();
    FramePollers::runAll();
    const bool still = StandStill::beginFrame();
    if (!still) runHooks(Hook::FrameStart);
    FrameProfile::mark(FrameProfile::Input);

    // 2. time
    const double unscaled = std::clamp(realDelta, 0.0, Time::maxDelta_);
    Time::frameCount_++;
    Time::unscaledDelta_ = unscaled;
    Time::unscaledTime_ += unscaled;
    if (still) { // covered by a full-screen ad: real time goes on, the game's does not
        // The accumulator and the scaled time are left alone, so no backlog of fixed steps builds
        // up while the game stands still. Components waiting for Start keep waiting.
        Time::delta_ = 0;
        runHooks(Hook::Render);
        FrameProfile::mark(FrameProfile::RenderWorld);
        runHooks(Hook::RenderUI);
        FrameProfile::mark(FrameProfile::RenderUI);
        runHooks(Hook::RenderOverlay);
        FrameProfile::mark(FrameProfile::Overlays);
        endOfFrame();
        StandStill::endFrame();
        FrameProfile::mark(FrameProfile::EndOfFrame);
        FrameProfile::end();
        return;
    }
    Time::delta_ = unscaled * Time::timeScale_;
    Time::time_ += Time::delta_;

    // 3. Start for what waits to start (before its first FixedUpdate), then the fixed steps
    runStarts();
    s.fixedAccumulator += Time::delta_;
    int steps = 0;
    const double frameDelta = Time::delta_;
    // With 0.05 s accumulated and steps of 0.02, two steps run and 0.01 carries over to the next
    // frame. The epsilon can leave a tiny negative remainder, which the next frame's time makes
    // up.
    while (s.fixedAccumulator >= Time::fixedDelta_ - kTimeEpsilon) {
        s.fixedAccumulator -= Time::fixedDelta_;
        // With the default step of 0.02 and a time scale of 4, a clamped frame of 1/3 s asks for
        // 66 steps: 50 run, and the 51st pass drops the rest.
        if (++steps > kMaxFixedStepsPerFrame) { // far behind: drop the backlog instead of spiralling
            s.fixedAccumulator = 0;
            break;
        }
        Time::inFixedStep_ = true;
        // Code running in a fixed step reads the step length as its delta time; the frame's own
        // delta is put back after each step for Update and what follows.
        Time::delta_ = Time::fixedDelta_;
        s.fixedList.walk();
        runHooks(Hook::FixedStep);
        runHooks(Hook::FixedEvents);
        Time::inFixedStep_ = false;
        Time::delta_ = frameDelta;
    }
    FrameProfile::mark(FrameProfile::FixedSteps);

    // 4. Start for components created during the fixed steps, 5. Update, 6. engine systems,
    // 7. coroutines and repeating calls, 8. LateUpdate
    runStarts();
    s.updateList.walk();
    FrameProfile::mark(FrameProfile::Update);
    runHooks(Hook::Systems);
    FrameProfile::mark(FrameProfile::Systems);
    scheduler::run();
    FrameProfile::mark(FrameProfile::Coroutines);
    s.lateList.walk();
    FrameProfile::mark(FrameProfile::LateUpdate);

    // 9. render passes, then the immediate-mode GUI pass
    runHooks(Hook::Render);
    FrameProfile::mark(FrameProfile::RenderWorld);
    runHooks(Hook::RenderUI);
    FrameProfile::mark(FrameProfile::RenderUI);
    runHooks(Hook::RenderOverlay);
    s.guiList.walk();
    FrameProfile::mark(FrameProfile::Overlays);

    // 10. end of frame
    endOfFrame();
    StandStill::endFrame();
    FrameProfile::mark(FrameProfile::EndOfFrame);
    FrameProfile::end();
}

// The accumulator belongs to the snapshot because it decides on which frames the fixed steps fall.
World::Clock World::clock() {
    return {Time::frameCount_, Time::time_, Time::unscaledTime_, S().fixedAccumulator, Time::timeScale_};
}

// Delta times, the fixed step length and the maximum delta are not part of the clock and keep
// their current values.
void World::restoreClock(const Clock& c) {
    Time::frameCount_ = c.frame;
    Time::time_ = c.time;
    Time::unscaledTime_ = c.unscaledTime;
    Time::timeScale_ = c.timeScale;
    S().fixedAccumulator = c.fixedAccumulator;
}

void World::endOfFrame() {
    State& s = S();
    // By index with the size read anew, because an OnDestroy may queue more, which is then handled
    // in the same pass.
    for (size_t i = 0; i < s.destroyComponentQueue.size(); ++i)
        destroyNow(*s.destroyComponentQueue[i]);
    s.destroyComponentQueue.clear();
    for (size_t i = 0; i < s.destroyQueue.size(); ++i)
        destroyNow(*s.destroyQueue[i]);
    s.destroyQueue.clear();
    // Collects once before the pending load, so dead objects are released first, and again
    // afterwards for whatever was destroyed during it.
    collect();
    SceneManager::processPendingLoad();
    collect();
}

// Needs a dt above zero, since otherwise the unscaled clock never reaches the end. A dt above the
// maximum delta is clamped in step and simply takes more frames. The epsilon keeps rounding from
// adding one more frame.
void World::advance(double seconds, double dt) {
    const double end = Time::unscaledTime() + seconds;
    while (Time::unscaledTime() < end - kTimeEpsilon)
        step(dt);
}

void World::stepFrames(int frames, double dt) {
    for (int i = 0; i < frames; ++i)
        step(dt);
}

void World::collect() {
    State& s = S();
    scheduler::collect();
    if (scheduler::holds() > 0) return; // never free memory a running body may read; the end of frame retries
    // Destroyed components left their lists when they were disabled; only the slots remain.
    s.updateList.compact();
    s.fixedList.compact();
    s.lateList.compact();
    s.guiList.compact();
    // Must come before dead objects are freed, as this list holds raw pointers to objects. One
    // object may appear several times, and the later visits find nothing left to move. A destroyed
    // object is skipped because its components are freed along with it.
    if (s.deadComponents) {
        for (GameObject* go : s.objectsWithDeadComponents) {
            if (go->destroyed_) continue;
            auto& comps = go->components_;
            for (auto& c : comps)
                if (c->destroyed_) s.componentGraveyard.push_back(std::move(c));
            comps.erase(std::remove(comps.begin(), comps.end(), nullptr), comps.end());
        }
        s.objectsWithDeadComponents.clear();
        s.deadComponents = false;
    }
    if (s.deadObjects) {
        for (auto& o : s.objects)
            if (o->destroyed_) s.graveyard.push_back(std::move(o));
        s.objects.erase(std::remove(s.objects.begin(), s.objects.end(), nullptr), s.objects.end());
        s.deadObjects = false;
    }
    // Components go first, so the object each one belongs to still exists while its destructor
    // runs.
    s.componentGraveyard.clear();
    s.graveyard.clear();
}

void World::reset() {
    State& s = S();
    // Only roots are destroyed here, since destroyNow takes the whole subtree.
    for (auto& o : s.objects)
        if (!o->destroyed_ && !o->transform_.parent()) destroyNow(*o);
    // These queues hold raw pointers to objects that the collect below frees.
    s.destroyQueue.clear();
    s.destroyComponentQueue.clear();
    scheduler::reset();
    // The holds are lifted so that collect really frees, then put back so that the destructor of a
    // MemoryHold still alive brings the count down to zero and not below.
    const int holds = scheduler::holds();
    scheduler::holds() = 0;
    collect();
    scheduler::holds() = holds;
    s.objects.clear();
    s.byId.clear();
    s.updateList.clear();
    s.fixedList.clear();
    s.lateList.clear();
    s.guiList.clear();
    s.startPending.clear();
    s.batchObjects.clear();
    s.batchDepth = 0;
    s.fixedAccumulator = 0;
    StandStill::reset();
    Time::reset();
    SceneManager::reset();
    // Hooks, the reset handlers themselves and the creation counter are kept across a reset.
    for (auto& fn : s.resetHandlers)
        fn();
}

void World::addResetHandler(std::function<void()> fn) {
    S().resetHandlers.push_back(std::move(fn));
}

// The size is read on each pass, so objects that fn creates are visited too.
void World::forEachObject(const std::function<void(GameObject&)>& fn) {
    auto& objs = S().objects;
    for (size_t i = 0; i < objs.size(); ++i)
        if (objs[i] && !objs[i]->destroyed_) fn(*objs[i]);
}

size_t World::objectCount() {
    size_t n = 0;
    for (auto& o : S().objects)
        if (o && !o->destroyed_) ++n;
    return n;
}

// Returns null for an unknown id and for a destroyed object, whose entry goes at destruction and
// not only when its memory is freed. Objects still dormant in a batch are found.
GameObject* World::findByInstanceId(uint64_t id) {
    auto it = S().byId.find(id);
    return it == S().byId.end() ? nullptr : it->second;
}

size_t World::scheduledCount() {
    return scheduler::count();
}

World::HookId World::addHook(Hook hook, std::function<void()> fn) {
    auto id = S().nextHook++;
    S().hooks.push_back(std::make_unique<HookEntry>(HookEntry{id, hook, std::move(fn)}));
    return id;
}

// An unknown id has no effect. During runHooks the entry is only marked, and the end of the
// outermost run erases it.
void World::removeHook(HookId id) {
    auto& h = S().hooks;
    for (auto& e : h)
        if (e->id == id) e->removed = true;
    if (S().runningHooks == 0)
        h.erase(std::remove_if(h.begin(), h.end(), [](const auto& e) { return e->removed; }), h.end());
}

// ---- Creation and activation ------------------------------------------------------------------------

World::MemoryHold::MemoryHold() {
    ++scheduler::holds();
}
World::MemoryHold::~MemoryHold() {
    --scheduler::holds();
}

void World::beginBatch() {
    ++S().batchDepth;
}

void World::endBatch() {
    State& s = S();
    if (!refuseUnless(s.batchDepth > 0, [] { return "World::endBatch called without a batch"; })) return;
    // Only the outermost end wakes anything: with two batches open, the first endBatch just lowers
    // the depth to 1.
    if (--s.batchDepth > 0) return;
    // The list is taken out first, so a batch opened by an Awake below starts with an empty list
    // of its own.
    auto batch = std::move(s.batchObjects);
    s.batchObjects.clear();
    // All objects lose the dormant mark before any is woken, because wake ignores dormant ones and
    // an Awake may reach another object of the batch.
    for (GameObject* go : batch)
        go->dormant_ = false;
    for (GameObject* go : batch)
        if (!go->destroyed_ && go->activeInHierarchy_) wake(*go);
}

void World::abortBatch() {
    State& s = S();
    auto batch = std::move(s.batchObjects);
    s.batchObjects.clear();
    // Closes every nesting level at once, so an endBatch that follows without a new beginBatch is
    // refused.
    s.batchDepth = 0;
    for (GameObject* go : batch)
        go->dormant_ = false;
    for (GameObject* go : batch)
        if (!go->destroyed_) {
            go->activeInHierarchy_ = false; // no callbacks for objects that never woke
            destroyNow(*go);
        }
}

bool World::inBatch() {
    return S().batchDepth > 0;
}

// Compare epochs for inequality only: destroying an active object raises the value twice, once
// when it is deactivated and once when it is marked dead.
uint64_t World::activationEpoch(const GameObject& go) {
    return go.activationEpoch_;
}

GameObject& World::createObject(std::string name, GameObject* parent, Scene* scene) {
    State& s = S();
    std::unique_ptr<GameObject> go(new GameObject(std::move(name)));
    GameObject& ref = *go;
    // A parent's scene takes precedence over the scene argument.
    ref.scene_ = parent ? parent->scene_ : scene;
    if (parent) {
        ref.transform_.attachTo(&parent->transform_);
    }
    // Only the flag is set here; no Awake runs until wake is called, by endBatch if a batch is
    // open.
    ref.activeInHierarchy_ = !parent || parent->activeInHierarchy_;
    if (s.batchDepth > 0) {
        ref.dormant_ = true;
        s.batchObjects.push_back(&ref);
    }
    s.byId[ref.instanceId()] = &ref;
    s.objects.push_back(std::move(go));
    return ref;
}

void World::registerComponent(Component& c) {
    // The order is unique and never changes, so it serves as the sort key of the callback lists,
    // and a component enabled again returns to its old place.
    c.order_ = ++S().nextOrder;
    if (!c.callbacks_) c.started_ = true; // nothing to start and no list to join
}

void World::componentEnabled(Component& c) {
    State& s = S();
    c.enabledCalled_ = true;
    if (!c.callbacks_) return;
    // A component that already had its Start rejoins the lists at once; startQueued_ keeps the
    // others from being queued twice.
    if (c.started_) {
        joinLists(c);
    } else if (!c.startQueued_) { // it joins the lists when it starts
        c.startQueued_ = true;
        s.startPending.push_back(&c);
    }
}

void World::joinLists(Component& c) {
    const uint32_t cb = c.callbacks_;
    // A component that only has Start leaves here. The listed_ flag prevents a second slot, which
    // would call its callbacks twice a frame.
    if (c.listed_ || !(cb & (kCbUpdate | kCbFixedUpdate | kCbLateUpdate | kCbOnGUI))) return;
    c.listed_ = true;
    State& s = S();
    // The type's direct runners only serve components of exactly that type.
    const ComponentType& type = c.type();
    // When the dynamic type differs from the type that type() describes, or that type has no
    // direct runner for the phase, the virtual runner is used.
    const bool exact = type.typeIndex == std::type_index(typeid(c));
    auto runner = [&](CallbackPhase p, CallbackRunners::Run virt) {
        const CallbackRunners::Run direct = type.runners[static_cast<int>(p)];
        return exact && direct ? direct : virt;
    };
    if (cb & kCbUpdate)
        s.updateList.join(&c, c.order_,
                          runner(CallbackPhase::Update, &CallbackRunners::runVirtual<CallbackPhase::Update>));
    if (cb & kCbFixedUpdate)
        s.fixedList.join(
            &c, c.order_,
            runner(CallbackPhase::FixedUpdate, &CallbackRunners::runVirtual<CallbackPhase::FixedUpdate>));
    if (cb & kCbLateUpdate)
        s.lateList.join(
            &c, c.order_,
            runner(CallbackPhase::LateUpdate, &CallbackRunners::runVirtual<CallbackPhase::LateUpdate>));
    if (cb & kCbOnGUI)
        s.guiList.join(&c, c.order_,
                       runner(CallbackPhase::OnGUI, &CallbackRunners::runVirtual<CallbackPhase::OnGUI>));
}

void World::componentDisabled(Component& c) {
    State& s = S();
    c.enabledCalled_ = false;
    const uint32_t cb = c.callbacks_;
    if (!cb) return;
    if (c.listed_) {
        c.listed_ = false;
        if (cb & kCbUpdate) s.updateList.leave(&c, c.order_);
        if (cb & kCbFixedUpdate) s.fixedList.leave(&c, c.order_);
        if (cb & kCbLateUpdate) s.lateList.leave(&c, c.order_);
        if (cb & kCbOnGUI) s.guiList.leave(&c, c.order_);
    }
    if (c.startQueued_) {
        c.startQueued_ = false;
        // Cleared and not erased, because runStarts may be going through this list by index.
        // Enabling the component again queues it anew at the end.
        for (auto& p : s.startPending)
            if (p == &c) p = nullptr;
    }
}

// Awake then OnEnable for each component of one object whose hierarchy is active.
void World::wakeComponents(GameObject& go) {
    // By index, since an Awake or OnEnable may add components and reallocate the list; the added
    // ones are reached by this loop as well.
    for (size_t i = 0; i < go.components_.size(); ++i) {
        Component* c = go.components_[i].get();
        if (!c || c->destroyed_ || !go.activeInHierarchy_) continue;
        if (!c->awoken_) {
            c->awoken_ = true;
            guarded(*c, "Awake", [&] { c->Awake(); });
        }
        // Everything is checked again because Awake may have disabled or destroyed the component,
        // deactivated the object, or already led to its OnEnable.
        if (c->enabled_ && !c->enabledCalled_ && !c->destroyed_ && go.activeInHierarchy_) {
            componentEnabled(*c);
            guarded(*c, "OnEnable", [&] { c->OnEnable(); });
        }
    }
}

void World::wake(GameObject& go) {
    if (go.dormant_ || go.destroyed_) return;
    wakeComponents(go);
}

void World::onObjectDeactivated(GameObject& go) {
    go.activationEpoch_++;
    for (size_t i = 0; i < go.components_.size(); ++i) {
        Component* c = go.components_[i].get();
        // Done before the enabled check, so the coroutines of a disabled component end as well
        // when its object is deactivated.
        if (c && c->coroutines_) c->endCoroutines(false);
        if (!c || c->destroyed_ || !c->enabledCalled_) continue;
        componentDisabled(*c);
        guarded(*c, "OnDisable", [&] { c->OnDisable(); });
    }
}

// ---- Destruction ------------------------------------------------------------------------------------

void World::destroyLater(GameObject& go) {
    if (go.destroyed_ || go.pendingDestroy_) return;
    // The flag keeps the object from being queued twice; it stays fully alive until the end of the
    // frame.
    go.pendingDestroy_ = true;
    S().destroyQueue.push_back(&go);
}

void World::destroyLater(Component& c) {
    if (c.destroyed_ || c.pendingDestroy_) return;
    c.pendingDestroy_ = true;
    S().destroyComponentQueue.push_back(&c);
}

namespace {
// Parents come before their children, and that is the order of the callbacks in destroyNow.
void collectSubtree(GameObject& go, std::vector<GameObject*>& out) {
    out.push_back(&go);
    for (Transform* t : go.transform().children())
        collectSubtree(t->gameObject(), out);
}
} // namespace

void World::destroyNow(Component& c) {
    if (c.destroyed_) return;
    GameObject& go = *c.gameObject_;
    if (c.enabledCalled_) {
        componentDisabled(c);
        guarded(c, "OnDisable", [&] { c.OnDisable(); });
    }
    // A component that never had Awake gets no OnDestroy.
    if (c.awoken_) guarded(c, "OnDestroy", [&] { c.OnDestroy(); });
    c.destroyed_ = true;
    c.markDead();
    if (c.coroutines_) c.endCoroutines(true);
    S().deadComponents = true;
    // The component stays in its object's list, marked destroyed, until collect moves it out, so
    // loops over that list must check destroyed_.
    S().objectsWithDeadComponents.push_back(&go);
}

void World::destroyNow(GameObject& root) {
    if (root.destroyed_) return;
    // The subtree is listed before any callback runs, so callbacks that change the hierarchy
    // cannot disturb the loops below.
    std::vector<GameObject*> subtree;
    collectSubtree(root, subtree);
    // Goes in passes over the whole subtree: every OnDisable, then every OnDestroy, and only then
    // the marking as dead. In its OnDestroy a component can therefore still reach the other
    // objects of the subtree.
    for (GameObject* go : subtree)
        if (go->activeInHierarchy_ && !go->dormant_) onObjectDeactivated(*go);
    for (GameObject* go : subtree)
        for (size_t i = 0; i < go->components_.size(); ++i) {
            Component* c = go->components_[i].get();
            if (c && !c->destroyed_ && c->awoken_) guarded(*c, "OnDestroy", [&] { c->OnDestroy(); });
        }
    // Only the root is unlinked, from a parent that may live on; the links inside the subtree are
    // left as they are.
    root.transform_.detachFromParent();
    for (GameObject* go : subtree) {
        for (auto& c : go->components_)
            if (c) {
                c->destroyed_ = true;
                c->markDead();
                if (c->coroutines_) c->endCoroutines(true);
            }
        go->destroyed_ = true;
        go->activeInHierarchy_ = false;
        go->activationEpoch_++;
        go->markDead();
        // From here lookups by id no longer find the object, though its memory remains until
        // collect.
        S().byId.erase(go->instanceId());
    }
    S().deadObjects = true;
}

void World::destroyScene(Scene& scene) {
    for (auto& o : S().objects)
        if (o && !o->destroyed_ && o->scene_ == &scene && !o->transform_.parent()) destroyNow(*o);
    // Frees at once unless a MemoryHold exists, in which case a later collect does it.
    collect();
}

void Time::setFixedDeltaTime(double seconds) {
    // Written so that NaN is refused along with zero and negative values. A zero step would never
    // reduce the accumulator, and each frame would run fixed steps up to the cap.
    if (!refuseUnless(seconds > 0,
                      [&] { return "Time.fixedDeltaTime must be positive, got " + std::to_string(seconds); }))
        return;
    fixedDelta_ = seconds;
}

void Time::reset() {
    delta_ = unscaledDelta_ = time_ = unscaledTime_ = 0;
    // The defaults give 50 fixed steps per second of game time and count at most a third of a
    // second per frame.
    fixedDelta_ = 0.02;
    maxDelta_ = 1.0 / 3.0;
    timeScale_ = 1.0f;
    frameCount_ = 0;
    inFixedStep_ = false;
}

} // namespace engine
