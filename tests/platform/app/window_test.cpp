// The desktop window's input and frame loop in a real SDL window with a GL context (SDL's offscreen
// driver, so no display server is needed): keys and a virtual game controller become navigation
// presses, F11 and Alt+Enter the full-screen toggle, and focus and minimise events sent to the
// running loop stop the game clock until the window is back. Skipped where no window can be made.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/link_overlay.hpp"
#include "platform/app/window_runner.hpp"
#include "platform/app/window_sdl.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/input/controls.hpp"
#include "platform/input/input.hpp"
#include "platform/render/camera.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/app_settings.hpp"
#include "platform/services/application.hpp"
#include "platform/services/simulated_ads.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;
using Nav = Window::Nav;

namespace {

class WindowTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        testing_support::systemGraphicsUsed = true; // every case opens a window
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // An offscreen window never has the keyboard focus, which SDL wants for controller events.
        ::setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    }
    void TearDown() override {
        AppSettings::current() = AppSettings();
        EngineTest::TearDown();
    }
    std::unique_ptr<Window> open() {
        std::string error;
        Window::Options o;
        o.width = 640;
        o.height = 360;
        auto w = Window::open(o, &error);
        if (!w) SDL_Quit();
        windowError = error;
        return w;
    }
    std::string windowError;
};

SDL_Event keyDown(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

} // namespace

