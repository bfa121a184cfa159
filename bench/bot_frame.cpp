// The heaviest shipped level (level 10, 120 zombies) as the game runs it headless: one whole frame
// (input, fixed steps with physics and triggers, behaviours, agents, animators, coroutines, the UI
// and render passes with the null back end) with every zombie switched on and chasing, beside the same
// frame with the level's zombies switched off. The soldier walks a circle with the trigger held and
// cannot die; the zombies cannot die either, so all of them chase throughout. Reported: median and
// 95th percentile over 1,000 frames.
// The bot playing level 10 (BM_Level10BotFrame): the bot's own work before each frame (reading the
// game, planning, its inputs) and the whole frame, over the frames it plays up to 1,000, and the heap
// allocations of the bot's work; the program fails when the bot played no frame, or when, after its
// first second in the level, it allocated in a frame that wrote no line to its log and pressed no
// slow-motion key (a line, a tap or a key press may allocate; the first frames fill the engine's type
// caches).
// Also: start to the first frame of "GamePlay" on level 10 (scene load, navigation mesh from the
// cache, the first frame's set-up).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/alloc_counter.hpp"
#include "bench/game_session.hpp"
#include "game/bot/bot.hpp"
#include "game/combat/player.hpp"
#include "game/combat/zombies.hpp"
#include "game/flow/briefing.hpp"
#include "game/progress/preferences.hpp"
#include "game/register.hpp"
#include "platform/app/screen_press.hpp"
#include "platform/audio/audio.hpp"
#include "platform/core/log.hpp"
#include "platform/core/transform.hpp"
#include "platform/engine.hpp"
#include "platform/nav/nav_mesh_cache.hpp"
#include "platform/nav/nav_mesh_surface.hpp"
#include "platform/store/key_value_store.hpp"
#include "tests/game/bot/content_run.hpp"

namespace {

constexpr int kFrames = 1000;
constexpr double kDt = 1.0 / 60.0;
constexpr int kLevel = 10;
constexpr size_t kWarmUpFrames = 60;

struct Session {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "dz-bench-bot";
    std::shared_ptr<bench_game::CountingAudio> audio = std::make_shared<bench_game::CountingAudio>();
    engine::ScopedCapture quiet; // per-frame log lines go to memory, not the console

