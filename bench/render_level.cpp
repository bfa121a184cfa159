// One drawn frame of the heaviest shipped level (level 10: 120 zombies, all switched on and chasing, the
// soldier firing, so the muzzle flash, tracer and lights are on; the HUD with its radar) in a real
// window at 1280 x 720, as the windowed game draws it. Needs a display with OpenGL (Mesa's software GL
// under Xvfb):
//   xvfb-run -a -s "-screen 0 1280x720x24" build/default/bench/bench_render_level
// The world is stepped between frames, outside the measures. "Time" is our CPU work to build one frame
// (this thread's CPU time): the renderer's walk, culling, instance and effect lists
// (GlRenderer::collectOnly) plus the UI pass building its draw lists (UiRenderer::draw, ImGui::Render).
// Beside it, measured in the same frames: GlRenderer::render() as a whole (the same walk plus the GL
// calls, which on software GL include the driver's vertex work in this thread) and the UI's submission
// with the buffer swap, each as thread CPU and wall time. Counters: the world's draw calls (shadow pass
// included), the UI's draw commands, objects drawn and culled, particles, zombies chasing, and the heap
// allocations per frame of the world pass and the UI pass: none is allowed; any makes the program fail.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "bench/game_session.hpp"
#include "game/combat/player.hpp"
#include "game/combat/zombies.hpp"
#include "game/progress/preferences.hpp"
#include "game/register.hpp"
#include "platform/app/window_sdl.hpp"
#include "platform/app/window_ui_renderer.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/nav/nav_mesh_cache.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/gl_renderer.hpp"
#include "platform/render/gl_textures.hpp"
#include "platform/services/application.hpp"
#include "platform/store/key_value_store.hpp"

