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
    // One frame in the documented order: input, time, fixed steps, Start, Update, coroutines,
    // LateUpdate, render, OnGUI, end of frame (destruction, scene load).
    static void step(double realDeltaSeconds);
    // Steps whole frames of `dt` until `seconds` of unscaled time have passed.
    static void advance(double seconds, double dt = 1.0 / 60.0);
    static void stepFrames(int frames, double dt = 1.0 / 60.0);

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
    enum class Hook { FrameStart, FixedStep, FixedEvents, Systems, Render, RenderUI, RenderOverlay };
    using HookId = unsigned;
    static HookId addHook(Hook hook, std::function<void()> fn);
    static void removeHook(HookId id);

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
    static void runHooks(Hook hook);
    static void endOfFrame();
    static void collect();
    static void wakeComponents(GameObject& go);
};

} // namespace engine