    Session() {
        bench_game::startGame(dir);
        engine::Audio::setBackend(audio);
        std::string error;
        if (!engine::SceneLoader::installBuildList("build.json", error) ||
            !engine::Physics::loadSettings("settings/physics.json", error))
            engine::Debug::LogError(error);
        game::Preferences::Instance().SetLevelUnlock(kLevel);
        game::Preferences::Instance().SetLevel(kLevel);
    }
    ~Session() { bench_game::stopGame(); }
};

void BM_Level10Frame(benchmark::State& state) {
    const bool zombies = state.range(0) != 0;
    Session s;
    engine::SceneManager::LoadSceneNow("GamePlay");
    engine::World::step(kDt);
    // The soldier cannot die; every zombie of the level is switched on at once and cannot die.
    if (auto* pc = game::PlayerController::Instance_PlayerController.get()) {
        pc->playerHealthPoints = 1e12f;
        pc->storedHealth = 1e12f;
    }
    int active = 0;
    for (game::EnemyController* ec : engine::FindObjectsOfType<game::EnemyController>()) {
        ec->setEnabled(false); // no more switching on: the test decides which are on
        if (engine::GameObject* parent = ec->EnemyParent.get())
            for (engine::Transform* child : parent->transform().children()) {
                child->gameObject().SetActive(zombies);
                if (auto* z = child->gameObject().GetComponent<game::ZombHealth>())
                    z->ZombHealthPoint = 1000000000;
                active += zombies ? 1 : 0;
            }
    }
    engine::Input::setAxis("Vertical", 1);
    engine::Input::setAxis("Mouse X", 0.2f);
    engine::Input::setButton("Fire1", true);
    for (int i = 0; i < 600; ++i) // ten seconds of chasing to settle the crowd
        engine::World::step(kDt);
    s.quiet->clear();

    std::vector<double> ms;
    ms.reserve(kFrames);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        engine::World::step(kDt);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    int chasing = 0;
    for (auto* z : engine::FindObjectsOfType<game::ZombHealth>())
        chasing += z->isActiveAndEnabled() && !z->isZombDead;
    state.counters["zombies"] = chasing;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
    state.counters["switched_on"] = active;
}
BENCHMARK(BM_Level10Frame)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("zombies")
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

bool botAsked = false, botPlayed = false;
size_t quietAllocatingFrames = 0;

void BM_Level10BotFrame(benchmark::State& state) {
    botAsked = true;
    Session s;
    // Played before, so no briefing stands the level still.
    engine::KeyValueStore::Default().SetInt(game::MissionUI::briefingSeenKey(kLevel), 1);
    engine::SceneManager::LoadSceneNow("GamePlay");
    game::bot::BotOptions options;
    options.firstLevel = options.lastLevel = kLevel;
    options.seed = 3;
    options.press = engine::ScreenPress::press;
    game::bot::Bot bot(options);
    s.quiet->clear();
    std::vector<double> botMs, frameMs;
    botMs.reserve(kFrames);
    frameMs.reserve(kFrames);
    bool playing = true;
    size_t allocations = 0, quiet = 0;
    for (auto _ : state) {
        if (!playing) continue; // the level ended: the remaining iterations measure nothing
        const size_t lines = bot.log().size();
        const bool slow = bot.pilot().slowMotion();
        const size_t before = bench_alloc::allocations();
        const auto t0 = std::chrono::steady_clock::now();
        playing = bot.beforeFrame();
        const auto t1 = std::chrono::steady_clock::now();
        const size_t made = bench_alloc::allocations() - before;
        allocations += made;
        const bool event = bot.log().size() != lines || bot.pilot().slowMotion() != slow;
        if (made > 0 && !event && botMs.size() >= kWarmUpFrames) {
            if (quiet == 0)
                std::fprintf(stderr,
                             "the bot allocated %zu times in a frame without a log line or a key press\n",
                             made);
            ++quiet;
        }
        if (playing) engine::World::step(bot.frameDelta(kDt));
        const auto t2 = std::chrono::steady_clock::now();
        if (!playing) break;
        botMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        frameMs.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    }
    engine::Input::reset();
    if (botMs.empty()) {
        state.SkipWithError("the bot played no frame");
        return;
    }
    botPlayed = true;
    double botTotal = 0, frameTotal = 0;
    for (size_t i = 0; i < botMs.size(); ++i) {
        botTotal += botMs[i];
        frameTotal += frameMs[i];
    }
    std::sort(botMs.begin(), botMs.end());
    std::sort(frameMs.begin(), frameMs.end());
    state.counters["frames_played"] = static_cast<double>(botMs.size());
    state.counters["bot_median_ms"] = botMs[botMs.size() / 2];
    state.counters["frame_median_ms"] = frameMs[frameMs.size() / 2];
    state.counters["bot_share"] = frameTotal > 0 ? botTotal / frameTotal : 0;
    state.counters["levels_ended"] = static_cast<double>(bot.results().size());
    state.counters["bot_allocs"] = static_cast<double>(allocations);
    state.counters["bot_quiet_alloc_frames"] = static_cast<double>(quiet);
    quietAllocatingFrames += quiet;
}
BENCHMARK(BM_Level10BotFrame)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

void BM_Level10StartToFirstFrame(benchmark::State& state) {
    Session s;
    // One untimed start fills the navigation cache, as the first play of a level does.
    engine::SceneManager::LoadSceneNow("GamePlay");
    engine::World::step(kDt);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        engine::SceneManager::LoadSceneNow("GamePlay");
        engine::World::step(kDt);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    int fromCache = 0, surfaces = 0;
    for (auto* surface : engine::FindObjectsOfType<engine::NavMeshSurface>()) {
        ++surfaces;
        fromCache += surface->lastBuild().source == engine::NavBuildSource::Cache;
    }
    state.counters["nav_from_cache"] = fromCache;
    state.counters["nav_surfaces"] = surfaces;
}
BENCHMARK(BM_Level10StartToFirstFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (botAsked && !botPlayed) {
        std::fprintf(stderr, "FAILED: the bot played no frame of level %d\n", kLevel);
        return 1;
    }
    if (quietAllocatingFrames > 0) {
        std::fprintf(stderr, "FAILED: the bot allocated in %zu frames without a log line or a key press\n",
                     quietAllocatingFrames);
        return 1;
    }
    return 0;
}
