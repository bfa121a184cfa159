// Animator: the shipped controllers driven by the game's parameters, transitions on bools, triggers,
// exit times, crossfades, events, game time, and the lifecycle of the per-frame pass.
#include <gtest/gtest.h>

#include "platform/anim/anim.hpp"
#include "platform/anim/anim_system.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "platform/data/scene_loader.hpp"
#include "tests/platform/anim/anim_test_support.hpp"

using namespace engine;
using anim_test::makeCharacter;
using anim_test::part;

namespace {

// ---- The shipped controllers, driven the way the game drives them -------------------------------

class AnimatorGame : public testing_support::EngineTest {
protected:
    // Takes the same steps as OwnContentTest::animate, but this fixture leaves the content folder
    // as EngineTest set it up. The load is checked with EXPECT because ASSERT returns without a
    // value and can't be used in a function that returns a reference, so after a failed load the
    // test goes on with an empty controller.
    Animator& animate(GameObject& go, const std::string& controller) {
        auto& a = go.AddComponent<Animator>();
        std::string err;
        auto c = AnimatorController::load(controller, &err);
        EXPECT_TRUE(c) << err;
        a.setController(c);
        return a;
    }
    // The player's animationsHandler(Walk).
    static void playerWalk(Animator& a, int walk) {
        // Both bools are written on each call, so exactly one of them is true afterwards. Any
        // value other than 1 means idle.
        a.SetBool("Run", walk == 1);
        a.SetBool("Idle", walk != 1);
    }
    // The zombie's ZombieAnimationHandler(action).
    static void zombie(Animator& a, const std::string& action) {
        // Walk and Run clear only Attack, not each other, so "Walk" followed by "Run" leaves both
        // bools true. An action with another name matches no branch and changes nothing.
        if (action == "Walk") {
            a.SetBool("Walk", true);
            a.SetBool("Attack", false);
        } else if (action == "Run") {
            a.SetBool("Run", true);
            a.SetBool("Attack", false);
        } else if (action == "Attack") {
            a.SetBool("Attack", true);
            a.SetBool("Run", false);
            a.SetBool("Walk", false);
        } else if (action == "Dead") {
            // No branch sets Dead back to false, so an action that comes later adds its own bool
            // beside a Dead that is still true.
            a.SetBool("Dead", true);
            a.SetBool("Run", false);
            a.SetBool("Walk", false);
            a.SetBool("Attack", false);
        }
    }
};

TEST_F(AnimatorGame, PlayerRunIdleAndDeathDriveRealStates) {
    GameObject& soldier = makeCharacter("Soldier");
    Animator& a = animate(soldier, "anim/player.controller.json");
    // The start state is current as soon as the controller is set, before the first frame.
    EXPECT_EQ(a.currentStateName(), "Idle");
    frames(5);
    EXPECT_EQ(a.currentStateName(), "Idle");

    playerWalk(a, 1);
    // One frame is enough to take the transition but not to finish its crossfade, so Idle is still
    // the current state and Run is only the next one.
    frames(1);
    EXPECT_TRUE(a.IsInTransition());
    EXPECT_EQ(a.nextStateName(), "Run");
    seconds(0.5);
    EXPECT_EQ(a.currentStateName(), "Run");
    EXPECT_FALSE(a.IsInTransition());

    playerWalk(a, 0);
    seconds(0.5);
    EXPECT_EQ(a.currentStateName(), "Idle");

    // Death interrupts whatever runs, even a crossfade, and is final.
    playerWalk(a, 1);
    frames(2);
    // Makes sure the trigger below really lands in the middle of the Idle to Run fade. If the fade
    // were already over, the test would pass without checking an interruption.
    ASSERT_TRUE(a.IsInTransition());
    a.SetTrigger("Death");
    frames(1);
    EXPECT_EQ(a.nextStateName(), "Death");
    // A trigger is cleared when its transition is taken, not when the fade ends, so it already
    // reads false while Death is still the next state.
    EXPECT_FALSE(a.IsTriggerSet("Death")) << "the transition consumed the trigger";
    seconds(2);
    EXPECT_EQ(a.currentStateName(), "Death");
    // This sets Idle to true, which brought Run back to Idle above. Death has to ignore it.
    playerWalk(a, 0);
    seconds(1);
    EXPECT_EQ(a.currentStateName(), "Death");
    // The death clip lays the body down (pitched back, near the ground) and holds it there.
    EXPECT_LT(part(soldier, "Rig/Body").localPosition().y, 0.3f);
    // Normalized time counts clip lengths played and is not cut off at 1, so a value of 1 or more
    // means the whole clip has run.
    EXPECT_GE(a.normalizedTime(), 1.0f);
}

// Runs each list of actions on a new zombie and checks where it ends. The state must also be
// settled, so half a second has to be long enough for the fade that the last action starts.
TEST_F(AnimatorGame, ZombieActionsReachTheirStates) {
    struct Case {
        std::vector<std::string> actions; // one per half second, in order
        const char* state;
    };
    // In Walk, Attack, Walk, the second action clears Walk and the third clears Attack, so one
    // bool is true at the end and names the state. In Walk, Dead, Walk, both Dead and Walk are
    // true at the end, and Dead must win. The empty list steps no frame and so checks the start
    // state alone.
    const Case cases[] = {
        {{}, "Idle"},
        {{"Walk"}, "Walk"},
        {{"Run"}, "Run"},
        {{"Walk", "Attack"}, "Attack"},
        {{"Walk", "Attack", "Walk"}, "Walk"},
        {{"Run", "Attack", "Run"}, "Run"},
        {{"Walk", "Dead"}, "Dead"},
        {{"Walk", "Attack", "Dead"}, "Dead"},
        {{"Walk", "Dead", "Attack"}, "Dead"}, // a dead zombie stays down whatever is set later
        {{"Walk", "Dead", "Walk"}, "Dead"},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (auto& s : c.actions)
            trace += s + " ";
        SCOPED_TRACE(trace);
        // Removes the zombie of the case before, so that one character at a time is stepped.
        // References from an earlier round must not be used after this.
        World::reset();
        GameObject& z = makeCharacter("Zombie");
        Animator& a = animate(z, "anim/zombie.controller.json");
        for (auto& action : c.actions) {
            zombie(a, action);
            seconds(0.5);
        }
        EXPECT_EQ(a.currentStateName(), c.state);
        EXPECT_FALSE(a.IsInTransition());
    }
}

TEST_F(AnimatorGame, ZombieSetsWalkEveryFrameWithoutRestartingTheState) {
    GameObject& z = makeCharacter("Zombie");
    Animator& a = animate(z, "anim/zombie.controller.json");
    for (int i = 0; i < 60; ++i) {
        zombie(a, "Walk"); // what ZombHealth does on every frame of the chase
        frames(1);
    }
    EXPECT_EQ(a.currentStateName(), "Walk");
    // Sixty frames are one second. If setting Walk again re-entered the state, the time would be
    // thrown back to 0 on each frame and could not get past 0.5.
    EXPECT_GT(a.normalizedTime(), 0.5f) << "the walk clip runs on instead of restarting";
    for (int i = 0; i < 30; ++i) {
        zombie(a, "Dead");
        frames(1);
    }
    // Taken half a second after Dead was first set. In the next 30 frames nothing is set, but the
    // bool stays true, so a transition that could re-enter its own state would keep the time near
    // 0 and fail the comparison below.
    const float t = a.normalizedTime();
    frames(30);
    EXPECT_EQ(a.currentStateName(), "Dead");
    EXPECT_GT(a.normalizedTime(), t) << "Dead stays true but never re-enters its state";
}

TEST_F(AnimatorGame, MoverIsWalking) {
    GameObject& soldier = makeCharacter("Soldier");
    Animator& a = animate(soldier, "anim/mover.controller.json");
    a.SetBool("IsWalking", true);
    seconds(0.5);
    EXPECT_EQ(a.currentStateName(), "Walk");
    // A copy, because the next frames overwrite the joint's rotation.
    const glm::quat leg = part(soldier, "Rig/Body/LeftLeg").localRotation();
    frames(10);
    // Compares the two quaternions as plain four-component vectors, which shows a change but is
    // not an angle. For small turns the distance is about half the angle in radians, so 0.01
    // stands for roughly 0.02 radians, a little over one degree.
    EXPECT_GT(glm::length(glm::vec4(leg.x, leg.y, leg.z, leg.w) -
                          glm::vec4(part(soldier, "Rig/Body/LeftLeg").localRotation().x,
                                    part(soldier, "Rig/Body/LeftLeg").localRotation().y,
                                    part(soldier, "Rig/Body/LeftLeg").localRotation().z,
                                    part(soldier, "Rig/Body/LeftLeg").localRotation().w)),
              0.01f)
        << "walking swings the legs";
    a.SetBool("IsWalking", false);
    seconds(0.5);
    EXPECT_EQ(a.currentStateName(), "Idle");
}

// Treats any log line as a failure. No frame is run, so what counts is what gets logged while the
// character is built and the controller is set on it. A shipped clip that names a part
// makeCharacter doesn't build should show up here.
TEST_F(AnimatorGame, ShippedClipsFindEveryDocumentedPart) {
    for (const char* c :
         {"anim/player.controller.json", "anim/zombie.controller.json", "anim/mover.controller.json"}) {
        SCOPED_TRACE(c);
        World::reset();
        // Cleared after the reset, so that lines from the controller before are not blamed on this
        // one.
        log->clear();
        GameObject& ch = makeCharacter("Character");
        animate(ch, c);
        for (auto& line : log->texts())
            ADD_FAILURE() << line;
    }
}

TEST_F(AnimatorGame, UnknownAndMistypedParametersAreLoggedOnce) {
    GameObject& z1 = makeCharacter("Z1");
    GameObject& z2 = makeCharacter("Z2");
    Animator& a = animate(z1, "anim/zombie.controller.json");
    Animator& b = animate(z2, "anim/zombie.controller.json");
    // Twelve calls may give three lines: Wlak wanted as a Bool, Walk wanted as a Trigger and Walk
    // wanted as a Float. The calls on Z2 add none, because the two animators share the controller,
    // and the lines name Z1 because it is called first.
    for (int i = 0; i < 3; ++i) {
        a.SetBool("Wlak", true);
        b.SetBool("Wlak", true);
        a.SetTrigger("Walk"); // a bool, not a trigger
        a.SetFloat("Walk", 1);
    }
    EXPECT_EQ(log->count("Animator on 'Z1': parameter 'Wlak' does not exist in anim/zombie.controller.json"),
              1u);
    EXPECT_EQ(log->texts().size(), 3u)
        << "one line per name and wanted type, for every animator of the controller";
    EXPECT_TRUE(log->contains(
        "Animator on 'Z1': parameter 'Walk' of anim/zombie.controller.json is a Bool, not a Trigger"));
    EXPECT_FALSE(a.GetBool("Walk")) << "a mistyped call changes nothing";

    // Without a controller there are no parameters to look up, so the call is ignored, with one
    // line however often it is repeated.
    GameObject& bare = GameObject::Create("Bare");
    Animator& none = bare.AddComponent<Animator>();
    none.SetBool("Run", true);
    none.SetBool("Run", true);
    EXPECT_EQ(log->count("Animator on 'Bare' has no controller: parameter 'Run' is ignored"), 1u);
    frames(2); // an animator without a controller is harmless
}

TEST_F(AnimatorGame, StandsStillAtTimeScaleZeroUnlessUnscaled) {
    GameObject& z = makeCharacter("Zombie");
    Animator& a = animate(z, "anim/zombie.controller.json");
    frames(10);
    Time::setTimeScale(0);
    // Compared exactly further down, with no tolerance, because nothing at all may advance while
    // the time scale is 0.
    const float t = a.normalizedTime();
    const glm::quat head = part(z, "Rig/Body/Spine/Chest/Neck/Head").localRotation();
    // The bool is stored although no transition can be taken yet. It is not set again later, so
    // reaching Walk after the switch to unscaled time also shows that the value was kept.
    zombie(a, "Walk");
    frames(30);
    EXPECT_EQ(a.normalizedTime(), t);
    EXPECT_EQ(a.currentStateName(), "Idle") << "no transition while the game clock stands";
    EXPECT_EQ(part(z, "Rig/Body/Spine/Chest/Neck/Head").localRotation(), head);

    a.updateMode = AnimatorUpdateMode::UnscaledTime;
    seconds(0.5);
    EXPECT_EQ(a.currentStateName(), "Walk");
    // The time scale is a static setting and not part of this animator, so the test puts it back.
    Time::setTimeScale(1);
}

TEST_F(AnimatorGame, SceneFileFieldsLoadAndSaveBack) {
    const char* doc = R"({"name": "T", "objects": [
        {"id": "z", "name": "Zombie", "components": [
            {"type": "Animator", "controller": "anim/zombie.controller.json", "speed": 1.5,
             "updateMode": "UnscaledTime", "keepAnimatorStateOnDisable": true},
            {"type": "Animation", "clip": "anim/props/wheel_spin.clip.json",
             "clips": ["anim/props/wheel_spin.clip.json", "anim/props/door_open.clip.json"],
             "wrapMode": "Loop", "playAutomatically": false}],
         "children": [{"name": "Body"}, {"name": "Door"}]}]})";
    std::string err;
    // The callbacks capture doc and, further down, saved by reference, so both must be alive
    // whenever a scene is loaded through them.
    SceneManager::registerScene("T", [&](Scene&, std::string& e) {
        return SceneLoader::loadScene(nlohmann::json::parse(doc), "scenes/t.json", e);
    });
    ASSERT_TRUE(SceneManager::LoadSceneNow("T", &err)) << err;
    GameObject* z = GameObject::Find("Zombie");
    ASSERT_TRUE(z);
    auto* a = z->GetComponent<Animator>();
    ASSERT_TRUE(a && a->controller());
    EXPECT_EQ(a->controller()->path, "anim/zombie.controller.json");
    EXPECT_EQ(a->speed, 1.5f);
    EXPECT_EQ(a->updateMode, AnimatorUpdateMode::UnscaledTime);
    EXPECT_TRUE(a->keepAnimatorStateOnDisable);
    EXPECT_EQ(a->currentStateName(), "Idle");
    auto* l = z->GetComponent<Animation>();
    ASSERT_TRUE(l && l->clip);
    EXPECT_EQ(l->clips.size(), 2u);
    EXPECT_EQ(l->wrapMode, WrapMode::Loop);
    EXPECT_FALSE(l->isPlaying()) << "playAutomatically is off";

    // The round trip: the loaded scene is saved, the result is loaded as a second scene and saved
    // again, and the two saves must have equal objects. A field that is lost or changed on the way
    // in or out would make them differ or fail the single checks below.
    const nlohmann::json saved = SceneLoader::saveScene(*SceneManager::GetActiveScene());
    // The components keep the order of the scene file: 0 is the Animator and 1 the Animation.
    const nlohmann::json& comps = saved["objects"][0]["components"];
    EXPECT_EQ(comps[0]["controller"], "anim/zombie.controller.json");
    EXPECT_EQ(comps[0]["updateMode"], "UnscaledTime");
    EXPECT_EQ(comps[1]["clips"][1], "anim/props/door_open.clip.json");
    EXPECT_EQ(comps[1]["wrapMode"], "Loop");
    SceneManager::registerScene(
        "T2", [&](Scene&, std::string& e) { return SceneLoader::loadScene(saved, "saved", e); });
    // The pointers z, a and l belong to scene T and must not be used from here on.
    ASSERT_TRUE(SceneManager::LoadSceneNow("T2", &err)) << err;
    EXPECT_EQ(SceneLoader::saveScene(*SceneManager::GetActiveScene())["objects"], saved["objects"]);
}

