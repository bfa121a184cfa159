// Scene files: refusal messages, prefab instances with overrides, references, Instantiate.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/game_object.hpp"
#include "platform/core/paths.hpp"
#include "platform/data/json_file.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/ui/ui.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

// These names and numbers are repeated by hand in the registerEnum call in SetUp, so a new value
// must be added in both places. The refusal text for a bad mode lists the registered names, "Walk
// Run".
enum class Mode { Walk, Run };

// Test component with a member for each kind of value these tests put in scene files: number,
// string, enum, object and component references, an array of references, an asset and an event. A
// test that finds a default here, such as speed 1, knows that neither the file nor a prefab set
// it.
struct Mover : Component {
    float speed = 1;
    int level = 0;
    std::string label;
    Mode mode = Mode::Walk;
    Ref<GameObject> target;
    Ref<Mover> buddy;
    std::vector<Ref<GameObject>> points;
    std::shared_ptr<Sprite> icon;
    Event onDone;
    // Taken in Awake and never changed afterwards, so a test can still tell after loading whether
    // target was already set when Awake ran.
    bool sawTargetInAwake = false;
    void Awake() override { sawTargetInAwake = static_cast<bool>(target); }
    void setLevel(int l) { level = l; }
    // The strings given here are the keys a file uses and the names error messages print; a key
    // that is not listed, such as "sped", is refused as an unknown field. level is left out on
    // purpose of the data: a file reaches it through an event that calls setLevel.
    static void reflect(TypeBuilder<Mover>& t) {
        t.field("speed", &Mover::speed)
            .field("label", &Mover::label)
            .field("mode", &Mover::mode)
            .field("target", &Mover::target)
            .field("buddy", &Mover::buddy)
            .field("points", &Mover::points)
            .field("icon", &Mover::icon)
            .field("onDone", &Mover::onDone)
            .method("setLevel", &Mover::setLevel);
    }
};

// Gives each test its own content folder under the fixture's directory, with one icon and one
// prefab in it, and helpers to write files and load scene text. The content path is global state,
// so it is swapped in SetUp and put back in TearDown.
class SceneFiles : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Mode and Mover must be registered before any test loads a scene, because files name them
        // as text and an unregistered component type is refused.
        registerEnum<Mode>({{"Walk", 0}, {"Run", 1}});
        registerType<Mover>("Mover");
        // Read before setContentDir below replaces it; TearDown needs the old value.
        savedContent_ = Paths::contentDir();
        content_ = dir() / "content";
        // An ofstream does not create missing folders, so the folders have to exist before the
        // icon and the prefab are written.
        std::filesystem::create_directories(content_ / "prefabs");
        std::filesystem::create_directories(content_ / "ui");
        // A single byte is enough: the scenes that name this icon load without error although it
        // is no real picture, while a path with no file behind it is refused.
        std::ofstream(content_ / "ui/icon.png") << "x";
        Paths::setContentDir(content_.string());
        // The root's speed 2 and label "base" differ from Mover's defaults of 1 and "", so a test
        // can tell a value kept from the prefab from one that was never set. The child "lock"
        // leaves speed at its default.
        write("prefabs/button.json",
              R"({"name": "Btn", "components": [{"type": "Mover", "speed": 2, "label": "base"}],
            "children": [{"name": "lock", "components": [{"type": "Mover", "label": "lock"}]}]})");
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the content path goes back first, then the base
        // fixture cleans up.
        Paths::setContentDir(savedContent_);
        EngineTest::TearDown();
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk when the
    // next line loads it. The folder part of rel must already exist, as a failed open reports
    // nothing here.
    void write(const std::string& rel, const std::string& text) { std::ofstream(content_ / rel) << text; }

    // Loads a scene document as the scene manager would; returns the error text ("" when accepted).
    std::string load(const std::string& text, const std::string& file = "scenes/test.json") {
        std::string err;
        // Every call registers "T" again with its own text. The lambda holds text, file and this
        // by reference, so it has to run before load returns, which LoadSceneNow below sees to.
        SceneManager::registerScene("T", [&](Scene&, std::string& e) {
            // The last argument turns exceptions off: bad JSON comes back as a discarded value,
            // which the next check turns into an ordinary error message.
            auto doc = nlohmann::json::parse(text, nullptr, false);
            if (doc.is_discarded()) {
                e = file + ": invalid JSON";
                return false;
            }
            return SceneLoader::loadScene(doc, file, e);
        });
        SceneManager::LoadSceneNow("T", &err);
        return err;
    }

    std::filesystem::path content_;
    std::string savedContent_;
};