TEST_F(WindowTest, KeysAndAControllerBecomeNavigationPresses) {
    auto window = open();
    if (!window) GTEST_SKIP() << "no window can be made here: " << windowError;

    struct KeyCase {
        SDL_Keycode key;
        Uint16 mod;
        std::vector<Nav> nav;
        bool fullscreenToggle;
    };
    const std::vector<KeyCase> keys = {
        {SDLK_UP, KMOD_NONE, {Nav::Up}, false},
        {SDLK_DOWN, KMOD_NONE, {Nav::Down}, false},
        {SDLK_LEFT, KMOD_NONE, {Nav::Left}, false},
        {SDLK_RIGHT, KMOD_NONE, {Nav::Right}, false},
        {SDLK_RETURN, KMOD_NONE, {Nav::Submit}, false},
        {SDLK_KP_ENTER, KMOD_NONE, {Nav::Submit}, false},
        {SDLK_SPACE, KMOD_NONE, {Nav::Submit}, false},
        {SDLK_ESCAPE, KMOD_NONE, {Nav::Back}, false},
        {SDLK_TAB, KMOD_NONE, {Nav::Info}, false},
        {SDLK_w, KMOD_NONE, {}, false},
        {SDLK_F11, KMOD_NONE, {}, true},
        {SDLK_RETURN, KMOD_LALT, {}, true}, // Alt+Enter is the toggle, not an Enter
    };
    for (const KeyCase& c : keys) {
        SCOPED_TRACE(std::string(SDL_GetKeyName(c.key)) + (c.mod ? " with Alt" : ""));
        SDL_Event e = keyDown(c.key, c.mod);
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
        window->pumpEvents();
        EXPECT_EQ(window->takeNavigation(), c.nav);
        EXPECT_EQ(window->takeFullscreenToggle(), c.fullscreenToggle);
    }
    EXPECT_TRUE(window->keyboardMode());

    // A game controller: SDL's virtual joystick with the standard layout, after a first frame (the
    // window starts its controller support then).
    window->beginFrame();
    window->endFrame();
    window->pumpEvents();
    window->takeNavigation();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) GTEST_SKIP() << "no virtual controller: " << SDL_GetError();
    SDL_Joystick* joy = SDL_JoystickOpen(index);
    ASSERT_NE(joy, nullptr) << SDL_GetError();
    window->pumpEvents(); // the window opens the controller as it arrives
    window->takeNavigation();

    struct PadCase {
        const char* what;
        std::vector<std::pair<int, Sint16>> buttons; // button, 1 down / 0 up, in order
        std::vector<std::pair<int, Sint16>> axes;    // axis, value, in order
        std::vector<Nav> nav;
    };
    const std::vector<PadCase> pad = {
        {"d-pad up", {{SDL_CONTROLLER_BUTTON_DPAD_UP, 1}, {SDL_CONTROLLER_BUTTON_DPAD_UP, 0}}, {}, {Nav::Up}},
        {"d-pad right",
         {{SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0}},
         {},
         {Nav::Right}},
        {"A presses", {{SDL_CONTROLLER_BUTTON_A, 1}, {SDL_CONTROLLER_BUTTON_A, 0}}, {}, {Nav::Submit}},
        {"B goes back", {{SDL_CONTROLLER_BUTTON_B, 1}, {SDL_CONTROLLER_BUTTON_B, 0}}, {}, {Nav::Back}},
        {"Start goes back (pauses)",
         {{SDL_CONTROLLER_BUTTON_START, 1}, {SDL_CONTROLLER_BUTTON_START, 0}},
         {},
         {Nav::Back}},
        {"Y is the second action",
         {{SDL_CONTROLLER_BUTTON_Y, 1}, {SDL_CONTROLLER_BUTTON_Y, 0}},
         {},
         {Nav::Info}},
        {"X does nothing", {{SDL_CONTROLLER_BUTTON_X, 1}, {SDL_CONTROLLER_BUTTON_X, 0}}, {}, {}},
        {"stick left once per push", {}, {{SDL_CONTROLLER_AXIS_LEFTX, -30000}}, {Nav::Left}},
        {"held past the threshold: no repeat", {}, {{SDL_CONTROLLER_AXIS_LEFTX, -25000}}, {}},
        {"back to the centre, then down",
         {},
         {{SDL_CONTROLLER_AXIS_LEFTX, 0}, {SDL_CONTROLLER_AXIS_LEFTY, 30000}},
         {Nav::Down}},
        {"a small push is no press",
         {},
         {{SDL_CONTROLLER_AXIS_LEFTY, 0}, {SDL_CONTROLLER_AXIS_LEFTX, 9000}},
         {}},
        {"the right stick looks, never navigates", {}, {{SDL_CONTROLLER_AXIS_RIGHTX, 32000}}, {}},
    };
    for (const PadCase& c : pad) {
        SCOPED_TRACE(c.what);
        std::vector<Nav> got;
        // One change per pump: SDL reports a virtual device's state as it stands at each update.
        for (auto [button, down] : c.buttons) {
            SDL_JoystickSetVirtualButton(joy, button, static_cast<Uint8>(down));
            window->pumpEvents();
            for (Nav n : window->takeNavigation())
                got.push_back(n);
        }
        for (auto [axis, value] : c.axes) {
            SDL_JoystickSetVirtualAxis(joy, axis, value);
            window->pumpEvents();
            for (Nav n : window->takeNavigation())
                got.push_back(n);
        }
        EXPECT_EQ(got, c.nav);
    }
    SDL_JoystickClose(joy);
    SDL_JoystickDetachVirtual(index);
    window.reset();
    SDL_Quit();
}

// Game controller support starts with the first pump after a presented frame, so the first frame does
// not wait for it: a controller plugged in before then works from that pump on, and one plugged in
// later opens as it arrives.
TEST_F(WindowTest, ControllersStartAfterTheFirstFrameAndStillOpenAsTheyArrive) {
    auto window = open();
    if (!window) GTEST_SKIP() << "no window can be made here: " << windowError;
    const auto attach = [] {
        return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                         SDL_CONTROLLER_BUTTON_MAX, 0);
    };
    // One press and release of `button` on the device at `index`, a pump for each.
    const auto press = [&](int index, int button) {
        SDL_Joystick* joy = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
        std::vector<Nav> got;
        for (Uint8 down : {1, 0}) {
            if (joy) SDL_JoystickSetVirtualButton(joy, button, down);
            window->pumpEvents();
            for (Nav n : window->takeNavigation())
                got.push_back(n);
        }
        return got;
    };
    const int first = attach();
    if (first < 0) GTEST_SKIP() << "no virtual controller: " << SDL_GetError();
    window->pumpEvents();
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_GAMECONTROLLER)) << "before the first frame";

    window->beginFrame();
    window->endFrame();
    window->pumpEvents();
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_GAMECONTROLLER));
    window->takeNavigation();
    EXPECT_EQ(press(first, SDL_CONTROLLER_BUTTON_A), std::vector<Nav>{Nav::Submit});

    const int second = attach(); // plugged in while the game runs
    ASSERT_GE(second, 0) << SDL_GetError();
    window->pumpEvents();
    window->takeNavigation();
    EXPECT_EQ(press(second, SDL_CONTROLLER_BUTTON_B), std::vector<Nav>{Nav::Back});

    SDL_JoystickDetachVirtual(second);
    SDL_JoystickDetachVirtual(first);
    window.reset();
    SDL_Quit();
}