// ---- Controllers of the test's own ----------------------------------------------------------------

class AnimatorGraph : public anim_test::OwnContentTest {
protected:
    // Each clip holds P at a point of its own, so a test can read the blend from the position: x
    // is the share of b, and z divided by 2 is the share of c. The short clip plays once for half
    // a second, for transitions that wait for a clip's end.
    void SetUp() override {
        OwnContentTest::SetUp();
        holdClip("anim/a.clip.json", {0, 0, 0});
        holdClip("anim/b.clip.json", {1, 0, 0});
        holdClip("anim/c.clip.json", {0, 0, 2});
        holdClip("anim/short.clip.json", {0, 5, 0}, 0.5f, "Once");
    }
    GameObject& rig() {
        GameObject& root = GameObject::Create("Root");
        GameObject::Create("P", &root);
        return root;
    }
    // Dereferences the result of Find without a check, so use it only on an object from rig()
    // whose P still exists.
    glm::vec3 p(GameObject& root) { return root.transform().Find("P")->localPosition(); }
};

// A and B lead to each other: A leaves on the trigger, B when its half-second clip has ended.
// Neither transition has a duration, so a change of state is complete in the frame that takes it.
TEST_F(AnimatorGraph, TriggerIsConsumedOnceAndWaitsWhenNothingUsesIt) {
    write("anim/t.controller.json", R"({
        "parameters": [{"name": "Go", "type": "Trigger"}],
        "states": [
            {"name": "A", "clip": "anim/a.clip.json", "transitions": [{"to": "B", "conditions": [{"parameter": "Go"}]}]},
            {"name": "B", "clip": "anim/short.clip.json", "transitions": [{"to": "A", "exitTime": 1}]}]})");
    GameObject& root = rig();
    Animator& a = animate(root, "anim/t.controller.json");
    a.SetTrigger("Go");
    frames(1);
    EXPECT_EQ(a.currentStateName(), "B");
    EXPECT_FALSE(a.IsTriggerSet("Go"));
    seconds(1);
    EXPECT_EQ(a.currentStateName(), "A") << "back after B's clip ended";
    seconds(2);
    EXPECT_EQ(a.currentStateName(), "A") << "the trigger fired one transition only";

    // Set while in B (which has no use for it): kept, and taken once A is reached again.
    a.SetTrigger("Go");
    frames(1);
    a.SetTrigger("Go");
    frames(1);
    EXPECT_EQ(a.currentStateName(), "B");
    EXPECT_TRUE(a.IsTriggerSet("Go"));
    // B's clip ends after 0.5 s, A is reached and takes the waiting trigger, and by 0.6 s the
    // second pass of B is about 0.1 s old. That is why B is expected here and A only after a
    // further second.
    seconds(0.6);
    EXPECT_EQ(a.currentStateName(), "B") << "A took the waiting trigger at once";
    EXPECT_FALSE(a.IsTriggerSet("Go"));
    seconds(1);
    EXPECT_EQ(a.currentStateName(), "A");

    a.SetTrigger("Go");
    // No frame runs between the two calls, so the trigger is gone before the animator can act on
    // it.
    a.ResetTrigger("Go");
    seconds(0.5);
    EXPECT_EQ(a.currentStateName(), "A");
}