// Each document holds one mistake. The expected message names the file, then the JSON path of the
// offending value, then what was expected and what was found.
TEST_F(SceneFiles, BadFilesAreRefusedWithWhereAndWhat) {
    struct Case {
        const char* name;
        const char* doc;
        const char* message;
    };
    // Path indices count from 0: in "array element" the null at points/0 is accepted and the 3 is
    // reported at points/1. An unknown key is reported at its own path, a dangling reference at
    // the field that holds it.
    const Case cases[] = {
        {"unknown component", R"({"objects": [{"components": [{"type": "Nope"}]}]})",
         "scenes/test.json: /objects/0/components/0/type: unknown component type \"Nope\""},
        {"unknown field", R"({"objects": [{"components": [{"type": "Mover", "sped": 1}]}]})",
         "scenes/test.json: /objects/0/components/0/sped: unknown field \"sped\" of Mover"},
        {"wrong type", R"({"objects": [{"components": [{"type": "Mover", "speed": "fast"}]}]})",
         "scenes/test.json: /objects/0/components/0/speed: expected a number, got \"fast\""},
        {"dangling reference", R"({"objects": [{"components": [{"type": "Mover", "target": "#ghost"}]}]})",
         "scenes/test.json: /objects/0/components/0/target: dangling reference \"#ghost\": no object with id "
         "\"ghost\" in this file"},
        {"bad child path",
         R"({"objects": [{"id": "a", "components": [{"type": "Mover", "target": "#a/x"}]}]})",
         "scenes/test.json: /objects/0/components/0/target: dangling reference \"#a/x\": \"GameObject\" has "
         "no "
         "child path \"x\""},
        {"component reference to wrong object",
         R"({"objects": [{"id": "a"}, {"components": [{"type": "Mover", "buddy": "#a"}]}]})",
         "scenes/test.json: /objects/1/components/0/buddy: expected an object with a Mover component, \"#a\" "
         "is "
         "not one"},
        {"bad enum", R"({"objects": [{"components": [{"type": "Mover", "mode": "Fly"}]}]})",
         "scenes/test.json: /objects/0/components/0/mode: expected one of Walk Run (or its number), got "
         "\"Fly\""},
        {"array element", R"({"objects": [{"components": [{"type": "Mover", "points": [null, 3]}]}]})",
         "scenes/test.json: /objects/0/components/0/points/1: expected an object reference \"#id\" or null, "
         "got 3"},
        {"missing asset", R"({"objects": [{"components": [{"type": "Mover", "icon": "ui/none.png"}]}]})",
         "scenes/test.json: /objects/0/components/0/icon: expected an existing sprite file, \"ui/none.png\" "
         "does "
         "not exist"},
        {"asset outside content", R"({"objects": [{"components": [{"type": "Mover", "icon": "../x.png"}]}]})",
         "scenes/test.json: /objects/0/components/0/icon: expected a relative path to a sprite inside the "
         "content "
         "folder, got \"../x.png\""},
        {"unknown object key", R"({"objects": [{"nmae": "x"}]})",
         "scenes/test.json: /objects/0/nmae: unknown key \"nmae\""},
        {"duplicate id", R"({"objects": [{"id": "a"}, {"id": "a"}]})",
         "scenes/test.json: /objects/1/id: duplicate id \"a\""},
        {"bad vector", R"({"objects": [{"position": [1, 2]}]})",
         "scenes/test.json: /objects/0/position: expected an array of 3 numbers, got [1,2]"},
        {"missing prefab", R"({"objects": [{"prefab": "prefabs/none.json"}]})",
         "scenes/test.json: /objects/0/prefab: expected an existing prefab file, \"prefabs/none.json\" does "
         "not "
         "exist"},
        {"bad binding method",
         R"({"objects": [{"id": "m", "components": [{"type": "Mover", "onDone": [{"target": "#m", "component": "Mover", "method": "fly"}]}]}]})",
         "scenes/test.json: /objects/0/components/0/onDone/0/method: expected a callable method of Mover, "
         "got "
         "\"fly\""},
        {"binding argument kind",
         R"({"objects": [{"id": "m", "components": [{"type": "Mover", "onDone": [{"target": "#m", "component": "Mover", "method": "setLevel", "arg": "x"}]}]}]})",
         "scenes/test.json: /objects/0/components/0/onDone/0/arg: expected an int argument for "
         "Mover.setLevel, got "
         "\"x\""},
        {"instance id with trailing text",
         R"({"objects": [{"components": [{"type": "Mover", "target": "@12abc"}]}]})",
         "scenes/test.json: /objects/0/components/0/target: expected a reference \"#id\", got \"@12abc\""},
        {"not a scene", R"([1, 2])",
         "scenes/test.json: /: expected a scene {\"name\": ..., \"objects\": [...]}, got [1,2]"},
    };
    for (const Case& c : cases) {
        // Counted anew for each case, so the check compares with the state just before this load
        // and does not depend on what earlier cases left.
        const size_t before = World::objectCount();
        const std::string err = load(c.doc);
        // Searching for the message instead of comparing the whole text leaves room for other text
        // around it.
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << "\n got: " << err;
        EXPECT_EQ(World::objectCount(), before) << c.name << ": nothing of a refused file stays";
    }
}