namespace {

constexpr double kDt = 1.0 / 60.0;
constexpr int kLevel = 10;
size_t allocationsInFrames = 0; // over every measured frame's world and UI passes

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_Level10DrawnFrame(benchmark::State& state) {
    std::string error;
    engine::Window::Options wo;
    wo.title = "bench";
    wo.vsync = false;
    auto window = engine::Window::open(wo, &error);
    if (!window) {
        state.SkipWithError(("no window: " + error).c_str());
        return;
    }
    auto world = engine::GlRenderer::create({}, &error);
    if (!world) {
        state.SkipWithError(("no renderer: " + error).c_str());
        return;
    }
    world->finishSurfaces(); // painted before the measures, as they are by the time a level is played
    engine::GlTextureCache textures;
    engine::UiRenderer ui(textures, window->uiFont());

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "dz-bench-render-level";
    engine::ScopedCapture quiet;
    bench_game::startGame(dir);
    if (!engine::SceneLoader::installBuildList("build.json", error) ||
        !engine::Physics::loadSettings("settings/physics.json", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    game::Preferences::Instance().SetLevelUnlock(kLevel);
    game::Preferences::Instance().SetLevel(kLevel);
    const glm::vec2 screen = window->size();
    engine::Application::setScreenSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
    engine::SceneManager::LoadSceneNow("GamePlay");
    engine::World::step(kDt);
    // Every zombie of the level switched on, none can die, nor can the soldier.
    if (auto* pc = game::PlayerController::Instance_PlayerController.get()) {
        pc->playerHealthPoints = 1e12f;
        pc->storedHealth = 1e12f;
    }
    for (game::EnemyController* ec : engine::FindObjectsOfType<game::EnemyController>()) {
        ec->setEnabled(false);
        if (engine::GameObject* parent = ec->EnemyParent.get())
            for (engine::Transform* child : parent->transform().children()) {
                child->gameObject().SetActive(true);
                if (auto* z = child->gameObject().GetComponent<game::ZombHealth>())
                    z->ZombHealthPoint = 1000000000;
            }
    }
    engine::Input::setAxis("Vertical", 1);
    engine::Input::setAxis("Mouse X", 0.2f);
    engine::Input::setButton("Fire1", true);
    for (int i = 0; i < 300; ++i) // five seconds of chasing to gather the crowd
        engine::World::step(kDt);
    quiet->clear();

    const glm::ivec2 pixels{static_cast<int>(screen.x), static_cast<int>(screen.y)};
    std::vector<double> ours, collect, uiBuild, renderCpu, renderWall, submitCpu, submitWall;
    for (auto* v : {&ours, &collect, &uiBuild, &renderCpu, &renderWall, &submitCpu, &submitWall})
        v->reserve(static_cast<size_t>(state.max_iterations));
    // Three frames first, so buffers kept between frames have grown to this level's size (and Mesa's
    // software GL, which compiles one more shader variant for the skinned figures on the third frame,
    // has done so: its compiler allocates).
    for (int i = 0; i < 3; ++i) {
        engine::World::step(kDt);
        window->pumpEvents();
        window->beginFrame();
        world->render(pixels);
        ui.draw(screen);
        window->endFrame(false);
    }
    size_t allocations = 0;
    int drawCalls = 0, uiCommands = 0, objects = 0, culled = 0, particles = 0;
    for (auto _ : state) {
        engine::World::step(kDt); // the game's frame (null drawing), not measured
        window->pumpEvents();
        window->beginFrame();
        const size_t a0 = bench_alloc::allocations();
        const double c0 = threadCpuSeconds();
        world->collectOnly();
        const double c1 = threadCpuSeconds();
        const double w1 = wallSeconds();
        world->render(pixels);
        const double c2 = threadCpuSeconds();
        const double w2 = wallSeconds();
        ui.draw(screen);
        ImGui::Render();
        const double c3 = threadCpuSeconds();
        allocations += bench_alloc::allocations() - a0;
        window->endFrame(false); // ImGui::Render again (cheap, same lists), submission, swap
        const double c4 = threadCpuSeconds();
        const double w4 = wallSeconds();
        ours.push_back((c1 - c0) + (c3 - c2));
        collect.push_back(c1 - c0);
        uiBuild.push_back(c3 - c2);
        renderCpu.push_back(c2 - c1);
        renderWall.push_back(w2 - w1);
        submitCpu.push_back(c4 - c3);
        submitWall.push_back(w4 - (w2 + (c3 - c2)));
        state.SetIterationTime(ours.back());
        const engine::RenderStats& s = world->lastStats();
        drawCalls = s.drawCalls;
        objects = s.objects;
        culled = s.culled;
        particles = s.particles;
        uiCommands = 0;
        if (const ImDrawData* d = ImGui::GetDrawData())
            for (int i = 0; i < d->CmdListsCount; ++i)
                uiCommands += d->CmdLists[i]->CmdBuffer.Size;
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2] * 1000.0;
    };
    int chasing = 0;
    for (auto* z : engine::FindObjectsOfType<game::ZombHealth>())
        chasing += z->isActiveAndEnabled() && !z->isZombDead;
    state.counters["ours_median_ms"] = median(ours);
    state.counters["collect_ms"] = median(collect);
    state.counters["ui_build_ms"] = median(uiBuild);
    state.counters["render_cpu_ms"] = median(renderCpu);
    state.counters["render_wall_ms"] = median(renderWall);
    state.counters["ui_submit_swap_cpu_ms"] = median(submitCpu);
    state.counters["ui_submit_swap_wall_ms"] = median(submitWall);
    state.counters["draw_calls"] = drawCalls;
    state.counters["ui_draw_cmds"] = uiCommands;
    state.counters["objects"] = objects;
    state.counters["culled"] = culled;
    state.counters["particles"] = particles;
    state.counters["zombies"] = chasing;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    allocationsInFrames += allocations;

    engine::Input::reset();
    engine::World::reset();
    world.reset(); // its GL objects go while the context is current
    engine::KeyValueStore::ResetDefaultForTests();
    game::Preferences::ResetInstanceForTests();
}
BENCHMARK(BM_Level10DrawnFrame)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (allocationsInFrames > 0) {
        std::fprintf(stderr, "FAILED: %zu heap allocations in the drawn frames (0 allowed)\n",
                     allocationsInFrames);
        return 1;
    }
    return 0;
}
