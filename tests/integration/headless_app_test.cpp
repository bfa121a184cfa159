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
        const fs::path data = root_ / ("run" + std::to_string(i));
        const RunResult r = run("--headless --fast --seconds 60 --data-dir " + data.string() +
                                " --ad-record " + (root_ / ("ads" + std::to_string(i) + ".jsonl")).string());
        ASSERT_EQ(r.status, 0) << r.output;
        logs[i] = withoutNetworkLines(r.output);
        records[i] = readFile(root_ / ("ads" + std::to_string(i) + ".jsonl"));
    }
    // The autoplay demo reached the game and came back, with the ad calls of every moment on the way.
    EXPECT_NE(logs[0].find("script: \"autoplay: back in the main menu\""), std::string::npos) << logs[0];
    EXPECT_GT(std::count(records[0].begin(), records[0].end(), '\n'), 50);
    EXPECT_NE(records[0].find("\"kind\":\"decision\""), std::string::npos);
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(records[0], records[1]);
}

TEST_F(HeadlessApp, HelpExplainsOptions) {
    const RunResult r = run("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* opt : {"--headless", "--seconds", "--script", "--platform", "--store", "--content"})
        EXPECT_NE(r.output.find(opt), std::string::npos) << opt;
}

} // namespace
