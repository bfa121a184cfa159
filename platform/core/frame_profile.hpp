#pragma once
// Time spent in each phase of World::step, for the inspector's frame panel. Off unless something
// shows it: a frame then pays one flag test per phase.
#include <array>
#include <chrono>
#include <cstdint>

namespace engine {

class FrameProfile {
public:
    enum Phase {
        Input,       // input sampling, work from other threads, frame pollers (downloads)
        FixedSteps,  // Start, FixedUpdate, the physics step, contacts and triggers
        Update,      // Start for new components, Update
        Systems,     // navigation agents, animators, particles
        Coroutines,  // coroutines and repeating calls
        LateUpdate,  //
        RenderWorld, // the world pass
        RenderUI,    // the UI pass
        Overlays,    // overlays and OnGUI
        EndOfFrame,  // destruction, a scene load
        Count
    };
    static const char* name(Phase p);

    static bool enabled() { return enabled_; }
    static void setEnabled(bool on);

    // World::step: the frame begins / the phase `p` ended now.
    static void begin() {
        if (enabled_) last_ = std::chrono::steady_clock::now();
    }
    static void mark(Phase p) {
        if (enabled_) markNow(p);
    }
    static void end();

    // Milliseconds of the last frame stepped in each phase, and a moving average over about a second.
    static double lastMs(Phase p) { return last_ms_[p]; }
    static double averageMs(Phase p) { return avg_ms_[p]; }
    static uint64_t framesProfiled() { return frames_; }

private:
    static void markNow(Phase p);

    inline static bool enabled_ = false;
    inline static std::chrono::steady_clock::time_point last_{};
    inline static std::array<double, Count> frame_ms_{};
    inline static std::array<double, Count> last_ms_{};
    inline static std::array<double, Count> avg_ms_{};
    inline static uint64_t frames_ = 0;
};

} // namespace engine
