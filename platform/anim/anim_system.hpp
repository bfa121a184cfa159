#pragma once
// The per-frame pass over every enabled Animator and Animation (engine phase Systems: after Update,
// before coroutines). Components join in OnEnable and leave in OnDisable; the lists are dense, and a
// component that leaves while the pass runs (an animation event disabled it) is only marked until the
// pass ends.
#include <cstddef>

namespace engine {

class Animator;
class Animation;

class AnimSystem {
public:
    // Adds the Systems hook (once per process).
    static void install();
    static void join(Animator& a);
    static void leave(Animator& a);
    static void join(Animation& a);
    static void leave(Animation& a);
    // Members now (tests, benchmarks).
    static size_t animatorCount();
    static size_t animationCount();
    // One pass with the current frame's delta times (the hook calls this).
    static void update();
};

} // namespace engine
