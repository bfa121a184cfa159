// The frame's phases: their order, the fixed-step accumulator and its cap, Start before the first
// FixedUpdate, OnGUI, and the per-frame lists following enable and disable.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/game_object.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "platform/input/input.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

// Where `note` writes. It points at the running fixture's `events` and is null outside SetUp and
// TearDown, when notes are dropped.
std::vector<std::string>* journal = nullptr;

void note(const std::string& what) {
    if (journal) journal->push_back(what);
}

// Writes one journal entry per callback, prefixed with its object's name, so a test can compare a
// whole frame's call order across objects as one list. The delta seen in each fixed step is kept
// apart in `fixedDeltas`.
struct Phased : Component {
    int fixedSteps = 0;
    std::vector<float> fixedDeltas;
    void Start() override { note(gameObject().name + ".Start"); }
    void FixedUpdate() override {
        ++fixedSteps;
        fixedDeltas.push_back(Time::deltaTime());
        note(gameObject().name + ".FixedUpdate");
    }
    void Update() override { note(gameObject().name + ".Update"); }
    void LateUpdate() override { note(gameObject().name + ".LateUpdate"); }
    void OnGUI() override { note(gameObject().name + ".OnGUI"); }
    // Never returns; it logs once per resume, which marks the coroutine phase among the other
    // callbacks for as long as its owner is active.
    Task ticks() {
        for (;;) {
            co_await NextFrame{};
            note(gameObject().name + ".coroutine");
        }
    }
};

// Spawns a Phased object from its first FixedUpdate.
struct FixedSpawner : Component {
    bool done = false;
    void FixedUpdate() override {
        if (done) return;
        done = true;
        GameObject::Create("Spawned").AddComponent<Phased>();
    }
};

// Counts fixed steps only.
struct Stepper : Component {
    int steps = 0;
    void FixedUpdate() override { ++steps; }
};

// Disables (or enables) another component from its Update.
struct Toggler : Component {
    Component* other = nullptr;
    bool value = false;
    void Update() override {
        if (other) other->setEnabled(value);
        // Clearing the target makes the switch happen once; a test arms it again by setting
        // `other`.
        other = nullptr;
    }
};

// Fixture that collects the journal and remembers the hooks a test added, so that both are undone
// afterwards.
class FramePhases : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        journal = &events;
    }
    void TearDown() override {
        // Hooks are registered with World and not with the fixture, so they are taken out by id
        // here; left in place, they would go on being called in later tests.
        for (World::HookId id : hooks)
            World::removeHook(id);
        // Detached before the base class tears down, so callbacks triggered by that step add
        // nothing to the journal.
        journal = nullptr;
        EngineTest::TearDown();
    }
    // The lambda keeps the pointer, not a copy of the text, so `name` must outlive the hook; the
    // callers pass string literals.
    void hook(World::Hook h, const char* name) {
        hooks.push_back(World::addHook(h, [name] { note(name); }));
    }
    std::vector<std::string> events;
    std::vector<World::HookId> hooks;
};

TEST_F(FramePhases, EveryPhaseRunsInItsOrder) {
    hook(World::Hook::RenderOverlay, "RenderOverlay"); // added out of order on purpose
    hook(World::Hook::Render, "Render");
    hook(World::Hook::Input, "Input");
    hook(World::Hook::FixedEvents, "FixedEvents");
    hook(World::Hook::Systems, "Systems");
    hook(World::Hook::FrameStart, "FrameStart");
    hook(World::Hook::RenderUI, "RenderUI");
    hook(World::Hook::FixedStep, "FixedStep");
    auto& p = GameObject::Create("P").AddComponent<Phased>();
    p.StartCoroutine(p.ticks(), "ticks");
    // A step as long as the frame gives exactly one fixed step, so every phase shows up once in
    // the expected list.
    Time::setFixedDeltaTime(1.0 / 60.0);
    frames(1);
    EXPECT_EQ(events,
              (std::vector<std::string>{"Input", "FrameStart", "P.Start", "P.FixedUpdate", "FixedStep",
                                        "FixedEvents", "P.Update", "Systems", "P.coroutine", "P.LateUpdate",
                                        "Render", "RenderUI", "RenderOverlay", "P.OnGUI"}));
}

TEST_F(FramePhases, HooksOfOnePhaseRunInTheOrderAddedAndMayRemoveThemselves) {
    World::HookId second = 0;
    hooks.push_back(World::addHook(World::Hook::Systems, [] { note("first"); }));
    // The id is known only after addHook returns, so the lambda captures the variable by reference
    // and reads it when called. It is not added to `hooks` because the hook removes itself during
    // the first frame. "third" still running in that frame shows that the removal does not disturb
    // the walk.
    second = World::addHook(World::Hook::Systems, [&second] {
        note("second");
        World::removeHook(second);
    });
    hooks.push_back(World::addHook(World::Hook::Systems, [] { note("third"); }));
    frames(2);
    EXPECT_EQ(events, (std::vector<std::string>{"first", "second", "third", "first", "third"}));
}

