// Navigation bake of one level-sized geometry, and loading the same mesh from the cache instead.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/nav_level.hpp"
#include "platform/nav/nav_mesh.hpp"
#include "platform/nav/nav_mesh_builder.hpp"
#include "platform/nav/nav_mesh_cache.hpp"

using namespace engine;

namespace {

void BM_NavBakeLevel(benchmark::State& state) {
    const NavGeometry g = nav_bench::geometry();
    int polygons = 0;
    for (auto _ : state) {
        NavBakeResult r = NavMeshBuilder::build(g, NavBakeSettings{});
        if (!r.ok()) state.SkipWithError(r.error.c_str());
        polygons = r.polygons;
        benchmark::DoNotOptimize(r.data.data());
    }
    state.counters["triangles"] = static_cast<double>(g.triangleCount());
    state.counters["polygons"] = polygons;
}
BENCHMARK(BM_NavBakeLevel)->Unit(benchmark::kMillisecond);

// What a second start pays instead: the cache key of the collected geometry, reading and checking the
// file, and making the Detour mesh from it.
void BM_NavCachedLoadLevel(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "dz-bench-navcache";
    NavMeshCache::setDirectory(dir.string());
    const NavGeometry g = nav_bench::geometry();
    const NavBakeSettings settings;
    const uint64_t key = NavMeshBuilder::cacheKey(g, settings);
    NavBakeResult r = NavMeshBuilder::build(g, settings);
    NavMeshCache::store(key, settings, r.data);
    for (auto _ : state) {
        const uint64_t k = NavMeshBuilder::cacheKey(g, settings);
        auto data = NavMeshCache::load(k, settings);
        std::string error;
        auto mesh = data ? NavMesh::fromTileData(*data, error) : nullptr;
        if (!mesh) state.SkipWithError("cache load failed");
        benchmark::DoNotOptimize(mesh.get());
    }
    state.counters["bytes"] = static_cast<double>(r.data.size());
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_NavCachedLoadLevel)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
