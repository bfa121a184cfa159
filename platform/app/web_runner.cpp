// The browser's game loop: runWindowed for the WebAssembly build. The same window shell (SDL2 on the
// page's canvas, WebGL 2 as OpenGL ES 3.0, Dear ImGui), the same frame as on the desktop, but the
// browser calls it once per animation frame (emscripten_set_main_loop): nothing here blocks or
// sleeps. The canvas follows the page's size at the device pixel ratio (SDL's resizable high-DPI
// window on emscripten). A hidden page (another tab, the phone's home screen) is a minimised window:
// the world stands still and nothing is drawn until the page is shown again. The browser's focus
// (devtools, the address bar) does not stop the game: on a phone the page in view is in use.
//
// runWindowed does not return here: the browser owns the loop. When the run ends (a callback says so,
// the time is up or the game quits), the loop is cancelled and options.onEnd is called.
#ifdef __EMSCRIPTEN__
#include <SDL.h>
#include <emscripten/emscripten.h>
#include <imgui.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/app/frame_work_stats.hpp"
#include "platform/app/link_overlay.hpp"
#include "platform/app/window_ad_overlay.hpp"
#include "platform/app/window_clock.hpp"
#include "platform/app/window_runner.hpp"
#include "platform/app/window_sdl.hpp"
#include "platform/app/window_ui_renderer.hpp"
#include "platform/audio/audio.hpp"
#include "platform/audio/sdl_mixer_audio.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "platform/render/gl_renderer.hpp"
#include "platform/render/gl_textures.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/app_settings.hpp"
#include "platform/services/application.hpp"
#include "platform/services/simulated_ads.hpp"
#include "platform/ui/navigation.hpp"
#include "platform/ui/ui.hpp"

namespace engine {

namespace {

struct WebRun {
    WindowedOptions options;
    std::unique_ptr<Window> window;
    std::unique_ptr<GlTextureCache> textures;
    std::unique_ptr<UiRenderer> ui;
    std::unique_ptr<GlRenderer> world;
    World::HookId uiHook{};
    World::HookId worldHook{};
    WindowClock clock;
    double start = 0;
    double previous = 0;
    long long drawn = 0;
    double lastPersist = 0;
    bool ended = false;
    FrameWorkStats work;
};

void drawWorld(WebRun& r) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(r.window->sdlWindow(), &w, &h);
    r.work.drawStart();
    if (r.world) r.world->render({w, h});
    r.work.drawEnd();
}

void drawOverlays(WebRun& r, glm::vec2 screen) {
    LinkOverlay::draw(screen, r.window->uiFont(), r.window->keyboardMode());
    if (SimulatedAds* ads = AdClients::simulated()) AdOverlay::draw(*ads, screen, r.window->uiFont());
}

void end(WebRun& r) {
    r.ended = true;
    emscripten_cancel_main_loop();
    World::removeHook(r.uiHook);
    World::removeHook(r.worldHook);
    Audio::setBackend(nullptr);
    Debug::Log("Run ended after " + std::to_string(r.drawn) + " frames");
    if (r.options.onEnd) r.options.onEnd();
}

// One browser frame: the desktop loop's body without its wait.
void frame(void* arg) {
    WebRun& r = *static_cast<WebRun*>(arg);
    if (r.ended) return;
    const WindowedOptions& options = r.options;
    if (options.beforeFrame && !options.beforeFrame()) return end(r);
    Window& window = *r.window;
    window.pumpEvents();
    if (const auto events = window.takeClockEvents(); !events.empty()) {
        const bool wasRunning = r.clock.running();
        for (WindowClock::Event e : events)
            if (e == WindowClock::Event::Minimised || e == WindowClock::Event::Restored) r.clock.onEvent(e);
        if (wasRunning != r.clock.running())
            Audio::backend().setPaused(!r.clock.running() || AudioListener::silent());
    }
    window.takeFullscreenToggle(); // the page is the screen; the browser's own full screen is the player's
    window.takeDebugToggle();
    const glm::vec2 screen = window.size();
    Application::setScreenSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
    for (const Window::PointerEdge& edge : window.takeTaps())
        dispatchWindowPointer(edge.at, edge.release, screen);
    for (Window::Nav n : window.takeNavigation())
        dispatchWindowNav(static_cast<int>(n), screen);
    const bool overlayUp =
        LinkOverlay::showing() || (AdClients::simulated() && AdClients::simulated()->currentlyShowing());
    if (window.keyboardMode() && !overlayUp) UiNavigation::placeFocus(screen);
    r.ui->setShowFocus(window.keyboardMode());

    const double now = emscripten_get_now() / 1000.0;
    const double delta = now - r.previous;
    r.previous = now;
    if (r.clock.drawing()) {
        r.work.frameStart();
        window.beginFrame();
        if (!r.clock.frame(delta)) {
            drawWorld(r);
            r.ui->draw(screen);
        }
        drawOverlays(r, screen);
    }
    bool last = Application::quitRequested() || (options.seconds > 0 && now - r.start >= options.seconds);
    if (options.afterFrame && !options.afterFrame()) last = true;
    if (r.clock.drawing()) {
        r.work.frameEnd();
        window.endFrame(false);
        if (++r.drawn == 1) {
            char line[120];
            std::snprintf(line, sizeof line, "First frame drawn (%.0f ms after the page started)",
                          emscripten_get_now());
            Debug::Log(line);
            EM_ASM({
                if (Module.onFirstFrame) Module.onFirstFrame();
            });
        }
        if (options.maxFrames > 0 && r.drawn >= options.maxFrames) last = true;
    }
    // Files written by other parts (the settings) reach IndexedDB every few seconds and when the page
    // is hidden; the store asks for it after each save itself.
    if (now - r.lastPersist > 5.0 || !r.clock.drawing()) {
        r.lastPersist = now;
        EM_ASM({
            if (Module.persist) Module.persist();
        });
    }
    if (last) end(r);
}

// The page's view of one object, for tests driving the page (tests/web): what a player would see
// happen, read without pixels. JSON: found, active, the world position and forward direction, and for
// a UI object its rect on the screen (x, y, width, height in the window's pixels, origin top-left)
// with the screen's size; and always the game time (stands still while the game does). "Ad/Close" is the
// shown full-screen ad's close control (found while one shows). The text lives until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* dz_probe(const char* path) {
    static std::string out;
    const glm::vec2 screen(Application::screenWidth(), Application::screenHeight());
    auto withRect = [&](std::string head, const Rect& r) {
        char buf[160];
        std::snprintf(buf, sizeof buf, ",\"rect\":[%g,%g,%g,%g],\"screen\":[%g,%g]}", r.x,
                      screen.y - r.y - r.height, r.width, r.height, screen.x, screen.y);
        return (out = head + buf).c_str();
    };
    const std::string name = path ? path : "";
    if (name == "Ad/Close") {
        SimulatedAds* ads = AdClients::simulated();
        if (!ads || !ads->currentlyShowing()) return (out = "{\"found\":false}").c_str();
        return withRect("{\"found\":true,\"active\":true", AdOverlay::layout(*ads, screen).close);
    }
    const GameObject* go = GameObject::FindByPathIncludingInactive(name);
    if (!go) return (out = "{\"found\":false,\"time\":" + std::to_string(Time::time()) + "}").c_str();
    char buf[280];
    const glm::vec3 p = go->transform().position(), f = go->transform().forward();
    std::snprintf(
        buf, sizeof buf,
        "{\"found\":true,\"time\":%.4f,\"active\":%s,\"position\":[%g,%g,%g],\"forward\":[%g,%g,%g]",
        Time::time(), go->activeInHierarchy() ? "true" : "false", p.x, p.y, p.z, f.x, f.y, f.z);
    if (const RectTransform* rt = go->GetComponent<RectTransform>())
        return withRect(buf, UI::screenRectOf(*rt, screen));
    return (out = std::string(buf) + "}").c_str();
}

} // namespace

