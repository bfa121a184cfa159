// The game executable run headless as a user runs it: exit status and messages.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int status;
    std::string output;
};

RunResult run(const std::string& args) {
    const std::string cmd = std::string(DZ_BINARY_DIR) + "/apps/game/deadzone " + args + " 2>&1";
    RunResult r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        r.output.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

class HeadlessApp : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("dz-app-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "content/scenes");
        fs::create_directories(root_ / "data");
    }
    void TearDown() override { fs::remove_all(root_); }
    void write(const std::string& rel, const std::string& text) {
        std::ofstream(root_ / "content" / rel) << text;
    }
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
    EXPECT_NE(
        r.output.find(
            "scenes/start.json: /objects/0/components/0/sortingOrder: expected an integer, got \"top\""),
        std::string::npos)
        << r.output;
}

TEST_F(HeadlessApp, MissingBuildListIsAClearError) {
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
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_NE(r.output.find("script: press Canvas/Off: object inactive"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("script: \"bye\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("1 script step(s) failed"), std::string::npos) << r.output;
}

TEST_F(HeadlessApp, HelpExplainsOptions) {
    const RunResult r = run("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* opt : {"--headless", "--seconds", "--script", "--platform", "--store", "--content"})
        EXPECT_NE(r.output.find(opt), std::string::npos) << opt;
}

} // namespace
