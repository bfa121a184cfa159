#include "platform/app/window_sdl.hpp"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/app/controls_sdl.hpp"
#include "platform/core/log.hpp"
#include "platform/input/input.hpp"
#include "platform/render/gl_context.hpp"
#include "platform/render/gl_imgui.hpp"
#include "platform/services/application.hpp"

namespace engine {

namespace {

constexpr float kUiFontPixels = 48.0f;        // bake size of a TrueType UI font
constexpr float kDefaultUiFontPixels = 26.0f; // ImGui's built-in font, baked at twice its design size
constexpr Sint16 kStickPress = 20000;         // stick deflection that counts as a navigation press
// The gap between the two thresholds stops a stick resting near the edge from firing repeatedly:
// at 15000 it neither presses nor re-arms.
constexpr Sint16 kStickRelease = 12000;       // and the one it must fall under before the next

// Bakes a font atlas on a worker thread, joined at the latest when it goes; in the browser inline (its
// main thread must not wait for a new worker to start).
class AtlasBake {
public:
    explicit AtlasBake(ImFontAtlas* atlas) {
#ifdef __EMSCRIPTEN__
        atlas->Build();
#else
        thread_ = std::thread([atlas] { atlas->Build(); });
#endif
    }
    ~AtlasBake() {
        join();
    }
    AtlasBake(const AtlasBake&) = delete;
    AtlasBake& operator=(const AtlasBake&) = delete;
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

// Reads SDL's last error, so call it straight after the SDL call that failed, before another one
// can replace the message.
void fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + SDL_GetError();
}

} // namespace

bool Window::createSurface(const Options& options, bool eglFirst, GlContextResult& context,
                           std::string* error) {
    std::string why;
    for (int attempt = 0; attempt < (eglFirst ? 2 : 1); ++attempt) {
        if (attempt == 1) { // SDL picks EGL or GLX when its video starts
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "0");
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) break;
            why += "; with GLX: ";
        }
        setGlWindowAttributes();
        window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   options.width, options.height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            why += std::string("cannot create the window: ") + SDL_GetError();
            continue;
        }
        // OpenGL 3.3 core, or ES 3.0 when asked (DZ_GL=es) or when no 3.3 core context can be made.
        std::string contextError;
        context = createGlContext(window_, GlApi::Auto, &contextError);
        if (context.context) return true;
        why += "no OpenGL context: " + contextError;
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (error) *error = why;
    return false;
}

ImFontAtlas* Window::startImGui() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    imgui_ = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // no imgui.ini in the working folder
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    io.Fonts->AddFontDefault();
    if (const char* path = std::getenv("DZ_UI_FONT"); path && std::filesystem::is_regular_file(path))
        uiFont_ = io.Fonts->AddFontFromFileTTF(path, kUiFontPixels);
    if (!uiFont_) {
        ImFontConfig big;
        big.SizePixels = kDefaultUiFontPixels;
        big.OversampleH = big.OversampleV = 2;
        std::strcpy(big.Name, "UI");
        uiFont_ = io.Fonts->AddFontDefault(&big);
    }
    return io.Fonts;
}

