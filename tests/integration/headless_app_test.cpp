// The game executable run headless as a user runs it: exit status and messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>

#include "support/run_command.hpp"

namespace fs = std::filesystem;

namespace {

// These tests start the built game as a separate process and judge it by its exit status and
// printed text alone. Most of them write a small build list and scene into a temporary content
// folder, sometimes with a script of timed steps, and pass the paths on the command line through
// common(). The run helper merges both output streams, so one search finds logs and errors alike.
// The repeat-run test instead plays the default content twice and compares the logs and ad
// records.
struct RunResult {
    int status;
    std::string output;
};

// The arguments join the command line unquoted, so a path among them must not contain spaces.
RunResult run(const std::string& args) {
    const std::string cmd = std::string(DZ_BINARY_DIR) + "/apps/game/deadzone " + args + " 2>&1";
    auto [status, output] = testing_support::runCommand(cmd);
    return RunResult{status, std::move(output)};
}

class HeadlessApp : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time out of each other's
        // folders.
        root_ = fs::temp_directory_path() / ("dz-app-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same id would otherwise bring its old files
        // into this test.
        fs::remove_all(root_);
        fs::create_directories(root_ / "content/scenes");
        fs::create_directories(root_ / "data");
    }
    void TearDown() override { fs::remove_all(root_); }
    // The path is relative to the content folder. Only content and content/scenes exist, so a file
    // in another subfolder needs its folder made first.
    void write(const std::string& rel, const std::string& text) {
        std::ofstream(root_ / "content" / rel) << text;
    }
    // The data folder lies under root_ too, so nothing a run saves reaches another test. The
    // autoplay demo is off, which leaves the scene to the test's own script.
    std::string common() const {
        return "--headless --fast --no-autoplay --content " + (root_ / "content").string() + " --data-dir " +
               (root_ / "data").string();
    }
    fs::path root_;
};

TEST_F(HeadlessApp, BadSceneExitsNonZeroNamingFilePathAndExpectation) {
    write("build.json", R"({"scenes": [{"name": "Start", "file": "scenes/start.json"}]})");
    write("scenes/start.json",
          R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas", "sortingOrder": "top"}]}]})");
    const RunResult r = run(common() + " --seconds 1");
    EXPECT_EQ(r.status, 2) << r.output;
    // The path counts from zero: the first object, its first component, then the key whose value
    // is a string where a number belongs.
    EXPECT_NE(
        r.output.find(
            "scenes/start.json: /objects/0/components/0/sortingOrder: expected an integer, got \"top\""),
        std::string::npos)
        << r.output;
}

// --frames ends a headless run after that many stepped frames and logs when the first one was done
// (bench/start_time.py times the menu's first frame by it); without it no such line is written.
TEST_F(HeadlessApp, FramesEndsTheRunAndLogsTheFirstStep) {
    write("build.json", R"({"scenes": [{"name": "Start", "file": "scenes/start.json"}]})");
    write("scenes/start.json", R"({"objects": [{"name": "Thing"}]})");
    const std::string record = (root_ / "run.dzrec").string();
    // The 60 seconds are only an upper limit here. The frame count ends the run first, which the
    // recording confirms with its 3 frames.
    const RunResult r = run(common() + " --seconds 60 --frames 3 --record " + record);
    EXPECT_EQ(r.status, 0) << r.output;
    const size_t at = r.output.find("First frame stepped at ");
    ASSERT_NE(at, std::string::npos) << r.output;
    // The searched text is 23 characters long, including its final space, so at + 23 is where the
    // number starts.
    EXPECT_GT(std::stod(r.output.substr(at + 23)), 0.0) << "a CLOCK_MONOTONIC time in seconds";
    // Searching from at + 1 skips the line already found, so a match would be a second one.
    EXPECT_EQ(r.output.find("First frame stepped at ", at + 1), std::string::npos) << "logged once";
    EXPECT_NE(r.output.find("Recording written to " + record + ": 3 frames"), std::string::npos) << r.output;
    const RunResult plain = run(common() + " --seconds 0.05");
    EXPECT_EQ(plain.output.find("First frame stepped"), std::string::npos) << plain.output;
}

