// Clip and controller files: what a good file means, and bad files refused with file and JSON path
// (also through a scene that names them).
#include <gtest/gtest.h>

#include "platform/anim/anim.hpp"
#include "platform/data/scene_loader.hpp"
#include "tests/platform/anim/anim_test_support.hpp"

using namespace engine;

namespace {

// Checks the JSON loaders for animation clips and animator controllers against small documents
// built in the tests. Faulty documents go from a string straight to fromJson through two helpers,
// which return the error text for comparison with a table. Tests that need real files write them
// into the temporary content folder that the base fixture sets up. Errors are also followed
// upwards, from a clip through the controller that names it to the scene that names the
// controller. The last test switches back to the saved content folder and loads the shipped files.
class AnimFiles : public anim_test::OwnContentTest {
protected:
    void SetUp() override {
        // The base SetUp has to run first: it creates the temporary folder and sets content_,
        // which holdClip writes into.
        OwnContentTest::SetUp();
        // A valid clip for the scene test, where it sits in a list ahead of a bad one so that the
        // error has to name the right index.
        holdClip("anim/ok.clip.json", {0, 0, 0});
    }
    // Returns the error for a clip document that must be refused. The text must be well-formed
    // JSON, because parse throws on a syntax error before the clip reader sees it. The path is
    // just a label for the messages, since no file of that name is written, and it is the prefix
    // the expected texts start with. The expectation is non-fatal, so an accepted document still
    // returns its error string to the caller.
    std::string clipError(const std::string& text) {
        std::string err;
        auto clip = AnimationClip::fromJson(nlohmann::json::parse(text), "anim/t.clip.json", err);
        EXPECT_FALSE(clip) << text;
        return err;
    }
    // The controller counterpart of clipError. The document itself needs no file, but clips named
    // by its states are looked up in the content folder, so these cases depend on what the fixture
    // has put there.
    std::string controllerError(const std::string& text) {
        std::string err;
        auto c = AnimatorController::fromJson(nlohmann::json::parse(text), "anim/t.controller.json", err);
        EXPECT_FALSE(c) << text;
        return err;
    }
};

// Reads one clip that leaves out name, length and wrapMode, to pin down the value each gets, then
// samples its tracks between, before and after their keys.
TEST_F(AnimFiles, ClipKeysRotationsAndDefaults) {
    // The two events are written in reverse time order, and the largest time in the file is the
    // rotation key at 2, later than the position key at 0.5 and the event at 1.5.
    write("anim/walk.clip.json", R"({"tracks": [
        {"path": "Body/LeftLeg", "rotation": [{"time": 0, "euler": [0, 90, 0]}, {"time": 2, "quaternion": [0, 0, 0, 1]}]},
        {"path": "", "position": [{"time": 0.5, "value": [1, 2, 3]}]}],
        "events": [{"time": 1.5, "function": "B"}, {"time": 0.5, "function": "A", "arg": 2}]})");
    std::string err;
    auto clip = AnimationClip::load("anim/walk.clip.json", &err);
    // Fatal, because the lines below dereference the clip.
    ASSERT_TRUE(clip) << err;
    EXPECT_EQ(clip->name, "walk") << "named after the file";
    EXPECT_EQ(clip->path, "anim/walk.clip.json");
    EXPECT_FLOAT_EQ(clip->length, 2.0f) << "the last key's time";
    EXPECT_EQ(clip->wrapMode, WrapMode::Once);
    // Compares the handles, not the contents: the second load has to return the same clip object.
    EXPECT_EQ(AnimationClip::load("anim/walk.clip.json"), clip) << "cached by path";
    const auto& rot = clip->tracks[0].rotation;
    // The keys run from 90 degrees about y at time 0 to no rotation at time 2, so time 1 gives 45.
    // glm::angle returns radians, hence the conversion.
    EXPECT_NEAR(glm::degrees(glm::angle(rot.sample(1.0f))), 45.0f, 1e-3f) << "slerp half-way";
    EXPECT_NEAR(glm::degrees(glm::angle(rot.sample(-1.0f))), 90.0f, 1e-3f) << "clamped before the first key";
    // The only key is at 0.5, yet a sample at 10 still returns its value.
    EXPECT_EQ(clip->tracks[1].position.sample(10.0f), glm::vec3(1, 2, 3)) << "one key holds";
    // Fatal, so that events[0] is not read from a list of the wrong size.
    ASSERT_EQ(clip->events.size(), 2u);
    EXPECT_EQ(clip->events[0].function, "A") << "events sorted by time";
    EXPECT_EQ(clip->events[0].arg.i, 2);
}

