// The game in a real window under a private Xvfb (software GL), saved as PNG files for a person to look
// at: $DZ_SCREENSHOT_DIR, else screens/ in the build folder. Not compared with anything: each run must
// end cleanly (exit status 0) and its last frame must show a picture, not a blank or single-colour
// frame. Skipped, with the reason, where no display server can be started.
// - every screen and panel at two shapes of window, 16:9 and 4:3 (640x360 and 480x360);
// - the first seconds of each of the ten levels at 640x360 (walking and firing), from a saved game
//   with every level unlocked;
// - the game-over panel of a level whose clock ran out.
// Each shot is one run of the game with a script that walks to the screen (pressing as taps on what
// is on screen, closing test ads by their Close) and quits; the last frame is the picture. The game's
// clock runs at four times the real one (--clock-rate 8: the script's times are game time too), and the
// windows are small, so each run takes a couple of seconds on software GL.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/progress/preferences.hpp"
#include "platform/engine.hpp"
#include "platform/image/texture.hpp"
#include "platform/render/virtual_display.hpp"
#include "platform/store/key_value_store.hpp"

namespace fs = std::filesystem;

namespace {

// From a fresh install: the consent screen first.
constexpr const char* kToMenu =
    R"({"at": 1.0, "press": "PrivacyPolicy/Continue"},
       {"scene": "MainMenu", "after": 1.0, "press": "Ad/Close"},
       {"after": 0.3, "press": "Ad/Close"})";
const std::string kToSelection = std::string(kToMenu) + R"(,
       {"after": 0.3, "press": "MainMenu/Play"})";
const std::string kToMap = kToSelection + R"(,
       {"scene": "CharacterSelection", "after": 0.5, "press": "Selection/Start"},
       {"scene": "LevelSelection", "after": 0.8, "press": "Ad/Close"})";

// Level `n` from the level map, its ads closed and its first-play briefing closed.
std::string toLevel(int n) {
    return kToMap + R"(,
       {"after": 0.3, "press": "LevelSelection/LevelMap/Level)" +
           std::to_string(n) + R"("},
       {"scene": "GamePlay", "after": 1.2, "press": "Ad/Close"},
       {"after": 0.3, "press": "Ad/Close"},
       {"after": 0.3, "press": "HUD/MissionPanel/Close"})";
}
const std::string kToGame = toLevel(1);

std::vector<std::pair<std::string, std::string>> screenShots() {
    return {
        {"01_consent", R"({"at": 1.5, "quit": true})"},
        {"02_link_panel", R"({"at": 1.0, "press": "PrivacyPolicy/Privacy"}, {"after": 0.5, "quit": true})"},
        {"03_splash", R"({"at": 1.0, "press": "PrivacyPolicy/Continue"}, {"after": 1.5, "quit": true})"},
        {"04_main_menu", std::string(kToMenu) + R"(, {"after": 0.5, "quit": true})"},
        {"05_main_menu_settings", std::string(kToMenu) +
                                      R"(, {"after": 0.3, "press": "MainMenu/SettingsButton"},
                                         {"after": 0.3, "press": "Settings/Box/Music/Down"},
                                         {"after": 0.5, "quit": true})"},
        {"06_selection_locked", kToSelection + R"(,
            {"scene": "CharacterSelection", "after": 0.5, "press": "Selection/Next"},
            {"after": 0.3, "press": "Selection/Start"}, {"after": 0.4, "quit": true})"},
        {"07_level_map_locked", kToMap + R"(,
            {"after": 0.3, "press": "LevelSelection/LevelMap/Level3"}, {"after": 0.4, "quit": true})"},
        {"08_loading", kToMap + R"(,
            {"after": 0.3, "press": "LevelSelection/LevelMap/Level1"},
            {"scene": "LoadingScene", "after": 1.5, "quit": true})"},
        {"09_game", kToGame + R"(, {"after": 0.5, "quit": true})"},
        {"10_briefing", kToGame + R"(, {"after": 0.3, "press": "HUD/GamePlayPanel/Mission"},
                                      {"after": 0.5, "quit": true})"},
        {"11_pause", kToGame + R"(, {"after": 0.3, "press": "HUD/GamePlayPanel/Pause"},
                                   {"after": 0.8, "press": "Ad/Close"}, {"after": 0.5, "quit": true})"},
        {"12_pause_settings", kToGame + R"(, {"after": 0.3, "press": "HUD/GamePlayPanel/Pause"},
                                   {"after": 0.8, "press": "Ad/Close"},
                                   {"after": 0.3, "press": "HUD/PausePanel/Settings"},
                                   {"after": 0.5, "quit": true})"},
    };
}

