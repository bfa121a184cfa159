// Lifecycle and activation order of components, creation and destruction during a frame.
#include <gtest/gtest.h>

#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

// Drives the engine's world through whole frames and checks which component callbacks run, in
// which order, and what object, scene, transform and layer lookups return. Most ordering tests
// attach small probe components that append to one shared list, reached through this pointer; the
// fixture points it at its own vector before a test body and clears it afterwards. A test builds
// objects, steps the world with frames(), compares the list with the exact expected sequence and
// empties it before the next phase. Other probes count calls or change the world from inside a
// callback, to test changes made while a frame is running.
std::vector<std::string>* journal = nullptr;

// Writes every callback into the journal as "<object>.<Callback>".
struct Probe : Component {
    // Uses the object's name at the time of the call, so tests give their objects distinct names
    // to tell entries apart. Without a journal the call does nothing, which lets callbacks run
    // outside a test body.
    void note(const char* what) {
        if (journal) journal->push_back(gameObject().name + "." + what);
    }
    void Awake() override { note("Awake"); }
    void OnEnable() override { note("OnEnable"); }
    void OnDisable() override { note("OnDisable"); }
    void Start() override { note("Start"); }
    void Update() override { note("Update"); }
    void LateUpdate() override { note("LateUpdate"); }
    void OnDestroy() override { note("OnDestroy"); }
};

// Only Awake: must never be on the per-frame lists.
struct Quiet : Component {
    int awakes = 0;
    void Awake() override { ++awakes; }
};

// Owns the vector the probes write to. The global pointer is valid only between SetUp and
// TearDown.
class Lifecycle : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        journal = &events;
    }
    void TearDown() override {
        // Cleared before the base class tears down, so a Probe callback that still fires during
        // that step is dropped instead of landing in the journal.
        journal = nullptr;
        EngineTest::TearDown();
    }
    std::vector<std::string> events;
};

TEST_F(Lifecycle, OrderWithinFramesAndAcrossBatch) {
    // Inside a batch AddComponent only queues the waking. endBatch then takes the objects in
    // creation order and gives each one Awake and OnEnable before moving to the next, hence A's
    // pair before B's.
    World::beginBatch();
    GameObject& a = GameObject::Create("A");
    a.AddComponent<Probe>();
    GameObject& b = GameObject::Create("B", &a);
    b.AddComponent<Probe>();
    EXPECT_TRUE(events.empty()) << "nothing wakes before the batch ends";
    World::endBatch();
    EXPECT_EQ(events, (std::vector<std::string>{"A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable"}));
    events.clear();
    frames(2);
    // Within a frame each phase finishes for all objects before the next begins: both Starts, both
    // Updates, then both LateUpdates. The second frame has no Start, as it runs once per
    // component.
    EXPECT_EQ(events, (std::vector<std::string>{"A.Start", "B.Start", "A.Update", "B.Update", "A.LateUpdate",
                                                "B.LateUpdate", "A.Update", "B.Update", "A.LateUpdate",
                                                "B.LateUpdate"}));
}

TEST_F(Lifecycle, InactiveParentDefersAwakeUntilActivated) {
    GameObject& parent = GameObject::Create("P");
    parent.SetActive(false);
    GameObject& child = GameObject::Create("C", &parent);
    child.AddComponent<Probe>();
    frames(1);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(child.activeInHierarchy());
    // The child's own flag stays true under an inactive parent; only the combined state up the
    // hierarchy is false, and that state decides whether Awake runs.
    EXPECT_TRUE(child.activeSelf());

    parent.SetActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"C.Awake", "C.OnEnable"}));
    events.clear();
    frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"C.Start", "C.Update", "C.LateUpdate"}));
    events.clear();

    parent.SetActive(false);
    EXPECT_EQ(events, (std::vector<std::string>{"C.OnDisable"}));
    events.clear();
    frames(1);
    EXPECT_TRUE(events.empty()) << "no Update while the parent is inactive";
    parent.SetActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"C.OnEnable"})) << "Awake runs once only";
}