// Runs a table of faulty clips, each of which must be refused with a message giving the file, the
// JSON path of the fault and the value or rule involved.
TEST_F(AnimFiles, BadClipsAreRefusedWithWhereAndWhat) {
    // The message is searched for within the error, so it may be just the beginning of a longer
    // text.
    struct Case {
        const char* doc;
        const char* message;
    };
    // The cases go from the document's shape to tracks, keys, length, wrap mode and events. Key
    // times must rise strictly, so 0.5 after 0.5 is refused, while an event may lie anywhere from
    // 0 to the length. Length may be omitted only if some key sits later than 0, and when given it
    // may not cut off the last key. 1e300 is a valid JSON number but does not fit a float. The
    // misspelt "lenght" case also lacks a length, and the unknown key is what must be reported.
    const Case cases[] = {
        {R"([1])", "anim/t.clip.json: /: expected a clip object {\"tracks\": [...]}, got [1]"},
        {R"({})", "anim/t.clip.json: /: missing \"tracks\""},
        {R"({"tracks": [], "lenght": 1})", "anim/t.clip.json: /lenght: unknown key \"lenght\""},
        {R"({"tracks": [{"path": "A", "position": [{"time": 0, "value": [0, 0]}]}]})",
         "anim/t.clip.json: /tracks/0/position/0/value: expected an array of 3 numbers, got [0,0]"},
        {R"({"tracks": [{"path": "A", "position": [{"time": 0.5, "value": [0, 0, 0]}, {"time": 0.5, "value": [1, 0, 0]}]}]})",
         "anim/t.clip.json: /tracks/0/position/1/time: expected a time after the previous key's 0.5, got "
         "0.5"},
        {R"({"tracks": [{"path": "A", "position": [{"time": -1, "value": [0, 0, 0]}]}]})",
         "anim/t.clip.json: /tracks/0/position/0/time: expected a time of 0 or more, got -1"},
        {R"({"tracks": [{"path": "A", "rotation": [{"time": 0, "euler": [0, 0, 0], "quaternion": [0, 0, 0, 1]}]}]})",
         "anim/t.clip.json: /tracks/0/rotation/0: expected exactly one of \"euler\""},
        {R"({"tracks": [{"path": "A", "rotation": [{"time": 0, "quaternion": [0, 0, 0, 0]}]}]})",
         "anim/t.clip.json: /tracks/0/rotation/0/quaternion: expected an array of 4 numbers [x, y, z, w] of "
         "non-zero length"},
        {R"({"tracks": [{"path": "A"}]})",
         "anim/t.clip.json: /tracks/0: a track needs \"position\", \"rotation\" or \"scale\" keys"},
        {R"({"tracks": [{"path": "A", "scale": [{"time": 1, "value": [1, 1, 1]}]}, {"path": "A", "scale": [{"time": 1, "value": [1, 1, 1]}]}]})",
         "anim/t.clip.json: /tracks/1/path: expected a path not used by an earlier track (0), got \"A\""},
        {R"({"tracks": [{"path": "/A", "scale": [{"time": 1, "value": [1, 1, 1]}]}]})",
         "anim/t.clip.json: /tracks/0/path: expected names separated by single '/', got \"/A\""},
        {R"({"tracks": [{"path": "A", "scale": [{"time": 0, "value": [1, 1, 1]}]}]})",
         "anim/t.clip.json: /: missing \"length\" (every key sits at time 0, so the clip has no length)"},
        {R"({"length": 0.5, "tracks": [{"path": "A", "scale": [{"time": 1, "value": [1, 1, 1]}]}]})",
         "anim/t.clip.json: /length: expected a length of at least the last key's time 1, got 0.5"},
        {R"({"wrapMode": "Forever", "length": 1, "tracks": []})",
         "anim/t.clip.json: /wrapMode: expected one of Default, Once, Loop, PingPong, ClampForever, got "
         "\"Forever\""},
        {R"({"length": 1, "tracks": [], "events": [{"time": 2, "function": "F"}]})",
         "anim/t.clip.json: /events/0/time: expected a time within the clip (0 to 1), got 2"},
        {R"({"length": 1, "tracks": [], "events": [{"time": 0.5, "function": ""}]})",
         "anim/t.clip.json: /events/0/function: expected a method name, got \"\""},
        {R"({"length": 1, "tracks": [], "events": [{"time": 0.5, "function": "F", "arg": 1.5}]})",
         "anim/t.clip.json: /events/0/arg: expected a 32-bit integer or a string, got 1.5"},
        {R"({"length": 1e300, "tracks": []})",
         "anim/t.clip.json: /length: expected a number in the range of a float, got 1e+300"},
    };
    for (const Case& c : cases) {
        const std::string err = clipError(c.doc);
        // Prints the document along with the error, since one expectation serves the whole table.
        // Being non-fatal, it lets the remaining cases run after a mismatch.
        EXPECT_NE(err.find(c.message), std::string::npos) << c.doc << "\n got: " << err;
    }
}

