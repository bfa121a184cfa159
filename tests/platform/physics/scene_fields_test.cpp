// Physics components in scene files: every field read, refused with file and JSON path when bad,
// written back by the scene writer; the physics settings file.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/layers.hpp"
#include "platform/core/paths.hpp"
#include "platform/data/scene_loader.hpp"
#include "tests/platform/physics/physics_fixture.hpp"

using namespace engine;

namespace {

// Feeds scene JSON and settings files to the engine and checks what the physics components and
// Physics hold afterwards. SetUp builds a small content tree under dir() and points Paths at it,
// so that relative mesh and settings paths resolve there. Scene tests pass text to load(), which
// hands back the error text, empty on success; settings tests call writeSettings() before
// Physics::loadSettings(). The content directory, layer names and mesh source outlive a single
// test object: TearDown puts the first two back, and the test that installs a mesh source clears
// it itself.
class PhysicsSceneFields : public physics_test::PhysicsTest {
public:
    void SetUp() override {
        PhysicsTest::SetUp();
        // Must be read before setContentDir() below replaces it, since TearDown restores this
        // value.
        savedContent_ = Paths::contentDir();
        content_ = dir() / "content";
        std::filesystem::create_directories(content_ / "meshes");
        std::filesystem::create_directories(content_ / "settings");
        // Only the file's existence matters: it holds an empty JSON object and no geometry, and
        // the tests that need triangles supply them inline or through a mesh source. The temporary
        // stream closes at the end of the statement, so the file is complete on disk.
        std::ofstream(content_ / "meshes/rock.gltf") << "{}";
        Paths::setContentDir(content_.string());
    }
    void TearDown() override {
        Paths::setContentDir(savedContent_);
        // SettingsFile names layer 12; without this reset the name would carry over into later
        // tests in the same process.
        LayerMask::resetNames();
        PhysicsTest::TearDown();
    }
    // Registers a builder under the fixed name "T" and loads it at once. Calling it repeatedly in
    // one test relies on the newest registration being the one used. The path given to loadScene
    // is only the label that error messages start with; no such file is written. json::parse
    // throws on malformed text, so callers pass well-formed JSON and leave the loader to judge its
    // content.
    std::string load(const std::string& text) {
        std::string err;
        // The text is captured by value, so the registered builder stays valid after this call
        // returns.
        SceneManager::registerScene("T", [text](Scene&, std::string& e) {
            return SceneLoader::loadScene(nlohmann::json::parse(text), "scenes/test.json", e);
        });
        SceneManager::LoadSceneNow("T", &err);
        return err;
    }
    // Opening the stream truncates earlier content, and the temporary closes at the end of the
    // statement, so a load right after it reads exactly this text.
    void writeSettings(const std::string& text) { std::ofstream(content_ / "settings/physics.json") << text; }