std::unique_ptr<Window> Window::open(const Options& options, std::string* error) {
    // High-DPI: a window of the asked size in screen points, drawn at the display's full pixel
    // density (the drawable is larger on such displays; the UI is laid out in points).
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    // On X11 the context comes through EGL rather than GLX unless SDL_VIDEO_X11_FORCE_EGL says
    // otherwise: with Mesa, GLX's start-up matches every visual of the server against every config of
    // the driver and SDL probes GLX with a throwaway context, which made the first frame about 20 ms
    // later (llvmpipe). Where EGL gives no window or no context, GLX as before.
    static bool eglOurs = false; // the hint is ours, not the environment's
    const bool eglFirst = eglOurs || SDL_GetHint(SDL_HINT_VIDEO_X11_FORCE_EGL) == nullptr;
    if (eglFirst) {
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        eglOurs = true;
    }
    std::unique_ptr<Window> w(new Window());
    // ImGui's font atlas is baked on a worker meanwhile: starting SDL's video, the window and the GL
    // context mostly waits for the display server and the driver's libraries. Joined (the local goes
    // first) before the window is, on every way out.
    ImFontAtlas* atlas = w->startImGui();
    AtlasBake bake(atlas);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fail(error, "no display");
        return nullptr;
    }
    w->videoStarted_ = true;
    // With no display SDL falls back to its offscreen driver: nobody would see that window, so it
    // counts as no display unless SDL_VIDEODRIVER asks for it (screenshots on machines without X).
    if (const char* driver = SDL_GetCurrentVideoDriver();
        driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !std::getenv("SDL_VIDEODRIVER")) {
        if (error) *error = std::string("no display (only SDL's ") + driver + " video driver)";
        return nullptr;
    }
    GlContextResult context;
    if (!w->createSurface(options, eglFirst, context, error)) return nullptr;
    w->gl_ = context.context;
    w->vsync_ = options.vsync && SDL_GL_SetSwapInterval(1) == 0;
    if (!options.vsync) SDL_GL_SetSwapInterval(0);
    bake.join();
    if (!ImGui_ImplSDL2_InitForOpenGL(w->window_, w->gl_)) {
        if (error) *error = "cannot start ImGui's SDL back end";
        return nullptr;
    }
    w->uiGl_ = GlImGuiRenderer::create(context.es, error);
    if (!w->uiGl_) return nullptr;
    const glm::vec2 sz = w->size();
    Application::setScreenSize(static_cast<int>(sz.x), static_cast<int>(sz.y));
    int drawW = 0, drawH = 0;
    SDL_GL_GetDrawableSize(w->window_, &drawW, &drawH);
    Debug::Log(std::string("Window ") + std::to_string(static_cast<int>(sz.x)) + "x" +
               std::to_string(static_cast<int>(sz.y)) + " (" + std::to_string(drawW) + "x" +
               std::to_string(drawH) + " pixels), vsync " + (w->vsync_ ? "on" : "off") + ", " +
               reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + ", OpenGL " +
               reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return w;
}

Window::~Window() {
    if (imgui_) {
        uiGl_.reset();
        if (ImGui::GetIO().BackendPlatformUserData) ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
    }
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Uses the same units as SDL's mouse events, which lets pumpEvents() flip y with it. The drawable
// can be larger on a high-DPI display.
glm::vec2 Window::size() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

namespace {

// The menu navigation press a key makes, if any.
std::optional<Window::Nav> navOfKey(SDL_Keycode key) {
    switch (key) {
    case SDLK_UP:
        return Window::Nav::Up;
    case SDLK_DOWN:
        return Window::Nav::Down;
    case SDLK_LEFT:
        return Window::Nav::Left;
    case SDLK_RIGHT:
        return Window::Nav::Right;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE:
        return Window::Nav::Submit;
    case SDLK_ESCAPE:
        return Window::Nav::Back;
    case SDLK_TAB:
        return Window::Nav::Info;
    default:
        return std::nullopt;
    }
}

// The menu navigation press a controller button makes, if any.
std::optional<Window::Nav> navOfButton(Uint8 button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return Window::Nav::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return Window::Nav::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return Window::Nav::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return Window::Nav::Right;
    case SDL_CONTROLLER_BUTTON_A:
        return Window::Nav::Submit;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_START:
        return Window::Nav::Back;
    case SDL_CONTROLLER_BUTTON_Y:
        return Window::Nav::Info;
    default:
        return std::nullopt;
    }
}

bool isCtrl(SDL_Keycode key) {
    return key == SDLK_LCTRL || key == SDLK_RCTRL;
}

} // namespace

void Window::startControllers() {
    if (controllersStarted_) return;
    controllersStarted_ = true;
    // Controllers for menu navigation (and the controls kit's); none present is fine.
    startGameControllers();
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_IsGameController(i)) SDL_GameControllerOpen(i);
}