TEST_F(AnimatorGraph, ExitTimeHoldsATransitionUntilReached) {
    write("anim/e.controller.json", R"({
        "parameters": [{"name": "Go", "type": "Bool"}, {"name": "Speed", "type": "Float"}, {"name": "Gear", "type": "Int"}],
        "states": [
            {"name": "A", "clip": "anim/a.clip.json",
             "transitions": [{"to": "B", "exitTime": 0.5, "conditions": [{"parameter": "Go", "is": true}]}]},
            {"name": "B", "clip": "anim/b.clip.json",
             "transitions": [{"to": "C", "conditions": [{"parameter": "Speed", "greater": 2.5}, {"parameter": "Gear", "equals": 3}]}]},
            {"name": "C", "clip": "anim/c.clip.json"}]})");
    GameObject& root = rig();
    Animator& a = animate(root, "anim/e.controller.json");
    a.SetBool("Go", true);
    frames(20); // 0.33 of A's 1-second loop
    EXPECT_EQ(a.currentStateName(), "A");
    // That makes 31 frames, or 0.517 of the clip. Thirty frames would be exactly 0.5, where
    // rounding could decide, so the test goes one frame past it.
    frames(11);
    EXPECT_EQ(a.currentStateName(), "B") << "taken on the first step at or past half of the clip";

    // Speed 3 is above 2.5, but Gear 2 is not 3, so one of the two conditions holds and B stays.
    // Setting Gear to 3 completes the pair.
    a.SetFloat("Speed", 3);
    a.SetInteger("Gear", 2);
    frames(5);
    EXPECT_EQ(a.currentStateName(), "B") << "every condition must hold";
    a.SetInteger("Gear", 3);
    frames(1);
    EXPECT_EQ(a.currentStateName(), "C");
    // Unlike a trigger, a float or an int is not used up by the transition that tests it.
    EXPECT_EQ(a.GetFloat("Speed"), 3);
    EXPECT_EQ(a.GetInteger("Gear"), 3);
}