bool runWindowed(const WindowedOptions& options, std::string* error) {
    // The canvas fills the page: the window opens at the page's size in CSS pixels.
    WindowedOptions o = options;
    o.width = EM_ASM_INT({ return window.innerWidth; });
    o.height = EM_ASM_INT({ return window.innerHeight; });
    Window::Options wo;
    wo.title = o.title.empty() ? Application::productName() : o.title;
    wo.width = o.width > 0 ? o.width : options.width;
    wo.height = o.height > 0 ? o.height : options.height;
    wo.vsync = false; // the browser paces frames itself
    // WebGL 2 is OpenGL ES 3.0: ask for that context at once.
    setenv("DZ_GL", "es", 0);
    std::unique_ptr<Window> window = Window::open(wo, error);
    if (!window) {
        SDL_Quit();
        return false;
    }
    auto* run = new WebRun; // lives as long as the page: the browser calls frame() with it
    run->options = std::move(o);
    run->window = std::move(window);
    std::string audioError;
    if (auto audio = MixerAudio::open(&audioError)) {
        Audio::setBackend(audio);
        if (AudioListener::silent()) audio->setPaused(true);
    } else {
        Debug::Log("No sound: " + audioError);
    }
    run->textures = std::make_unique<GlTextureCache>();
    run->ui = std::make_unique<UiRenderer>(*run->textures, run->window->uiFont());
    run->uiHook = World::addHook(World::Hook::RenderUI, [run] { run->ui->draw(run->window->size()); });
    std::string rendererError;
    run->world = GlRenderer::create({}, &rendererError);
    if (!run->world) Debug::LogError("No 3D drawing: " + rendererError);
    run->worldHook = World::addHook(World::Hook::Render, [run] { drawWorld(*run); });
    run->start = run->previous = emscripten_get_now() / 1000.0;
    // Never returns: the caller's locals stay in place for the callbacks that refer to them.
    emscripten_set_main_loop_arg(&frame, run, 0, 1);
    return true;
}

} // namespace engine
#endif // __EMSCRIPTEN__