// One row of the accumulator table. The expected steps are the whole steps in frames × frameDelta
// × timeScale / fixedStep: 3 × 0.05 × 1 / 0.02 is 7.5, hence 7.
struct AccumulatorCase {
    const char* what;
    double fixedStep;
    double frameDelta;
    float timeScale;
    int frames;
    int expectedSteps;
};

// In the carry-over row the first frame runs 2 steps and keeps 0.01 s, the second has 0.06 s and
// runs 3, and the third runs 2 again: 7 steps. Dropping the remainder each frame would give only
// 6.
TEST_F(FramePhases, FixedStepAccumulatorCarriesTheRemainder) {
    const AccumulatorCase cases[] = {
        {"frames shorter than a step", 0.02, 0.01, 1.0f, 4, 2},
        {"frames of exactly one step", 0.02, 0.02, 1.0f, 5, 5},
        {"the remainder carries over", 0.02, 0.05, 1.0f, 3, 7},
        {"time scale doubles the steps", 0.02, 0.02, 2.0f, 3, 6},
        {"time scale zero runs none", 0.02, 0.05, 0.0f, 4, 0},
        {"1/60 s frames at 50 Hz", 0.02, 1.0 / 60.0, 1.0f, 60, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a reset world and sets its own step and scale afterwards, so no
        // row depends on the one before.
        World::reset();
        Time::setFixedDeltaTime(c.fixedStep);
        Time::setTimeScale(c.timeScale);
        auto& s = GameObject::Create("S").AddComponent<Stepper>();
        frames(c.frames, c.frameDelta);
        EXPECT_EQ(s.steps, c.expectedSteps);
    }
}

TEST_F(FramePhases, DeltaTimeAnswersTheFixedStepInsideFixedUpdate) {
    Time::setFixedDeltaTime(0.01);
    auto& p = GameObject::Create("P").AddComponent<Phased>();
    // A frame of 0.03 s holds three steps of 0.01 s, and the two values differ enough to tell
    // which one deltaTime returned.
    frames(1, 0.03);
    ASSERT_EQ(p.fixedSteps, 3);
    for (float d : p.fixedDeltas)
        EXPECT_FLOAT_EQ(d, 0.01f);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.03f) << "the frame's delta comes back after the fixed steps";
    EXPECT_FALSE(Time::inFixedStep());
}

TEST_F(FramePhases, FixedStepsPerFrameAreCappedAndTheBacklogDropped) {
    Time::setFixedDeltaTime(0.001);
    // Raises the limit on a frame's delta so that the full second reaches the accumulator: 1.0 /
    // 0.001 asks for 1000 steps, and the step cap is what cuts them down.
    Time::setMaximumDeltaTime(1.0);
    auto& s = GameObject::Create("S").AddComponent<Stepper>();
    frames(1, 1.0);
    EXPECT_EQ(s.steps, World::kMaxFixedStepsPerFrame);
    // This frame is worth exactly one step, so anything above one more would come from the
    // backlog.
    frames(1, 0.001);
    EXPECT_EQ(s.steps, World::kMaxFixedStepsPerFrame + 1) << "the dropped backlog does not come back";
}

TEST_F(FramePhases, StartRunsBeforeTheFirstFixedUpdateOfItsFrame) {
    // With step and frame equal, each frame has one fixed step. In the first, the spawner creates
    // its object inside that step, too late for the object's own FixedUpdate; from the second
    // frame on it takes part.
    Time::setFixedDeltaTime(1.0 / 60.0);
    GameObject::Create("P").AddComponent<Phased>();
    GameObject::Create("S").AddComponent<FixedSpawner>();
    frames(1);
    // Spawned during the fixed steps: it starts after them, in the same frame, before Update.
    EXPECT_EQ(events, (std::vector<std::string>{"P.Start", "P.FixedUpdate", "Spawned.Start", "P.Update",
                                                "Spawned.Update", "P.LateUpdate", "Spawned.LateUpdate",
                                                "P.OnGUI", "Spawned.OnGUI"}));
    events.clear();
    frames(1);
    EXPECT_EQ(events,
              (std::vector<std::string>{"P.FixedUpdate", "Spawned.FixedUpdate", "P.Update", "Spawned.Update",
                                        "P.LateUpdate", "Spawned.LateUpdate", "P.OnGUI", "Spawned.OnGUI"}));
}

TEST_F(FramePhases, OnlyActiveAndEnabledComponentsAreCalled) {
    Time::setFixedDeltaTime(1.0); // no fixed steps in these frames
    auto& a = GameObject::Create("A").AddComponent<Phased>();
    GameObject& bObject = GameObject::Create("B");
    auto& b = bObject.AddComponent<Phased>();
    // The first frame uses up the Start calls, so the lists compared below hold only per-frame
    // callbacks.
    frames(1);
    events.clear();

    b.setEnabled(false);
    frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"A.Update", "A.LateUpdate", "A.OnGUI"}));

    events.clear();
    b.setEnabled(true);
    a.gameObject().SetActive(false);
    frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"B.Update", "B.LateUpdate", "B.OnGUI"}));

    events.clear();
    // `A` returns after `B` has been running alone, yet is expected ahead of it; appending
    // returning components at the end of the list would swap the two.
    a.gameObject().SetActive(true);
    frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate",
                                                "A.OnGUI", "B.OnGUI"}))
        << "a component that comes back keeps its place by creation order";
}