// A scene file builds its objects and frees its tree as it goes; it ends as the same document given
// whole does: the same objects and values, the same messages (an object's errors alone when it has
// any, else those of the fields), fields in file order and references to objects built later.
TEST_F(SceneFiles, AFileLoadsAsItsDocumentDoes) {
    std::filesystem::create_directories(content_ / "scenes");
    // The first three documents are refused and hold mistakes in more than one object, so the
    // order and choice of messages is compared too. The last one is accepted: it refers to "#late"
    // before that object appears in the file and overrides the child of a prefab instance.
    const char* docs[] = {
        R"({"objects": [{"id": "a", "components": [{"type": "Mover", "speed": "fast"}]},
                        {"components": [{"type": "Nope"}]}]})",
        R"({"objects": [{"name": "P", "children": [{"components": [{"type": "Mover", "sped": 1}]},
                                                   {"nmae": "x"}]}]})",
        R"({"objects": [{"name": "P", "children": [{"components": [{"type": "Mover", "sped": 1}]},
                                                   {"components": [{"type": "Mover", "mode": "Fly"}]}]},
                        {"components": [{"type": "Mover", "target": "#ghost"}]}]})",
        R"({"objects": [{"name": "Root", "components": [{"type": "Mover", "buddy": "#late", "label": "r"}],
                         "children": [{"name": "C", "components": [{"type": "Mover", "target": "#late/K",
                                                                     "icon": "ui/icon.png"}]},
                                      {"prefab": "prefabs/button.json", "name": "B",
                                       "components": [{"type": "Mover", "label": "over"}],
                                       "children": [{"name": "lock", "components": [{"type": "Mover", "speed": 7}]}]}]},
                        {"id": "late", "name": "Late", "components": [{"type": "Mover", "speed": 3}],
                         "children": [{"name": "K"}]}]})",
    };
    for (const char* text : docs) {
        SCOPED_TRACE(text);
        write("scenes/t.json", text);
        // Loaded under the same file name as the copy on disk, since the name is part of each
        // message and the two texts are compared whole.
        const std::string whole = load(text, "scenes/t.json");
        // Must be saved before "F" is loaded below, while the scene built from the whole document
        // is still the active one. For a refused document this value is not used.
        const nlohmann::json wholeSaved = SceneLoader::saveScene(*SceneManager::GetActiveScene());
        std::string fromFile;
        SceneManager::registerScene(
            "F", [](Scene&, std::string& e) { return SceneLoader::loadSceneFile("scenes/t.json", e); });
        SceneManager::LoadSceneNow("F", &fromFile);
        EXPECT_EQ(fromFile, whole);
        if (whole.empty()) {
            nlohmann::json fileSaved = SceneLoader::saveScene(*SceneManager::GetActiveScene());
            // The two loads run under different scene names, "T" and "F", and the documents give
            // none, so the name is evened out before the rest is compared.
            fileSaved["name"] = wholeSaved["name"];
            EXPECT_EQ(fileSaved, wholeSaved);
            auto* c = GameObject::Find("Root/C");
            ASSERT_TRUE(c);
            // Comparing the two saves would not show a mistake made by both ways of loading, so a
            // few values are checked directly. "#late/K" means the child K of the object with id
            // "late".
            EXPECT_EQ(c->GetComponent<Mover>()->target->name, "K");
            EXPECT_EQ(GameObject::Find("Root")->GetComponent<Mover>()->buddy->speed, 3);
            // The 7 comes from the override in the scene; the prefab's lock sets no speed, so a
            // lost override would show as 1.
            EXPECT_EQ(GameObject::Find("Root/B/lock")->GetComponent<Mover>()->speed, 7);
        }
    }
}