TEST_F(HeadlessApp, MissingBuildListIsAClearError) {
    // Nothing was written beforehand, so the content folder holds only an empty scenes folder.
    const RunResult r = run(common() + " --seconds 1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("build.json: file not found"), std::string::npos) << r.output;
}

TEST_F(HeadlessApp, ScriptPressesButtonsAndQuits) {
    write("build.json", R"({"scenes": [{"name": "Start", "file": "scenes/start.json"}]})");
    write("scenes/start.json", R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}],
        "children": [{"name": "Go", "components": [{"type": "Button"}]}, {"name": "Off", "active": false,
        "components": [{"type": "Button"}]}]}]})");
    std::ofstream(root_ / "script.json") << R"({"steps": [
        {"scene": "Start", "after": 0.5, "press": "Canvas/Go"},
        {"after": 0.5, "press": "Canvas/Off"},
        {"after": 0.1, "log": "bye"}, {"after": 0.1, "quit": true}]})";
    const RunResult r = run(common() + " --seconds 30 --strict --script " + (root_ / "script.json").string());
    // With --strict a failed step shows in the exit status as 3, unlike the 2 for bad content. The
    // touch test below also has a failing step but runs without --strict and exits with 0.
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_NE(r.output.find("script: press Canvas/Off: object inactive"), std::string::npos) << r.output;
    // This step comes after the failed press, so its message shows that the script carries on past
    // a failure.
    EXPECT_NE(r.output.find("script: \"bye\""), std::string::npos) << r.output;
    // The count of one also shows that the press on the active Canvas/Go was accepted.
    EXPECT_NE(r.output.find("1 script step(s) failed"), std::string::npos) << r.output;
}

// A script works the on-screen controls with fingers and keys; what the game would read is logged.
TEST_F(HeadlessApp, ScriptTouchesTheOnScreenControls) {
    write("build.json", R"({"scenes": [{"name": "Hud", "file": "scenes/hud.json"}]})");
    write("scenes/hud.json", R"({"objects": [{"name": "Hud", "components": [{"type": "Canvas"},
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
      "children": [
        {"name": "Joystick", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
           "anchoredPosition": [200, 200], "sizeDelta": [200, 200]}, {"type": "Joystick", "deadZone": 0}]},
        {"name": "Look", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [1, 1],
           "sizeDelta": [0, 0]}, {"type": "LookArea"}]},
        {"name": "Fire", "components": [{"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0],
           "anchoredPosition": [-150, 150], "sizeDelta": [120, 120]}, {"type": "FireButton"}]},
        {"name": "Off", "active": false, "components": [{"type": "RectTransform"}, {"type": "Joystick"}]}]}]})");
    // Finger 0 holds the joystick half way up while finger 1 drags over the look area from x = 900
    // to 903. The first logInput follows the drag by only 0.01 s, so that the movement is still
    // there to read. The second comes 0.1 s after finger 0 lifts and the held key changes from
    // Space to D.
    std::ofstream(root_ / "script.json") << R"({"steps": [
        {"scene": "Hud", "after": 0.1, "touch": {"finger": 0, "widget": "Hud/Joystick", "offset": [0, 0.5]}},
        {"after": 0.1, "touch": {"finger": 1, "at": [900, 400]}},
        {"after": 0.05, "touch": {"finger": 1, "at": [903, 400]}, "key": "Space"},
        {"after": 0.01, "logInput": true},
        {"after": 0.1, "touch": {"finger": 0, "up": true}, "release": "Space", "key": "D"},
        {"after": 0.1, "logInput": true},
        {"after": 0.1, "touch": {"finger": 2, "widget": "Hud/Off"}},
        {"after": 0.1, "quit": true}]})";
    const RunResult r = run(common() + " --seconds 30 --script " + (root_ / "script.json").string());
    EXPECT_EQ(r.status, 0) << r.output;
    // The offset of 0.5 reads as Vertical 0.50, and the 3 pixel drag as Mouse X 0.30, a tenth per
    // pixel. Fire1 is held by the Space key, as no finger touches the fire button.
    EXPECT_NE(
        r.output.find("script: input Horizontal=0.00 Vertical=0.50 Mouse X=0.30 Mouse Y=0.00 Fire1=held "
                      "pointer=903,400"),
        std::string::npos)
        << r.output;
    // Finger 1 is still down but at rest, so Mouse X is back at zero. Lifting finger 0 clears
    // Vertical, and D gives the full Horizontal.
    EXPECT_NE(r.output.find("script: input Horizontal=1.00 Vertical=0.00 Mouse X=0.00 Mouse Y=0.00 Fire1=up"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("script: touch Hud/Off: the widget cannot take touches now"), std::string::npos)
        << r.output;

    // Naming both a widget and a point is ambiguous, so the script is refused with the path of the
    // step at fault.
    std::ofstream(root_ / "bad.json")
        << R"({"steps": [{"touch": {"finger": 0, "widget": "Hud/Joystick", "at": [1, 2]}}]})";
    const RunResult bad = run(common() + " --seconds 1 --script " + (root_ / "bad.json").string());
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.output.find("/steps/0/touch: expected exactly one of widget, at or up"), std::string::npos)
        << bad.output;
}

