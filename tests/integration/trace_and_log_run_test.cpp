// The shipped game run headless with the bot: `--trace` writes every kind of game event as a JSON line
// stamped with the frame and both clocks; the per-frame debug lines stay off the console and out of
// game.log unless `--verbose` asks for them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_command.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool hasLineStarting(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0 || text.find("\n" + start) != std::string::npos;
}

class TraceAndLogRun : public ::testing::Test {
protected:
    void SetUp() override {
        exe_ = std::string(DZ_BINARY_DIR) + "/apps/game/deadzone";
        if (!fs::exists(exe_)) GTEST_SKIP() << "the game is not built";
        dir_ = testing_support::makeTempFolder("dz-trace-run-");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Console output (both streams) of a headless bot run with its own data folder.
    std::pair<int, std::string> run(const std::string& args) const {
        return testing_support::runCommand(exe_ + " --headless --bot --fast --data-dir " + dir_.string() +
                                           " --store " + (dir_ / "progress.db").string() + " " + args +
                                           " 2>&1");
    }
    std::string exe_;
    fs::path dir_;
};

TEST_F(TraceAndLogRun, TheTraceHasEveryKindOfEventOnStampedJsonLines) {
    const fs::path trace = dir_ / "run.jsonl";
    const auto [status, out] = run("--bot-levels 2 --seed 3 --trace " + trace.string());
    ASSERT_EQ(status, 0) << out;

    std::ifstream in(trace);
    std::map<std::string, std::vector<nlohmann::json>> byKind;
    long long lastFrame = -1;
    double lastTime = -1, lastRun = -1;
    size_t n = 0;
    for (std::string line; std::getline(in, line); ++n) {
        SCOPED_TRACE(line);
        nlohmann::json j;
        ASSERT_NO_THROW(j = nlohmann::json::parse(line));
        ASSERT_TRUE(j.is_object());
        ASSERT_TRUE(j["frame"].is_number_integer());
        ASSERT_TRUE(j["time"].is_number());
        ASSERT_TRUE(j["run"].is_number());
        ASSERT_TRUE(j["event"].is_string());
        // In the order they happened: no clock goes back.
        EXPECT_GE(j["frame"].get<long long>(), lastFrame);
        EXPECT_GE(j["time"].get<double>(), lastTime);
        EXPECT_GE(j["run"].get<double>(), lastRun);
        lastFrame = j["frame"];
        lastTime = j["time"];
        lastRun = j["run"];
        byKind[j["event"]].push_back(j);
    }
    ASSERT_GT(n, 0u);
    for (const char* kind :
         {"scene_load", "level_start", "level_end", "ad_shown", "ad_closed", "spawn", "shot", "damage",
          "death", "sound", "anim_param", "effect_shown", "effect_hidden", "clock", "tutorial"})
        EXPECT_FALSE(byKind[kind].empty()) << "no " << kind << " event";

    // A few fields read as a designer would.
    EXPECT_EQ(byKind["scene_load"].front()["scene"], "PrivacyPolicy");
    ASSERT_EQ(byKind["level_end"].size(), 2u);
    EXPECT_EQ(byKind["level_end"][0]["level"], 1);
    EXPECT_EQ(byKind["level_end"][0]["result"], "won");
    EXPECT_EQ(byKind["level_end"][1]["level"], 2);
    std::set<int> panels;
    for (const auto& t : byKind["tutorial"])
        if (t["panel"] == "shown") panels.insert(t["step"].get<int>());
    EXPECT_EQ(panels, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    bool hitSomething = false;
    for (const auto& s : byKind["shot"]) {
        ASSERT_TRUE(s["hit"].is_string());
        ASSERT_TRUE(s["from"].is_array() && s["from"].size() == 3);
        hitSomething |= !s["hit"].get<std::string>().empty();
    }
    EXPECT_TRUE(hitSomething);
    // Level 2's clock: from 29 down, one value a second of game time.
    const auto& clock = byKind["clock"];
    ASSERT_GE(clock.size(), 2u);
    EXPECT_EQ(clock[0]["value"], 29);
    for (size_t i = 1; i < clock.size(); ++i) {
        EXPECT_EQ(clock[i]["value"].get<int>(), clock[i - 1]["value"].get<int>() - 1);
        EXPECT_NEAR(clock[i]["time"].get<double>() - clock[i - 1]["time"].get<double>(), 1.0, 0.02);
    }

    // The default console and game.log: the game's lines, none of the per-frame debug lines.
    const std::string log = readAll(dir_ / "game.log");
    for (const std::string* text : {&out, &log}) {
        EXPECT_TRUE(hasLineStarting(*text, "level 1\n"));
        EXPECT_TRUE(hasLineStarting(*text, "bot: level 1 tutorial complete "));
        EXPECT_FALSE(hasLineStarting(*text, "Distance: "));
        EXPECT_FALSE(hasLineStarting(*text, "InSide Outer IF"));
    }
}

TEST_F(TraceAndLogRun, VerboseShowsTheDebugLinesAndNoTraceIsWrittenWithoutAskingForOne) {
    const auto [status, out] = run("--bot-levels 1 --verbose");
    ASSERT_EQ(status, 0) << out;
    const std::string log = readAll(dir_ / "game.log");
    for (const std::string* text : {&out, &log}) {
        EXPECT_TRUE(hasLineStarting(*text, "Distance: "));
        EXPECT_TRUE(hasLineStarting(*text, "InSide Outer IF\n"));
        EXPECT_TRUE(hasLineStarting(*text, "Inside Inner IF\n"));
        EXPECT_TRUE(hasLineStarting(*text, "level 1\n"));
    }
    // Nothing in the data folder (the store, the log, the analytics record) holds a trace line.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(readAll(entry.path()).find("\"event\":\"scene_load\""), std::string::npos) << entry.path();
}

} // namespace