void Window::pumpEvents() {
    if (presented_) startControllers();
    const float height = size().y;
    bool pointerChanged = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        ImGui_ImplSDL2_ProcessEvent(&e);
        // Keys typed into an ImGui text box (the inspector's fields) stay out of the game.
        if (e.type == SDL_KEYDOWN && ImGui::GetIO().WantTextInput) continue;
        feedControls(e, size());
        pointerChanged |= handleEvent(e, height);
    }
    publishPointerAndFire(pointerChanged, height);
}

bool Window::handleEvent(const SDL_Event& e, float height) {
    switch (e.type) {
    case SDL_QUIT:
        Application::Quit();
        return false;
    case SDL_WINDOWEVENT:
        onWindowEvent(e.window);
        return false;
    case SDL_KEYDOWN:
        onKeyDown(e.key);
        return false;
    case SDL_KEYUP:
        if (isCtrl(e.key.keysym.sym)) ctrlHeld_ = false;
        if (KeyCode k = keyFromSdl(e.key.keysym.sym); k != KeyCode::None) Input::releaseKey(k);
        return false;
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_IsGameController(e.cdevice.which)) SDL_GameControllerOpen(e.cdevice.which);
        return false;
    case SDL_CONTROLLERBUTTONDOWN:
        if (const auto nav = navOfButton(e.cbutton.button)) nav_.push_back(*nav);
        return false;
    case SDL_CONTROLLERAXISMOTION:
        onStick(e.caxis);
        return false;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        onMouse(e, height);
        return true;
    default:
        return false;
    }
}

void Window::onWindowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        Application::setScreenSize(w.data1, w.data2);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        Application::Quit();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        clockEvents_.push_back(WindowClock::Event::FocusGained);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        clockEvents_.push_back(WindowClock::Event::FocusLost);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
        clockEvents_.push_back(WindowClock::Event::Minimised);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
        clockEvents_.push_back(WindowClock::Event::Restored);
        break;
    default:
        break;
    }
}

void Window::onKeyDown(const SDL_KeyboardEvent& key) {
    const SDL_Keycode sym = key.keysym.sym;
    if (isCtrl(sym)) ctrlHeld_ = true;
    if (key.repeat) return;
    if (sym == SDLK_F1) debugToggle_ = true;
    if (sym == SDLK_F12) bugReport_ = true;
    if (sym == SDLK_F2) inspectorToggle_ = true;
    if (sym == SDLK_F11 || ((key.keysym.mod & KMOD_ALT) && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER))) {
        fullscreenToggle_ = true;
        return;
    }
    if (const auto nav = navOfKey(sym)) nav_.push_back(*nav);
    if (KeyCode k = keyFromSdl(sym); k != KeyCode::None) Input::pressKey(k);
}

void Window::onStick(const SDL_ControllerAxisEvent& axis) {
    // One press per push of the stick past the threshold; it must come back before the next.
    const bool horizontal = axis.axis == SDL_CONTROLLER_AXIS_LEFTX;
    if (!horizontal && axis.axis != SDL_CONTROLLER_AXIS_LEFTY) return;
    int& state = horizontal ? stickX_ : stickY_;
    const Sint16 v = axis.value;
    if (state == 0 && (v > kStickPress || v < -kStickPress)) {
        state = v > 0 ? 1 : -1;
        if (horizontal)
            nav_.push_back(state > 0 ? Nav::Right : Nav::Left);
        else
            nav_.push_back(state > 0 ? Nav::Down : Nav::Up); // SDL's y grows downwards
    } else if (state != 0 && v < kStickRelease && v > -kStickRelease) {
        state = 0;
    }
}