TEST_F(SceneFiles, AScenePathWherePrefabBelongsSaysWhatWasExpected) {
    std::filesystem::create_directories(content_ / "scenes");
    write("scenes/other.json", R"({"name": "Other", "objects": [{"name": "a"}]})");
    const std::string form = std::string(" is a scene file (") + kPrefabForm + ")";
    // A prefab instance in a scene, and one inside a prefab.
    write("prefabs/holder.json", R"({"name": "H", "children": [{"prefab": "scenes/other.json"}]})");
    // In the second case the scene itself is right and the mistake sits in holder.json, so the
    // message starts with that file and its path counts from the root of that file:
    // /children/0/prefab, not /objects/0.
    const std::pair<const char*, std::string> cases[] = {
        {R"({"objects": [{"prefab": "scenes/other.json"}]})",
         "scenes/test.json: /objects/0/prefab: expected a prefab, \"scenes/other.json\"" + form},
        {R"({"objects": [{"prefab": "prefabs/holder.json"}]})",
         "prefabs/holder.json: /children/0/prefab: expected a prefab, \"scenes/other.json\"" + form},
    };
    for (const auto& [doc, message] : cases) {
        const std::string err = load(doc);
        EXPECT_EQ(err, message);
    }
    // Instantiate given a scene file (a prefab path read from a field) says the same of the file.
    auto scene = Prefab::load("scenes/other.json");
    // Loading succeeds because the file is readable JSON; that it is a scene and no prefab comes
    // out when it is instantiated.
    ASSERT_TRUE(scene);
    // Cleared so that the check below sees what Instantiate logs and nothing from before it.
    log->clear();
    const size_t before = World::objectCount();
    EXPECT_EQ(Instantiate(*scene), nullptr);
    EXPECT_EQ(World::objectCount(), before);
    EXPECT_TRUE(
        log->contains("Instantiate failed:\nscenes/other.json: /: expected a prefab, this is a scene file (" +
                      std::string(kPrefabForm) + ")"))
        << testing::PrintToString(log->texts());
    std::string err;
    // checkPrefab hands back the same sentence through err, without the "Instantiate failed:" line
    // that Instantiate puts before it in the log.
    EXPECT_FALSE(SceneLoader::checkPrefab("scenes/other.json", err));
    EXPECT_EQ(err, "scenes/other.json: /: expected a prefab, this is a scene file (" +
                       std::string(kPrefabForm) + ")");
}

TEST_F(SceneFiles, AnUnreadablePrefabIsLoggedOnOneLine) {
    // The name holds a real line break and an escape character. The file is opened under that
    // exact name, but the log must show them as \x0a and \x1b, or one message would look like two
    // lines and could send control codes to a terminal.
    const std::string name = "prefabs/a\nforged\x1b[2J.json";
    write(name, "{");
    log->clear();
    EXPECT_EQ(Prefab::load(name), nullptr);
    const std::vector<std::string> lines = log->texts();
    // An ASSERT, because the next line reads lines[0].
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests that the message begins
    // with the escaped name.
    EXPECT_EQ(lines[0].rfind("prefabs/a\\x0aforged\\x1b[2J.json: invalid JSON", 0), 0u) << lines[0];
}

TEST_F(SceneFiles, SelfContainingPrefabIsRefused) {
    // Expanding this prefab would need itself again without end, so the load has to notice the
    // repeat and finish with an error.
    write("prefabs/loop.json", R"({"children": [{"prefab": "prefabs/loop.json"}]})");
    const std::string err = load(R"({"objects": [{"prefab": "prefabs/loop.json"}]})");
    EXPECT_NE(err.find("prefab \"prefabs/loop.json\" contains itself"), std::string::npos) << err;
}