TEST_F(Lifecycle, DisabledComponentGetsAwakeButNoStartUntilEnabled) {
    World::beginBatch();
    GameObject& go = GameObject::Create("G");
    auto& p = go.AddComponent<Probe>();
    // Disabling before the batch ends means OnEnable has not fired yet. Awake depends on the
    // object being active, not on the component being enabled, so it is the only entry.
    p.setEnabled(false);
    World::endBatch();
    EXPECT_EQ(events, (std::vector<std::string>{"G.Awake"}));
    events.clear();
    frames(1);
    EXPECT_TRUE(events.empty());
    p.setEnabled(true);
    frames(1);
    // Enabling fires OnEnable at once, and the postponed Start comes in the next frame, ahead of
    // that frame's first Update.
    EXPECT_EQ(events, (std::vector<std::string>{"G.OnEnable", "G.Start", "G.Update", "G.LateUpdate"}));
}

// Switches itself off, and optionally on again, from Start.
struct StartToggler : Component {
    bool back = false;
    int updates = 0;
    // Changes the component's enabled state while the engine is in the middle of starting it,
    // where a list entry could be lost or added twice.
    void Start() override {
        setEnabled(false);
        if (back) setEnabled(true);
    }
    void Update() override { ++updates; }
};

TEST_F(Lifecycle, TogglingAroundStartGivesOneUpdatePerFrameOrNone) {
    struct Case {
        bool toggleBeforeStart; // off and on again before the first frame
        bool backOnInStart;
    };
    // Each combination begins with an emptied world, so the counts come from one StartToggler
    // alone.
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        World::reset();
        auto& t = GameObject::Create("T").AddComponent<StartToggler>();
        t.back = c.backOnInStart;
        if (c.toggleBeforeStart) {
            t.setEnabled(false);
            t.setEnabled(true);
        }
        frames(3);
        // Left off in Start, the component gets no Update even in that same frame, giving 0.
        // Switched back on, it gets one in each of the three frames; a doubled registration would
        // show as more than 3.
        EXPECT_EQ(t.updates, c.backOnInStart ? 3 : 0)
            << "toggled before start " << c.toggleBeforeStart << ", back on in Start " << c.backOnInStart;
        // For the component that is already on, this call must change nothing: 3 + 1 = 4. For the
        // one that is off it gives 0 + 1 = 1, which also shows that Start does not run again,
        // since a second Start would switch it off before Update.
        t.setEnabled(true);
        frames(1);
        EXPECT_EQ(t.updates, c.backOnInStart ? 4 : 1) << "enabled again: one Update per frame";
    }
}

struct OrderA : Component {
    void Update() override { journal->push_back(gameObject().name); }
};
struct OrderB : Component {
    void Update() override { journal->push_back(gameObject().name); }
};
struct OrderADerived : OrderA {}; // a third type that shares OrderA's callback

TEST_F(Lifecycle, MixedTypesAreCalledInCreationOrderAsTheyComeAndGo) {
    std::vector<Component*> made;
    // Types repeat in the cycle OrderA, OrderB, OrderADerived, so neighbours always differ in
    // type. Grouping the calls by type would give o0, o3, o6 first and fail the comparison.
    for (int i = 0; i < 9; ++i) {
        GameObject& go = GameObject::Create("o" + std::to_string(i));
        if (i % 3 == 0)
            made.push_back(&go.AddComponent<OrderA>());
        else if (i % 3 == 1)
            made.push_back(&go.AddComponent<OrderB>());
        else
            made.push_back(&go.AddComponent<OrderADerived>());
    }
    frames(1);
    events.clear();
    // Takes out one component by its own flag (o4) and another through its object (o0), so both
    // ways of leaving the update order are covered.
    made[4]->setEnabled(false);
    made[0]->gameObject().SetActive(false);
    frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"o1", "o2", "o3", "o5", "o6", "o7", "o8"}));
    events.clear();
    made[4]->setEnabled(true);
    made[0]->gameObject().SetActive(true);
    frames(1);
    // Returning components take their old places by creation order; o0 and o4 are not appended at
    // the end.
    EXPECT_EQ(events, (std::vector<std::string>{"o0", "o1", "o2", "o3", "o4", "o5", "o6", "o7", "o8"}));
}

