/*
 * Reduces the window's events to two flags and steps the world only while both allow it. onEvent()
 * marks the moment the clock starts again, and the next frame() that steps uses up the mark.
 */
#include "platform/app/window_clock.hpp"

#include <algorithm>

#include "platform/core/world.hpp"

namespace engine {

void WindowClock::onEvent(Event e) {
    const bool wasRunning = running();
    switch (e) {
    case Event::FocusGained:
        focused_ = true;
        break;
    case Event::FocusLost:
        focused_ = false;
        break;
    case Event::Minimised:
        minimised_ = true;
        break;
    case Event::Restored:
        minimised_ = false;
        break;
    }
    // A window restored without the focus is still not running, so the mark waits for FocusGained.
    if (!wasRunning && running()) resumed_ = true;
}

bool WindowClock::frame(double realDelta) {
    if (!running()) return false;
    double dt = std::max(realDelta, 0.0);
    // The delta spans the time away: the first frame back counts one still frame at most.
    if (resumed_) dt = std::min(dt, 1.0 / kStillFps);
    // Cleared once used: after 30 seconds away one frame steps 0.1 s at most, and later frames are
    // uncapped.
    resumed_ = false;
    World::step(dt);
    return true;
}

double WindowClock::minFrameSeconds(double maxFps) const {
    if (minimised_) return kHiddenPollSeconds;
    if (!running()) return 1.0 / kStillFps;
    return maxFps > 0 ? 1.0 / maxFps : 0.0;
}

} // namespace engine
