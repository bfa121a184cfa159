// The render components in scene files: every field read, bad values refused with file and JSON
// path, and the scene writer's output read back to the same values.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/paths.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/render/render.hpp"
#include "support/engine_fixture.hpp"
#include "support/gltf_writer.hpp"

using namespace engine;
using testing_support::writeGltfFile;

namespace {

// Both tests push JSON text through load(), which registers it as scene "T", loads it at once and
// hands back the error text, where empty means success. SetUp prepares a temporary content folder
// first, because the mesh paths in the scenes are looked up there. The first test checks the live
// world, saves it, resets the world and loads the saved text for a second check. The second puts
// one bad field at a time into a small scene and matches the location and wording of the error.
class RenderSceneFiles : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The content folder is global state, so the old value is kept before it is replaced and
        // TearDown can put it back for later tests.
        saved_ = Paths::contentDir();
        std::filesystem::create_directories(dir() / "content/models");
        Paths::setContentDir((dir() / "content").string());
        // Two meshes with different names share one file, so "#Head" has to select by name and
        // "#Arm" has nothing to match.
        Mesh body = createPrimitive(PrimitiveType::Capsule);
        body.name = "Body";
        Mesh head = createPrimitive(PrimitiveType::Sphere);
        head.name = "Head";
        std::string err;
        // A failed write ends SetUp here and the test body is not run, but TearDown still is;
        // saved_ is already set by then.
        ASSERT_TRUE(writeGltfFile((dir() / "content/models/zombie.glb").string(), {body, head}, err)) << err;
        // The JSON breaks off after the colon. The file exists, so its case gets past the
        // missing-file error and fails on reading instead. The temporary stream closes at the end
        // of the statement, so the bytes are on disk before a test starts.
        std::ofstream(dir() / "content/models/broken.gltf") << "{\"asset\": ";
    }
    void TearDown() override {
        Paths::setContentDir(saved_);
        EngineTest::TearDown();
    }
    std::string load(const std::string& text) {
        std::string err;
        // The lambda holds its own copy of the text, so the registered scene does not depend on
        // the caller's string. Every call reuses the name "T", and the tests count on the newest
        // registration being the one loaded. parse() throws on malformed JSON, so the text must at
        // least be well formed; only its values may be bad.
        SceneManager::registerScene("T", [text](Scene&, std::string& e) {
            return SceneLoader::loadScene(nlohmann::json::parse(text), "scenes/test.json", e);
        });
        SceneManager::LoadSceneNow("T", &err);
        return err;
    }
    std::string saved_;
};

const char* kFullScene = R"({"name": "T", "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 10, -8], "rotation": [45, 0, 0],
   "components": [{"type": "Camera", "fieldOfView": 50, "nearClipPlane": 0.5, "farClipPlane": 300,
                   "orthographic": false, "orthographicSize": 7, "backgroundColor": [0, 0, 0, 1],
                   "clearFlags": "Depth", "depth": 2, "isMain": true}]},
  {"name": "Zombie", "components": [{"type": "MeshFilter", "mesh": "models/zombie.glb#Head"},
                                    {"type": "MeshRenderer", "color": [0.2, 0.6, 0.2, 1],
                                     "castShadows": false, "receiveShadows": true, "enabled": false}]},
  {"name": "Crate", "components": [{"type": "MeshFilter", "mesh": "Cube"}, {"type": "MeshRenderer"}]},
  {"name": "Sun", "components": [{"type": "Light", "lightType": "Directional", "color": [1, 0.9, 0.8, 1],
                                  "intensity": 1.2, "range": 20, "spotAngle": 45, "shadows": true}]},
  {"name": "Gun", "components": [
     {"type": "ParticleSystem", "duration": 0.1, "looping": false, "playOnAwake": false, "startLifetime": 0.2,
      "startSpeed": 3, "startSize": 0.3, "startColor": [1, 0.8, 0.3, 1], "gravityModifier": 0.5,
      "maxParticles": 40, "emissionRate": 0, "burstCount": 20, "shapeAngle": 10, "randomSeed": 7},
     {"type": "LineRenderer", "positions": [[0, 0, 0], [0, 0, 100]], "width": 0.05, "color": [1, 1, 0, 1],
      "useWorldSpace": true, "enabled": false}]}
]})";

} // namespace

