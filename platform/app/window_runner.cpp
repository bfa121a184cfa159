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
#include "platform/render/camera.hpp"
#include "platform/render/gl_renderer.hpp"
#include "platform/render/gl_textures.hpp"
#include "platform/render/render_settings.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/app_settings.hpp"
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
    // Uses the layout that tap() tests, so the ring follows the real control. At 1280x720 it is a
    // 170x74 frame around the 160x64 button, 5 units out on each side.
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
    // The name may hold a ')' of its own, so the last one in the line is the end of that field.
    const size_t close = stat.rfind(')'); // the program name may hold spaces
    if (close == std::string::npos) return -1;
    // Skips the bracket and the space after it, so the first word read is field 3 of the line.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // Field 22 is the start time in clock ticks since boot. With 100 ticks a second, 500000 means
    // 5000 s; if the boot clock now reads 5000.8, the process is 0.8 s old.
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
    // The emptiness test comes first, so the writer is not called without pixels. The frame must
    // be four bytes per pixel with no padding between rows: 1280 pixels make a row of 5120 bytes.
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

// The sound library loads and the device opens once the first frame is on screen (WindowLoop::frame);
// sounds played before then wait for it.
void startSound() {
    if (auto audio = MixerAudio::openOnFirstUse(false)) {
        Audio::setBackend(audio);
        if (AudioListener::silent()) audio->setPaused(true); // a pause set before the window opened
    }
}

// One windowed run: the renderers hooked into the world's render passes, and the frames until the end.
class WindowLoop {
public:
    WindowLoop(const WindowedOptions& options, Window& window)
        : options_(options), window_(window), ui_(textures_, window.uiFont()) {
        // The inspector's log panel, from the window's start, with the lines the console gets.
        Inspector::log()->setMinimum(Debug::wants(LogLevel::Debug) ? LogLevel::Debug : LogLevel::Info);
        Debug::addSink(Inspector::log());
        uiHook_ = World::addHook(World::Hook::RenderUI, [this] { ui_.draw(window_.size()); });
        // The world pass, before the UI: the UI and ImGui draw over it.
        worldHook_ = World::addHook(World::Hook::Render, [this] { drawWorld(); });
        frequency_ = static_cast<double>(SDL_GetPerformanceFrequency());
        start_ = previous_ = SDL_GetPerformanceCounter();
    }
    ~WindowLoop() {
        World::removeHook(uiHook_);
        World::removeHook(worldHook_);
        Debug::removeSink(Inspector::log());
    }
    WindowLoop(const WindowLoop&) = delete;
    WindowLoop& operator=(const WindowLoop&) = delete;

    // Frames until the game quits, the time is up or a callback ends the run.
    void run() {
        for (;;) {
            if (options_.beforeFrame && !options_.beforeFrame()) break;
            if (!frame()) break;
        }
    }

    // The screenshot asked for; a run that ended before a frame draws the screen as it stands first.
    void finish() {
        if (options_.screenshotPath.empty()) return;
        if (!captured_) {
            window_.beginFrame();
            drawWorld();
            ui_.draw(window_.size());
            drawOverlays(window_.size());
            window_.endFrame(true);
        }
        writeScreenshot(window_, options_.screenshotPath);
    }

private:
    // One frame: events, the world stepped and drawn, presented. False when it was the last.
    bool frame() {
        window_.pumpEvents();
        // Once a frame is on screen: the pump after it has started the controllers, so the worker that
        // loads the mixer and opens the audio device starts SDL's audio while this thread starts nothing.
        if (drawn_ > 0) MixerAudio::preload();
        applyClockEvents();
        applyToggles();
        const glm::vec2 screen = window_.size();
        dispatchInput(screen);
        const bool bugReport = window_.takeBugReport() || bugReportAsked_;
        bugReportAsked_ = false;
        showKeyboardFocus(screen);

        const Uint64 now = SDL_GetPerformanceCounter();
        const double delta = static_cast<double>(now - previous_) / frequency_;
        previous_ = now;
        if (clock_.drawing()) stepAndDraw(screen, delta);
        bool last =
            Application::quitRequested() ||
            (options_.seconds > 0 && static_cast<double>(now - start_) / frequency_ >= options_.seconds);
        if (options_.afterFrame && !options_.afterFrame()) last = true;
        if (clock_.drawing() && present(last, bugReport)) last = true;
        if (last) return false;
        holdFrameRate(now);
        return true;
    }

    // Focus and minimise changes into the clock. Silent while away; back to the listener's state (the
    // game's pause, an ad) on return.
    void applyClockEvents() {
        const auto events = window_.takeClockEvents();
        if (events.empty()) return;
        const bool wasRunning = clock_.running();
        for (WindowClock::Event e : events)
            clock_.onEvent(e);
        if (wasRunning != clock_.running())
            Audio::backend().setPaused(!clock_.running() || AudioListener::silent());
    }