// The first seconds of a level: walk forward, turn a little and fire, then stop.
std::string levelSteps(int n) {
    return toLevel(n) + R"(,
       {"after": 0.1, "log": "shot: in the level"},
       {"after": 0.1, "axis": {"Vertical": 1.0, "Mouse X": 0.3}, "button": {"Fire1": true}},
       {"after": 2.0, "axis": {"Vertical": 0.0, "Mouse X": 0.0}},
       {"after": 0.4, "quit": true})";
}

struct Job {
    std::string name, command;
    fs::path dir, png;
    int status = -1;
};

fs::path outputDir() {
    const char* dirEnv = std::getenv("DZ_SCREENSHOT_DIR");
    return dirEnv && *dirEnv ? fs::path(dirEnv) : fs::path(DZ_BINARY_DIR) / "screens";
}

// A run of the game that plays `steps` in a window of `size` and saves its last frame.
Job makeJob(const fs::path& work, const std::string& id, const std::string& steps, const char* size) {
    Job j;
    j.name = id;
    j.dir = work / id;
    fs::create_directories(j.dir);
    std::ofstream(j.dir / "script.json") << "{\"steps\": [" << steps << "]}\n";
    j.png = outputDir() / (id + ".png");
    fs::remove(j.png);
    j.command = "XDG_CONFIG_HOME=" + (j.dir / "config").string() + " timeout 90 " +
                std::string(DZ_BINARY_DIR) + "/apps/game/deadzone --quiet --window-size " + size +
                " --clock-rate 8 --data-dir " + j.dir.string() + " --script " +
                (j.dir / "script.json").string() + " --screenshot " + j.png.string() + " >" +
                (j.dir / "out.txt").string() + " 2>&1";
    return j;
}

// Six runs at a time, each worker with an X server of its own: the game's clock stands still while
// its window is not focused, so two windows must not share a server.
void runAll(std::vector<Job>& jobs) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 6; ++w)
        workers.emplace_back([&] {
            std::string why;
            const auto server = testing_support::XServer::start(&why);
            for (size_t i = next++; i < jobs.size(); i = next++) {
                if (!server) {
                    std::ofstream(jobs[i].dir / "out.txt") << why << "\n";
                    continue;
                }
                // Few rasteriser threads per run: six runs share the machine. In sanitizer builds the
                // leak check at exit is left out: the GL driver, X and D-Bus keep allocations to the end.
                const std::string command =
                    "DISPLAY=" + server->display() +
                    " SDL_VIDEODRIVER=x11 LP_NUM_THREADS=2 ASAN_OPTIONS=detect_leaks=0 " + jobs[i].command;
                const int rc = std::system(command.c_str());
                jobs[i].status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
            }
        });
    for (auto& t : workers)
        t.join();
}

std::string tail(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    const std::string all = s.str();
    return all.size() > 1500 ? all.substr(all.size() - 1500) : all;
}

// How many different colours the picture holds (counted up to `cap`): a blank, cleared or
// single-colour frame has one or two.
size_t coloursIn(const engine::Texture& t, size_t cap) {
    std::set<uint32_t> seen;
    for (size_t i = 0; i + 3 < t.rgba.size() && seen.size() < cap; i += 4 * 7) // every seventh pixel
        seen.insert(uint32_t(t.rgba[i]) << 16 | uint32_t(t.rgba[i + 1]) << 8 | t.rgba[i + 2]);
    return seen.size();
}