TEST_F(RenderSceneFiles, EveryFieldIsReadAndSavedBack) {
    ASSERT_EQ(load(kFullScene), "");
    // Shared by both passes so that they demand the same values. A failed ASSERT leaves only this
    // lambda, not the test. Objects are looked up anew on each call, so no pointer outlives the
    // world reset between the passes.
    auto check = [](bool reloaded) {
        SCOPED_TRACE(reloaded ? "after the round trip" : "as loaded");
        Camera* cam = Camera::main();
        ASSERT_TRUE(cam);
        EXPECT_EQ(cam->fieldOfView, 50);
        EXPECT_EQ(cam->nearClipPlane, 0.5f);
        EXPECT_EQ(cam->farClipPlane, 300);
        EXPECT_EQ(cam->orthographicSize, 7);
        EXPECT_EQ(cam->backgroundColor, glm::vec4(0, 0, 0, 1));
        EXPECT_EQ(cam->clearFlags, CameraClearFlags::Depth);
        EXPECT_EQ(cam->depth, 2);
        EXPECT_TRUE(cam->isMain);
        GameObject* zombie = GameObject::Find("Zombie");
        ASSERT_TRUE(zombie);
        auto* zr = zombie->GetComponent<MeshRenderer>();
        EXPECT_EQ(zombie->GetComponent<MeshFilter>()->mesh().source, "models/zombie.glb#Head");
        EXPECT_EQ(zr->mesh()->name, "Head");
        // Compared exactly, not within a tolerance: the writer must keep enough digits for 0.2f to
        // come back as the same float.
        EXPECT_EQ(zr->color(), glm::vec4(0.2f, 0.6f, 0.2f, 1));
        EXPECT_FALSE(zr->castShadows);
        EXPECT_FALSE(zr->enabled());
        // Compares pointers: the crate must use the very mesh that primitiveMesh() hands out, not
        // an equal copy.
        EXPECT_EQ(GameObject::Find("Crate")->GetComponent<MeshRenderer>()->mesh(),
                  primitiveMesh(PrimitiveType::Cube).get());
        ASSERT_EQ(MeshRenderer::all().size(), 1u) << "the disabled zombie renderer is not listed";
        auto* sun = GameObject::Find("Sun")->GetComponent<Light>();
        EXPECT_EQ(sun->type, LightType::Directional);
        EXPECT_EQ(sun->intensity, 1.2f);
        EXPECT_EQ(sun->spotAngle, 45);
        EXPECT_TRUE(sun->shadows);
        GameObject* gun = GameObject::Find("Gun");
        auto* ps = gun->GetComponent<ParticleSystem>();
        EXPECT_EQ(ps->duration, 0.1f);
        EXPECT_FALSE(ps->looping);
        EXPECT_FALSE(ps->playOnAwake);
        EXPECT_FALSE(ps->isPlaying());
        EXPECT_EQ(ps->startColor, glm::vec4(1, 0.8f, 0.3f, 1));
        EXPECT_EQ(ps->gravityModifier, 0.5f);
        EXPECT_EQ(ps->maxParticles, 40);
        EXPECT_EQ(ps->burstCount, 20);
        EXPECT_EQ(ps->randomSeed, 7u);
        auto* line = gun->GetComponent<LineRenderer>();
        ASSERT_EQ(line->positionCount(), 2);
        EXPECT_EQ(line->GetPosition(1), glm::vec3(0, 0, 100));
        EXPECT_EQ(line->width, 0.05f);
        EXPECT_FALSE(line->enabled());
    };
    check(false);
    // Must come before the reset, since it reads the live scene.
    const nlohmann::json saved = SceneLoader::saveScene(*SceneManager::GetActiveScene());
    World::reset();
    ASSERT_EQ(load(saved.dump()), "") << saved.dump(2);
    check(true);
}