    // Full screen (F11, Alt+Enter), the debug overlay (F1) and the inspector (F2).
    void applyToggles() {
        if (window_.takeFullscreenToggle()) {
            const bool on = !AppSettings::current().fullscreen;
            if (options_.setFullscreen)
                options_.setFullscreen(on);
            else
                AppSettings::current().fullscreen = on;
        }
        window_.setFullscreen(AppSettings::current().fullscreen);
        if (window_.takeDebugToggle()) debug_ = !debug_;
        if (window_.takeInspectorToggle()) Inspector::setOpen(!Inspector::open());
    }

    void dispatchInput(glm::vec2 screen) {
        for (const Window::PointerEdge& edge : window_.takeTaps())
            dispatchWindowPointer(edge.at, edge.release, screen);
        for (Window::Nav n : window_.takeNavigation())
            dispatchWindowNav(static_cast<int>(n), screen);
    }

    // With keys or a controller in use the focus ring shows at once on every screen.
    void showKeyboardFocus(glm::vec2 screen) {
        const bool overlayUp =
            LinkOverlay::showing() || (AdClients::simulated() && AdClients::simulated()->currentlyShowing());
        if (window_.keyboardMode() && !overlayUp) {
            const Button* before = UiNavigation::focusedUnchecked();
            UiNavigation::placeFocus(screen);
            if (Recording::recording() && UiNavigation::focusedUnchecked() != before)
                Recording::note(Recording::event(RecordKind::PlaceFocus, {}, {screen.x, screen.y}));
        }
        ui_.setShowFocus(window_.keyboardMode());
    }

    // Stepped while the window is in use; otherwise the world stands still and is drawn as it stands.
    void stepAndDraw(glm::vec2 screen, double delta) {
        work_.frameStart();
        window_.beginFrame();
        if (options_.freeze || !clock_.frame(delta * options_.clockRate)) {
            drawWorld();
            ui_.draw(screen);
        }
        drawOverlays(screen);
    }

    // Presents the drawn frame, read back first for a screenshot or a bug report. True when the frame
    // limit is reached.
    bool present(bool last, bool bugReport) {
        const bool frameLimit = options_.maxFrames > 0 && drawn_ + 1 >= options_.maxFrames;
        const bool capture = ((last || frameLimit) && !options_.screenshotPath.empty()) || bugReport;
        work_.frameEnd();
        window_.endFrame(capture);
        captured_ |= capture;
        if (++drawn_ == 1) logFirstFrame();
        if (bugReport && options_.bugReport) options_.bugReport(pngOf(window_));
        return options_.maxFrames > 0 && drawn_ >= options_.maxFrames;
    }

    void holdFrameRate(Uint64 frameStart) {
        const double spent = static_cast<double>(SDL_GetPerformanceCounter() - frameStart) / frequency_;
        const double wait = clock_.minFrameSeconds(options_.maxFps) - spent;
        if (wait > 0.001) SDL_Delay(static_cast<Uint32>(wait * 1000.0));
    }

    void drawWorld() {
        if (!worldRenderer()) return;
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_.sdlWindow(), &w, &h);
        work_.drawStart();
        world_->render({w, h});
        work_.drawEnd();
    }

    // The world renderer, made (its shaders compiled) on the first frame that has a camera or a
    // screen tint to draw: the menus have neither, so their first frame does not wait for it.
    GlRenderer* worldRenderer() {
        if (world_ || rendererFailed_) return world_.get();
        if (Camera::drawOrder().empty() && RenderSettings::current().screenTint.a <= 0.0f) return nullptr;
        std::string rendererError;
        world_ = GlRenderer::create({}, &rendererError);
        rendererFailed_ = !world_;
        if (!world_) Debug::LogError("No 3D drawing: " + rendererError);
        return world_.get();
    }

    void drawOverlays(glm::vec2 screen) {
        LinkOverlay::draw(screen, window_.uiFont(), window_.keyboardMode());
        if (SimulatedAds* ads = AdClients::simulated()) {
            AdOverlay::draw(*ads, screen, window_.uiFont());
            if (window_.keyboardMode()) drawAdCloseFocus(*ads, screen);
        }
        Inspector::draw();
        if (debug_ &&
            drawDebugOverlay(ui_, screen,
                             options_.debugLines ? options_.debugLines() : std::vector<std::string>{}))
            bugReportAsked_ = true;
    }

    const WindowedOptions& options_;
    Window& window_;
    GlTextureCache textures_;
    UiRenderer ui_;
    std::unique_ptr<GlRenderer> world_;
    World::HookId uiHook_{};
    World::HookId worldHook_{};
    WindowClock clock_;
    double frequency_ = 1;
    Uint64 start_ = 0;
    Uint64 previous_ = 0;
    FrameWorkStats work_;
    bool rendererFailed_ = false;
    bool debug_ = false;
    bool captured_ = false;
    bool bugReportAsked_ = false; // the debug overlay's button
    long long drawn_ = 0;
};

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
    startSound();
    {
        WindowLoop loop(options, *window);
        loop.run();
        loop.finish();
    }
    Audio::setBackend(nullptr); // the null back end again; the mixer closes with its last user
    window.reset();
    SDL_Quit();
    return true;
}

} // namespace engine
#endif // __EMSCRIPTEN__