void Window::onMouse(const SDL_Event& e, float height) {
    if (e.type == SDL_MOUSEMOTION) {
        if (e.motion.xrel != 0 || e.motion.yrel != 0) keyboardMode_ = false;
        pointer_ = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
        return;
    }
    pointer_ = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
    if (e.type == SDL_MOUSEBUTTONDOWN) {
        keyboardMode_ = false;
        // A finger's copy of a click (SDL_TOUCH_MOUSEID) does not hold the trigger: fingers fire
        // through the fire button (the controls kit), and a thumb on the joystick must not shoot.
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) leftHeld_ = true;
        if (e.button.button == SDL_BUTTON_LEFT) {
            Input::pressKey(KeyCode::Mouse0);
            if (!ImGui::GetIO().WantCaptureMouse)
                taps_.push_back(
                    {{static_cast<float>(e.button.x), height - static_cast<float>(e.button.y)}, false});
        }
        if (e.button.button == SDL_BUTTON_RIGHT) Input::pressKey(KeyCode::Mouse1);
        return;
    }
    if (e.button.button == SDL_BUTTON_LEFT) {
        leftHeld_ = false;
        Input::releaseKey(KeyCode::Mouse0);
        if (!ImGui::GetIO().WantCaptureMouse)
            taps_.push_back(
                {{static_cast<float>(e.button.x), height - static_cast<float>(e.button.y)}, true});
    }
    if (e.button.button == SDL_BUTTON_RIGHT) Input::releaseKey(KeyCode::Mouse1);
}

void Window::publishPointerAndFire(bool pointerChanged, float height) {
    // The axes come from the controls kit alone (feedControls above), which maps keys, mouse motion
    // and sticks through the scene's widgets. Values are written here only when this device changed
    // them, so a script driving the same buttons in the window is not overwritten every frame.
    if (pointerChanged) Input::setPointer({pointer_.x, height - pointer_.y}, leftHeld_);
    if (const bool fire = leftHeld_ || ctrlHeld_; fire != fireHeld_) {
        Input::setButton("Fire1", fire);
        fireHeld_ = fire;
    }
}

// Keyboard mode starts here, not in the pump, so the focus ring depends on this being called. A
// key press therefore wins over mouse motion from the same pump.
std::vector<Window::Nav> Window::takeNavigation() {
    if (!nav_.empty()) keyboardMode_ = true;
    std::vector<Nav> out;
    out.swap(nav_);
    return out;
}

// Cheap to call repeatedly, since an unchanged state returns at once. After a failure fullscreen_
// keeps its old value, so the next call tries again.
void Window::setFullscreen(bool on) {
    if (on == fullscreen_) return;
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Debug::LogWarning(std::string("Cannot switch full screen: ") + SDL_GetError());
        return;
    }
    fullscreen_ = on;
}

// Reading clears the flag, so two presses between calls count as one request.
bool Window::takeFullscreenToggle() {
    const bool t = fullscreenToggle_;
    fullscreenToggle_ = false;
    return t;
}

std::vector<WindowClock::Event> Window::takeClockEvents() {
    std::vector<WindowClock::Event> out;
    out.swap(clockEvents_);
    return out;
}

std::vector<Window::PointerEdge> Window::takeTaps() {
    std::vector<PointerEdge> out;
    out.swap(taps_);
    return out;
}

bool Window::takeInspectorToggle() {
    const bool t = inspectorToggle_;
    inspectorToggle_ = false;
    return t;
}

bool Window::takeBugReport() {
    const bool t = bugReport_;
    bugReport_ = false;
    return t;
}

bool Window::takeDebugToggle() {
    const bool t = debugToggle_;
    debugToggle_ = false;
    return t;
}

void Window::beginFrame() {
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Window::endFrame(bool keepPixels) {
    ImGui::Render();
    uiGl_->render(ImGui::GetDrawData());
    if (keepPixels) {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        const size_t row = static_cast<size_t>(w) * 4;
        std::vector<unsigned char> bottomUp(row * h);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        lastFrame_.resize(bottomUp.size());
        for (int y = 0; y < h; ++y)
            std::memcpy(lastFrame_.data() + row * y, bottomUp.data() + row * (h - 1 - y), row);
        lastFrameSize_ = {w, h};
    }
    SDL_GL_SwapWindow(window_);
    presented_ = true;
}

} // namespace engine
