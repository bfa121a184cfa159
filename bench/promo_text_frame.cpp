// One drawn UI frame with a promotion title, for a short title, for a title of the longest length the
// feed keeps (ads::kMaxPromoTextBytes) and for a 2,000,000-character one (under the feed's 2 MB download
// cap), which should cost what the longest kept one does, in a real window at 1280 x 720 (SDL's offscreen
// driver unless SDL_VIDEODRIVER says otherwise; no display server needed). The title goes the way the game
// takes it: the feed document through the feed passes, the chosen game's text onto the tile's Text. A third
// case puts the 2,000,000 characters on the Text directly, past the feed's cut, to show the drawing's own
// bound. "Time" is this thread's CPU time for the frame: the UI walk building its draw lists
// (UiRenderer::draw), ImGui::Render and the submission with the buffer swap. Counters: the vertices
// of the frame and the texts laid out (again) in the measured frames.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <time.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ads/promo/promo_feed.hpp"
#include "platform/app/window_sdl.hpp"
#include "platform/app/window_ui_renderer.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/world.hpp"
#include "platform/render/gl_textures.hpp"
#include "platform/ui/ui.hpp"

namespace {

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string feedWithTitle(const std::string& title) {
    return "<?xml version=\"1.0\"?>\n<games><count id=\"1\"/><game id=\"1\"><promoText>" + title +
           "</promoText><thumbURL>http://127.0.0.1/p1.png</thumbURL><Link>market://details?id=com.example."
           "other</Link></game></games>\n";
}

std::string hugeTitle() {
    std::string s;
    for (int i = 0; s.size() < 2000000; ++i)
        s += "Zombie Highway Run " + std::to_string(i) + " ";
    s.resize(2000000);
    return s;
}

enum Case { kShort = 0, kLongest = 1, kHugeFeed = 2, kHugeText = 3 };

void BM_PromoTitleFrame(benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    engine::Window::Options wo;
    wo.title = "bench";
    wo.vsync = false;
    auto window = engine::Window::open(wo, &error);
    if (!window) {
        state.SkipWithError(("no window: " + error).c_str());
        return;
    }
    {
        engine::World::reset();
        engine::GlTextureCache textures;
        engine::UiRenderer ui(textures, window->uiFont());

        engine::GameObject& canvas = engine::GameObject::Create("CrossPromo");
        canvas.AddComponent<engine::Canvas>();
        auto& crt = canvas.AddComponent<engine::RectTransform>();
        crt.anchorMin = {0, 0};
        crt.anchorMax = {1, 1};
        engine::GameObject& title = engine::GameObject::Create("Title");
        title.transform().SetParent(&canvas.transform(), false);
        title.AddComponent<engine::RectTransform>().sizeDelta = {900, 120};
        engine::Text& text = title.AddComponent<engine::Text>();
        text.fontSize = 40;
        text.color = {1, 1, 1, 1};

        const auto which = static_cast<Case>(state.range(0));
        if (which == kHugeText) {
            text.text = hugeTitle();
        } else {
            int32_t count = 1;
            double pick = 0;
            ads::FeedGame game;
            const std::string sent = which == kShort     ? std::string("Zombie Highway Run")
                                     : which == kLongest ? hugeTitle().substr(0, ads::kMaxPromoTextBytes)
                                                         : hugeTitle();
            ads::runFeedPasses(feedWithTitle(sent), count, pick, game, "com.deadzone.game", {});
            text.text = game.promoText;
        }

        const glm::vec2 screen = window->size();
        auto frame = [&] {
            window->pumpEvents();
            window->beginFrame();
            ui.draw(screen);
            ImGui::Render();
            const int vertices = ImGui::GetBackgroundDrawList()->VtxBuffer.Size;
            window->endFrame(false);
            return vertices;
        };
        frame(); // the first frame lays the title out
        int vertices = 0, layouts = 0;
        for (auto _ : state) {
            const double t0 = threadCpuSeconds();
            vertices = frame();
            state.SetIterationTime(threadCpuSeconds() - t0);
            layouts += ui.lastStats().textLayouts;
        }
        state.counters["vertices"] = vertices;
        state.counters["text_layouts"] = layouts;
        state.counters["text_bytes"] = static_cast<double>(text.text.size());
        engine::World::reset();
    }
    window.reset();
}
BENCHMARK(BM_PromoTitleFrame)
    ->ArgName("case")
    ->Arg(kShort)
    ->Arg(kLongest)
    ->Arg(kHugeFeed)
    ->Arg(kHugeText)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