TEST_F(AnimatorGraph, CrossfadeBlendsAndAnInterruptionStartsFromWhatIsShown) {
    write("anim/x.controller.json", R"({
        "parameters": [{"name": "ToB", "type": "Bool"}, {"name": "ToC", "type": "Trigger"}],
        "states": [
            {"name": "A", "clip": "anim/a.clip.json",
             "transitions": [{"to": "B", "duration": 0.5, "conditions": [{"parameter": "ToB", "is": true}]}]},
            {"name": "B", "clip": "anim/b.clip.json"},
            {"name": "C", "clip": "anim/c.clip.json"}],
        "anyStateTransitions": [{"to": "C", "duration": 0.5, "conditions": [{"parameter": "ToC"}]}]})");
    GameObject& root = rig();
    Animator& a = animate(root, "anim/x.controller.json");
    frames(1);
    a.SetBool("ToB", true);
    frames(1); // the crossfade starts
    // Fifteen frames are 0.25 s, half of the fade, so x is half-way between A's 0 and B's 1.
    frames(15);
    EXPECT_NEAR(p(root).x, 0.5f, 1e-3f) << "half-way through a 0.5 s fade";
    EXPECT_EQ(a.currentStateName(), "A");
    EXPECT_EQ(a.nextStateName(), "B");

    a.SetTrigger("ToC");
    frames(1); // interrupts: the outgoing pose is the one on screen, (0.5, 0, 0)
    // Half of the second fade: x goes from the shown 0.5 to C's 0 and is at 0.25, z goes from 0 to
    // 2 and is at 1. Starting from A's pose would give x = 0, and from B's x = 0.5. One more frame
    // of the old fade would give 0.533 and then 0.267, which the tolerance still allows.
    frames(15);
    EXPECT_NEAR(p(root).x, 0.25f, 2e-2f);
    EXPECT_NEAR(p(root).z, 1.0f, 5e-2f);
    seconds(1);
    EXPECT_EQ(a.currentStateName(), "C");
    EXPECT_NEAR(p(root).x, 0.0f, 1e-4f);
    EXPECT_NEAR(p(root).z, 2.0f, 1e-4f);
}

