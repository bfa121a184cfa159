// Every screen in a real window under Xvfb, at 1280x720 and 800x600, saved as PNG files for a person
// to look at: $DZ_SCREENSHOT_DIR, else screens/ in the build folder. Skipped where Xvfb is missing.
// Each shot is one run of the game, on an X server of its own, with a script that walks to the screen
// (pressing as taps on what is on screen, closing test ads by their Close) and quits; the last frame
// is the picture.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/xvfb_server.hpp"

namespace fs = std::filesystem;

namespace {

struct Shot {
    const char* name;
    const char* steps; // JSON steps after the common start
};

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
const std::string kToGame = kToMap + R"(,
       {"after": 0.3, "press": "LevelSelection/LevelMap/Level1"},
       {"scene": "GamePlay", "after": 1.2, "press": "Ad/Close"},
       {"after": 0.3, "press": "Ad/Close"})";

std::vector<std::pair<std::string, std::string>> shots() {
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

bool haveXvfb() {
    return std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

} // namespace

TEST(Screenshots, EveryScreenAtTwoWindowSizesUnderXvfb) {
    if (!haveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    const char* dirEnv = std::getenv("DZ_SCREENSHOT_DIR");
    const fs::path out = dirEnv && *dirEnv ? fs::path(dirEnv) : fs::path(DZ_BINARY_DIR) / "screens";
    fs::create_directories(out);
    const fs::path work = fs::temp_directory_path() / ("dz-shots-" + std::to_string(::getpid()));
    fs::remove_all(work);

    struct Job {
        std::string name, command;
        fs::path png;
        std::string serverError;
    };
    std::vector<Job> jobs;
    for (const char* size : {"1280x720", "800x600"})
        for (const auto& [name, steps] : shots()) {
            const std::string id = name + "_" + size;
            const fs::path dir = work / id;
            fs::create_directories(dir);
            std::ofstream(dir / "script.json") << "{\"steps\": [" << steps << "]}\n";
            const fs::path png = out / (id + ".png");
            fs::remove(png);
            const std::string cmd =
                "XDG_CONFIG_HOME=" + (dir / "config").string() + " timeout 120 " +
                std::string(DZ_BINARY_DIR) + "/apps/game/deadzone --quiet --window-size " + size +
                " --data-dir " + dir.string() + " --script " + (dir / "script.json").string() +
                " --screenshot " + png.string() + " >" + (dir / "out.txt").string() + " 2>&1";
            jobs.push_back({id, cmd, png, ""});
        }
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 6; ++w)
        workers.emplace_back([&] {
            for (size_t i = next++; i < jobs.size(); i = next++) {
                testing_support::XvfbServer server;
                if (server.display().empty()) {
                    jobs[i].serverError = server.why();
                    continue;
                }
                (void)std::system(("DISPLAY=" + server.display() + " " + jobs[i].command).c_str());
            }
        });
    for (auto& t : workers)
        t.join();
    for (const Job& j : jobs) {
        SCOPED_TRACE(j.name);
        ASSERT_EQ(j.serverError, "") << "no X server for the shot";
        ASSERT_TRUE(fs::exists(j.png)) << "no screenshot written; see " << (work / j.name / "out.txt");
        EXPECT_GT(fs::file_size(j.png), 4000u) << "the picture is (nearly) empty";
    }
    std::cout << "Screenshots in " << out << "\n";
    fs::remove_all(work);
}