// Does the same for controllers, including references that must resolve within the document, such
// as transition targets and condition parameters.
TEST_F(AnimFiles, BadControllersAreRefusedWithWhereAndWhat) {
    struct Case {
        const char* doc;
        const char* message;
    };
    // Most transitions lead from A back to A, so the target resolves and the fault under test is
    // the one reported. The keys a condition accepts depend on the parameter's type: "is" for a
    // Bool, "greater" or "less" for a Float, and for an Int "equals" with a whole number. An
    // offset of 1 is refused because the range stops short of 1. Any State transitions accept no
    // exitTime, so they need a condition.
    const Case cases[] = {
        {R"({"parameters": []})", "anim/t.controller.json: /: missing \"states\""},
        {R"({"states": []})",
         "anim/t.controller.json: /states: expected a non-empty array of states, got []"},
        {R"({"states": [{"name": "A"}, {"name": "A"}]})",
         "anim/t.controller.json: /states/1/name: expected a state name, not empty and not used before, got "
         "\"A\""},
        {R"({"states": [{"name": "A", "clip": "anim/none.clip.json"}]})",
         "anim/t.controller.json: /states/0/clip: anim/none.clip.json: file not found"},
        {R"({"states": [{"name": "A", "clip": "../x.clip.json"}]})",
         "anim/t.controller.json: /states/0/clip: ../x.clip.json: not a relative path inside the content "
         "folder"},
        {R"({"states": [{"name": "A", "speed": -1}]})",
         "anim/t.controller.json: /states/0/speed: expected a speed of 0 or more, got -1"},
        {R"({"states": [{"name": "A"}], "defaultState": "B"})",
         "anim/t.controller.json: /defaultState: expected the name of a state of this controller, got \"B\""},
        {R"({"parameters": [{"name": "Run", "type": "Boolean"}], "states": [{"name": "A"}]})",
         "anim/t.controller.json: /parameters/0/type: expected one of Float, Int, Bool, Trigger, got "
         "\"Boolean\""},
        {R"({"parameters": [{"name": "Run", "type": "Bool"}, {"name": "Run", "type": "Float"}], "states": [{"name": "A"}]})",
         "anim/t.controller.json: /parameters/1/name: expected a parameter name not used before, got "
         "\"Run\""},
        {R"({"parameters": [{"name": "Go", "type": "Trigger", "default": true}], "states": [{"name": "A"}]})",
         "anim/t.controller.json: /parameters/0/default: a trigger has no default"},
        {R"({"parameters": [{"name": "Run", "type": "Bool", "default": 1}], "states": [{"name": "A"}]})",
         "anim/t.controller.json: /parameters/0/default: expected true or false, got 1"},
        {R"({"states": [{"name": "A", "transitions": [{"to": "B", "exitTime": 1}]}]})",
         "anim/t.controller.json: /states/0/transitions/0/to: expected the name of a state of this "
         "controller, got \"B\""},
        {R"({"parameters": [{"name": "Run", "type": "Bool"}], "states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "Walk", "is": true}]}]}]})",
         "anim/t.controller.json: /states/0/transitions/0/conditions/0/parameter: expected the name of a "
         "parameter of this controller, got \"Walk\""},
        {R"({"parameters": [{"name": "Run", "type": "Bool"}], "states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "Run", "greater": 1}]}]}]})",
         "anim/t.controller.json: /states/0/transitions/0/conditions/0/greater: unknown key \"greater\" "
         "(known: parameter, is)"},
        {R"({"parameters": [{"name": "S", "type": "Float"}], "states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "S"}]}]}]})",
         "anim/t.controller.json: /states/0/transitions/0/conditions/0: expected exactly one of \"greater\" "
         "or \"less\" for the float \"S\""},
        {R"({"parameters": [{"name": "G", "type": "Int"}], "states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "G", "equals": 1.5}]}]}]})",
         "anim/t.controller.json: /states/0/transitions/0/conditions/0/equals: expected a 32-bit integer, "
         "got 1.5"},
        {R"({"states": [{"name": "A", "transitions": [{"to": "A"}]}]})",
         "anim/t.controller.json: /states/0/transitions/0: a transition needs a condition or an "
         "\"exitTime\""},
        {R"({"states": [{"name": "A", "transitions": [{"to": "A", "exitTime": 1, "duration": -0.1}]}]})",
         "anim/t.controller.json: /states/0/transitions/0/duration: expected a crossfade of 0 seconds or "
         "more, got -0.1"},
        {R"({"states": [{"name": "A", "transitions": [{"to": "A", "exitTime": 1, "offset": 1}]}]})",
         "anim/t.controller.json: /states/0/transitions/0/offset: expected a normalized start time from 0 up "
         "to"},
        {R"({"states": [{"name": "A"}], "anyStateTransitions": [{"to": "A", "exitTime": 1}]})",
         "anim/t.controller.json: /anyStateTransitions/0/exitTime: unknown key \"exitTime\""},
        {R"({"states": [{"name": "A"}], "anyStateTransitions": [{"to": "A"}]})",
         "anim/t.controller.json: /anyStateTransitions/0: an Any State transition needs at least one "
         "condition"},
    };
    for (const Case& c : cases) {
        const std::string err = controllerError(c.doc);
        // Messages for clips are nested: the controller's path to the state comes first, then the
        // clip loader's own text, as in "/states/0/clip: anim/none.clip.json: file not found".
        EXPECT_NE(err.find(c.message), std::string::npos) << c.doc << "\n got: " << err;
    }
}

