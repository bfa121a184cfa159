#pragma once
// The game standing still under another screen, as a phone's game does under a full-screen ad: while
// any source covers the game, World::step runs a still frame. Real time goes on (Time::unscaledTime,
// the frame pollers and the main-thread queue: the ad networks' own timers, downloads), input is
// sampled and dropped, and the world and the UI are drawn as they stand; no game time passes (no
// fixed steps, no Update, LateUpdate or OnGUI, no engine systems, no coroutines or repeating calls,
// realtime waits included) and the time scale is left as the game set it. The game goes on where it
// was on the first frame after the cover has gone.
//
// The frame on which the cover goes away still stands still: the press or key that closed the ad
// belongs to the ad, not to the game underneath.
//
// The window being away (minimised, unfocused) is the window shell's own stand-still (WindowClock):
// the world is not stepped at all, so the ads' timers stop too. This one keeps them running.
//
//   const auto id = StandStill::addSource([this] { return shown_; });   // a full-screen ad
//   StandStill::removeSource(id);
//
// Main thread only.
#include <functional>

namespace engine {

class StandStill {
public:
    using Id = unsigned;
    // `covers` answers whether the source covers the game now; it is asked at least once a frame.
    static Id addSource(std::function<bool()> covers);
    static void removeSource(Id id);
    // Whether the current frame stands still (decided once a frame by World::step).
    static bool active();
    // Whether a source covers the game right now.
    static bool covered();
    // Called with the new state each time active() changes (the audio module pauses game sounds).
    static void addListener(std::function<void(bool standingStill)> fn);

    // World::step: decides the frame after input and the pollers ran; true for a still frame.
    static bool beginFrame();
    // World::step, at the end of every frame.
    static void endFrame();
    // World::reset: the game runs again (sources stay with their owners; listeners stay).
    static void reset();
};

} // namespace engine