TEST_F(SceneFiles, PrefabInstancesTakeOverridesAndForwardReferences) {
    // "m" comes first and points at "b1" and "b2", which are built after it, so references can be
    // resolved only once the later objects exist.
    const std::string err = load(R"({"objects": [
        {"id": "m", "name": "Mover", "components": [{"type": "Mover", "target": "#b2/lock", "points": ["#b1", "#b2"],
            "onDone": [{"target": "#b1", "component": "Mover", "method": "setLevel", "arg": 7}]}]},
        {"id": "b1", "prefab": "prefabs/button.json", "name": "Level1"},
        {"id": "b2", "prefab": "prefabs/button.json", "name": "Level2", "active": true,
         "components": [{"type": "Mover", "label": "second", "mode": "Run"}],
         "children": [{"name": "lock", "active": false}, {"name": "extra"}]}
    ]})");
    ASSERT_EQ(err, "");
    GameObject* l1 = GameObject::Find("Level1");
    GameObject* l2 = GameObject::Find("Level2");
    ASSERT_TRUE(l1 && l2);
    auto* m2 = l2->GetComponent<Mover>();
    EXPECT_EQ(m2->label, "second");
    EXPECT_EQ(m2->speed, 2) << "fields not overridden keep the prefab's values";
    EXPECT_EQ(m2->mode, Mode::Run);
    EXPECT_EQ(l2->GetComponents<Mover>().size(), 1u) << "an override does not add a component";
    // One child is the prefab's own lock, matched by name and switched off; the other is "extra",
    // which the prefab lacks and which is therefore added.
    EXPECT_EQ(l2->transform().childCount(), 2u);
    EXPECT_FALSE(l2->transform().Find("lock")->gameObject().activeSelf());
    EXPECT_EQ(l1->GetComponent<Mover>()->label, "base");
    auto* m = GameObject::Find("Mover")->GetComponent<Mover>();
    EXPECT_TRUE(m->sawTargetInAwake) << "references are set before Awake";
    EXPECT_EQ(m->target.get(), &l2->transform().Find("lock")->gameObject());
    ASSERT_EQ(m->points.size(), 2u);
    EXPECT_EQ(m->points[1].get(), l2);
    m->onDone.Invoke();
    // Shows that the event reached the object named in the file with its argument: setLevel(7) on
    // b1, whose level started at 0.
    EXPECT_EQ(l1->GetComponent<Mover>()->level, 7);
    // Button-like bindings to a destroyed target are skipped, the reference tests false.
    DestroyImmediate(l1);
    // points[0] was "#b1", the object just destroyed. l1 is a plain pointer and must not be used
    // after this.
    EXPECT_FALSE(m->points[0]);
    m->onDone.Invoke();
    EXPECT_TRUE(log->contains("Event target of Mover.setLevel no longer exists"));
}

TEST_F(SceneFiles, InstantiateLiveObjectRemapsInnerReferences) {
    GameObject& outside = GameObject::Create("Outside");
    GameObject& root = GameObject::Create("Root");
    GameObject& child = GameObject::Create("Child", &root);
    auto& rm = root.AddComponent<Mover>();
    // The references cover each direction: down to a child, out of the subtree, to the root
    // itself, and from the child back up to the root's component.
    rm.target = Ref<GameObject>(&child);
    rm.points = {Ref<GameObject>(&outside), Ref<GameObject>(&root)};
    rm.speed = 9; // current value, not the default
    auto& cm = child.AddComponent<Mover>();
    cm.buddy = Ref<Mover>(&rm);

    // glm::quat takes w first, so (1, 0, 0, 0) is no rotation.
    GameObject* copy = Instantiate(root, glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "Root(Clone)");
    auto* crm = copy->GetComponent<Mover>();
    GameObject* copyChild = &copy->transform().Find("Child")->gameObject();
    EXPECT_EQ(crm->speed, 9);
    EXPECT_EQ(crm->target.get(), copyChild) << "inside the subtree: points into the copy";
    EXPECT_EQ(crm->points[0].get(), &outside) << "outside the subtree: same target";
    EXPECT_EQ(crm->points[1].get(), copy);
    EXPECT_EQ(copyChild->GetComponent<Mover>()->buddy.get(), crm);
    EXPECT_NEAR(copy->transform().position().y, 2.0f, 1e-6f);
}

