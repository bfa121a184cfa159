// Per-frame costs of the on-screen controls and the mini-map: sampling three fingers on three widgets
// at the start of a frame, and placing the icons of 200 markers. Both report heap allocations per
// iteration, which must be 0 in the steady state.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "alloc_counter.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/world.hpp"
#include "platform/engine.hpp"
#include "platform/input/controls.hpp"
#include "platform/ui/minimap.hpp"
#include "platform/ui/ui.hpp"

using namespace engine;

namespace {

// Each widget in these benchmarks is built here: the RectTransform is filled in first, and the
// object is returned so the caller can chain the control's own component onto it.
GameObject& uiObject(const char* name, GameObject& parent, glm::vec2 anchorMin, glm::vec2 anchorMax,
                     glm::vec2 at, glm::vec2 size) {
    GameObject& go = GameObject::Create(name, &parent);
    auto& rt = go.AddComponent<RectTransform>();
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    rt.anchoredPosition = at;
    rt.sizeDelta = size;
    return go;
}

// Anchors at opposite corners with a zero size delta make the canvas span the whole screen, so
// widgets anchored to its corners are placed relative to the screen's.
GameObject& canvas() {
    GameObject& c = GameObject::Create("Canvas");
    c.AddComponent<Canvas>();
    auto& rt = c.AddComponent<RectTransform>();
    rt.anchorMin = {0, 0};
    rt.anchorMax = {1, 1};
    rt.sizeDelta = {0, 0};
    return c;
}

void BM_ControlsSampleThreeFingers(benchmark::State& state) {
    Engine::initHeadless();
    Engine::resetForTests();
    GameObject& c = canvas();
    uiObject("Joystick", c, {0, 0}, {0, 0}, {200, 200}, {200, 200}).AddComponent<Joystick>();
    uiObject("Look", c, {0.5f, 0}, {1, 1}, {0, 0}, {0, 0}).AddComponent<LookArea>();
    uiObject("Fire", c, {1, 0}, {1, 0}, {-150, 150}, {120, 120}).AddComponent<FireButton>();
    // Each finger lands on its own widget. On a 1280-wide screen the fire button's centre is 1280
    // - 150 = 1130 across and 150 up, which is where the third finger goes down.
    Controls::touchDown(1, {200, 200});
    Controls::touchDown(2, {900, 400});
    Controls::touchDown(3, {1130, 150});
    Controls::key(KeyCode::W, true);
    // One frame is sampled before the allocation count is read, so the cost of the first touch is
    // not charged to the steady state.
    Input::beginFrame();
    float x = 0;
    const long long before = bench_alloc::allocations();
    for (auto _ : state) {
        // Runs 1, 2, ... 51 and then back to 0, so both moving fingers have a new position in
        // every iteration. The joystick finger gets no further than 251, inside a widget that
        // reaches 100 either side of 200.
        x = x > 50 ? 0 : x + 1;
        Controls::touchMove(1, {200 + x, 200});
        Controls::touchMove(2, {900 + x, 400});
        Input::beginFrame();
        benchmark::DoNotOptimize(Input::GetAxis("Horizontal"));
        benchmark::DoNotOptimize(Input::GetButton("Fire1"));
    }
    state.counters["allocations_per_frame"] =
        static_cast<double>(bench_alloc::allocations() - before) / static_cast<double>(state.iterations());
    Engine::resetForTests();
}
BENCHMARK(BM_ControlsSampleThreeFingers)->Unit(benchmark::kNanosecond);

void BM_MiniMapIcons(benchmark::State& state) {
    Engine::initHeadless();
    Engine::resetForTests();
    const int markers = static_cast<int>(state.range(0));
    GameObject& player = GameObject::Create("Player");
    player.AddComponent<MiniMapMarker>().rotateWithObject = true;
    std::vector<GameObject*> zombies;
    for (int i = 0; i < markers; ++i) {
        GameObject& z = GameObject::Create("Zombie");
        // Rows of 40, three units apart: marker 41 stands at x = 1 * 3 - 60 = -57 and z = 1 * 3 -
        // 10 = -7.
        z.transform().setPosition(
            {static_cast<float>(i % 40) * 3 - 60, 0, static_cast<float>(i / 40) * 3 - 10});
        z.AddComponent<MiniMapMarker>();
        zombies.push_back(&z);
    }
    GameObject& c = canvas();
    auto& map = uiObject("Map", c, {0, 1}, {0, 1}, {140, -140}, {240, 240}).AddComponent<MiniMap>();
    map.centre = &player;
    map.rotateWithCentre = true;
    map.clampToEdge = true;
    std::vector<MiniMapIcon> icons;
    // This untimed call lets `icons` grow to its full size before the baseline is read; the loop
    // then passes the same vector again.
    map.icons({1280, 720}, icons);
    const long long before = bench_alloc::allocations();
    float yaw = 0;
    for (auto _ : state) {
        // Turning the player a degree per iteration gives the rotating map a new heading each
        // time.
        yaw += 1.0f;
        player.transform().setEulerAngles({0, yaw, 0});
        map.icons({1280, 720}, icons);
        benchmark::DoNotOptimize(icons.data());
    }
    state.counters["allocations_per_frame"] =
        static_cast<double>(bench_alloc::allocations() - before) / static_cast<double>(state.iterations());
    // The extra one is the player's own marker. The flags turn the value into time per item: an
    // iteration of 20.1 us over 201 markers reads as 100 ns.
    state.counters["per_marker_ns"] =
        benchmark::Counter(static_cast<double>(markers + 1),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    Engine::resetForTests();
}
BENCHMARK(BM_MiniMapIcons)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