TEST_F(AnimatorGraph, SamplesKeysAndReturnsUnanimatedChannelsToRest) {
    write("anim/move.clip.json", R"({"wrapMode": "Loop", "tracks": [
        {"path": "P", "position": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [2, 0, 0]}],
                      "rotation": [{"time": 0, "euler": [0, 0, 0]}, {"time": 1, "euler": [0, 90, 0]}]}]})");
    write("anim/scale.clip.json", R"({"wrapMode": "Once", "length": 1, "tracks": [
        {"path": "P", "scale": [{"time": 0, "value": [2, 2, 2]}]}]})");
    write("anim/m.controller.json", R"({
        "parameters": [{"name": "Grow", "type": "Bool"}],
        "states": [
            {"name": "Move", "clip": "anim/move.clip.json",
             "transitions": [{"to": "Grow", "conditions": [{"parameter": "Grow", "is": true}]}]},
            {"name": "Grow", "clip": "anim/scale.clip.json"}]})");
    GameObject& root = rig();
    Transform& t = *root.transform().Find("P");
    // Has to come before the controller is set: the check at the end expects P to return to the
    // position it had at that moment.
    t.setLocalPosition({0, 7, 0}); // the rest pose
    Animator& a = animate(root, "anim/m.controller.json");
    // A quarter of a second: x is 0.25 of 2, which is 0.5, and the turn is 0.25 of 90 degrees,
    // which is 22.5.
    frames(15);
    EXPECT_NEAR(t.localPosition().x, 0.5f, 1e-4f);
    EXPECT_NEAR(glm::degrees(glm::angle(t.localRotation())), 22.5f, 1e-2f);
    frames(60); // looped once: 1.25 s is 0.25 into the clip again
    EXPECT_NEAR(t.localPosition().x, 0.5f, 1e-3f);
    // The pose wraps round at the end of the loop but the normalized time does not: 75 frames of a
    // one-second clip give 1.25.
    EXPECT_NEAR(a.normalizedTime(), 1.25f, 1e-3f);

    a.SetBool("Grow", true);
    // The transition has no duration, so one frame shows the new clip alone, with nothing of Move
    // blended in. That is why scale and position can be compared exactly.
    frames(1);
    EXPECT_EQ(a.currentStateName(), "Grow");
    EXPECT_EQ(t.localScale(), glm::vec3(2));
    EXPECT_EQ(t.localPosition(), glm::vec3(0, 7, 0))
        << "the position the new clip leaves alone is back at rest";
    EXPECT_NEAR(glm::angle(t.localRotation()), 0.0f, 1e-4f);
}