TEST_F(SceneFiles, InstantiatePrefabUnderParent) {
    auto prefab = Prefab::load("prefabs/button.json");
    ASSERT_TRUE(prefab);
    GameObject& parent = GameObject::Create("Parent");
    GameObject* a = Instantiate(*prefab, &parent.transform());
    GameObject* b = Instantiate(*prefab, &parent.transform());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(parent.transform().childCount(), 2u);
    // Each instance has its own lock. The check also fails if neither lookup finds one, since two
    // null pointers are equal.
    EXPECT_NE(a->transform().Find("lock"), b->transform().Find("lock"));
}

TEST_F(SceneFiles, ButtonPressHonoursActiveEnabledInteractable) {
    ASSERT_EQ(load(R"({"objects": [
        {"id": "m", "name": "M", "components": [{"type": "Mover"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
          {"name": "Group", "components": [{"type": "CanvasGroup"}], "children": [
            {"name": "Go", "components": [{"type": "Button",
               "onClick": [{"target": "#m", "component": "Mover", "method": "setLevel", "arg": 3}]}]}]}]}
    ]})"),
              "");
    auto* mover = GameObject::Find("M")->GetComponent<Mover>();
    GameObject* go = GameObject::Find("Canvas/Group/Go");
    auto* button = go->GetComponent<Button>();
    auto* group = GameObject::Find("Canvas/Group")->GetComponent<CanvasGroup>();
    auto* canvas = GameObject::Find("Canvas")->GetComponent<Canvas>();
    using R = UI::PressResult;
    EXPECT_EQ(UI::press("Canvas/Group/Nope"), R::NotFound);
    // From here one obstacle is set at a time and cleared before the next, so each result has a
    // single cause. A path lists the object names from the root down.
    button->interactable = false;
    EXPECT_EQ(UI::press("Canvas/Group/Go"), R::NotInteractable);
    button->interactable = true;
    button->setEnabled(false);
    EXPECT_EQ(UI::press("Canvas/Group/Go"), R::Disabled);
    button->setEnabled(true);
    // A group or canvas above the button gives Blocked, while the button's own flags give
    // NotInteractable or Disabled.
    group->interactable = false;
    EXPECT_EQ(UI::press("Canvas/Group/Go"), R::Blocked);
    group->interactable = true;
    canvas->setEnabled(false);
    EXPECT_EQ(UI::press("Canvas/Group/Go"), R::Blocked);
    canvas->setEnabled(true);
    go->SetActive(false);
    EXPECT_EQ(UI::press("Canvas/Group/Go"), R::Inactive);
    go->SetActive(true);
    // None of the refused presses ran onClick; the accepted one below sets level to its argument,
    // 3.
    EXPECT_EQ(mover->level, 0);
    EXPECT_EQ(UI::press("Canvas/Group/Go"), R::Pressed);
    EXPECT_EQ(mover->level, 3);
}

TEST_F(SceneFiles, SavedSceneLoadsBackToTheSameObjectsAndValues) {
    ASSERT_EQ(load(R"({"objects": [
        {"id": "m", "name": "Mover", "tag": "Player", "layer": "Floor", "position": [1, 2, 3], "rotation": [0, 90, 0],
         "components": [{"type": "Mover", "speed": 4.5, "mode": "Run", "target": "#b/lock", "points": ["#b", null],
                         "icon": "ui/icon.png", "buddy": "#b",
                         "onDone": [{"target": "#b", "component": "Mover", "method": "setLevel", "arg": 3}]}]},
        {"id": "b", "prefab": "prefabs/button.json", "name": "Level1", "active": false}
    ]})"),
              "");
    // Changed on the live component after loading, so the save has to read the objects and not
    // repeat the document they came from.
    GameObject::Find("Mover")->GetComponent<Mover>()->label = "changed at run time";
    const nlohmann::json first = SceneLoader::saveScene(*SceneManager::GetActiveScene());

    ASSERT_EQ(load(first.dump()), "") << first.dump(2);
    const nlohmann::json second = SceneLoader::saveScene(*SceneManager::GetActiveScene());
    // Equal saves alone would not reveal something that both leave out, so the checks below look
    // at the loaded objects themselves.
    EXPECT_EQ(first, second);

    auto* m = GameObject::Find("Mover")->GetComponent<Mover>();
    // Level1 was saved inactive, so the lookup has to include inactive objects.
    GameObject* b = GameObject::FindByPathIncludingInactive("Level1");
    ASSERT_TRUE(m && b);
    EXPECT_EQ(m->label, "changed at run time");
    EXPECT_EQ(m->mode, Mode::Run);
    EXPECT_EQ(m->target.get(), &b->transform().Find("lock")->gameObject());
    EXPECT_EQ(m->buddy.get(), b->GetComponent<Mover>());
    // The null in the array keeps its place through saving and loading, as an empty reference at
    // index 1.
    EXPECT_FALSE(m->points[1]);
    EXPECT_FALSE(b->activeSelf());
    EXPECT_EQ(m->gameObject().tag, "Player");
    EXPECT_NEAR(m->transform().eulerAngles().y, 90.0f, 1e-3f);
    // The binding survives the round trip and still runs, although its target is inactive.
    m->onDone.Invoke();
    EXPECT_EQ(b->GetComponent<Mover>()->level, 3);
}

