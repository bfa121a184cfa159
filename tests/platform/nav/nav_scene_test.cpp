// Navigation components in scene files: every field read, bad values refused with file and JSON path,
// and written back by the scene writer.
#include <gtest/gtest.h>

#include "platform/data/scene_loader.hpp"
#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/nav/nav_mesh_surface.hpp"
#include "support/engine_fixture.hpp"
#include "tests/platform/nav/nav_test_level.hpp"

using namespace engine;

namespace {

// Loads JSON documents through the scene manager, the way a game scene is loaded, and hands the
// error text back to the test.
class NavScene : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        nav_test::install();
    }
    // Returns the loader's error, empty on success. The document comes from memory;
    // "scenes/level.json" is only the name that error messages start with.
    std::string load(const nlohmann::json& doc) {
        std::string err;
        // doc is captured by value because the registered function holds on to it beyond this
        // statement. Every call registers "T" again, and the tests count on the newest document
        // being the one that loads.
        SceneManager::registerScene("T", [doc](Scene&, std::string& e) {
            return SceneLoader::loadScene(doc, "scenes/level.json", e);
        });
        SceneManager::LoadSceneNow("T", &err);
        return err;
    }
};

// Shared by both tests. The order matters: the error paths below expect the surface at objects/0
// and the agent at objects/1, each as component 0. Layers appear both by name and by number, so
// both forms get read.
const char* kLevel = R"({"name": "Level", "objects": [
  {"id": "level", "name": "Level1", "components": [
     {"type": "NavMeshSurface", "walkableLayers": ["Floor"], "obstacleLayers": ["Shootable", 3],
      "collectObjects": "Children", "useGeometry": "PhysicsColliders", "agentRadius": 0.4, "agentHeight": 1.8, "agentMaxClimb": 0.3,
      "agentMaxSlope": 40, "cellSize": 0.15, "cellHeight": 0.05, "useCache": false}],
   "children": [
     {"name": "Floor", "layer": "Floor", "position": [0, -0.1, 0],
      "components": [{"type": "NavTestBox", "size": [20, 0.2, 20]}]},
     {"name": "Wall", "layer": "Shootable", "position": [-2, 1, 0],
      "components": [{"type": "NavTestBox", "size": [16, 2, 0.4]}]}]},
  {"name": "Zombie", "position": [-5, 0, -5], "components": [
     {"type": "NavMeshAgent", "speed": 2.5, "angularSpeed": 300, "acceleration": 12, "radius": 0.35,
      "height": 1.7, "stoppingDistance": 1.2, "isStopped": true, "updateRotation": false,
      "enabled": false}]}]})";

TEST_F(NavScene, EveryFieldIsReadAndWrittenBack) {
    ASSERT_EQ(load(nlohmann::json::parse(kLevel)), "");
    auto* s = GameObject::Find("Level1")->GetComponent<NavMeshSurface>();
    auto* a = GameObject::Find("Zombie")->GetComponent<NavMeshAgent>();
    ASSERT_TRUE(s && a);
    EXPECT_EQ(s->walkableLayers.value, 1u << nav_test::kFloor);
    // Each entry sets one bit: the name gives the bit of its layer, and the plain number 3 gives 1
    // << 3 = 8.
    EXPECT_EQ(s->obstacleLayers.value, (1u << nav_test::kShootable) | (1u << 3));
    EXPECT_EQ(s->collectObjects, NavCollect::Children);
    EXPECT_EQ(s->useGeometry, NavGeometrySource::PhysicsColliders);
    EXPECT_FLOAT_EQ(s->agentRadius, 0.4f);
    EXPECT_FLOAT_EQ(s->agentHeight, 1.8f);
    EXPECT_FLOAT_EQ(s->agentMaxClimb, 0.3f);
    EXPECT_FLOAT_EQ(s->agentMaxSlope, 40);
    EXPECT_FLOAT_EQ(s->cellSize, 0.15f);
    EXPECT_FLOAT_EQ(s->cellHeight, 0.05f);
    EXPECT_FALSE(s->useCache);
    EXPECT_FLOAT_EQ(a->speed, 2.5f);
    EXPECT_FLOAT_EQ(a->angularSpeed, 300);
    EXPECT_FLOAT_EQ(a->acceleration, 12);
    EXPECT_FLOAT_EQ(a->radius, 0.35f);
    EXPECT_FLOAT_EQ(a->height, 1.7f);
    EXPECT_FLOAT_EQ(a->stoppingDistance, 1.2f);
    EXPECT_TRUE(a->isStopped);
    EXPECT_FALSE(a->updateRotation);
    EXPECT_FALSE(a->enabled());

    // The file's level bakes with its settings.
    frames(1);
    // useCache is false in the file, so the mesh has to come from a bake, whatever an earlier run
    // may have left on disk.
    EXPECT_EQ(s->lastBuild().source, NavBuildSource::Baked) << s->lastBuild().error;
    // Two boxes of 12 triangles each: the floor through walkableLayers and the wall through
    // obstacleLayers. A layer mask read wrongly would lose one of them.
    EXPECT_EQ(s->lastBuild().triangles, 24u);

    // Saved and loaded again: the same values.
    const nlohmann::json saved = SceneLoader::saveScene(*SceneManager::GetActiveScene());
    // The writer's output must be accepted by the loader, which refuses unknown fields and values
    // out of range.
    ASSERT_EQ(load(saved), "");
    const nlohmann::json again = SceneLoader::saveScene(*SceneManager::GetActiveScene());
    // Equal documents show that a round trip changes nothing, but a field the writer left out
    // would be absent from both. The checks below therefore compare with values from the original
    // text.
    EXPECT_EQ(saved, again);
    // The second load builds its own objects, so the components are looked up again instead of
    // going through s and a.
    auto* s2 = GameObject::Find("Level1")->GetComponent<NavMeshSurface>();
    EXPECT_EQ(s2->obstacleLayers.value, (1u << nav_test::kShootable) | (1u << 3));
    EXPECT_FLOAT_EQ(
        GameObject::FindByPathIncludingInactive("Zombie")->GetComponent<NavMeshAgent>()->stoppingDistance,
        1.2f);
}