struct Spawner : Component {
    bool spawned = false;
    void Update() override {
        if (spawned) return;
        // Set before creating anything, so later frames add no second object.
        spawned = true;
        GameObject::Create("New").AddComponent<Probe>();
    }
};

struct SelfDestroyer : Component {
    // Destroy only marks the object, so the rest of the frame's callbacks still reach it.
    void Update() override { Destroy(&gameObject()); }
};

TEST_F(Lifecycle, CreatedDuringFrameStartsNextFrame) {
    GameObject::Create("S").AddComponent<Spawner>();
    frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"New.Awake", "New.OnEnable"}))
        << "a component created in Update wakes at once but has no per-frame callback before Start";
    events.clear();
    frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"New.Start", "New.Update", "New.LateUpdate"}));
}

TEST_F(Lifecycle, DestroyTakesEffectAtEndOfFrameAndHandlesTestFalse) {
    GameObject& doomed = GameObject::Create("D");
    doomed.AddComponent<Probe>();
    GameObject& child = GameObject::Create("DC", &doomed);
    // Ref handles test false once their object is gone, so they can be checked after the
    // destruction, when the plain references can no longer be used.
    Ref<GameObject> handle(&doomed), childHandle(&child);
    frames(1);
    events.clear();
    doomed.AddComponent<SelfDestroyer>();
    frames(1);
    // Update of the destroyer runs after Probe's Start/Update; LateUpdate still runs this frame.
    EXPECT_EQ(events, (std::vector<std::string>{"D.Update", "D.LateUpdate", "D.OnDisable", "D.OnDestroy"}));
    EXPECT_FALSE(handle);
    EXPECT_FALSE(childHandle) << "children go with their parent";
    events.clear();
    frames(1);
    EXPECT_TRUE(events.empty());
}

TEST_F(Lifecycle, DestroyImmediateRunsCallbacksAtOnce) {
    GameObject& go = GameObject::Create("I");
    Ref<Probe> probe(&go.AddComponent<Probe>());
    events.clear();
    DestroyImmediate(&go);
    EXPECT_EQ(events, (std::vector<std::string>{"I.OnDisable", "I.OnDestroy"}));
    EXPECT_FALSE(probe);
    // One more frame after the immediate destruction, to run the per-frame lists without the
    // removed component.
    frames(1);
}

TEST_F(Lifecycle, IdleComponentsAreNotDispatched) {
    auto& q = GameObject::Create("Q").AddComponent<Quiet>();
    EXPECT_EQ(q.awakes, 1);
    // The mask covers only per-frame callbacks and Start. Quiet overrides just Awake and gets 0;
    // Probe's Awake, OnEnable, OnDisable and OnDestroy add no bits either.
    EXPECT_EQ(callbackMaskOf<Quiet>(), 0u);
    EXPECT_EQ(callbackMaskOf<Probe>(), kCbUpdate | kCbLateUpdate | kCbStart);
}

struct Thrower : Component {
    int updates = 0;
    void Update() override {
        ++updates;
        throw std::runtime_error("boom");
    }
};

TEST_F(Lifecycle, ExceptionInUpdateIsLoggedAndOthersRun) {
    auto& t = GameObject::Create("T").AddComponent<Thrower>();
    GameObject::Create("After").AddComponent<Probe>();
    frames(2);
    // A throw neither disables the component nor ends the frame: two frames give two updates, two
    // log lines and two updates of the object created after it.
    EXPECT_EQ(t.updates, 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "After.Update"), 2);
    EXPECT_EQ(log->count("Exception in Thrower.Update on 'T': boom"), 2u);
}