TEST_F(WindowTest, ScreenAndCameraFollowTheWindowsSizeAndAspect) {
    auto window = open();
    if (!window) GTEST_SKIP() << "no window can be made here: " << windowError;
    auto& cam = GameObject::Create("Main Camera").AddComponent<Camera>();
    cam.isMain = true;
    struct Size {
        int w, h;
    };
    for (Size s : {Size{1920, 1080}, Size{1024, 768}, Size{2560, 1080}, Size{800, 600}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        SDL_SetWindowSize(window->sdlWindow(), s.w, s.h);
        window->pumpEvents();
        EXPECT_EQ(window->size(), glm::vec2(s.w, s.h));
        EXPECT_EQ(Application::screenWidth(), s.w);
        EXPECT_EQ(Application::screenHeight(), s.h);
        EXPECT_FLOAT_EQ(cam.aspect(), static_cast<float>(s.w) / static_cast<float>(s.h));
    }
    window.reset();
    SDL_Quit();
}

TEST_F(WindowTest, FocusAndMinimiseEventsStopTheRunningClockUntilTheWindowIsBack) {
    // The loop itself, given the events a desktop would send: a few frames, focus lost for half a
    // second of real time, focus back, minimised, restored, a few frames. A phase where the clock
    // runs lasts its time and at least kRunningLoops frames, however slowly a loaded machine draws.
    struct Phase {
        Uint8 event; // sent at the start of the phase (0: none)
        double seconds;
        bool clockRuns;
    };
    const std::vector<Phase> phases = {
        {0, 0.3, true},
        {SDL_WINDOWEVENT_FOCUS_LOST, 0.5, false},
        {SDL_WINDOWEVENT_FOCUS_GAINED, 0.3, true},
        {SDL_WINDOWEVENT_MINIMIZED, 0.5, false},
        {SDL_WINDOWEVENT_RESTORED, 0.3, true},
    };
    constexpr int kRunningLoops = 6;
    struct Seen {
        double unscaled;
        unsigned long long frames;
        int loops;
        double secondLoopAt, lastLoopAt; // real time at the phase's second and last loops
    };
    std::vector<Seen> seen(phases.size(), Seen{});
    size_t phase = 0;
    bool started = false;
    Uint64 phaseStart = 0;
    WindowedOptions o;
    o.width = 640;
    o.height = 360;
    o.maxFps = 60;
    o.beforeFrame = [&] {
        const Uint64 now = SDL_GetPerformanceCounter();
        const double f = static_cast<double>(SDL_GetPerformanceFrequency());
        const bool phaseOver = static_cast<double>(now - phaseStart) / f >= phases[phase].seconds &&
                               (!phases[phase].clockRuns || seen[phase].loops >= kRunningLoops);
        if (!started || phaseOver) {
            // No frame's delta is cut to the usual third of a second: a loaded machine's slow frames
            // still count in full, so game time can be held against real time below.
            if (!started) Time::setMaximumDeltaTime(3600);
            if (started) {
                seen[phase].unscaled = Time::unscaledTime() - seen[phase].unscaled;
                seen[phase].frames = Time::frameCount() - seen[phase].frames;
                if (++phase == phases.size()) return false;
            }
            started = true;
            phaseStart = now;
            seen[phase] = {Time::unscaledTime(), static_cast<unsigned long long>(Time::frameCount()), 0, 0,
                           0};
            if (phases[phase].event) {
                SDL_Event e = windowEvent(phases[phase].event);
                SDL_PushEvent(&e);
            }
        }
        const double at = static_cast<double>(now) / f;
        if (++seen[phase].loops == 2) seen[phase].secondLoopAt = at;
        seen[phase].lastLoopAt = at;
        return true;
    };
    std::string error;
    if (!runWindowed(o, &error)) GTEST_SKIP() << "no window can be made here: " << error;
    ASSERT_EQ(phase, phases.size());
    for (size_t i = 0; i < phases.size(); ++i) {
        SCOPED_TRACE("phase " + std::to_string(i));
        if (phases[i].clockRuns) {
            EXPECT_GT(seen[i].frames, 3u);
            // Every frame after the first steps by its real delta, so game time covers at least the
            // real time from the second loop to the last (the first back steps one still frame at most).
            EXPECT_GE(seen[i].unscaled, seen[i].lastLoopAt - seen[i].secondLoopAt);
            EXPECT_GT(seen[i].unscaled, 0.0);
        } else {
            // The event reaches the loop in the phase's first frame; after it, nothing moves.
            EXPECT_LE(seen[i].frames, 1u);
            EXPECT_LE(seen[i].unscaled, 0.05);
            // Capped: at most the still rate (plus the first frame), not the 60 of a running loop.
            EXPECT_LE(seen[i].loops, static_cast<int>(phases[i].seconds * 10 + 3));
        }
    }
}

TEST_F(WindowTest, EscapeOrTheControllersBClosesTheTestAdThenTheLinkPanel) {
    SimulatedAdsSettings settings;
    settings.analyticsFile = "";
    settings.autoCloseSeconds = 0; // as in a window: the ad waits for its Close
    for (auto& n : settings.networks) {
        n.delaySeconds = 0.05;
        n.fillProbability = 1.0;
    }
    SimulatedAds& ads = AdClients::installSimulated(settings);
    AdClients::setFrameClock([] { return static_cast<double>(Time::unscaledDeltaTime()); });

    // Each step waits for its condition, then sends its press; the run ends after the last.
    enum class Press { None, Escape, PadB };
    struct Step {
        const char* what;
        std::function<bool()> ready;
        std::function<void()> setUp;
        Press press;
    };
    int pad = -1;
    SDL_Joystick* joy = nullptr;
    bool pressedB = false;
    std::vector<Step> steps = {
        {"splash up", [&] { return true; }, [] { AdClients::startApp().ShowSplash(); }, Press::None},
        {"Escape closes it", [&] { return ads.currentlyShowing().has_value(); }, [] {}, Press::Escape},
        {"link panel up", [&] { return !ads.currentlyShowing(); },
         [] { LinkOverlay::show("https://example.com/x"); }, Press::None},
        {"B closes it", [&] { return LinkOverlay::showing(); }, [] {}, Press::PadB},
        {"done", [&] { return !LinkOverlay::showing(); }, [] {}, Press::None},
    };
    size_t next = 0;
    int frames = 0;
    WindowedOptions o;
    o.width = 640;
    o.height = 360;
    o.beforeFrame = [&] {
        if (++frames > 600) return false; // 5 s at most
        if (pad < 0) {
            pad = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                            SDL_CONTROLLER_BUTTON_MAX, 0);
            joy = pad >= 0 ? SDL_JoystickOpen(pad) : nullptr;
        }
        if (pressedB) { // let go of B a frame after it went down
            SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_B, 0);
            pressedB = false;
        }
        if (next == steps.size()) return false;
        Step& s = steps[next];
        if (!s.ready()) return true;
        s.setUp();
        if (s.press == Press::Escape) {
            SDL_Event e = keyDown(SDLK_ESCAPE);
            SDL_PushEvent(&e);
        } else if (s.press == Press::PadB && joy) {
            SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_B, 1);
            pressedB = true;
        }
        ++next;
        return true;
    };
    std::string error;
    const bool ran = runWindowed(o, &error);
    if (joy) SDL_JoystickClose(joy);
    if (pad >= 0) SDL_JoystickDetachVirtual(pad);
    SDL_Quit();
    const bool adUp = ads.currentlyShowing().has_value();
    AdClients::reset();
    if (!ran) GTEST_SKIP() << "no window can be made here: " << error;
    if (!joy) GTEST_SKIP() << "no virtual controller: " << SDL_GetError();
    EXPECT_EQ(next, steps.size()) << "stuck at: " << (next < steps.size() ? steps[next].what : "");
    EXPECT_FALSE(adUp);
    EXPECT_FALSE(LinkOverlay::showing());
}

