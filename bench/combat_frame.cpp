// One frame of a level with 200 zombies chasing the character while the gun fires, everything
// included: components, agents, physics and triggers, ray casts, coroutines, animators. The level is
// the combat tests' scene document loaded by the real loader; the character walks a circle with the
// trigger held, the zombies have health enough to stay up, so all 200 chase (and strike) throughout.
// Reported: median and 95th percentile of the frame over 1,000 frames once every zombie is active,
// and heap allocations per frame over the same frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "bench/alloc_counter.hpp"
#include "bench/game_session.hpp"
#include "game/combat/shooting.hpp"
#include "game/combat/zombies.hpp"
#include "game/flow/ad_calls.hpp"
#include "game/progress/preferences.hpp"
#include "game/register.hpp"
#include "platform/audio/audio.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/world.hpp"
#include "platform/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/nav/nav_mesh_cache.hpp"
#include "platform/physics/physics.hpp"
#include "platform/store/key_value_store.hpp"
#include "tests/game/combat/combat_level.hpp"

namespace {

constexpr int kZombies = 200;
constexpr int kFrames = 1000;
constexpr double kDt = 1.0 / 60.0;

void BM_CombatFrame(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "dz-bench-combat";
    bench_game::startGame(dir);
    engine::LayerMask::SetLayerName(8, "Shootable");
    engine::LayerMask::SetLayerName(9, "Floor");
    engine::LayerMask::SetLayerName(10, "Player");
    engine::LayerMask::SetLayerName(11, "Enemy");
    // A zombie's reach notices the character only (the game's physics settings say the same).
    engine::Physics::IgnoreLayerCollision(11, 11);
    engine::Physics::IgnoreLayerCollision(11, 8);
    auto audio = std::make_shared<bench_game::CountingAudio>();
    engine::Audio::setBackend(audio);
    engine::ScopedCapture quiet; // per-frame log lines go to memory, not the console

    combat_testing::LevelOptions o;
    o.zombies = kZombies;
    o.zombieColumns = 20;
    o.firstZombie = {-19, 0, 12};
    o.floorSize = 120;
    o.timeToSpawn = 0.01f;
    o.zombieHealth = 1000000000;
    o.playerHealth = 1e12f;
    o.mission = 3; // Mission4: its clock ticks as a repeating call throughout
    combat_testing::registerScenes(o);
    game::Preferences::Instance().SetLevelUnlock(o.level);
    game::Preferences::Instance().SetLevel(o.level);
    engine::SceneManager::LoadSceneNow("GamePlay");

    engine::Input::setAxis("Vertical", 1);
    engine::Input::setAxis("Mouse X", 0.2f);
    engine::Input::setButton("Fire1", true);
    // Every zombie switched on (one a frame), then some seconds of chasing to settle the crowd.
    for (int i = 0; i < kZombies + 1200; ++i)
        engine::World::step(kDt);
    int active = 0;
    for (auto* z : engine::FindObjectsOfType<game::ZombHealth>())
        active += z->isActiveAndEnabled() && !z->isZombDead;
    auto* gun = engine::FindObjectOfType<game::CompleteProject::PlayerShooting>();
    const int shotsBefore = gun ? gun->shotsFired : 0;
    const int hitsBefore = gun ? gun->zombieHits : 0;
    quiet->clear();

    std::vector<double> ms;
    ms.reserve(kFrames);
    const size_t allocBefore = bench_alloc::allocations();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        engine::World::step(kDt);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    const size_t allocs = bench_alloc::allocations() - allocBefore; // `ms` was reserved
    std::sort(ms.begin(), ms.end());
    state.counters["active_zombies"] = active;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(ms.size());
    state.counters["shots"] = gun ? gun->shotsFired - shotsBefore : 0;
    state.counters["zombie_hits"] = gun ? gun->zombieHits - hitsBefore : 0;
    state.counters["sounds"] = static_cast<double>(audio->plays);
    state.counters["log_lines"] = static_cast<double>(quiet->texts().size());

    bench_game::stopGame();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_CombatFrame)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
