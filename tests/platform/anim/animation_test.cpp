// Legacy Animation: clips played once or in a loop, by name or the default clip, the follower's
// play-every-step pattern, and the shipped prop clips.
#include <gtest/gtest.h>

#include "platform/anim/anim.hpp"
#include "platform/anim/anim_system.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "tests/platform/anim/anim_test_support.hpp"

using namespace engine;

namespace {

class Legacy : public anim_test::OwnContentTest {
protected:
    void SetUp() override {
        OwnContentTest::SetUp();
        // x goes 0 -> 1 over one second; the file's own mode is Once.
        write("anim/slide.clip.json", R"({"name": "Slide", "tracks": [
            {"path": "P", "position": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [1, 0, 0]}]}],
            "events": [{"time": 1, "function": "Hit"}]})");
        // The part's scale goes 1 -> 2 in y over half a second, in a loop.
        write("anim/lift.clip.json", R"({"name": "Lift", "wrapMode": "Loop", "tracks": [
            {"path": "P", "scale": [{"time": 0, "value": [1, 1, 1]}, {"time": 0.5, "value": [1, 2, 1]}]}]})");
    }
    GameObject& object() {
        GameObject& root = GameObject::Create("Prop");
        GameObject::Create("P", &root);
        root.AddComponent<anim_test::EventProbe>();
        return root;
    }
    Animation& animation(GameObject& go, const char* clip, bool autoPlay = false) {
        auto& a = go.AddComponent<Animation>();
        a.playAutomatically = autoPlay;
        a.clip = AnimationClip::load(clip);
        a.clips = {AnimationClip::load("anim/slide.clip.json"), AnimationClip::load("anim/lift.clip.json")};
        a.Rebind();
        return a;
    }
    static glm::vec3 p(GameObject& go) { return go.transform().Find("P")->localPosition(); }
    static glm::vec3 scale(GameObject& go) { return go.transform().Find("P")->localScale(); }
    static size_t hits(GameObject& go) { return go.GetComponent<anim_test::EventProbe>()->calls.size(); }
};

TEST_F(Legacy, WrapModesOnceLoopClampAndPingPong) {
    struct Case {
        WrapMode mode;
        double after;  // seconds played
        float x;       // where the part is then
        bool playing;  // still playing
        size_t events; // end events fired
    };
    const Case cases[] = {
        {WrapMode::Default, 0.5, 0.5f, true, 0}, // the file says Once
        {WrapMode::Once, 1.5, 1.0f, false, 1},   // ends on the end pose
        {WrapMode::Loop, 1.25, 0.25f, true, 1},  // again from the start
        {WrapMode::Loop, 3.25, 0.25f, true, 3},     {WrapMode::ClampForever, 2.0, 1.0f, true, 1},
        {WrapMode::PingPong, 1.25, 0.75f, true, 1}, // on the way back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        SCOPED_TRACE(c.after);
        World::reset();
        GameObject& go = object();
        Animation& a = animation(go, "anim/slide.clip.json");
        a.wrapMode = c.mode;
        ASSERT_TRUE(a.Play());
        seconds(c.after);
        EXPECT_NEAR(p(go).x, c.x, 1e-3f);
        EXPECT_EQ(a.isPlaying(), c.playing);
        EXPECT_EQ(a.IsPlaying("Slide"), c.playing);
        EXPECT_EQ(hits(go), c.events);
    }
}

TEST_F(Legacy, PlayingThePlayingClipGoesOnAndAnEndedOneStartsAgain) {
    // The follower's pattern: set the clip and Once, then Play, on every physics step.
    GameObject& go = object();
    Animation& a = animation(go, "anim/slide.clip.json");
    a.wrapMode = WrapMode::Once;
    a.Play();
    for (int i = 0; i < 30; ++i) {
        a.Play();
        frames(1);
    }
    EXPECT_NEAR(a.time(), 0.5, 1e-3) << "no rewind while it plays";
    seconds(0.6);
    EXPECT_FALSE(a.isPlaying());
    EXPECT_NEAR(p(go).x, 1.0f, 1e-4f);
    a.Play();
    frames(6);
    EXPECT_NEAR(p(go).x, 0.1f, 1e-3f) << "an ended clip starts again from 0";

    // Switching the default clip and playing switches at once.
    a.clip = a.clips[1];
    a.wrapMode = WrapMode::Loop;
    a.Play();
    EXPECT_TRUE(a.IsPlaying("Lift"));
    frames(15);
    EXPECT_NEAR(scale(go).y, 1.5f, 1e-3f);
    EXPECT_NEAR(p(go).x, 0.1f, 1e-3f) << "the legacy component writes only the playing clip's channels";
}

