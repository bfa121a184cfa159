#pragma once
// The running world: every live object, the per-callback lists, the coroutine scheduler and the
// frame loop. Game code uses GameObject, Component, SceneManager and Time; World is for the engine,
// the scene loader and tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;
class Component;
class Scene;

class World {
public:
    // One frame, in this order (the same windowed and headless):
    //   1. input: Hook::Input (the input module samples its devices), work handed over from other
    //      threads (MainThread), frame pollers, then Hook::FrameStart;
    //   2. time advances (Time::deltaTime = clamped real delta x timeScale);
    //   3. Start for components waiting to start, then the fixed steps while the accumulator holds a
    //      whole step (at most kMaxFixedStepsPerFrame; a larger backlog is dropped): FixedUpdate,
    //      Hook::FixedStep (the physics step), Hook::FixedEvents (contacts and triggers delivered);
    //   4. Start for components created during the fixed steps;
    //   5. Update;
    //   6. Hook::Systems (navigation agents, animators, particles);
    //   7. coroutines and repeating calls that are due, in the order they were started;
    //   8. LateUpdate;
    //   9. render passes Hook::Render (world), Hook::RenderUI, Hook::RenderOverlay (ads, debug), then
    //      OnGUI;
    //  10. end of frame: queued destruction, then a requested scene load.
    // While a full-screen ad covers the game (StandStill) the frame stands still: only 1, the
    // unscaled clock, the render passes and 10 run.
    static void step(double realDeltaSeconds);
    static constexpr int kMaxFixedStepsPerFrame = 50;
    // Steps whole frames of `dt` until `seconds` of unscaled time have passed.
    static void advance(double seconds, double dt = 1.0 / 60.0);
    static void stepFrames(int frames, double dt = 1.0 / 60.0);

    // The clock as a frame leaves it, and setting it (a replay that starts mid-session).
    struct Clock {
        uint64_t frame = 0;
        double time = 0, unscaledTime = 0, fixedAccumulator = 0;
        float timeScale = 1;
    };
    static Clock clock();
    static void restoreClock(const Clock& c);

    // Destroys every object and scene, clears the scheduler and resets the clock (tests, shutdown).
    static void reset();

    static void forEachObject(const std::function<void(GameObject&)>& fn);
    static size_t objectCount();
    static GameObject* findByInstanceId(uint64_t id);

    // Objects created between begin and end get Awake/OnEnable at the end, in creation order, once all
    // of them exist and their fields are set (scene loads and Instantiate). Nested batches join.
    static void beginBatch();
    static void endBatch();
    // Drops the batch's objects without waking them (a refused scene file).
    static void abortBatch();

    // Per-phase hooks for engine modules, run in this order within a frame:
    //   FrameStart    after input is sampled, before time advances;
    //   FixedStep     in each fixed step after FixedUpdate (the physics step);
    //   FixedEvents   in each fixed step after FixedStep (contacts and triggers delivered);
    //   Systems       after Update, before coroutines (agents, animators, particles);
    //   Render        the world pass, after LateUpdate;
    //   RenderUI      the UI pass, after Render;
    //   RenderOverlay overlays (ads, debug), after RenderUI and before OnGUI.
    //   Input         first of all, before work from other threads (the input module's sampling).
    // Within one hook, functions run in the order they were added. Hooks survive reset().
    enum class Hook { FrameStart, FixedStep, FixedEvents, Systems, Render, RenderUI, RenderOverlay, Input };
    using HookId = unsigned;
    static HookId addHook(Hook hook, std::function<void()> fn);
    static void removeHook(HookId id);
    // Called by reset() after every object is gone (modules clear their own state: input, ...).
    static void addResetHandler(std::function<void()> fn);

    // While one exists, memory of destroyed objects and finished coroutines is kept (an event handler
    // or a coroutine body may load a scene at once while its caller still runs).
    struct MemoryHold {
        MemoryHold();
        ~MemoryHold();
        MemoryHold(const MemoryHold&) = delete;
        MemoryHold& operator=(const MemoryHold&) = delete;
    };

    // Number of live coroutines and repeating calls (tests, benchmarks).
    static size_t scheduledCount();

    // Internal: used by GameObject, Component and SceneManager.
    static GameObject& createObject(std::string name, GameObject* parent, Scene* scene);
    static void registerComponent(Component& c);
    // The component became active-and-enabled / stopped being so (just before OnEnable / OnDisable):
    // it joins the per-frame lists (or the Start queue, joining them when it starts) or leaves them.
    static void componentEnabled(Component& c);
    static void componentDisabled(Component& c);
    static void onObjectDeactivated(GameObject& go);
    static void destroyLater(GameObject& go);
    static void destroyLater(Component& c);
    static void destroyNow(GameObject& go);
    static void destroyNow(Component& c);
    static void destroyScene(Scene& scene);
    static bool inBatch();
    static void wake(GameObject& go);
    // Incremented each time the object stops being active in the hierarchy (ends its coroutines).
    static uint64_t activationEpoch(const GameObject& go);

private:
    static void runStarts();
    // Puts a started component on the lists of its callbacks (once).
    static void joinLists(Component& c);
    static void runHooks(Hook hook);
    static void endOfFrame();
    static void collect();
    static void wakeComponents(GameObject& go);
};

} // namespace engine
