// Process start to the first drawn frame of the main menu in a window: the game is spawned with
// --start-scene MainMenu --frames 1 and logs the CLOCK_MONOTONIC time stamp of its first drawn frame;
// the time is that stamp minus the moment just before the spawn (exec, dynamic loading, content and
// settings, the window, the GL context and the first frame). Counters: the game's own figure from its
// process start time (10 ms resolution) and the spawn-to-exit wall time. Needs a display:
//   xvfb-run -a -s "-screen 0 1280x720x24" build/default/bench/bench_window_start
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The first-frame line of the game's log: its time stamp and the game's own start-up figure.
bool readFirstFrame(const fs::path& log, double& stamp, double& ownMs) {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line))
        if (std::sscanf(line.c_str(), "First frame drawn at %lf s (%lf ms", &stamp, &ownMs) == 2) return true;
    return false;
}

void BM_ProcessStartToFirstMenuFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY: run under xvfb-run");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("dz-bench-start-" + std::to_string(::getpid()));
    const std::string game = std::string(DZ_BINARY_DIR) + "/apps/game/deadzone";
    const std::string dataDir = (dir / "data").string();
    const std::string config = "XDG_CONFIG_HOME=" + (dir / "config").string();
    double own = 0, exitWall = 0;
    int runs = 0;
    for (auto _ : state) {
        fs::remove_all(dir / "data");
        fs::create_directories(dir / "data");
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0) env.emplace_back(*e);
        env.push_back(config);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const char* argv[] = {game.c_str(), "--quiet",  "--data-dir", dataDir.c_str(), "--start-scene",
                              "MainMenu",   "--frames", "1",          nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const double t0 = monotonicSeconds();
        const int rc =
            posix_spawn(&pid, game.c_str(), &actions, nullptr, const_cast<char**>(argv), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            state.SkipWithError("cannot start the game");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const double t1 = monotonicSeconds();
        double stamp = 0, ownMs = 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            !readFirstFrame(dir / "data" / "game.log", stamp, ownMs)) {
            state.SkipWithError("the game drew no frame (no window?)");
            break;
        }
        state.SetIterationTime(stamp - t0);
        own += ownMs;
        exitWall += (t1 - t0) * 1000.0;
        ++runs;
    }
    if (runs > 0) {
        state.counters["own_figure_ms"] = own / runs;
        state.counters["spawn_to_exit_ms"] = exitWall / runs;
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_ProcessStartToFirstMenuFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
