#pragma once
// The desktop window: an SDL2 window with an OpenGL 3.3 core context and a Dear ImGui context, and
// the SDL event pump that feeds Input.
//
// Input mapping (pumpEvents):
// - keys with a KeyCode go to Input::pressKey / releaseKey (key repeats are ignored);
// - every event also goes to the on-screen controls kit (feedControls), which alone works out the
//   axes: W/A/S/D, the arrows, mouse motion and the sticks ("Horizontal", "Vertical", "Mouse X",
//   "Mouse Y"), through the scene's widgets (platform/input/controls.hpp);
// - the pointer (origin bottom-left, window pixels) and the left button go to Input::setPointer;
//   the mouse buttons are also the keys Mouse0 / Mouse1;
// - the left mouse button or either Ctrl key holds the button "Fire1";
// - left-button presses and releases are collected in order for takeTaps() unless the debug overlay
//   has the mouse (a release is a tap; its press tells what was on screen when it began);
// - closing the window calls Application::Quit(); its size goes to Application::setScreenSize;
// - menu navigation (takeNavigation): arrow keys, a controller's d-pad or left stick move the focus,
//   Enter, keypad Enter, Space or the controller's A press, Escape, the controller's B or Start go
//   back; Tab or the controller's Y is the screen's second action (Info: the game's briefing). Arrow
//   keys still reach the kit as well; mouse motion or a click ends keyboard mode.
// - setFullscreen() follows AppSettings;
//   F11 or Alt+Enter asks for the other state (takeFullscreenToggle; Alt+Enter is then no Enter).
// - focus gained or lost, minimised and restored are collected for the clock (takeClockEvents).
//
// A value is written only when the device changed it (so a script can drive the same names).
// One window per process; main thread only.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/app/window_clock.hpp"

struct SDL_Window;
struct SDL_WindowEvent;
struct SDL_KeyboardEvent;
struct SDL_ControllerAxisEvent;
union SDL_Event;
struct ImFont;
struct ImFontAtlas;

namespace engine {

struct GlContextResult;
class GlImGuiRenderer;

class Window {
public:
    struct Options {
        std::string title;
        int width = 1280;
        int height = 720;
        bool vsync = true;
    };
    // Null, with the reason in `error`, when there is no display or no OpenGL 3.3 context; nothing is
    // left initialised then. SDL's offscreen driver counts as no display unless SDL_VIDEODRIVER names it.
    static std::unique_ptr<Window> open(const Options& options, std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The events since the last pump. The first pump after a presented frame starts the game
    // controllers (startControllers()).
    void pumpEvents();
    // Starts SDL's game controller support and opens the controllers present; later ones open as they
    // arrive. Left out of the window's opening, so the first frame does not wait for it; idempotent.
    void startControllers();
    enum class Nav { Up, Down, Left, Right, Submit, Back, Info };
    // Navigation presses since the last call, in order.
    std::vector<Nav> takeNavigation();
    // Whether the player last used keys or a controller (the focus ring shows) rather than the mouse.
    bool keyboardMode() const { return keyboardMode_; }
    // Borderless full screen on the current display, or back to the window.
    void setFullscreen(bool on);
    // A left-button press or release at a point (bottom-left origin).
    struct PointerEdge {
        glm::vec2 at;
        bool release = false;
    };
    // The left button's presses and releases since the last call, in order.
    std::vector<PointerEdge> takeTaps();
    // Whether F1 went down since the last call.
    bool takeDebugToggle();
    // Whether F12 (write a bug report) went down since the last call.
    bool takeBugReport();
    // Whether F2 (the inspector) went down since the last call.
    bool takeInspectorToggle();
    // Whether F11 or Alt+Enter went down since the last call.
    bool takeFullscreenToggle();
    // Focus and minimise changes since the last call, in order.
    std::vector<WindowClock::Event> takeClockEvents();

    // Starts an ImGui frame and clears the screen.
    void beginFrame();
    // Draws ImGui's lists and presents the frame. With keepPixels, the drawn frame is read back first
    // (lastFrame(): RGBA rows, top row first, lastFrameSize() pixels).
    void endFrame(bool keepPixels = false);
    const std::vector<unsigned char>& lastFrame() const { return lastFrame_; }
    glm::ivec2 lastFrameSize() const { return lastFrameSize_; }

    // The font game text is drawn with (a large bake for crisp scaling; the debug overlay keeps
    // ImGui's small default). Set DZ_UI_FONT to a TrueType file to use that instead.
    ImFont* uiFont() const { return uiFont_; }

    glm::vec2 size() const; // window size in pixels (the UI's screen size)
    bool vsync() const { return vsync_; }
    SDL_Window* sdlWindow() const { return window_; }

private:
    Window() = default;
    // The window and its current GL context (with `eglFirst`, through EGL and then, failing that,
    // GLX); false with the reason.
    bool createSurface(const Options& options, bool eglFirst, GlContextResult& context, std::string* error);
    // ImGui's context, style and fonts (the UI font too); the atlas they are baked into is not built.
    ImFontAtlas* startImGui();
    // One event of the pump; true when it moved the pointer or changed a button.
    bool handleEvent(const SDL_Event& e, float height);
    void onWindowEvent(const SDL_WindowEvent& w);
    void onKeyDown(const SDL_KeyboardEvent& key);
    void onStick(const SDL_ControllerAxisEvent& axis);
    void onMouse(const SDL_Event& e, float height);
    // After the pump: the pointer and "Fire1", where this device changed them.
    void publishPointerAndFire(bool pointerChanged, float height);
    SDL_Window* window_ = nullptr;
    void* gl_ = nullptr;
    bool videoStarted_ = false;       // SDL's video subsystem is ours to quit
    bool presented_ = false;          // a frame has been presented
    bool controllersStarted_ = false; // startControllers() ran
    bool imgui_ = false;
    std::unique_ptr<GlImGuiRenderer> uiGl_; // draws ImGui's lists
    ImFont* uiFont_ = nullptr;
    bool vsync_ = false;
    std::vector<PointerEdge> taps_;
    bool debugToggle_ = false;
    bool bugReport_ = false;
    bool inspectorToggle_ = false;
    bool fullscreenToggle_ = false;
    std::vector<WindowClock::Event> clockEvents_;
    std::vector<Nav> nav_;
    bool keyboardMode_ = false;
    bool fullscreen_ = false;
    int stickX_ = 0, stickY_ = 0; // left stick past the threshold: -1, 0, 1
    bool ctrlHeld_ = false;
    bool leftHeld_ = false;
    bool fireHeld_ = false;
    glm::vec2 pointer_{0.0f}; // window pixels, origin top-left as SDL reports it
    std::vector<unsigned char> lastFrame_;
    glm::ivec2 lastFrameSize_{0, 0};
};

} // namespace engine
