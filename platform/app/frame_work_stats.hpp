#pragma once
// The CPU work of each drawn frame in a window or on the page: from the frame's start (after the
// events) to the hand-over of the picture (before the buffer swap), so the figure is the game's own
// work, not the wait for the screen; the 3D drawing (building and issuing the draw calls) is also
// counted apart, since how much of it lands on the CPU depends on the GL underneath. On when
// DZ_FRAME_STATS is set (bench/web_frame_ratio.py compares the desktop and browser builds with it):
// every 60 drawn frames a log line
//   "Frame work: 60 frames, median 4.10 ms, p90 5.20 ms; 3D drawing median 2.00 ms; the rest median 2.10 ms"
#include <chrono>
#include <vector>

namespace engine {

class FrameWorkStats {
public:
    FrameWorkStats(); // reads DZ_FRAME_STATS
    bool enabled() const { return enabled_; }
    void frameStart();
    void drawStart();
    void drawEnd();
    // Ends the frame (before the swap); writes the line when a batch is full.
    void frameEnd();

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_ = false;
    Clock::time_point frame_{}, draw_{};
    double drawMs_ = 0;
    std::vector<double> total_, drawing_, rest_;
};

} // namespace engine