TEST_F(AnimatorGraph, EventsReachTheObjectsComponentsOncePerPass) {
    // The type of arg fits the method it is meant for: a number for Step, a string for Say.
    // EventProbe has no method called Nobody, so that event finds no receiver.
    write("anim/ev.clip.json", R"({"wrapMode": "Loop", "length": 1, "tracks": [
        {"path": "P", "position": [{"time": 0, "value": [0, 0, 0]}]}],
        "events": [{"time": 0, "function": "Step", "arg": 0}, {"time": 0.5, "function": "Step", "arg": 5},
                   {"time": 0.75, "function": "Say", "arg": "hi"}, {"time": 0.9, "function": "Nobody"}]})");
    write("anim/ev.controller.json", R"({"states": [{"name": "S", "clip": "anim/ev.clip.json"}]})");
    GameObject& root = rig();
    auto& probe = root.AddComponent<anim_test::EventProbe>();
    animate(root, "anim/ev.controller.json");
    // Two whole passes give three calls each, and the third pass has only reached its event at
    // time 0. Nobody comes up twice, at 0.9 and 1.9 s, but is logged once.
    seconds(2.2);
    const std::vector<std::string> want = {"Step 0", "Step 5", "Say hi", "Step 0",
                                           "Step 5", "Say hi", "Step 0"};
    EXPECT_EQ(probe.calls, want);
    EXPECT_EQ(log->count("Animation event 'Nobody' has no receiver on 'Root'"), 1u);
}

