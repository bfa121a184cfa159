#pragma once
// Frame clock. `deltaTime` and `time` are game time: scaled by `timeScale`, standing still at 0.
// The unscaled values follow the real (or scripted) clock, clamped by `maximumDeltaTime`.
#include <cstdint>

namespace engine {

class Time {
public:
    static float deltaTime() { return static_cast<float>(delta_); }
    static double deltaTimeD() { return delta_; }
    static float unscaledDeltaTime() { return static_cast<float>(unscaledDelta_); }
    static double time() { return time_; }
    static double unscaledTime() { return unscaledTime_; }
    static float fixedDeltaTime() { return static_cast<float>(fixedDelta_); }
    // Seconds of game time per fixed step; must be positive (asserted; logged and refused otherwise).
    static void setFixedDeltaTime(double seconds);
    static float timeScale() { return timeScale_; }
    static void setTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
    static float maximumDeltaTime() { return static_cast<float>(maxDelta_); }
    static void setMaximumDeltaTime(double seconds) { maxDelta_ = seconds; }
    static uint64_t frameCount() { return frameCount_; }
    // Inside FixedUpdate, deltaTime() answers the fixed step.
    static bool inFixedStep() { return inFixedStep_; }

private:
    friend class World;
    static void reset();
    inline static double delta_ = 0;
    inline static double unscaledDelta_ = 0;
    inline static double time_ = 0;
    inline static double unscaledTime_ = 0;
    inline static double fixedDelta_ = 0.02;
    inline static double maxDelta_ = 1.0 / 3.0;
    inline static float timeScale_ = 1.0f;
    inline static uint64_t frameCount_ = 0;
    inline static bool inFixedStep_ = false;
};

} // namespace engine