// A file that cannot be opened gives an empty string, which the record count in the test below
// would catch.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lines that depend on what answers on the network (the promotion feeds), not on seed and input.
std::string withoutNetworkLines(const std::string& log) {
    std::string out, line;
    std::istringstream in(log);
    while (std::getline(in, line))
        if (line.find("ERROR: ") == std::string::npos &&
            line.find("starting thumb setting") == std::string::npos)
            out += line + "\n";
    return out;
}

TEST_F(HeadlessApp, SameSeedAndScriptGiveTheSameRunOnTheShippedContent) {
    std::string logs[2], records[2];
    for (int i = 0; i < 2; ++i) {
        // Each run gets its own data folder, or the second would start from what the first had
        // saved.
        const fs::path data = root_ / ("run" + std::to_string(i));
        // Without --no-autoplay, --script or --content, the game plays its own demo on its default
        // content. No seed is passed either, so both runs use the default.
        const RunResult r = run("--headless --fast --seconds 60 --data-dir " + data.string() +
                                " --ad-record " + (root_ / ("ads" + std::to_string(i) + ".jsonl")).string());
        ASSERT_EQ(r.status, 0) << r.output;
        logs[i] = withoutNetworkLines(r.output);
        records[i] = readFile(root_ / ("ads" + std::to_string(i) + ".jsonl"));
    }
    // The autoplay demo reached the game and came back, with the ad calls of every moment on the way.
    EXPECT_NE(logs[0].find("script: \"autoplay: back in the main menu\""), std::string::npos) << logs[0];
    // Each record is one line, so counting newlines counts records. The checks on the first run
    // come before the comparison because two empty results would also be equal.
    EXPECT_GT(std::count(records[0].begin(), records[0].end(), '\n'), 50);
    EXPECT_NE(records[0].find("\"kind\":\"decision\""), std::string::npos);
    EXPECT_EQ(logs[0], logs[1]);
    // The ad records are compared whole, while the logs had their network lines removed first.
    EXPECT_EQ(records[0], records[1]);
}

TEST_F(HeadlessApp, HelpExplainsOptions) {
    const RunResult r = run("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* opt : {"--headless", "--seconds", "--script", "--platform", "--store", "--content"})
        EXPECT_NE(r.output.find(opt), std::string::npos) << opt;
}

} // namespace
