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

} // namespace