TEST_F(Lifecycle, FindingRespectsActivationAndTags) {
    GameObject& a = GameObject::Create("Enemy");
    a.tag = "Soldier";
    GameObject& b = GameObject::Create("Enemy2");
    b.tag = "Soldier";
    GameObject& c = GameObject::Create("Child", &b);
    c.AddComponent<Quiet>();
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Soldier").size(), 2u);
    EXPECT_EQ(GameObject::Find("Enemy2/Child"), &c);
    b.SetActive(false);
    EXPECT_EQ(GameObject::FindWithTag("Soldier"), &a);
    EXPECT_EQ(GameObject::Find("Enemy2/Child"), nullptr);
    EXPECT_EQ(GameObject::FindByPathIncludingInactive("Enemy2/Child"), &c);
    // The child's own flag is still on, but its parent b is inactive, so default searches skip it.
    // Passing true includes inactive objects.
    EXPECT_EQ(FindObjectOfType<Quiet>(), nullptr);
    EXPECT_EQ(FindObjectsOfType<Quiet>(true).size(), 1u);
    EXPECT_EQ(b.GetComponentInChildren<Quiet>(), nullptr);
    EXPECT_EQ(b.GetComponentInChildren<Quiet>(true), c.GetComponent<Quiet>());
}

TEST_F(Lifecycle, SceneLoadReplacesSceneAndKeepsSurvivors) {
    int loads = 0;
    SceneManager::registerScene("One", [&](Scene&, std::string&) {
        ++loads;
        GameObject::Create("InOne").AddComponent<Probe>();
        GameObject& keep = GameObject::Create("Keeper");
        DontDestroyOnLoad(keep);
        return true;
    });
    SceneManager::registerScene("Two", [&](Scene&, std::string&) {
        GameObject::Create("InTwo");
        return true;
    });
    ASSERT_TRUE(SceneManager::LoadSceneNow("One"));
    SceneManager::LoadScene("Two");
    // LoadScene only records the request, unlike LoadSceneNow, which has already run the first
    // scene's loader.
    EXPECT_NE(GameObject::Find("InOne"), nullptr) << "the load waits for the end of the frame";
    frames(1);
    EXPECT_EQ(GameObject::Find("InOne"), nullptr);
    EXPECT_NE(GameObject::Find("InTwo"), nullptr);
    EXPECT_NE(GameObject::Find("Keeper"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Two");
    // Index 0 is the scene registered first, "One", so its loader runs a second time and the count
    // reaches 2.
    SceneManager::LoadScene(0);
    frames(1);
    EXPECT_EQ(loads, 2);
    SceneManager::LoadScene("Nope");
    EXPECT_TRUE(log->contains("Scene 'Nope' couldn't be loaded because it is not in the build list"));
}

TEST_F(Lifecycle, TransformHierarchyAndEuler) {
    GameObject& p = GameObject::Create("P");
    GameObject& c = GameObject::Create("C", &p);
    p.transform().setPosition({1, 0, 0});
    p.transform().setEulerAngles({0, 90, 0});
    c.transform().setLocalPosition({0, 0, 1});
    const glm::vec3 wp = c.transform().position();
    // The parent's 90 degree yaw turns the child's local +Z into world +X, so (1, 0, 0) plus one
    // unit along X gives (2, 0, 0).
    EXPECT_NEAR(wp.x, 2.0f, 1e-5f);
    EXPECT_NEAR(wp.z, 0.0f, 1e-5f);
    EXPECT_NEAR(p.transform().forward().x, 1.0f, 1e-5f);
    const glm::vec3 e = quatFromEuler({30, 45, 10}) * glm::vec3(0, 0, 1);
    const glm::vec3 back = eulerFromQuat(quatFromEuler({30, 45, 10}));
    EXPECT_NEAR(back.x, 30, 1e-3);
    EXPECT_NEAR(back.y, 45, 1e-3);
    EXPECT_NEAR(back.z, 10, 1e-3);
    EXPECT_GT(e.x, 0);
    // Reparenting keeps the world pose.
    GameObject& other = GameObject::Create("O");
    other.transform().setPosition({5, 5, 5});
    // The child stays at world (2, 0, 0) though its new parent is at (5, 5, 5), so its local
    // position has to be recomputed.
    c.transform().SetParent(&other.transform());
    EXPECT_NEAR(glm::distance(c.transform().position(), wp), 0.0f, 1e-4f);
    EXPECT_FALSE(p.transform().SetParent(&p.transform())) << "no cycles";
    // Rotating about the own axis.
    GameObject& r = GameObject::Create("R");
    r.transform().Rotate({0, 90, 0});
    r.transform().Rotate({90, 0, 0});
    // After the yaw, forward is +X. Pitching about the object's own right axis tips it to -Y;
    // pitching about the world X axis would leave it at +X with y = 0.
    EXPECT_NEAR(r.transform().forward().y, -1.0f, 1e-5f) << "pitch about the turned right axis";
}

TEST_F(Lifecycle, LayersAndMasks) {
    EXPECT_EQ(LayerMask::NameToLayer("Shootable"), 8);
    // An unknown name adds no bit to the mask, although NameToLayer returns -1 for it, which must
    // not be used as a shift count.
    EXPECT_EQ(LayerMask::GetMask({"Shootable", "Floor", "Nope"}), (1u << 8) | (1u << 9));
    EXPECT_EQ(LayerMask::NameToLayer("Nope"), -1);
}

} // namespace

namespace {
struct Shape : Component {};
struct Square : Shape {};
// Not a Component, but polymorphic through its virtual destructor, so it can be found by a
// run-time type check.
struct Tagged {
    virtual ~Tagged() = default;
};
struct TaggedSquare : Square, Tagged {};
} // namespace

// Lookups by the stored type: a base finds its derived types, an interface beside Component is found
// too, a type that is not there is not, and a destroyed component is left out.
TEST_F(Lifecycle, ComponentLookupsByTypeFindDerivedTypesInOrder) {
    GameObject& go = GameObject::Create("Shapes");
    auto& square = go.AddComponent<Square>();
    auto& tagged = go.AddComponent<TaggedSquare>();
    go.AddComponent<Quiet>();
    for (int pass = 0; pass < 2; ++pass) { // the second pass answers from the per-type tables
        SCOPED_TRACE(pass);
        EXPECT_EQ(go.GetComponent<Shape>(), &square);
        EXPECT_EQ(go.GetComponent<Square>(), &square);
        EXPECT_EQ(go.GetComponent<TaggedSquare>(), &tagged);
        // The Tagged part of the object may lie at another address than its Component part, so the
        // lookup must return the adjusted pointer, as static_cast does.
        EXPECT_EQ(go.GetComponent<Tagged>(), static_cast<Tagged*>(&tagged));
        EXPECT_EQ(go.GetComponent<Probe>(), nullptr);
        EXPECT_EQ(go.GetComponents<Shape>(), (std::vector<Shape*>{&square, &tagged}));
        std::vector<const Shape*> visited;
        go.forEachComponent<Shape>([&](const Shape& s) { visited.push_back(&s); });
        EXPECT_EQ(visited, (std::vector<const Shape*>{&square, &tagged}));
    }
    // Removes one component and leaves the object alive. The lookups above have already answered
    // with this pointer, so the next answer must move on to the remaining Shape.
    Destroy(&square);
    frames(1);
    EXPECT_EQ(go.GetComponent<Shape>(), &tagged);
}
