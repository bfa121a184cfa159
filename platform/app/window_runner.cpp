// The desktop loop; the browser build has its own in web_runner.cpp.
#ifndef __EMSCRIPTEN__
#include "platform/app/window_runner.hpp"

#include <SDL.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/app/app_settings.hpp"
#include "platform/app/frame_work_stats.hpp"
#include "platform/app/inspector.hpp"
#include "platform/app/link_overlay.hpp"
#include "platform/app/window_ad_overlay.hpp"
#include "platform/app/window_clock.hpp"
#include "platform/app/window_sdl.hpp"
#include "platform/app/window_ui_renderer.hpp"
#include "platform/audio/audio.hpp"
#include "platform/audio/sdl_mixer_audio.hpp"
#include "platform/core/log.hpp"
#include "platform/core/log_text.hpp"
#include "platform/core/recording.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "platform/render/gl_renderer.hpp"
#include "platform/render/gl_textures.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/application.hpp"
#include "platform/ui/navigation.hpp"
#include "platform/ui/ui.hpp"

namespace engine {

namespace {

// True when its "Bug report (F12)" button was pressed.
bool drawDebugOverlay(const UiRenderer& ui, glm::vec2 screen, const std::vector<std::string>& extra) {
    bool report = false;
    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.75f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                   ImGuiWindowFlags_NoMove;
    if (ImGui::Begin("Debug (F1)", nullptr, flags)) {
        const Scene* scene = SceneManager::GetActiveScene();
        ImGui::Text("fps %.1f (%.2f ms)", ImGui::GetIO().Framerate,
                    1000.0f / std::max(ImGui::GetIO().Framerate, 1e-3f));
        ImGui::Text("scene %s", scene ? scene->name().c_str() : "(none)");
        ImGui::Text("time scale %.2f   time %.1f s", Time::timeScale(), Time::time());
        ImGui::Text("objects %zu   frame %llu", World::objectCount(),
                    static_cast<unsigned long long>(Time::frameCount()));
        ImGui::Text("canvases %d   graphics %d   window %.0fx%.0f", ui.lastStats().canvases,
                    ui.lastStats().graphics, screen.x, screen.y);
        if (!extra.empty()) ImGui::Separator();
        for (const std::string& line : extra)
            ImGui::TextUnformatted(line.c_str());
        ImGui::Separator();
        report = ImGui::Button("Bug report (F12)");
        ImGui::SameLine();
        bool inspector = Inspector::open();
        if (ImGui::Checkbox("Inspector (F2)", &inspector)) Inspector::setOpen(inspector);
    }
    ImGui::End();
    return report;
}

// The keyboard focus on the full-screen ad's Close control.
void drawAdCloseFocus(const SimulatedAds& ads, glm::vec2 screen) {
    const AdOverlay::Layout l = AdOverlay::layout(ads, screen);
    if (!l.fullScreen) return;
    const float s = std::sqrt(screen.x / 1280.0f * (screen.y / 720.0f));
    ImGui::GetForegroundDrawList()->AddRect(
        ImVec2(l.close.x - 5 * s, screen.y - (l.close.y + l.close.height) - 5 * s),
        ImVec2(l.close.x + l.close.width + 5 * s, screen.y - l.close.y + 5 * s), IM_COL32(255, 214, 64, 255),
        12 * s, 0, 4 * s);
}

// Seconds on CLOCK_MONOTONIC.
double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds since this process started, from its start time in /proc (clock ticks since boot) and
// CLOCK_BOOTTIME; negative where that cannot be read.
double secondsSinceProcessStart() {
    std::ifstream in("/proc/self/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t close = stat.rfind(')'); // the program name may hold spaces
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) {
            timespec boot{};
            clock_gettime(CLOCK_BOOTTIME, &boot);
            const double started = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
            return static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) * 1e-9 - started;
        }
    return -1;
}

void logFirstFrame() {
    char line[160];
    std::snprintf(line, sizeof line, "First frame drawn at %.6f s (%.0f ms after the process started)",
                  monotonicSeconds(), secondsSinceProcessStart() * 1000.0);
    Debug::Log(line);
}

void writeScreenshot(const Window& window, const std::string& path) {
    const glm::ivec2 size = window.lastFrameSize();
    if (window.lastFrame().empty() ||
        !stbi_write_png(path.c_str(), size.x, size.y, 4, window.lastFrame().data(), size.x * 4)) {
        Debug::LogError("Cannot write the screenshot " + escapeForLog(path));
        return;
    }
    Debug::Log("Screenshot written to " + escapeForLog(path));
}

// The last drawn frame as PNG bytes ("" when none was kept).
std::string pngOf(const Window& window) {
    const glm::ivec2 size = window.lastFrameSize();
    std::string png;
    if (window.lastFrame().empty()) return png;
    stbi_write_png_to_func(
        [](void* context, void* data, int n) {
            static_cast<std::string*>(context)->append(static_cast<char*>(data), n);
        },
        &png, size.x, size.y, 4, window.lastFrame().data(), size.x * 4);
    return png;
}

} // namespace

