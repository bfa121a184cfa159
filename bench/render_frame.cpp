// CPU time to build and submit one frame of the forward renderer: 200 zombie-like characters of eight
// parts each (1,600 mesh renderers of a few meshes and colours), a ground, the sun with its shadow
// map, the gun and face lights, particle effects and tracer lines, drawn at 1280 x 720 into an
// off-screen frame. Needs a display with OpenGL 3.3 or ES 3.0 (Mesa's software GL under Xvfb):
//   xvfb-run -a -s "-screen 0 1280x720x24" build/default/bench/bench_render_frame
// The timed part is GlRenderer::render() (walking the model, culling, filling and uploading the
// instance data, issuing the draws); the GPU is let finish outside it. "Time" is its wall time,
// renderCpu_ms the submitting thread's CPU time in it (on software GL that includes the driver's vertex
// work, done in this thread; the wall time includes waits for its rasteriser threads, e.g. before the
// shadow map is sampled). Counters: draw calls, objects drawn and culled, shadow casters, particles,
// line segments, heap allocations per frame. BM_CollectFrame is the renderer's own CPU part alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "alloc_counter.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/world.hpp"
#include "platform/engine.hpp"
#include "platform/render/gl_context.hpp"
#include "platform/render/gl_renderer.hpp"
#include "platform/render/render.hpp"
#include "platform/services/application.hpp"

using namespace engine;

