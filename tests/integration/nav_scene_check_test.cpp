// scene-check over a content folder with navigation components: good files pass, bad values are
// reported with file and JSON path and fail the run.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "support/run_command.hpp"

namespace fs = std::filesystem;

namespace {

// Runs the scene-check program as a separate process on a small content folder that each test
// builds under the system's temporary folder. SetUp writes a build list and a valid zombie prefab
// but no level file, so a test has to call level() before run(). The run gives back the exit
// status and the combined output, and the tests look for exact message text in the latter.
class NavSceneCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test processes that run at the same time out of
        // each other's folders.
        root_ = fs::temp_directory_path() / ("dz-navcheck-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "scenes");
        fs::create_directories(root_ / "prefabs");
        write("build.json", R"({"scenes": [{"name": "Level", "file": "scenes/level.json"}],
                               "layers": {"8": "Shootable", "9": "Floor"}})");
        write("prefabs/zombie.json", R"({"name": "Zombie", "layer": "Shootable", "components": [
            {"type": "NavMeshAgent", "speed": 2, "angularSpeed": 240, "acceleration": 10, "radius": 0.4,
             "height": 1.8, "stoppingDistance": 0.5, "isStopped": false, "updateRotation": true}]})");
    }
    void TearDown() override { fs::remove_all(root_); }
    void write(const std::string& rel, const std::string& text) { std::ofstream(root_ / rel) << text; }
    // The fields are pasted after a comma inside the component, so pass at least one JSON member,
    // without braces; an empty string would give invalid JSON.
    void level(const std::string& surfaceFields) {
        write("scenes/level.json", R"({"name": "Level", "objects": [
            {"name": "Level1", "components": [{"type": "NavMeshSurface", )" +
                                       surfaceFields + R"(}],
             "children": [{"prefab": "prefabs/zombie.json"}]}]})");
    }
    std::pair<int, std::string> run() {
        const std::string cmd = std::string(DZ_BINARY_DIR) + "/apps/scene-check/scene-check --content " +
                                root_.string() + " 2>&1";
        return testing_support::runCommand(cmd);
    }
    fs::path root_;
};

TEST_F(NavSceneCheck, GoodNavigationFilesPass) {
    level(R"("walkableLayers": ["Floor"], "obstacleLayers": ["Shootable"], "agentRadius": 0.4,
             "agentHeight": 1.8, "agentMaxClimb": 0.3, "agentMaxSlope": 40, "cellSize": 0.2,
             "cellHeight": 0.1, "collectObjects": "Children", "useCache": true)");
    const auto [status, out] = run();
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("0 with problems"), std::string::npos) << out;
}

TEST_F(NavSceneCheck, BadValuesAreReportedWithFileAndPath) {
    level(R"("walkableLayers": ["Flor"], "agentRadius": -1)");
    // Replaces the valid prefab from SetUp. The level still refers to it, but its faults are
    // expected under the prefab's own path, /components/0, not under the level's
    // /objects/0/children/0. Zero is the boundary value for height, which must be above it, while
    // the message for speed allows it.
    write("prefabs/zombie.json",
          R"({"name": "Zombie", "components": [{"type": "NavMeshAgent", "speed": -2, "height": 0}]})");
    const auto [status, out] = run();
    EXPECT_EQ(status, 1) << out;
    for (const char* line :
         {"scenes/level.json: /objects/0/components/0/walkableLayers/0: expected a layer name, got \"Flor\"",
          "scenes/level.json: /objects/0/components/0/agentRadius: expected a number > 0, got -1",
          "prefabs/zombie.json: /components/0/speed: expected a number >= 0, got -2",
          "prefabs/zombie.json: /components/0/height: expected a number > 0, got 0"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

} // namespace