    std::filesystem::path content_;
    std::string savedContent_;
};

// Takes a whole component object, braces included. It becomes the first component of the first
// object, hence the JSON path /objects/0/components/0 in every error.
std::string component(const std::string& fields) {
    return R"({"objects": [{"name": "A", "components": [)" + fields + "]}]}";
}

TEST_F(PhysicsSceneFields, BadValuesAreRefusedWithWhereAndWhat) {
    struct Case {
        const char* fields;
        const char* message;
    };
    // Each message continues this prefix with the rest of the path: the bad second list entry
    // "Spin" is expected at /objects/0/components/0/constraints/1.
    const std::string at = "scenes/test.json: /objects/0/components/0/";
    // The triangle rows break one rule each: index 2 with only 2 vertices is not below the count,
    // a single index is no multiple of 3, -1 is out of range, and "points" is an unknown key.
    const Case cases[] = {
        {R"({"type": "Rigidbody", "mass": 0})", "mass: expected a mass > 0 (kilograms), got 0"},
        {R"({"type": "Rigidbody", "drag": -1})", "drag: expected a drag >= 0, got -1"},
        {R"({"type": "Rigidbody", "isKinematic": 1})", "isKinematic: expected a boolean, got 1"},
        {R"({"type": "Rigidbody", "constraints": "FreezeAl"})",
         "constraints: expected a constraint name, a list"},
        {R"({"type": "Rigidbody", "constraints": ["FreezePositionX", "Spin"]})",
         "constraints/1: expected a constraint name (FreezePositionX"},
        {R"({"type": "Rigidbody", "constraints": 1})", "constraints: expected a constraint bit mask within"},
        {R"({"type": "BoxCollider", "size": [1, -2, 1]})", "size: expected an array of 3 numbers >= 0"},
        {R"({"type": "BoxCollider", "center": [1, 2]})", "center: expected an array of 3 numbers, got [1,2]"},
        {R"({"type": "BoxCollider", "isTrigger": "yes"})", "isTrigger: expected a boolean, got \"yes\""},
        {R"({"type": "SphereCollider", "radius": -0.5})", "radius: expected a radius >= 0, got -0.5"},
        {R"({"type": "CapsuleCollider", "direction": 3})",
         "direction: expected an axis 0 (X), 1 (Y) or 2 (Z)"},
        {R"({"type": "CapsuleCollider", "height": -1})", "height: expected a height >= 0"},
        {R"({"type": "CharacterController", "slopeLimit": 200})",
         "slopeLimit: expected a slope limit of 0 to 180"},
        {R"({"type": "CharacterController", "skinWidth": 0})", "skinWidth: expected a skin width > 0"},
        {R"({"type": "MeshCollider", "mesh": "meshes/none.gltf"})",
         "mesh: expected an existing mesh file, \"meshes/none.gltf\" does not exist"},
        {R"({"type": "MeshCollider", "mesh": "../rock.gltf"})", "mesh: expected a relative path to a mesh"},
        {R"({"type": "MeshCollider", "triangles": {"vertices": [[0,0,0],[1,0,0]], "indices": [0,1,2]}})",
         "triangles: expected a triangle list with indices below the vertex count 2"},
        {R"({"type": "MeshCollider", "triangles": {"vertices": [[0,0,0]], "indices": [0]}})",
         "triangles: expected a triangle list with a number of indices that is a multiple of 3"},
        {R"({"type": "MeshCollider", "triangles": {"vertices": [[0,0,0]], "indices": [-1, 0, 0]}})",
         "triangles/indices/0: expected an integer in range, got -1"},
        {R"({"type": "MeshCollider", "triangles": {"points": []}})", "triangles/points: expected only"},
        {R"({"type": "Collider"})", "type: component type \"Collider\" cannot be created from a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        const std::string err = load(component(c.fields));
        // Matches a part of the error, so a message may go on after the expected words, for
        // instance with a list of allowed names.
        EXPECT_NE(err.find(at + c.message), std::string::npos) << err;
        // Checked in every round, so a leftover object is reported by the row that caused it.
        EXPECT_EQ(Physics::worldObjectCount(), 0u) << "a refused scene leaves nothing in the world";
    }
}

TEST_F(PhysicsSceneFields, EveryFieldIsReadAndSavedBack) {
    // The Zombie's colliders come before its Rigidbody, so the attachedRigidbody check below also
    // covers a body that is added after the colliders it takes over.
    const std::string doc = R"({"objects": [
      {"name": "Zombie", "layer": "Shootable", "components": [
        {"type": "CapsuleCollider", "center": [0, 1, 0], "radius": 0.4, "height": 1.8, "direction": 2,
         "isTrigger": true},
        {"type": "BoxCollider", "center": [0, 0.5, 0], "size": [1, 2, 3], "enabled": false},
        {"type": "SphereCollider", "center": [0, 2, 0], "radius": 0.25},
        {"type": "Rigidbody", "mass": 70, "drag": 0.5, "angularDrag": 2, "useGravity": false,
         "isKinematic": true, "constraints": ["FreezeRotation", "FreezePositionY"]}]},
      {"name": "Level", "components": [
        {"type": "MeshCollider", "mesh": "meshes/rock.gltf",
         "triangles": {"vertices": [[0,0,0],[1,0,0],[0,0,1]], "indices": [0, 2, 1]}}]},
      {"name": "Follower", "components": [
        {"type": "CharacterController", "center": [0, 0.9, 0], "radius": 0.3, "height": 1.8,
         "slopeLimit": 50, "stepOffset": 0.4, "skinWidth": 0.05, "minMoveDistance": 0.01}]}]})";
    ASSERT_EQ(load(doc), "");
    // Looks the objects up by name on each pass, because the second load builds new ones. A failed
    // ASSERT inside leaves only this lambda, not the whole test.
    auto check = [](const char* pass) {
        SCOPED_TRACE(pass);
        GameObject* z = GameObject::Find("Zombie");
        ASSERT_NE(z, nullptr);
        auto* cap = z->GetComponent<CapsuleCollider>();
        EXPECT_EQ(cap->center(), glm::vec3(0, 1, 0));
        EXPECT_FLOAT_EQ(cap->radius(), 0.4f);
        EXPECT_FLOAT_EQ(cap->height(), 1.8f);
        EXPECT_EQ(cap->direction(), 2);
        EXPECT_TRUE(cap->isTrigger());
        auto* bx = z->GetComponent<BoxCollider>();
        EXPECT_EQ(bx->size(), glm::vec3(1, 2, 3));
        EXPECT_EQ(bx->center(), glm::vec3(0, 0.5f, 0));
        EXPECT_FALSE(bx->enabled());
        EXPECT_FLOAT_EQ(z->GetComponent<SphereCollider>()->radius(), 0.25f);
        auto* rb = z->GetComponent<Rigidbody>();
        EXPECT_FLOAT_EQ(rb->mass(), 70);
        EXPECT_FLOAT_EQ(rb->drag(), 0.5f);
        EXPECT_FLOAT_EQ(rb->angularDrag(), 2);
        EXPECT_FALSE(rb->useGravity());
        EXPECT_TRUE(rb->isKinematic());
        // The list of names is combined into one bit mask.
        EXPECT_EQ(rb->constraints(),
                  RigidbodyConstraints::FreezeRotation | RigidbodyConstraints::FreezePositionY);
        EXPECT_EQ(cap->attachedRigidbody(), rb);
        auto* mesh = GameObject::Find("Level")->GetComponent<MeshCollider>();
        EXPECT_EQ(mesh->mesh(), "meshes/rock.gltf");
        // Index order sets the winding: 0, 2, 1 over these vertices gives a normal along +y, so
        // saving must not reorder it.
        EXPECT_EQ(mesh->triangles().indices, (std::vector<uint32_t>{0, 2, 1}));
        auto* cc = GameObject::Find("Follower")->GetComponent<CharacterController>();
        EXPECT_EQ(cc->center(), glm::vec3(0, 0.9f, 0));
        EXPECT_FLOAT_EQ(cc->radius(), 0.3f);
        EXPECT_FLOAT_EQ(cc->height(), 1.8f);
        EXPECT_FLOAT_EQ(cc->slopeLimit(), 50);
        EXPECT_FLOAT_EQ(cc->stepOffset(), 0.4f);
        EXPECT_FLOAT_EQ(cc->skinWidth(), 0.05f);
        EXPECT_FLOAT_EQ(cc->minMoveDistance(), 0.01f);
    };
    check("loaded");
    // The scene is saved while the first load is still active; the dumped text then takes the same
    // route through load() as the handwritten document.
    const nlohmann::json saved = SceneLoader::saveScene(*SceneManager::GetActiveScene());
    ASSERT_EQ(load(saved.dump()), "") << saved.dump(1);
    check("saved and loaded again");
    // A live copy goes through the same writer and reader.
    GameObject* copy = Instantiate(*GameObject::Find("Zombie"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->GetComponent<Rigidbody>()->isKinematic());
    // Compares with the copy's own body, so a collider still tied to the source object's body
    // would fail.
    EXPECT_EQ(copy->GetComponent<CapsuleCollider>()->attachedRigidbody(), copy->GetComponent<Rigidbody>());
}