TEST_F(NavScene, BadValuesAreRefusedWithFileAndPath) {
    struct Case {
        const char* component;
        const char* field;
        nlohmann::json value;
        const char* message;
    };
    // JSON paths of the two components in kLevel. Each case's message starts with the field name
    // and completes the path, as in /objects/1/components/0/speed.
    const std::string surfacePath = "scenes/level.json: /objects/0/components/0/";
    const std::string agentPath = "scenes/level.json: /objects/1/components/0/";
    // Several cases sit right on a limit: 0 is refused where a value must be > 0, and 90 is
    // refused because the slope range excludes its upper end. The braces around {32} make a
    // one-element array, so the error names element 0; 32 is one past the last bit of a 32-bit
    // mask.
    const Case cases[] = {
        {"NavMeshAgent", "speed", -1, "speed: expected a number >= 0, got -1"},
        {"NavMeshAgent", "speed", "fast", "speed: expected a number, got \"fast\""},
        {"NavMeshAgent", "angularSpeed", -5, "angularSpeed: expected a number >= 0, got -5"},
        {"NavMeshAgent", "acceleration", -0.5, "acceleration: expected a number >= 0, got -0.5"},
        {"NavMeshAgent", "radius", 0, "radius: expected a number > 0, got 0"},
        {"NavMeshAgent", "height", -2, "height: expected a number > 0, got -2"},
        {"NavMeshAgent", "stoppingDistance", -1, "stoppingDistance: expected a number >= 0, got -1"},
        {"NavMeshAgent", "isStopped", 1, "isStopped: expected a boolean, got 1"},
        {"NavMeshAgent", "destiny", 1, "destiny: unknown field \"destiny\" of NavMeshAgent"},
        {"NavMeshSurface", "agentRadius", 0, "agentRadius: expected a number > 0, got 0"},
        {"NavMeshSurface", "agentHeight", -1, "agentHeight: expected a number > 0, got -1"},
        {"NavMeshSurface", "agentMaxClimb", -0.1, "agentMaxClimb: expected a number >= 0, got -0.1"},
        {"NavMeshSurface", "agentMaxSlope", 90, "agentMaxSlope: expected a number in [0, 90), got 90"},
        {"NavMeshSurface", "agentMaxSlope", -1, "agentMaxSlope: expected a number in [0, 90), got -1"},
        {"NavMeshSurface", "cellSize", 0.001, "cellSize: expected a number >= 0.01, got 0.001"},
        {"NavMeshSurface", "cellHeight", 0, "cellHeight: expected a number >= 0.01, got 0"},
        {"NavMeshSurface", "walkableLayers", "Floor",
         "walkableLayers: expected an array of layer names, got \"Floor\""},
        {"NavMeshSurface",
         "walkableLayers",
         {"Floor", "Lava"},
         "walkableLayers/1: expected a layer name, got \"Lava\""},
        {"NavMeshSurface", "obstacleLayers", {32}, "obstacleLayers/0: expected a layer name, got 32"},
        {"NavMeshSurface", "collectObjects", "Everything", "collectObjects: expected one of Children Scene"},
        {"NavMeshSurface", "useGeometry", "Colliders",
         "useGeometry: expected one of RenderMeshes PhysicsColliders"},
        {"NavMeshSurface", "useCache", "yes", "useCache: expected a boolean, got \"yes\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.component) + "." + c.field);
        // Parsed afresh for each case, so one bad value never carries over into the next.
        nlohmann::json doc = nlohmann::json::parse(kLevel);
        const bool agent = std::string(c.component) == "NavMeshAgent";
        // Replaces the field if kLevel has it and adds it otherwise, which is how the unknown
        // "destiny" gets in.
        doc["objects"][agent ? 1 : 0]["components"][0][c.field] = c.value;
        const std::string err = load(doc);
        const std::string expected = (agent ? agentPath : surfacePath) + c.message;
        // The whole path and message must appear in one piece, so the right complaint about the
        // wrong field or object fails too.
        EXPECT_NE(err.find(expected), std::string::npos) << err;
        // In the agent cases the bad value sits in the second object, so the level listed before
        // it must not be left behind either.
        EXPECT_EQ(World::objectCount(), 0u); // nothing of a refused file stays
    }
}

} // namespace