TEST_F(AnimatorGraph, AReceiverThatDisablesTheAnimatorEndsItsStep) {
    write("anim/hit.clip.json", R"({"wrapMode": "Loop", "length": 1, "tracks": [
        {"path": "P", "position": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [1, 0, 0]}]}],
        "events": [{"time": 0.1, "function": "Hit"}, {"time": 0.2, "function": "Hit"}]})");
    write("anim/hit.controller.json", R"({"states": [{"name": "S", "clip": "anim/hit.clip.json"}]})");
    GameObject& root = rig();
    auto& probe = root.AddComponent<anim_test::EventProbe>();
    // The first Hit, at 0.1 s, switches the animator off from inside its own step. The second, at
    // 0.2 s, must then never arrive, although 30 frames cover 0.5 s.
    probe.disableAnimatorOnHit = true;
    Animator& a = animate(root, "anim/hit.controller.json");
    // Several animators in the pass, one of them removed during it.
    GameObject& other = rig();
    Animator& b = animate(other, "anim/hit.controller.json");
    frames(30);
    EXPECT_EQ(probe.calls.size(), 1u);
    EXPECT_FALSE(a.enabled());
    // Only b is left in the pass. It had to be stepped in the same frame in which a dropped out,
    // and in all the frames after it.
    EXPECT_EQ(AnimSystem::animatorCount(), 1u);
    EXPECT_GT(b.normalizedTime(), 0.4f) << "the rest of the pass went on";
    const glm::vec3 held = p(root);
    frames(10);
    EXPECT_EQ(p(root), held);
}

