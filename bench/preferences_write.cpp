// Cost of one durable progress write: a property setter rewrites the whole record and flushes the
// store to disk before returning.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/progress/preferences.hpp"
#include "platform/store/key_value_store.hpp"

namespace {

void BM_PreferencesPropertyWrite(benchmark::State& state) {
    namespace fs = std::filesystem;
    // The process id keeps concurrent runs apart, and clearing the directory first removes
    // anything left under the same id.
    const fs::path dir = fs::temp_directory_path() / ("dz-bench-prefs-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The default store is pointed at the temporary file before the preferences instance is
    // dropped and fetched again.
    engine::KeyValueStore::ResetDefaultForTests((dir / "progress.db").string());
    game::Preferences::ResetInstanceForTests();
    auto& prefs = game::Preferences::Instance();

    // Increasing the value each time means no write repeats the one before it.
    int visits = 0;
    for (auto _ : state)
        prefs.SetRateUs(++visits);

    // Teardown drops the preferences first, then the store, and deletes the files last.
    game::Preferences::ResetInstanceForTests();
    engine::KeyValueStore::ResetDefaultForTests();
    fs::remove_all(dir);
}
BENCHMARK(BM_PreferencesPropertyWrite)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

} // namespace

BENCHMARK_MAIN();
