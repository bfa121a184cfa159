#pragma once
// The windowed game's clock and frame pace, by the window's state. While the window is minimised or
// has lost the focus the game clock stands still: the world is not stepped, so no game time passes
// and nothing that counts it (timers, coroutines, the simulated ads' load and close times) moves on.
// The frame then shows the world as it stands, at a capped rate (none at all while minimised), and
// when the window is back the game goes on from where it was: the time away is not a frame's delta.
//
// The window feeds it the focus and minimise events; tests feed the same events without a window.
// Main thread only.
namespace engine {

class WindowClock {
public:
    enum class Event { FocusGained, FocusLost, Minimised, Restored };
    static constexpr double kStillFps = 10;           // drawing rate while the clock stands still
    static constexpr double kHiddenPollSeconds = 0.1; // event polling while minimised

    void onEvent(Event e);
    // Focused and not minimised: real time is game time.
    bool running() const { return focused_ && !minimised_; }
    // Whether the frame is drawn at all (not while minimised).
    bool drawing() const { return !minimised_; }

    // One frame of `realDelta` seconds since the previous frame: steps the world by it while the
    // clock runs; otherwise the world stands still. The first frame after the clock runs again steps
    // by no more than the real time since it resumed. True when the world was stepped.
    bool frame(double realDelta);

    // The least real time a frame should take at this state: 1 / maxFps while running (0: no cap),
    // 1 / kStillFps while standing still, kHiddenPollSeconds while minimised.
    double minFrameSeconds(double maxFps) const;

private:
    bool focused_ = true; // a new window is in use until it says otherwise
    bool minimised_ = false;
    bool resumed_ = false; // the clock ran again since the last frame
};

} // namespace engine