TEST_F(FramePhases, ChangesDuringAPassTakeEffectFromTheNextWalk) {
    Time::setFixedDeltaTime(1.0);
    // The toggler is created before `A`, so its Update runs first and can change `A` within the
    // same pass.
    auto& t = GameObject::Create("T").AddComponent<Toggler>();
    auto& a = GameObject::Create("A").AddComponent<Phased>();
    frames(1);
    events.clear();

    t.other = &a; // disabled by an earlier component of the same Update pass: not called from then on
    t.value = false;
    frames(1);
    EXPECT_TRUE(events.empty());

    t.other = &a; // enabled during Update: joins the later passes of the frame
    t.value = true;
    frames(1);
    // `A.Update` is missing because `A` was still disabled when that pass began; LateUpdate and
    // OnGUI are walked later and include it.
    EXPECT_EQ(events, (std::vector<std::string>{"A.LateUpdate", "A.OnGUI"}));
    events.clear();
    frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"A.Update", "A.LateUpdate", "A.OnGUI"}));
}

// Reads the key in each phase that game code runs in.
struct KeyReader : Component {
    std::vector<std::string> seen;
    void FixedUpdate() override {
        if (Input::GetKeyDown(KeyCode::Space)) seen.push_back("FixedUpdate");
    }
    void Update() override {
        if (Input::GetKeyDown(KeyCode::Space)) seen.push_back("Update");
    }
    void LateUpdate() override {
        if (Input::GetKeyDown(KeyCode::Space)) seen.push_back("LateUpdate");
    }
};

TEST_F(FramePhases, InputPhaseMakesAQueuedKeyThisFramesPressInEveryPhase) {
    // The input module installs itself as the frame's first phase; core does not know it.
    Time::setFixedDeltaTime(1.0 / 60.0);
    auto& r = GameObject::Create("R").AddComponent<KeyReader>();
    // A frame without a press comes first, so the reader has already started when the key is
    // queued.
    frames(1);
    Input::pressKey(KeyCode::Space);
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space)) << "a press waits for the next frame";
    frames(1);
    EXPECT_EQ(r.seen, (std::vector<std::string>{"FixedUpdate", "Update", "LateUpdate"}));
    // `seen` staying at three entries after another frame shows that the press is not reported a
    // second time.
    Input::releaseKey(KeyCode::Space);
    frames(1);
    EXPECT_EQ(r.seen.size(), 3u) << "down for one frame only";
}

} // namespace

namespace {

// Runs of one type are walked by that type's own loop; these break and extend such runs.
struct LoudPhased : Phased {
    void Update() override { note(gameObject().name + ".LoudUpdate"); }
};
// A separate type without an Update of its own: it forms its own run yet must still reach the
// inherited Phased::Update.
struct InheritsPhased : Phased {};
// Writes its note before throwing, so the journal proves that the call was reached even though it
// failed.
struct FailingUpdate : Component {
    void Update() override {
        note(gameObject().name + ".Update");
        throw std::runtime_error("bad");
    }
};

// Keeps the entries of the Update pass, "LoudUpdate" included, by leaving out those containing
// "Fixed" or "Late". Object names containing either word would be dropped as well.
std::vector<std::string> updatesOnly(const std::vector<std::string>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.find("Update") != std::string::npos && e.find("Fixed") == std::string::npos &&
            e.find("Late") == std::string::npos)
            out.push_back(e);
    return out;
}

} // namespace

// The types alternate on purpose: two Phased, one LoudPhased, then Phased again, so grouping all
// objects of a type together would break the expected order. F1 and F2 are neighbours of one
// failing type: F2 shows that the walk goes on inside a run after an exception, and G that it goes
// on to the next run. Each failure is logged once under its own object's name.
TEST_F(FramePhases, UpdateKeepsCreationOrderAcrossRunsOfTypesAndGoesOnAfterAFailure) {
    GameObject::Create("A").AddComponent<Phased>();
    GameObject::Create("B").AddComponent<Phased>();
    GameObject::Create("C").AddComponent<LoudPhased>();
    GameObject::Create("D").AddComponent<Phased>();
    GameObject::Create("E").AddComponent<InheritsPhased>();
    GameObject::Create("F1").AddComponent<FailingUpdate>();
    GameObject::Create("F2").AddComponent<FailingUpdate>();
    GameObject::Create("G").AddComponent<Phased>();
    World::step(1.0 / 60);
    const std::vector<std::string> expected = {"A.Update", "B.Update",  "C.LoudUpdate", "D.Update",
                                               "E.Update", "F1.Update", "F2.Update",    "G.Update"};
    EXPECT_EQ(updatesOnly(events), expected);
    EXPECT_EQ(log->count("Exception in FailingUpdate.Update on 'F1': bad"), 1u);
    EXPECT_EQ(log->count("Exception in FailingUpdate.Update on 'F2': bad"), 1u);
}