void checkJobs(const std::vector<Job>& jobs) {
    for (const Job& j : jobs) {
        SCOPED_TRACE(j.name);
        EXPECT_EQ(j.status, 0) << "the run did not end cleanly; its output:\n" << tail(j.dir / "out.txt");
        std::string why;
        const auto picture = engine::loadTextureFile(j.png.string(), &why);
        ASSERT_TRUE(picture) << "no screenshot: " << why << "; output:\n" << tail(j.dir / "out.txt");
        EXPECT_GT(coloursIn(*picture, 64), 32u) << "the picture is (nearly) blank";
    }
}

// A saved game with every level unlocked and `level` chosen, so the level map lets each one start.
void unlockEveryLevel(const fs::path& dir, int level) {
    engine::Engine::initHeadless();
    engine::KeyValueStore::ResetDefaultForTests((dir / "progress.db").string());
    game::Preferences::ResetInstanceForTests();
    game::Preferences::Instance().SetLevelUnlock(10);
    game::Preferences::Instance().SetLevel(level);
    engine::KeyValueStore::ResetDefaultForTests();
    game::Preferences::ResetInstanceForTests();
}

std::string logOf(const Job& j) {
    std::ifstream log(j.dir / "game.log");
    std::stringstream s;
    s << log.rdbuf();
    return s.str();
}

class Screenshots : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!testing_support::XServer::start(&why)) GTEST_SKIP() << "no display server: " << why;
        fs::create_directories(outputDir());
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        work_ = fs::temp_directory_path() /
                ("dz-shots-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(work_);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(work_); // kept with the runs' output when something failed
    }
    fs::path work_;
};

} // namespace

TEST_F(Screenshots, EveryScreenAtTwoWindowSizes) {
    std::vector<Job> jobs;
    for (const char* size : {"640x360", "480x360"})
        for (const auto& [name, steps] : screenShots())
            jobs.push_back(makeJob(work_, name + "_" + size, steps, size));
    runAll(jobs);
    checkJobs(jobs);
    std::cout << "Screenshots in " << outputDir() << "\n";
}

TEST_F(Screenshots, FirstSecondsOfEveryLevel) {
    std::vector<Job> jobs;
    for (int n = 1; n <= 10; ++n) {
        Job j = makeJob(work_, "level" + std::string(n < 10 ? "0" : "") + std::to_string(n), levelSteps(n),
                        "640x360");
        unlockEveryLevel(j.dir, n);
        jobs.push_back(std::move(j));
    }
    runAll(jobs);
    checkJobs(jobs);
    for (const Job& j : jobs)
        EXPECT_NE(logOf(j).find("shot: in the level"), std::string::npos)
            << j.name << ": never reached the level";
    std::cout << "Screenshots in " << outputDir() << "\n";
}

// The match's game-over panel: level 2's 30-second clock runs out while the soldier stands still.
TEST_F(Screenshots, GameOverPanelWhenTheClockRunsOut) {
    std::vector<Job> jobs;
    for (const char* size : {"640x360", "480x360"}) {
        jobs.push_back(makeJob(work_, std::string("13_game_over_") + size, toLevel(2) + R"(,
            {"after": 33.0, "press": "Ad/Close"}, {"after": 1.0, "press": "Ad/Close"}, {"after": 0.2, "ifScene": "GamePlay", "log": "shot: still in the game"},
            {"after": 0.8, "quit": true})",
                               size));
        unlockEveryLevel(jobs.back().dir, 2);
    }
    runAll(jobs);
    checkJobs(jobs);
    for (const Job& j : jobs)
        EXPECT_NE(logOf(j).find("shot: still in the game"), std::string::npos) << j.name;
}