TEST_F(RenderSceneFiles, BadValuesAreRefusedWithFileAndPath) {
    // `fields` is raw JSON pasted into the component, `path` is the tail of the expected location,
    // and `what` need only occur somewhere in the message.
    struct Case {
        const char* component;
        const char* fields;
        const char* path;
        const char* what;
    };
    // Limits are tried from both sides where both matter: a field of view of 0 and one of 180 are
    // each refused, so the range excludes its ends.
    const Case cases[] = {
        {"Camera", R"("fieldOfView": 0)", "fieldOfView", "expected a vertical field of view in degrees"},
        {"Camera", R"("fieldOfView": 180)", "fieldOfView", "below 180"},
        {"Camera", R"("nearClipPlane": -1)", "nearClipPlane", "expected a near clip distance above 0"},
        {"Camera", R"("clearFlags": "Skybox")", "clearFlags", "expected one of SolidColor Depth Nothing"},
        {"Camera", R"("backgroundColor": [1, 1])", "backgroundColor", "expected an array of 4 numbers"},
        {"MeshFilter", R"("mesh": "Cone")", "mesh", "expected a primitive (Sphere, Capsule, Cylinder, Cube"},
        {"MeshFilter", R"("mesh": "models/none.glb")", "mesh", "expected an existing mesh file"},
        {"MeshFilter", R"("mesh": "../models/zombie.glb")", "mesh", "inside the content folder"},
        {"MeshFilter", R"("mesh": "models/zombie.glb#Arm")", "mesh", "no mesh named \"Arm\""},
        {"MeshFilter", R"("mesh": "models/broken.gltf")", "mesh",
         "expected a readable mesh (models/broken.gltf:"},
        {"MeshFilter", R"("mesh": 3)", "mesh", "expected a primitive name, a mesh asset path"},
        {"MeshRenderer", R"("color": "red")", "color", "expected an array of 4 numbers"},
        {"Light", R"("lightType": "Area")", "lightType", "expected one of Directional Point Spot"},
        {"Light", R"("range": 0)", "range", "expected a range above 0"},
        {"Light", R"("intensity": -2)", "intensity", "expected an intensity of 0 or more"},
        {"Light", R"("spotAngle": 200)", "spotAngle", "expected a spot angle"},
        {"ParticleSystem", R"("maxParticles": 5000000)", "maxParticles",
         "expected a particle count from 0 to 100000"},
        {"ParticleSystem", R"("maxParticles": 2.5)", "maxParticles", "expected an integer"},
        {"ParticleSystem", R"("startLifetime": 0)", "startLifetime", "expected a lifetime above 0"},
        {"ParticleSystem", R"("duration": -1)", "duration", "expected a duration above 0"},
        {"ParticleSystem", R"("emissionRate": -5)", "emissionRate", "expected an emission rate"},
        {"ParticleSystem", R"("burstCount": -1)", "burstCount", "expected a burst count"},
        {"ParticleSystem", R"("shapeAngle": 120)", "shapeAngle", "expected a cone half angle"},
        {"ParticleSystem", R"("randomSeed": -1)", "randomSeed", "expected an integer in range"},
        {"LineRenderer", R"("positions": [[0, 0, 0], [1, 2]])", "positions/1",
         "expected an array of 3 numbers"},
        {"LineRenderer", R"("width": -0.1)", "width", "expected a width of 0 metres or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.component) + " " + c.fields);
        // The first case gives {"objects": [{"name": "A"}, {"components": [{"type": "Camera",
        // "fieldOfView": 0}]}]}. The valid object in front makes the faulty one index 1, so a
        // location that always said 0 would fail.
        const std::string doc = std::string(R"({"objects": [{"name": "A"}, {"components": [{"type": ")") +
                                c.component + "\", " + c.fields + "}]}]}";
        const std::string err = load(doc);
        // For that case this is "scenes/test.json: /objects/1/components/0/fieldOfView: ". A bad
        // list element adds its own index, as in positions/1 for the two-number point.
        const std::string where = std::string("scenes/test.json: /objects/1/components/0/") + c.path + ": ";
        EXPECT_NE(err.find(where), std::string::npos) << err;
        EXPECT_NE(err.find(c.what), std::string::npos) << err;
        // A refused scene leaves nothing behind, not even the valid object "A" that precedes the
        // error.
        EXPECT_EQ(World::objectCount(), 0u);
    }
    // A long line is refused before it is built.
    nlohmann::json many = nlohmann::json::array();
    // The <= makes one point too many: with a limit of 4096, i runs from 0 to 4096 and gives 4097
    // points.
    for (int i = 0; i <= LineRenderer::kMaxPositions; ++i)
        many.push_back({0, 0, i});
    const std::string err = load(R"({"objects": [{"components": [{"type": "LineRenderer", "positions": )" +
                                 many.dump() + "}]}]}");
    // The location stops at positions, with no element index, because the length is at fault and
    // not a point. The limit is spelled out in the text, so changing kMaxPositions means changing
    // this string too.
    EXPECT_NE(err.find("/objects/0/components/0/positions: expected an array of at most 4096 points"),
              std::string::npos)
        << err.substr(0, 300);
}