TEST_F(PhysicsSceneFields, MeshColliderFromAPrimitiveOrASource) {
    GameObject& a = make("Ground", {0, 0, 0});
    a.transform().setLocalScale({10, 1, 10});
    a.AddComponent<MeshCollider>().setMesh("Plane");
    // The ray runs from y = 5 to y = -5 and so crosses the plane's height. Hitting at 40 and
    // missing at 60 places the scaled edge between them, which the unscaled plane could not
    // satisfy at both points.
    EXPECT_TRUE(Physics::Raycast(Ray{{40, 5, 40}, {0, -1, 0}}, 10)) << "the plane is scaled with its object";
    EXPECT_FALSE(Physics::Raycast(Ray{{60, 5, 0}, {0, -1, 0}}, 10));

    // Stands in for reading mesh files: it supplies triangles for one name and reports failure
    // through the error text and a false return.
    MeshCollider::setMeshSource([](const std::string& name, TriangleList& out, std::string& error) {
        if (name != "meshes/rock.gltf") {
            error = "unknown mesh " + name;
            return false;
        }
        out.vertices = {{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}};
        out.indices = {0, 2, 1};
        return true;
    });
    // At x = 100 the rock lies beyond the ground plane, which already ends before x = 60, so the
    // hit below can only come from the sourced triangle.
    GameObject& rock = make("Rock", {100, 0, 0});
    rock.AddComponent<MeshCollider>().setMesh("meshes/rock.gltf");
    EXPECT_TRUE(Physics::Raycast(Ray{{100, 5, 0}, {0, -1, 0}}, 10));
    GameObject& bad = make("Bad", {0, 0, 0});
    bad.AddComponent<MeshCollider>().setMesh("meshes/other.gltf");
    // A source failure does not throw out of setMesh(); it is logged with the object's name and
    // the source's own text.
    EXPECT_TRUE(log->contains("MeshCollider on 'Bad': unknown mesh meshes/other.gltf"));
    // The source is static, so it would otherwise keep serving later tests.
    MeshCollider::setMeshSource(nullptr);
}