TEST_F(SceneFiles, UnreadableJsonIsAnErrorNeverAnException) {
    // Found by fuzzing: a number too large for any type made the parser throw past its error handling.
    const char* texts[] = {"333333333330000.00000000000000000000000033333303333300001666e0000000001666",
                           "{\"objects\": [1e999999]}", "[", "{\"a\": tru}", "\"\\ud800\""};
    // The texts cover numbers too large for a double, an array left open, a misspelt literal and
    // half of a surrogate pair. Each must give an empty result and a message that starts with the
    // file name.
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::string err;
        EXPECT_FALSE(parseJsonText(text, "bad.json", err).has_value());
        EXPECT_EQ(err.rfind("bad.json: invalid JSON", 0), 0u) << err;
    }
    // Integers outside 32 bits are refused where a field, layer or argument wants an int.
    EXPECT_NE(load(R"({"objects": [{"layer": 4294967297}]})")
                  .find("/objects/0/layer: expected a layer name or a number 0-31"),
              std::string::npos);
    // Cut to 32 bits, 4294967296 would become 0, a valid argument here and Mode::Walk in the next
    // check; the 4294967297 above would become layer 1. Each would pass unnoticed, so the range
    // must be checked before narrowing.
    EXPECT_NE(load(R"({"objects": [{"id": "m", "components": [{"type": "Mover", "onDone": [{"target": "#m",
                   "component": "Mover", "method": "setLevel", "arg": 4294967296}]}]}]})")
                  .find("/onDone/0/arg: expected an integer or a string"),
              std::string::npos);
    EXPECT_NE(load(R"({"objects": [{"components": [{"type": "Mover", "mode": 4294967296}]}]})")
                  .find("/mode: expected one of"),
              std::string::npos);
}

TEST_F(SceneFiles, DeepNestingIsRefusedNotCrashing) {
    // A reader that called itself once per bracket could run out of stack at 100000 levels, so a
    // depth limit has to stop it with an error.
    std::string deep(100000, '[');
    write("scenes_deep.json", deep);
    std::string err;
    EXPECT_FALSE(SceneLoader::loadSceneFile("scenes_deep.json", err));
    EXPECT_NE(err.find("nested deeper than"), std::string::npos) << err;
}

// A layer key is a whole decimal number 8-31: nothing is read as far as it goes.
TEST_F(SceneFiles, BuildListLayerKeysAreWholeNumbers) {
    // Layer names are shared by the whole process, so the old name of layer 9 is kept and put back
    // at the end.
    const std::string kept = LayerMask::LayerToName(9);
    // Common number parsers would take several of these: they skip a leading space, accept a plus
    // sign, or read the 8 of "8junk" and stop. The last key does not fit in 32 bits.
    for (const char* key : {"8junk", " 9", "+9", "", "0x9", "99999999999"}) {
        write("build.json",
              std::string(R"({"scenes": [{"name": "A", "file": "scenes/a.json"}], "layers": {")") + key +
                  R"(": "Walls"}})");
        std::string err;
        EXPECT_FALSE(SceneLoader::installBuildList("build.json", err)) << '"' << key << '"';
        EXPECT_NE(err.find("expected a user layer number 8-31"), std::string::npos) << err;
    }
    // The same list with a plain "9" is accepted, which shows that the key alone caused the
    // refusals above.
    write("build.json", R"({"scenes": [{"name": "A", "file": "scenes/a.json"}], "layers": {"9": "Walls"}})");
    std::string err;
    EXPECT_TRUE(SceneLoader::installBuildList("build.json", err)) << err;
    EXPECT_EQ(LayerMask::NameToLayer("Walls"), 9);
    LayerMask::SetLayerName(9, kept);
}

} // namespace