// Real SDL mouse motion and key events through the window's pump reach the game only through the
// controls kit: over a look area metering for a 150-degree-per-second turn, a mouse flick turns as
// far as it moved (0.15 degrees per pixel x the look sensitivity), A and D turn at the full rate while
// held, W still walks, and no motion turns nothing.
TEST_F(WindowTest, MouseFlicksAndTurnKeysTurnThroughTheControlsKit) {
    auto window = open();
    if (!window) GTEST_SKIP() << "no window can be made here: " << windowError;
    const char* hud = R"({"name": "Hud", "objects": [{"name": "Canvas", "components": [{"type": "Canvas"},
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
      "children": [
        {"name": "Joystick", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
          "anchoredPosition": [100, 100], "sizeDelta": [120, 120]}, {"type": "Joystick"}]},
        {"name": "Look", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [1, 1],
          "sizeDelta": [0, 0]}, {"type": "LookArea", "turnRate": 150, "keyTurning": true}]}]}]})";
    SceneManager::registerScene("Hud", [hud](Scene&, std::string& e) {
        return SceneLoader::loadScene(nlohmann::json::parse(hud), "scenes/hud.json", e);
    });
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("Hud", &err)) << err;

    constexpr double kDt = 1.0 / 60;
    // One pump and frame; answers the degrees a consumer turning at 150 by the sign of "Mouse X" turns.
    auto frame = [&] {
        window->pumpEvents();
        World::stepFrames(1, kDt);
        const float x = Input::GetAxis("Mouse X");
        return (x > 0 ? 150.0f : x < 0 ? -150.0f : 0.0f) * Time::deltaTime();
    };
    auto frames = [&](int n) {
        float turned = 0;
        for (int i = 0; i < n; ++i)
            turned += frame();
        return turned;
    };
    auto motion = [](int xrel) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = 480;
        e.motion.y = 180;
        e.motion.xrel = xrel;
        SDL_PushEvent(&e);
    };
    auto key = [](SDL_Keycode k, bool down) {
        SDL_Event e = keyDown(k);
        if (!down) {
            e.type = SDL_KEYUP;
            e.key.state = SDL_RELEASED;
        }
        SDL_PushEvent(&e);
    };
    frames(2);

    struct Flick {
        int pixels;
        float sensitivity;
        float degrees;
    };
    for (const Flick& f :
         {Flick{373, 1, 55.95f}, Flick{373, 2, 111.9f}, Flick{-200, 1, -30}, Flick{0, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << f.pixels << " px at sensitivity " << f.sensitivity);
        Controls::settings().lookSensitivity = f.sensitivity;
        if (f.pixels != 0) motion(f.pixels);
        EXPECT_NEAR(frames(120), f.degrees, 1.25f + 1e-3f);
        EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);
    }
    Controls::settings().lookSensitivity = 1;

    struct Held {
        SDL_Keycode key;
        float degrees; // in half a second
    };
    for (const Held& h : {Held{SDLK_a, -75}, Held{SDLK_d, 75}, Held{SDLK_LEFT, -75}, Held{SDLK_RIGHT, 75}}) {
        SCOPED_TRACE(SDL_GetKeyName(h.key));
        key(h.key, true);
        EXPECT_NEAR(frames(30), h.degrees, 1e-3f);
        EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);
        key(h.key, false);
        EXPECT_EQ(frames(5), 0.0f) << "released";
    }
    key(SDLK_w, true);
    frames(1);
    EXPECT_EQ(Input::GetAxis("Vertical"), 1.0f);
    key(SDLK_w, false);
    frames(1);
    EXPECT_EQ(Input::GetAxis("Vertical"), 0.0f);
    window.reset();
    SDL_Quit();
}