TEST_F(PhysicsSceneFields, SettingsFile) {
    // Gives the accepted file below a name to resolve that is set at run time.
    LayerMask::SetLayerName(12, "Props");
    struct Case {
        const char* text;
        const char* message; // empty: accepted
    };
    const Case cases[] = {
        {R"({"gravity": [0, -9.81]})", "settings/physics.json: /gravity: expected an array of 3 numbers"},
        {R"({"ignoreLayerCollisions": [["Enemy", "Ghosts"]]})",
         "settings/physics.json: /ignoreLayerCollisions/0/1: expected a layer name of the build list or a "
         "layer "
         "number 0-31, got \"Ghosts\""},
        {R"({"ignoreLayerCollisions": [["Enemy"]]})",
         "settings/physics.json: /ignoreLayerCollisions/0: expected a layer pair [a, b]"},
        {R"({"queriesHitTriggers": 0})",
         "settings/physics.json: /queriesHitTriggers: expected a boolean, got 0"},
        {R"({"gravty": [0, 0, 0]})", "settings/physics.json: /gravty: expected no key other than"},
        {R"([1])", "settings/physics.json: /: expected an object of physics settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeSettings(c.text);
        std::string err;
        // Checking and loading must both refuse the file, and only loading could change settings,
        // so gravity is compared after it.
        EXPECT_FALSE(Physics::checkSettings("settings/physics.json", err));
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        err.clear();
        EXPECT_FALSE(Physics::loadSettings("settings/physics.json", err));
        EXPECT_EQ(Physics::gravity(), glm::vec3(0, -9.81f, 0)) << "a refused file changes nothing";
    }
    // Mixes both ways of writing a layer: "Props" resolves to 12 and is paired with the bare
    // number 0.
    writeSettings(R"({"gravity": [0, -20, 0], "queriesHitTriggers": false,
                      "ignoreLayerCollisions": [["Enemy", "Enemy"], ["Props", 0]]})");
    std::string err;
    ASSERT_TRUE(Physics::loadSettings("settings/physics.json", err)) << err;
    EXPECT_EQ(Physics::gravity(), glm::vec3(0, -20, 0));
    EXPECT_FALSE(Physics::queriesHitTriggers());
    const int enemy = LayerMask::NameToLayer("Enemy");
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(enemy, enemy));
    // The file lists the pair as 12 and 0; asking in the opposite order shows that the matrix is
    // symmetric.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(0, 12));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(enemy, 0));
    std::filesystem::remove(content_ / "settings/physics.json");
    EXPECT_TRUE(Physics::loadSettings("settings/physics.json", err)) << "a missing file keeps the defaults";
}

// The Bullet world is made on first use: frames without physics run without it, and settings loaded
// before it hold once a collider makes it.
TEST_F(PhysicsSceneFields, SettingsLoadedBeforeTheWorldHoldWhenItIsMade) {
    writeSettings(R"({"gravity": [0, -20, 0], "ignoreLayerCollisions": [["Enemy", "Enemy"]]})");
    std::string err;
    ASSERT_TRUE(Physics::loadSettings("settings/physics.json", err)) << err;
    // In a process of its own (as ctest runs each test) nothing has made the world yet.
    const bool madeBefore = Physics::worldMade();
    steps(3);
    // Compares with the earlier state instead of false, so the check also holds when another test
    // in the same process has already made the world.
    EXPECT_EQ(Physics::worldMade(), madeBefore) << "the frame's physics phases make no world";

    const int enemy = LayerMask::NameToLayer("Enemy");
    GameObject& a = make("A", {0, 0, 0});
    a.setLayer(enemy);
    // The trigger spans -1 to 1 on each axis, so B at 0.5 and C at -0.5 both overlap it and only
    // their layers can tell them apart.
    box(a, {2, 2, 2}, true);
    auto& log = a.AddComponent<physics_test::TriggerLog>();
    GameObject& b = make("B", {0.5f, 0, 0});
    b.setLayer(enemy);
    b.AddComponent<SphereCollider>();
    b.AddComponent<Rigidbody>().setIsKinematic(true);
    GameObject& c = make("C", {-0.5f, 0, 0});
    c.AddComponent<SphereCollider>();
    // C keeps the default layer, which the file does not exclude from Enemy. Being kinematic, it
    // and B stay in place despite the gravity.
    c.AddComponent<Rigidbody>().setIsKinematic(true);
    EXPECT_TRUE(Physics::worldMade());
    steps(2);
    EXPECT_EQ(Physics::gravity(), glm::vec3(0, -20, 0));
    // Comparing the whole list shows both that B is absent and that C's enter is not repeated in
    // the second step.
    EXPECT_EQ(log.events, std::vector<std::string>{"enter:C"}) << "Enemy meets no Enemy";
}

} // namespace