namespace {

constexpr int kW = 1280, kH = 720;

struct Gl {
    std::unique_ptr<GlSurface> surface;
    std::unique_ptr<GlFrame> frame;
    std::string error;
};

Gl& gl(GlApi api) {
    static Gl core, es;
    Gl& g = api == GlApi::ES30 ? es : core;
    if (!g.surface && g.error.empty()) {
        g.surface = GlSurface::open(api, {kW, kH}, &g.error);
        if (g.surface) g.frame = GlFrame::create({kW, kH});
    }
    if (g.surface) g.surface->makeCurrent();
    return g;
}

// CPU time of this thread: render() alone, without the driver's worker threads and without waits.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool gBoxesOnly = false; // every part a box: little work for the driver per part

MeshRenderer& part(Transform& parent, const char* name, PrimitiveType shape, glm::vec4 color, glm::vec3 at,
                   glm::vec3 scale) {
    GameObject& go = GameObject::Create(name);
    go.transform().SetParent(&parent, false);
    go.transform().setLocalPosition(at);
    go.transform().setLocalScale(scale);
    go.AddComponent<MeshFilter>().setMesh(gBoxesOnly ? PrimitiveType::Cube : shape);
    MeshRenderer& r = go.AddComponent<MeshRenderer>();
    r.setColor(color);
    return r;
}

// A character as the game builds one: a root that moves and turns, eight parts under it.
void zombie(glm::vec3 at, float heading) {
    const glm::vec4 skin{0.45f, 0.6f, 0.4f, 1}, shirt{0.35f, 0.3f, 0.45f, 1}, pants{0.3f, 0.25f, 0.2f, 1};
    GameObject& root = GameObject::Create("Zombie");
    root.transform().setPosition(at);
    root.transform().setEulerAngles({0, heading, 0});
    Transform& t = root.transform();
    part(t, "Torso", PrimitiveType::Cube, shirt, {0, 1.2f, 0}, {0.5f, 0.6f, 0.3f});
    part(t, "Hips", PrimitiveType::Cube, pants, {0, 0.85f, 0}, {0.45f, 0.2f, 0.28f});
    part(t, "Head", PrimitiveType::Sphere, skin, {0, 1.7f, 0}, {0.3f, 0.32f, 0.3f});
    part(t, "ArmL", PrimitiveType::Capsule, skin, {-0.35f, 1.3f, 0.2f}, {0.12f, 0.3f, 0.12f});
    part(t, "ArmR", PrimitiveType::Capsule, skin, {0.35f, 1.3f, 0.2f}, {0.12f, 0.3f, 0.12f});
    part(t, "LegL", PrimitiveType::Capsule, pants, {-0.12f, 0.4f, 0}, {0.15f, 0.4f, 0.15f});
    part(t, "LegR", PrimitiveType::Capsule, pants, {0.12f, 0.4f, 0}, {0.15f, 0.4f, 0.15f});
    part(t, "Chest", PrimitiveType::Cube, shirt, {0, 1.35f, 0.1f}, {0.4f, 0.25f, 0.2f});
}

void buildLevel(bool boxesOnly) {
    gBoxesOnly = boxesOnly;
    Engine::initHeadless();
    World::reset();
    Application::setScreenSize(kW, kH);
    GameObject& cam = GameObject::Create("Main Camera");
    cam.transform().setPosition({0, 12, -22});
    cam.transform().LookAt({0, 0, 10});
    cam.AddComponent<Camera>().isMain = true;

    GameObject& ground = GameObject::Create("Ground");
    ground.transform().setLocalScale({8, 1, 8});
    ground.AddComponent<MeshFilter>().setMesh(PrimitiveType::Plane);
    ground.AddComponent<MeshRenderer>().setColor({0.5f, 0.5f, 0.45f, 1});
    // 200 zombies: a horde on the field in front, a fifth of them behind the camera (culled).
    for (int i = 0; i < 200; ++i) {
        const float x = static_cast<float>(i % 20) * 2.0f - 19.0f;
        const float z =
            i < 160 ? static_cast<float>(i / 20) * 3.0f : -30.0f - static_cast<float>(i / 20 - 8) * 3.0f;
        zombie({x, 0, z}, static_cast<float>(i * 37 % 360));
    }
    GameObject& sun = GameObject::Create("Sun");
    sun.transform().setEulerAngles({50, -30, 0});
    Light& s = sun.AddComponent<Light>();
    s.type = LightType::Directional;
    s.shadows = true;
    // The gun's muzzle with its light, particles and tracer; the face light.
    GameObject& gun = GameObject::Create("Gun");
    gun.transform().setPosition({0, 1.2f, -2});
    Light& gunLight = gun.AddComponent<Light>();
    gunLight.type = LightType::Point;
    gunLight.range = 6;
    gunLight.color = {1, 0.9f, 0.5f, 1};
    ParticleSystem& flash = gun.AddComponent<ParticleSystem>();
    flash.emissionRate = 200;
    flash.startLifetime = 0.5f;
    flash.startSize = 0.3f;
    LineRenderer& tracer = gun.AddComponent<LineRenderer>();
    tracer.SetPosition(0, {0, 1.2f, -2});
    tracer.SetPosition(1, {0, 1.2f, 30});
    GameObject& face = GameObject::Create("FaceLight");
    face.transform().setPosition({0, 1.8f, -2.5f});
    face.transform().LookAt({0, 1.5f, 5});
    Light& faceLight = face.AddComponent<Light>();
    faceLight.type = LightType::Spot;
    faceLight.range = 10;
    faceLight.spotAngle = 60;
    // Effects: an explosion and a finish point (about 400 particles between them), a few more lines.
    for (int i = 0; i < 2; ++i) {
        GameObject& fx = GameObject::Create("Effect");
        fx.transform().setPosition({i ? 8.0f : -8.0f, 0.5f, 12});
        fx.transform().setEulerAngles({-90, 0, 0});
        ParticleSystem& ps = fx.AddComponent<ParticleSystem>();
        ps.emissionRate = 200;
        ps.startLifetime = 1.0f;
        ps.startSize = 0.5f;
        ps.startColor = {1, 0.5f, 0.1f, 0.8f};
    }
    for (int i = 0; i < 8; ++i) {
        GameObject& go = GameObject::Create("Line");
        LineRenderer& l = go.AddComponent<LineRenderer>();
        l.SetPosition(0, {-10.0f + i * 2.5f, 0.1f, 0});
        l.SetPosition(1, {-10.0f + i * 2.5f, 0.1f, 25});
    }
    World::stepFrames(90); // particles in their steady state
}

void BM_RenderFrame(benchmark::State& state) {
    const GlApi api = state.range(0) ? GlApi::ES30 : GlApi::Core33;
    Gl& g = gl(api);
    if (!g.surface || !g.frame) {
        state.SkipWithError(("no GL context: " + g.error).c_str());
        return;
    }
    buildLevel(state.range(2) != 0);
    GlRendererOptions options;
    options.instancing = state.range(1) != 0;
    std::string error;
    std::unique_ptr<GlRenderer> renderer = GlRenderer::create(options, &error);
    if (renderer) renderer->finishSurfaces(); // painted before the measures
    if (!renderer) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int i = 0; i < 3; ++i)
        renderer->render({kW, kH}, g.frame->framebuffer()); // meshes uploaded, buffers grown
    g.surface->finish();
    size_t allocs = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        const size_t before = bench_alloc::allocations();
        const double c0 = threadCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        renderer->render({kW, kH}, g.frame->framebuffer());
        const auto t1 = std::chrono::steady_clock::now();
        cpu += threadCpuSeconds() - c0;
        allocs += bench_alloc::allocations() - before;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        g.surface->finish(); // the software GPU catches up outside the timed part
    }
    const RenderStats& s = renderer->lastStats();
    state.counters["drawCalls"] = s.drawCalls;
    state.counters["renderCpu_ms"] = cpu * 1000.0 / static_cast<double>(state.iterations());
    state.counters["objects"] = s.objects;
    state.counters["culled"] = s.culled;
    state.counters["shadowCasters"] = s.shadowCasters;
    state.counters["particles"] = s.particles;
    state.counters["lineSegments"] = s.lineSegments;
    state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    state.SetLabel(g.surface->description());
    renderer.reset();
    World::reset();
}
// Args: {0: OpenGL 3.3 core, 1: OpenGL ES 3.0}, {instancing off, on}, {rounded parts, boxes only}.
BENCHMARK(BM_RenderFrame)
    ->ArgNames({"es", "instanced", "boxes"})
    ->Args({0, 1, 0})
    ->Args({0, 0, 0})
    ->Args({1, 1, 0})
    ->Args({0, 1, 1})
    ->Args({0, 0, 1})
    ->Args({1, 1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The renderer's own CPU work for the frame without any draw: walking the batches, reading 1,600 world
// matrices, culling against the view and the light, choosing lights, building particle and line
// geometry. On Mesa's software GL the driver shades vertices in the submitting thread, so this is the
// part that stays the same on a real GPU.
void BM_CollectFrame(benchmark::State& state) {
    Gl& g = gl(GlApi::Core33);
    if (!g.surface || !g.frame) {
        state.SkipWithError(("no GL context: " + g.error).c_str());
        return;
    }
    buildLevel(false);
    std::unique_ptr<GlRenderer> renderer = GlRenderer::create();
    if (renderer) renderer->finishSurfaces(); // painted before the measures
    renderer->render({kW, kH}, g.frame->framebuffer());
    g.surface->finish();
    const size_t before = bench_alloc::allocations();
    for (auto _ : state)
        renderer->collectOnly();
    state.counters["allocs/frame"] =
        static_cast<double>(bench_alloc::allocations() - before) / static_cast<double>(state.iterations());
    state.counters["objects"] = renderer->lastStats().objects;
    state.counters["shadowCasters"] = renderer->lastStats().shadowCasters;
    renderer.reset();
    World::reset();
}
BENCHMARK(BM_CollectFrame)->Unit(benchmark::kMicrosecond);

// The same frame with the GPU's work included (what a frame costs end to end on software GL).
void BM_RenderFrameAndFinish(benchmark::State& state) {
    Gl& g = gl(GlApi::Core33);
    if (!g.surface || !g.frame) {
        state.SkipWithError(("no GL context: " + g.error).c_str());
        return;
    }
    buildLevel(false);
    std::unique_ptr<GlRenderer> renderer = GlRenderer::create();
    if (renderer) renderer->finishSurfaces(); // painted before the measures
    for (auto _ : state) {
        renderer->render({kW, kH}, g.frame->framebuffer());
        g.surface->finish();
    }
    state.counters["drawCalls"] = renderer->lastStats().drawCalls;
    // DZ_RENDER_FRAME_PPM=<file> keeps the last frame as a picture to look at.
    if (const char* path = std::getenv("DZ_RENDER_FRAME_PPM"); path && *path) {
        const std::vector<uint8_t> px = g.frame->readPixels();
        if (FILE* out = std::fopen(path, "wb")) {
            std::fprintf(out, "P6 %d %d 255\n", kW, kH);
            for (int y = kH - 1; y >= 0; --y)
                for (int x = 0; x < kW; ++x)
                    std::fwrite(&px[(static_cast<size_t>(y) * kW + x) * 4], 1, 3, out);
            std::fclose(out);
        }
    }
    renderer.reset();
    World::reset();
}
BENCHMARK(BM_RenderFrameAndFinish)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
