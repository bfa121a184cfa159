// Per-frame cost of polling the HTTP client with downloads in flight against the in-process feed
// server. Each benchmark iteration is one frame: the poll is timed (manual time), then the "frame"
// sleeps 1 ms so the sockets see traffic between polls as they would in a game. Counters report the
// per-frame median, 99th percentile and max poll cost in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include "apps/feed-server/feed_server.hpp"
#include "platform/net/web_request.hpp"

namespace {

struct Fixture {
    std::filesystem::path dir;
    std::unique_ptr<tools::FeedServer> server;

    Fixture() {
        dir = std::filesystem::temp_directory_path() / ("dz-bench-net-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "feed.xml") << "<games>" << std::string(4096, ' ') << "</games>";
        tools::FeedServerOptions o;
        o.root = dir.string();
        o.stallSeconds = 600;
        server = std::make_unique<tools::FeedServer>(o);
        server->start();
    }
    ~Fixture() {
        server->stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Requests that stay in flight for the whole run.
engine::HttpSettings patient() {
    engine::HttpSettings s;
    s.lowSpeedBytesPerSec = 1;
    s.lowSpeedSeconds = 600;
    return s;
}

void runFrames(benchmark::State& state, const std::string& path, int count) {
    auto& f = fixture();
    std::vector<std::shared_ptr<engine::WebRequest>> reqs;
    for (int i = 0; i < count; ++i)
        reqs.push_back(
            engine::WebRequest::Get(f.server->url(path), engine::ResponseKind::Document, patient()));
    // Let connections open before measuring.
    for (int i = 0; i < 50; ++i) {
        engine::Http::poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        engine::Http::poll();
        auto t1 = std::chrono::steady_clock::now();
        double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        samples.push_back(s * 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    size_t done = 0;
    for (auto& r : reqs)
        done += r->isDone() ? 1 : 0;
    for (auto& r : reqs)
        r->abort();
    engine::Http::poll();
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["median_us"] = samples[samples.size() / 2];
        state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
        state.counters["max_us"] = samples.back();
    }
    state.counters["finished_early"] = static_cast<double>(done); // should stay 0: all were in flight
}

void BM_PollIdle(benchmark::State& state) {
    runFrames(state, "/feed.xml", 0);
}
void BM_PollOneStalled(benchmark::State& state) {
    runFrames(state, "/fault/stall/feed.xml", 1);
}
void BM_PollTenStalled(benchmark::State& state) {
    runFrames(state, "/fault/stall/feed.xml", 10);
}
void BM_PollTenDripping(benchmark::State& state) {
    runFrames(state, "/fault/drip/feed.xml?ms=5", 10);
}

BENCHMARK(BM_PollIdle)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PollOneStalled)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PollTenStalled)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PollTenDripping)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