// Follows one fault, a key time given as a string, through each level that refers to the clip, and
// checks that each level puts its own location in front of the message.
TEST_F(AnimFiles, ARefusedClipRefusesItsControllerAndTheScene) {
    write("anim/bad.clip.json",
          R"({"tracks": [{"path": "A", "scale": [{"time": "x", "value": [1, 1, 1]}]}]})");
    // The controller itself is well formed, so its refusal can come only from the clip.
    write("anim/uses_bad.controller.json", R"({"states": [{"name": "A", "clip": "anim/bad.clip.json"}]})");
    std::string err;
    EXPECT_FALSE(AnimatorController::load("anim/uses_bad.controller.json", &err));
    EXPECT_NE(err.find("anim/uses_bad.controller.json: /states/0/clip: anim/bad.clip.json: "
                       "/tracks/0/scale/0/time: expected a number, got \"x\""),
              std::string::npos)
        << err;
    EXPECT_FALSE(AnimatorController::load("anim/missing.controller.json", &err));
    // The same err still held the previous failure. Exact equality shows that load replaces the
    // old text instead of adding to it.
    EXPECT_EQ(err, "anim/missing.controller.json: file not found");

    // Both components lead to the same bad clip, the Animator through its controller and the
    // Animation directly.
    const char* scene = R"({"name": "T", "objects": [{"components": [
        {"type": "Animator", "controller": "anim/uses_bad.controller.json"},
        {"type": "Animation", "clips": ["anim/ok.clip.json", "anim/bad.clip.json"]}]}]})";
    // The builder captures the local scene pointer by reference, so it may be called only while
    // this test is running.
    SceneManager::registerScene("T", [&](Scene&, std::string& e) {
        return SceneLoader::loadScene(nlohmann::json::parse(scene), "scenes/t.json", e);
    });
    EXPECT_FALSE(SceneManager::LoadSceneNow("T", &err));
    // This message and the next are looked for in one err, so the loader must go on to the second
    // component after the first has failed.
    EXPECT_NE(
        err.find(
            "scenes/t.json: /objects/0/components/0/controller: expected a valid animator controller "
            "(anim/uses_bad.controller.json: /states/0/clip: anim/bad.clip.json: /tracks/0/scale/0/time: "
            "expected a number, got \"x\")"),
        std::string::npos)
        << err;
    // The index is 1 because the valid clip takes place 0.
    EXPECT_NE(err.find("scenes/t.json: /objects/0/components/1/clips/1: expected a valid animation clip "
                       "(anim/bad.clip.json: /tracks/0/scale/0/time: expected a number, got \"x\")"),
              std::string::npos)
        << err;
    // The scene is refused as a whole: no object it had begun to build may stay in the world.
    EXPECT_EQ(World::objectCount(), 0u);
}

