#pragma once
// Hand-over from other threads to the game's main thread. Worker threads (network, ad SDK callbacks)
// post work; the frame loop drains the queue once per frame, before any component runs, so game code
// only ever sees events on the main thread and in the order they were posted.
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThread {
public:
    // Thread-safe. The function runs on the main thread during the next drain.
    static void post(std::function<void()> fn);
    // Main thread only. Runs everything posted before the call, in order; work posted while draining
    // waits for the next drain so a frame never loops forever.
    static void drain();
    static size_t pending();
};

// Functions the frame loop calls once per frame right after draining the queue (network polling and
// similar). Returned id removes the hook.
class FramePollers {
public:
    using Id = unsigned;
    static Id add(std::function<void()> fn);
    static void remove(Id id);
    static void runAll();
};

} // namespace engine
