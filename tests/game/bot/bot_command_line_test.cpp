// `deadzone --bot` as a player starts it: a line per level on standard output, status 0 when every
// level asked for was finished and 4 when one was not.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>

#include "platform/store/key_value_store.hpp"
#include "support/run_command.hpp"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string output;
};

class BotCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        exe_ = std::string(DZ_BINARY_DIR) + "/apps/game/deadzone";
        if (!fs::exists(exe_)) GTEST_SKIP() << "the game is not built";
        dir_ = fs::temp_directory_path() / ("dz-bot-cli-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Standard output only: the debug log stays off the console (--quiet) and in the data folder.
    Outcome run(const std::string& args) const {
        const std::string cmd = exe_ + " --headless --bot --fast --quiet --data-dir " + dir_.string() +
                                " --store " + (dir_ / "progress.db").string() + " " + args;
        Outcome r;
        std::tie(r.status, r.output) = testing_support::runCommand(cmd);
        return r;
    }
    std::string exe_;
    fs::path dir_;
};

TEST_F(BotCommandLine, PrintsALinePerLevelAndSucceedsWhenEveryLevelIsFinished) {
    const Outcome r = run("--bot-levels 2 --seed 3");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.rfind("level 1 tutorial complete ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find("\nlevel 2 car complete "), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 2) << r.output;
}

TEST_F(BotCommandLine, FailsWithStatusFourWhenALevelIsNotFinished) {
    // Twenty seconds of run time end the run inside level 1.
    const Outcome r = run("--seconds 20");
    EXPECT_EQ(r.status, 4) << r.output;
    EXPECT_NE(r.output.find("bot: stopped before level 1 ended"), std::string::npos) << r.output;
}

// The novice (a first-time player's eyes and hands) on single levels, a few seeds (the full table of 20
// seeds per level is scripts/balance.py); each level is unlocked for the run and the saved progress is
// put back afterwards. A soldier that stands still loses.
TEST_F(BotCommandLine, TheNoviceFinishesSingleLevelsAndStandingStillLoses) {
    struct Case {
        const char* args;
        int status;
        const char* line;
    };
    const Case cases[] = {
        {"--bot-skill novice --bot-level 1 --seed 1", 0, "level 1 tutorial complete "},
        {"--bot-skill novice --bot-level 1 --seed 2", 0, "level 1 tutorial complete "},
        {"--bot-skill novice --bot-level 2 --seed 3", 0, "level 2 car complete "},
        {"--bot-skill novice --bot-level 5 --seed 4", 0, "level 5 bomb complete "},
        {"--bot-skill novice --bot-level 9 --seed 5", 0, "level 9 car complete "},
        {"--bot-skill still --bot-level 4", 4, "level 4 clock game-over "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove(dir_ / "progress.db");
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_EQ(r.output.rfind(c.line, 0), 0u) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        if (c.status == 4) {
            EXPECT_NE(r.output.find(" shots 0 "), std::string::npos) << r.output;
        }
        const engine::KeyValueStore store((dir_ / "progress.db").string());
        EXPECT_EQ(store.GetInt("levelUnlock", 1), 1) << "the unlock was only for the run";
    }
}

TEST_F(BotCommandLine, RefusesAnUnknownSkill) {
    const Outcome r = run("--bot-skill genius --bot-level 1");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.output.find("level 1"), std::string::npos) << r.output;
}

} // namespace