TEST_F(Legacy, PlayByNameStopAndAutomaticPlay) {
    GameObject& go = object();
    Animation& a = animation(go, "anim/slide.clip.json");
    EXPECT_FALSE(a.isPlaying());
    EXPECT_TRUE(a.Play("Lift"));
    EXPECT_TRUE(a.IsPlaying("Lift"));
    EXPECT_FALSE(a.IsPlaying("Slide"));
    EXPECT_FALSE(a.Play("Jump"));
    EXPECT_FALSE(a.Play("Jump"));
    EXPECT_EQ(log->count("Animation on 'Prop': no clip named 'Jump'"), 1u);
    EXPECT_TRUE(a.IsPlaying("Lift")) << "a failed Play changes nothing";
    frames(10);
    a.Stop("Slide");
    EXPECT_TRUE(a.isPlaying());
    a.Stop();
    EXPECT_FALSE(a.isPlaying());
    const glm::vec3 held = scale(go);
    frames(10);
    EXPECT_EQ(scale(go), held);

    GameObject& bare = GameObject::Create("Bare");
    auto& none = bare.AddComponent<Animation>();
    EXPECT_FALSE(none.Play());
    frames(1);

    // playAutomatically plays the default clip on enable, and a clip assigned in code binds on Play.
    GameObject& auto_ = object();
    auto_.SetActive(false);
    auto& b = auto_.AddComponent<Animation>();
    b.clip = AnimationClip::load("anim/lift.clip.json");
    auto_.SetActive(true);
    EXPECT_TRUE(b.IsPlaying("Lift"));
    frames(15);
    EXPECT_NEAR(scale(auto_).y, 1.5f, 1e-3f);
}

TEST_F(Legacy, StandsStillAtTimeScaleZeroAndLeavesThePassWhenDisabled) {
    GameObject& go = object();
    Animation& a = animation(go, "anim/lift.clip.json");
    a.Play();
    frames(6);
    Time::setTimeScale(0);
    const glm::vec3 held = scale(go);
    frames(20);
    EXPECT_EQ(scale(go), held);
    Time::setTimeScale(1);
    EXPECT_EQ(AnimSystem::animationCount(), 1u);
    a.setEnabled(false);
    EXPECT_EQ(AnimSystem::animationCount(), 0u);
    frames(20);
    EXPECT_EQ(scale(go), held);
    a.setEnabled(true);
    frames(3);
    EXPECT_NE(scale(go), held) << "it goes on where it was";
}

class LegacyProps : public testing_support::EngineTest {};

TEST_F(LegacyProps, WheelSpinsAndDoorOpensOnce) {
    GameObject& wheel = GameObject::Create("Wheel");
    auto& w = wheel.AddComponent<Animation>();
    w.clip = AnimationClip::load("anim/props/wheel_spin.clip.json");
    w.Play();
    frames(15); // a quarter turn of a one-second spin
    EXPECT_NEAR(glm::degrees(glm::angle(wheel.transform().localRotation())), 90.0f, 0.5f);
    seconds(10);
    EXPECT_TRUE(w.isPlaying());

    GameObject& car = GameObject::Create("Car");
    GameObject& door = GameObject::Create("Door", &car);
    auto& d = car.AddComponent<Animation>();
    d.clip = AnimationClip::load("anim/props/door_open.clip.json");
    EXPECT_EQ(d.clip->name, "DoorOpen");
    EXPECT_TRUE(d.Play("DoorOpen"));
    seconds(2);
    EXPECT_FALSE(d.isPlaying());
    EXPECT_NEAR(door.transform().localEulerAngles().y, 90.0f, 0.01f);
}

} // namespace
