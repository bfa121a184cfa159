#pragma once
// What the benchmarks that run the game share: a headless engine started from scratch with the game's
// components, its saved progress and navigation cache in a folder of the benchmark's own, and an audio
// back end that only counts (the headless one records every play for the tests, strings and a growing
// list, which a game run would not pay).
#include <cstddef>
#include <filesystem>

#include "game/progress/preferences.hpp"
#include "game/register.hpp"
#include "platform/audio/audio.hpp"
#include "platform/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/nav/nav_mesh_cache.hpp"
#include "platform/store/key_value_store.hpp"

namespace bench_game {

struct CountingAudio : engine::AudioBackend {
    size_t plays = 0;
    void play(const engine::AudioSource&, const engine::AudioClip&) override { ++plays; }
    void stop(const engine::AudioSource&) override {}
    void setPaused(bool) override {}
};

// Makes `dir` and starts the engine and the game afresh with their files in it.
inline void startGame(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    engine::Engine::initHeadless();
    engine::Engine::resetForTests();
    game::registerComponents();
    engine::KeyValueStore::ResetDefaultForTests((dir / "progress.db").string());
    game::Preferences::ResetInstanceForTests();
    engine::NavMeshCache::setDirectory((dir / "nav").string());
}

// Undoes startGame: no scene, input, audio back end, store or preferences outlive the benchmark.
inline void stopGame() {
    engine::Input::reset();
    engine::Engine::resetForTests();
    engine::Audio::setBackend(nullptr);
    engine::KeyValueStore::ResetDefaultForTests();
    game::Preferences::ResetInstanceForTests();
}

} // namespace bench_game
