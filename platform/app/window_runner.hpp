#pragma once
// The windowed game loop: opens the window (see window_sdl.hpp), installs the SDL2_mixer sound back end
// when an audio device is there, and runs World::step on the real clock (SDL's performance counter)
// with the render hook drawing the UI model, the simulated ads on top, and the F1 debug overlay.
//
// Each frame: beforeFrame, SDL events into Input, taps (ads first, then UI::pressAt), ImGui frame,
// World::step(real delta), overlays, present. While the window is minimised or unfocused the world is
// not stepped (WindowClock): the screen is redrawn as it stands at a capped rate, or not at all while
// minimised, and the game goes on where it was when the window is back.
#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

namespace engine {

struct WindowedOptions {
    std::string title;          // empty: Application::productName()
    double seconds = 0;         // real seconds before the run ends; 0: until the game quits
    std::string screenshotPath; // when set, the last drawn frame is written here as a PNG at the end
    double maxFps = 120;        // frames are held back to this rate (vsync may hold them more)
    int width = 1280;           // the window's size when it opens
    int height = 720;
    long long maxFrames = 0; // frames drawn before the run ends; 0: no limit (start-up timing)
    double clockRate = 1;    // game-clock seconds per real second (tests run scripted plays faster)
    // Called before each frame; false ends the run without that frame.
    std::function<bool()> beforeFrame;
    // Called after each frame's World::step; false makes it the last frame.
    std::function<bool()> afterFrame;
    // The player asked for full screen or the window (F11, Alt+Enter); the game keeps the choice in
    // its settings and applies it. Without it AppSettings::fullscreen is flipped directly.
    std::function<void(bool on)> setFullscreen;
    // Draw the world as it stands without stepping it (a replay shown at its last frame).
    bool freeze = false;
    // F12 or the debug overlay's button: the game writes a bug-report bundle with this screenshot (PNG).
    std::function<void(const std::string& png)> bugReport;
    // Extra lines for the F1 debug overlay (the game adds the ad controller's plan and decisions).
    std::function<std::vector<std::string>()> debugLines;
    // The browser build only, where runWindowed does not return (the browser runs the loop): called
    // once when the run has ended.
    std::function<void()> onEnd;
};

// The window's routing of a tap (the full-screen ad first, then the link panel, then the game UI under
// the rules of a tap) and of a navigation press (Window::Nav as a number). Recorded; a replay calls them.
void dispatchWindowTap(glm::vec2 tap, glm::vec2 screen);
void dispatchWindowNav(int nav, glm::vec2 screen);
// A left-button press or release from the window. A release is dispatched as a tap only when what is
// on top (a full-screen ad, the link panel, the scene) is what was there at its press: a finger held
// down as an ad appears or a level ends must not land on the new screen when it lifts.
void dispatchWindowPointer(glm::vec2 at, bool release, glm::vec2 screen);

// The first drawn frame is logged with its CLOCK_MONOTONIC time stamp and the time since the process
// started: "First frame drawn at 1234.567890 s (412 ms after the process started)".
//
// Runs until Application::Quit() (closing the window quits), `seconds` pass or a callback ends it,
// then closes the window and puts the null sound back end back. Returns false at once, having run no
// frame, when no window with an OpenGL 3.3 context can be opened (`error` says why), so the caller can
// run headless instead.
bool runWindowed(const WindowedOptions& options, std::string* error = nullptr);

} // namespace engine