// Loads the shipped controllers and prop clips and checks the names and types that the game's code
// relies on.
TEST_F(AnimFiles, ShippedContentLoads) {
    // The temporary folder holds none of the shipped files, so the folder saved by SetUp is put
    // back before anything is loaded.
    Paths::setContentDir(saved_);
    for (const char* c :
         {"anim/player.controller.json", "anim/zombie.controller.json", "anim/mover.controller.json"}) {
        std::string err;
        auto ctl = AnimatorController::load(c, &err);
        // Fatal, since the loop below reads the controller's states.
        ASSERT_TRUE(ctl) << err;
        // Looks at each state, because one without a clip would otherwise go unnoticed here.
        for (const auto& s : ctl->states)
            EXPECT_TRUE(s.clip) << c << " " << s.name;
    }
    auto player = AnimatorController::load("anim/player.controller.json");
    // findParameter takes both hash and name and returns an index, so 0 or more means the
    // parameter exists.
    for (const char* p : {"Run", "Idle", "Death"})
        EXPECT_GE(player->findParameter(Animator::StringToHash(p), p), 0) << p;
    // The type matters as well as the name: Death is fired with SetTrigger, and a call of the
    // wrong type changes nothing.
    EXPECT_EQ(
        player
            ->parameters[static_cast<size_t>(player->findParameter(Animator::StringToHash("Death"), "Death"))]
            .type,
        AnimatorParameterType::Trigger);
    auto zombie = AnimatorController::load("anim/zombie.controller.json");
    for (const char* p : {"Walk", "Run", "Attack", "Dead"})
        EXPECT_GE(zombie->findParameter(Animator::StringToHash(p), p), 0) << p;
    auto mover = AnimatorController::load("anim/mover.controller.json");
    EXPECT_GE(mover->findParameter(Animator::StringToHash("IsWalking"), "IsWalking"), 0);
    // Prop clips are played by the Animation component without a controller, so they are loaded
    // directly by path.
    for (const char* c : {"anim/props/wheel_spin.clip.json", "anim/props/door_open.clip.json"}) {
        std::string err;
        EXPECT_TRUE(AnimationClip::load(c, &err)) << err;
    }
}

} // namespace