bool runWindowed(const WindowedOptions& options, std::string* error) {
    Window::Options wo;
    wo.title = options.title.empty() ? Application::productName() : options.title;
    wo.width = options.width;
    wo.height = options.height;
    std::unique_ptr<Window> window = Window::open(wo, error);
    if (!window) {
        SDL_Quit();
        return false;
    }
    {
        // The sound library loads beside the first frames; sounds played before it is there wait for it.
        if (auto audio = MixerAudio::openOnFirstUse()) {
            Audio::setBackend(audio);
            if (AudioListener::silent()) audio->setPaused(true); // a pause set before the window opened
        }

        GlTextureCache textures;
        UiRenderer ui(textures, window->uiFont());
        const World::HookId hook = World::addHook(World::Hook::RenderUI, [&] { ui.draw(window->size()); });
        // The world pass, before the UI: the UI and ImGui draw over it.
        std::string rendererError;
        std::unique_ptr<GlRenderer> world = GlRenderer::create({}, &rendererError);
        if (!world) Debug::LogError("No 3D drawing: " + rendererError);
        FrameWorkStats work;
        auto drawWorld = [&] {
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(window->sdlWindow(), &w, &h);
            work.drawStart();
            if (world) world->render({w, h});
            work.drawEnd();
        };
        const World::HookId worldHook = World::addHook(World::Hook::Render, drawWorld);

        const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
        const Uint64 start = SDL_GetPerformanceCounter();
        Uint64 previous = start;
        bool debug = false;
        bool captured = false;
        bool bugReportAsked = false; // the debug overlay's button
        long long drawn = 0;
        auto drawOverlays = [&](glm::vec2 screen) {
            LinkOverlay::draw(screen, window->uiFont(), window->keyboardMode());
            if (SimulatedAds* ads = AdClients::simulated()) {
                AdOverlay::draw(*ads, screen, window->uiFont());
                if (window->keyboardMode()) drawAdCloseFocus(*ads, screen);
            }
            Inspector::draw();
            if (debug &&
                drawDebugOverlay(ui, screen,
                                 options.debugLines ? options.debugLines() : std::vector<std::string>{}))
                bugReportAsked = true;
        };
        WindowClock clock;
        for (;;) {
            if (options.beforeFrame && !options.beforeFrame()) break;
            window->pumpEvents();
            if (const auto events = window->takeClockEvents(); !events.empty()) {
                const bool wasRunning = clock.running();
                for (WindowClock::Event e : events)
                    clock.onEvent(e);
                // Silent while away; back to the listener's state (the game's pause, an ad) on return.
                if (wasRunning != clock.running())
                    Audio::backend().setPaused(!clock.running() || AudioListener::silent());
            }
            if (window->takeFullscreenToggle()) {
                const bool on = !AppSettings::current().fullscreen;
                if (options.setFullscreen)
                    options.setFullscreen(on);
                else
                    AppSettings::current().fullscreen = on;
            }
            window->setFullscreen(AppSettings::current().fullscreen);
            if (window->takeDebugToggle()) debug = !debug;
            if (window->takeInspectorToggle()) Inspector::setOpen(!Inspector::open());
            const glm::vec2 screen = window->size();
            for (glm::vec2 tap : window->takeTaps())
                dispatchWindowTap(tap, screen);
            for (Window::Nav n : window->takeNavigation())
                dispatchWindowNav(static_cast<int>(n), screen);
            const bool bugReport = window->takeBugReport() || bugReportAsked;
            bugReportAsked = false;
            // With keys or a controller in use the focus ring shows at once on every screen.
            const bool overlayUp = LinkOverlay::showing() ||
                                   (AdClients::simulated() && AdClients::simulated()->currentlyShowing());
            if (window->keyboardMode() && !overlayUp) {
                const Button* before = UiNavigation::focusedUnchecked();
                UiNavigation::placeFocus(screen);
                if (Recording::recording() && UiNavigation::focusedUnchecked() != before)
                    Recording::note(Recording::event(RecordKind::PlaceFocus, {}, {screen.x, screen.y}));
            }
            ui.setShowFocus(window->keyboardMode());

            const Uint64 now = SDL_GetPerformanceCounter();
            const double delta = static_cast<double>(now - previous) / frequency;
            previous = now;
            if (clock.drawing()) {
                work.frameStart();
                window->beginFrame();
                // Stepped while the window is in use; otherwise the world stands still and is drawn
                // as it stands.
                if (options.freeze || !clock.frame(delta * options.clockRate)) {
                    drawWorld();
                    ui.draw(screen);
                }
                drawOverlays(screen);
            }

            bool last =
                Application::quitRequested() ||
                (options.seconds > 0 && static_cast<double>(now - start) / frequency >= options.seconds);
            if (options.afterFrame && !options.afterFrame()) last = true;
            const bool capture = ((last || (options.maxFrames > 0 && drawn + 1 >= options.maxFrames)) &&
                                  !options.screenshotPath.empty() && clock.drawing()) ||
                                 (bugReport && clock.drawing());
            if (clock.drawing()) {
                work.frameEnd();
                window->endFrame(capture);
                if (++drawn == 1) logFirstFrame();
                if (bugReport && options.bugReport) options.bugReport(pngOf(*window));
                if (options.maxFrames > 0 && drawn >= options.maxFrames) last = true;
            }
            captured |= capture;
            if (last) break;

            const double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / frequency;
            const double wait = clock.minFrameSeconds(options.maxFps) - spent;
            if (wait > 0.001) SDL_Delay(static_cast<Uint32>(wait * 1000.0));
        }
        // Ended before a frame: draw the screen as it stands, without stepping, for the screenshot.
        if (!options.screenshotPath.empty() && !captured) {
            window->beginFrame();
            drawWorld();
            ui.draw(window->size());
            drawOverlays(window->size());
            window->endFrame(true);
        }
        if (!options.screenshotPath.empty()) writeScreenshot(*window, options.screenshotPath);
        World::removeHook(hook);
        World::removeHook(worldHook);
        Audio::setBackend(nullptr); // the null back end again; the mixer closes with its last user
    }
    window.reset();
    SDL_Quit();
    return true;
}

} // namespace engine
#endif // __EMSCRIPTEN__
