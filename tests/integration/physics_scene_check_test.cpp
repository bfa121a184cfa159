// scene-check over a content folder with physics components and a physics settings file: good files
// pass; bad values in scenes, prefabs and the settings are reported with file and JSON path and fail
// the run.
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

// Builds a complete, valid content folder for each test and runs the scene-check program on it as
// a child process. SetUp writes a scene, a prefab, a build list with three named layers and the
// physics settings, so the passing test checks the folder as it stands, while the failing test
// first overwrites the prefab and the settings. Both then judge the exit status and search the
// combined output for text.
class PhysicsSceneCheck : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("dz-physcheck-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        // An output stream doesn't create missing folders, so these have to exist before the first
        // write() into them.
        for (const char* dir : {"scenes", "prefabs", "settings"})
            fs::create_directories(root_ / dir);
        // The layer names used by the scene, the prefab and the collision pairs below come from
        // this list; renaming one here means renaming it there.
        write("build.json", R"({"scenes": [{"name": "Level", "file": "scenes/level.json"}],
                               "layers": {"9": "Floor", "10": "Player", "11": "Enemy"}})");
        write("scenes/level.json", R"({"name": "Level", "objects": [
            {"name": "Ground", "layer": "Floor", "components": [{"type": "MeshCollider", "mesh": "Plane"}]},
            {"name": "Player", "layer": "Player", "components": [
              {"type": "CharacterController", "center": [0, 1, 0], "radius": 0.4, "height": 1.8,
               "slopeLimit": 45, "stepOffset": 0.3, "skinWidth": 0.05},
              {"type": "SphereCollider", "isTrigger": true, "radius": 1.2}]},
            {"prefab": "prefabs/zombie.json"}]})");
        write("prefabs/zombie.json", R"({"name": "Zombie", "layer": "Enemy", "components": [
            {"type": "CapsuleCollider", "center": [0, 0.9, 0], "radius": 0.4, "height": 1.8, "direction": 1},
            {"type": "Rigidbody", "mass": 60, "isKinematic": true, "constraints": ["FreezeRotation"]}]})");
        write("settings/physics.json", R"({"gravity": [0, -9.81, 0], "queriesHitTriggers": true,
                                          "ignoreLayerCollisions": [["Enemy", "Enemy"]]})");
    }
    void TearDown() override { fs::remove_all(root_); }
    void write(const std::string& rel, const std::string& text) { std::ofstream(root_ / rel) << text; }
    // Error output is merged into standard output, so a message is found whichever stream it was
    // printed to.
    std::pair<int, std::string> run() {
        const std::string cmd = std::string(DZ_BINARY_DIR) + "/apps/scene-check/scene-check --content " +
                                root_.string() + " 2>&1";
        return testing_support::runCommand(cmd);
    }
    fs::path root_;
};

TEST_F(PhysicsSceneCheck, GoodPhysicsFilesPass) {
    const auto [status, out] = run();
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("0 with problems"), std::string::npos) << out;
}

TEST_F(PhysicsSceneCheck, BadValuesAreReportedWithFileAndPath) {
    // Both numbers sit just outside their range: the axes end at 2, so 3 is the first one refused,
    // and a mass must be above 0.
    write("prefabs/zombie.json", R"({"name": "Zombie", "layer": "Enemy", "components": [
        {"type": "CapsuleCollider", "direction": 3},
        {"type": "Rigidbody", "mass": 0, "constraints": "FreezeEverything"}]})");
    // Only the second name of the pair is unknown, as Enemy is layer 11, so the path expected
    // below ends in /0/1: pair 0, entry 1.
    write("settings/physics.json", R"({"ignoreLayerCollisions": [["Enemy", "Ghosts"]]})");
    const auto [status, out] = run();
    EXPECT_EQ(status, 1) << out;
    for (const char* line :
         {"prefabs/zombie.json: /components/0/direction: expected an axis 0 (X), 1 (Y) or 2 (Z), got 3",
          "prefabs/zombie.json: /components/1/mass: expected a mass > 0 (kilograms), got 0",
          "settings/physics.json: /ignoreLayerCollisions/0/1: expected a layer name of the build list or a "
          "layer number 0-31, got \"Ghosts\""})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

} // namespace