// Deactivating the object takes its animator out of the pass and activating it puts it back.
// Without keepAnimatorStateOnDisable the parameters are reset along with the state, so Go is false
// again and A doesn't lead straight back to B.
TEST_F(AnimatorGraph, ReEnableStartsOverUnlessStateIsKept) {
    write("anim/r.controller.json", R"({
        "parameters": [{"name": "Go", "type": "Bool"}],
        "states": [{"name": "A", "clip": "anim/a.clip.json", "transitions": [{"to": "B", "conditions": [{"parameter": "Go", "is": true}]}]},
                   {"name": "B", "clip": "anim/b.clip.json"}]})");
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        World::reset();
        GameObject& root = rig();
        Animator& a = animate(root, "anim/r.controller.json");
        a.keepAnimatorStateOnDisable = keep;
        a.SetBool("Go", true);
        frames(2);
        ASSERT_EQ(a.currentStateName(), "B");
        root.SetActive(false);
        EXPECT_EQ(AnimSystem::animatorCount(), 0u);
        root.SetActive(true);
        EXPECT_EQ(AnimSystem::animatorCount(), 1u);
        EXPECT_EQ(a.currentStateName(), keep ? "B" : "A");
        EXPECT_EQ(a.GetBool("Go"), keep);
    }
}

TEST_F(AnimatorGraph, DestroyedPartsAreSkipped) {
    GameObject& root = rig();
    write("anim/d.controller.json", R"({"states": [{"name": "B", "clip": "anim/b.clip.json"}]})");
    animate(root, "anim/d.controller.json");
    frames(2);
    // The part goes away while the animator is still bound to it, so the next frames step a track
    // whose target no longer exists.
    DestroyImmediate(&root.transform().Find("P")->gameObject());
    frames(3);
    Destroy(&root);
    // Destroy, unlike DestroyImmediate, does its work in the course of a frame, so one has to run
    // before the animator is gone from the count.
    frames(1);
    EXPECT_EQ(AnimSystem::animatorCount(), 0u);
}

TEST_F(AnimatorGraph, PlayAndCrossFadeByName) {
    // The states have no transitions, so only the calls by name can change the state.
    write("anim/p.controller.json", R"({"states": [{"name": "A", "clip": "anim/a.clip.json"},
        {"name": "B", "clip": "anim/b.clip.json"}]})");
    GameObject& root = rig();
    Animator& a = animate(root, "anim/p.controller.json");
    // The second argument is the start point as a share of the clip. State and time change at
    // once, without a frame in between.
    a.Play("B", 0.5f);
    EXPECT_EQ(a.currentStateName(), "B");
    EXPECT_FLOAT_EQ(a.normalizedTime(), 0.5f);
    a.CrossFade("A", 0.2f);
    EXPECT_TRUE(a.IsInTransition());
    seconds(0.5);
    EXPECT_EQ(a.currentStateName(), "A");
    a.Play("Nope");
    a.Play("Nope");
    EXPECT_EQ(log->count("Animator on 'Root': state 'Nope' does not exist in anim/p.controller.json"), 1u);
    // An unknown name is logged once and leaves the current state alone.
    EXPECT_EQ(a.currentStateName(), "A");
}

} // namespace
