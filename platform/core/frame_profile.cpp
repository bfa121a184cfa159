/*
 * Splits a frame's time into phases by charging the time since the previous clock reading to the
 * phase that just ended. Closing the frame moves the sums into the last-frame and average tables,
 * then clears them.
 */
#include "platform/core/frame_profile.hpp"

namespace engine {

const char* FrameProfile::name(Phase p) {
    // Indexed by Phase, so the order must follow the enum.
    static const char* const names[Count] = {"input",         "fixed steps", "update",     "systems",
                                             "coroutines",    "late update", "world pass", "UI pass",
                                             "overlays, GUI", "end of frame"};
    return p >= 0 && p < Count ? names[p] : "?";
}

void FrameProfile::setEnabled(bool on) {
    if (on && !enabled_) {
        last_ms_.fill(0);
        avg_ms_.fill(0);
        frame_ms_.fill(0);
        frames_ = 0;
    }
    enabled_ = on;
}

void FrameProfile::markNow(Phase p) {
    const auto now = std::chrono::steady_clock::now();
    frame_ms_[p] += std::chrono::duration<double, std::milli>(now - last_).count();
    last_ = now;
}

void FrameProfile::end() {
    if (!enabled_) return;
    // About a second of frames at 60 a second; the first frame fills it at once.
    const double keep = frames_ == 0 ? 0.0 : 59.0 / 60.0;
    for (int p = 0; p < Count; ++p) {
        last_ms_[p] = frame_ms_[p];
        // With keep at 59/60, an average of 6 ms and a frame of 12 ms give 5.9 + 0.2 = 6.1 ms.
        avg_ms_[p] = avg_ms_[p] * keep + frame_ms_[p] * (1 - keep);
        frame_ms_[p] = 0;
    }
    ++frames_;
}

} // namespace engine
