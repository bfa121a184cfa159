// The smaller parts on objects built in code: the free mover and the follow camera, the gun's rhythm
// and effects, the props, and the scene-event bindings (relay, trigger, input).
#include "combat_fixture.hpp"

#include <cmath>

#include "game/combat/movement.hpp"
#include "game/combat/props.hpp"
#include "game/combat/shooting.hpp"
#include "game/register.hpp"
#include "platform/anim/animation.hpp"
#include "platform/anim/animator.hpp"
#include "platform/anim/controller.hpp"
#include "platform/data/event_relay.hpp"
#include "platform/input/controls.hpp"
#include "platform/input/input_event.hpp"
#include "platform/physics/physics.hpp"
#include "platform/physics/trigger_event.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/light.hpp"
#include "platform/render/line_renderer.hpp"
#include "platform/render/particle_system.hpp"

namespace {

using engine::GameObject;
using engine::Input;

// Base for tests that build their objects in code instead of loading a level. The helpers return
// references to objects owned by the world, so they must not be used after a reset of the engine.
class Parts : public combat_testing::CombatTest {
protected:
    // The box is 1 high and centred at y = -0.5, which puts its top at y = 0. The layer matters
    // too: the mover looks for the point under the pointer on "Floor" alone.
    static GameObject& floor() {
        GameObject& f = GameObject::Create("Floor");
        f.setLayer(engine::LayerMask::NameToLayer("Floor"));
        f.transform().setPosition({0, -0.5f, 0});
        f.AddComponent<engine::BoxCollider>().setSize({40, 1, 40});
        return f;
    }
    // Gravity is off and the body is kinematic, so it stays where setPosition puts it. Trigger
    // tests can thus move it in and out of a zone in exact steps.
    static GameObject& kinematic(const char* name, glm::vec3 at) {
        GameObject& go = GameObject::Create(name);
        go.transform().setPosition(at);
        auto& body = go.AddComponent<engine::Rigidbody>();
        body.setIsKinematic(true);
        body.setUseGravity(false);
        return go;
    }
    static float yawOf(const GameObject& go) { return go.transform().eulerAngles().y; }
    // Gap between two angles in degrees, from 0 to 180, whatever turn they are written in: 270
    // against -90 gives fmod(900, 360) - 180 = 0, and 10 against 350 gives fmod(200, 360) - 180 =
    // 20. The 540 keeps the argument of fmod positive for differences above -540, since fmod keeps
    // the sign of its first operand.
    static float angleGap(float a, float b) { return std::fabs(std::fmod(a - b + 540.0f, 360.0f) - 180.0f); }
};

// ---- Free movement and camera ----------------------------------------------------------------------

struct Mover {
    GameObject* go;
    game::CompleteProject::PlayerMovement* mover;
};

// The Animator gets a controller because the tests read its "IsWalking" flag to tell moving from
// standing.
Mover makeMover(glm::vec3 at) {
    GameObject& go = GameObject::Create("Mover");
    go.transform().setPosition(at);
    auto& body = go.AddComponent<engine::Rigidbody>();
    body.setIsKinematic(true);
    auto& anim = go.AddComponent<engine::Animator>();
    anim.setController(engine::AnimatorController::load("anim/mover.controller.json"));
    auto& mover = go.AddComponent<game::CompleteProject::PlayerMovement>();
    return {&go, &mover};
}

// Hangs over the origin and looks straight down, so the centre of the screen points at (0, 0, 0)
// on the floor. It is marked as the main camera.
GameObject& topCamera() {
    GameObject& cam = GameObject::Create("Camera");
    cam.transform().setPosition({0, 20, 0});
    cam.transform().setEulerAngles({90, 0, 0}); // looking straight down
    cam.AddComponent<engine::Camera>().isMain = true;
    return cam;
}

TEST_F(Parts, MoverMovesAlongWorldAxesAtOneSpeed) {
    struct Case {
        float h, v;
        glm::vec3 direction;
    };
    const float d = std::sqrt(0.5f);
    // Input size must not matter: 0.1 on one axis moves as fast as 1. The diagonal has to be
    // normalised as well, or it would cover 6 x 1.41 = 8.5 units in a second instead of 6.
    for (Case c : {Case{0.1f, 0, {1, 0, 0}}, Case{1, 1, {d, 0, d}}, Case{0, -0.5f, {0, 0, -1}}}) {
        SCOPED_TRACE(c.h);
        // Each case starts from an empty engine, so the game's components are registered again
        // before the objects are built.
        engine::Engine::resetForTests();
        game::registerComponents();
        floor();
        Mover m = makeMover({0, 0, 0});
        m.go->transform().setEulerAngles({0, 135, 0}); // facing does not matter
        // Lets the mover start before its position is recorded, so the distance below covers just
        // the second with input.
        frames(1);
        const glm::vec3 start = m.go->transform().position();
        Input::setAxis("Horizontal", c.h);
        Input::setAxis("Vertical", c.v);
        seconds(1.0);
        const glm::vec3 moved = m.go->transform().position() - start;
        // At 6 units per second a physics step of 0.02 s covers 0.12, so the tolerance of 0.15
        // allows for one step more or less within the second.
        EXPECT_NEAR(glm::length(moved), 6.0f, 0.15f);
        EXPECT_NEAR(glm::distance(glm::normalize(moved), c.direction), 0, 1e-3);
        EXPECT_TRUE(m.go->GetComponent<engine::Animator>()->GetBool("IsWalking"));
        Input::setAxis("Horizontal", 0);
        Input::setAxis("Vertical", 0);
    }
}

TEST_F(Parts, MoverFacesTheTouchedFloorPoint) {
    floor();
    topCamera();
    Mover m = makeMover({5, 0, 0});
    // With the camera from topCamera() this points at the origin. The mover stands at x = 5, so it
    // has to look along -x, which is a yaw of -90.
    const glm::vec2 centre = engine::Controls::screenSize() * 0.5f;
    Input::setPointer(centre, true);
    frames(3);
    const glm::vec3 start = m.go->transform().position();
    EXPECT_NEAR(glm::distance(start, glm::vec3(5, 0, 0)), 0, 1e-4) << "at rest: no move";
    EXPECT_FALSE(m.go->GetComponent<engine::Animator>()->GetBool("IsWalking"));
    EXPECT_LT(angleGap(yawOf(*m.go), -90), 0.5f)
        << "faces the floor point under the pointer: " << yawOf(*m.go);
    // The pointer over the sky (nothing on "Floor" within reach): the facing stays.
    auto* cam = GameObject::Find("Camera");
    // Looking straight up, the pointer's ray meets no floor. The mover must keep its last yaw
    // rather than turn to some default point.
    cam->transform().setEulerAngles({-90, 0, 0});
    frames(3);
    EXPECT_LT(angleGap(yawOf(*m.go), -90), 0.5f);
}

TEST_F(Parts, CameraGlidesAFixedShareOfTheGapPerStep) {
    GameObject& target = GameObject::Create("Target");
    GameObject& cam = GameObject::Create("Camera");
    cam.transform().setPosition({0, 10, -10});
    auto& follow = cam.AddComponent<game::CompleteProject::CameraFollow>();
    follow.target = &target.transform();
    // The first frame takes the offset from the positions as they stand, camera less target, which
    // is (0, 10, -10). The target therefore moves only after this frame.
    frames(1, 0.02);
    EXPECT_NEAR(glm::distance(follow.offset, glm::vec3(0, 10, -10)), 0, 1e-5);
    // The goal for the camera is now x = 10. The first step covers 10 percent of 10 and reaches
    // 1.0; the second covers 10 percent of the remaining 9 and reaches 1.9.
    target.transform().setPosition({10, 0, 0});
    frames(1, 0.02); // one physics step: smoothing 5 x 0.02 s = 10 percent
    EXPECT_NEAR(cam.transform().position().x, 1.0f, 1e-4);
    frames(1, 0.02);
    EXPECT_NEAR(cam.transform().position().x, 1.9f, 1e-4);
    // 100 x 0.02 s gives a share of 2, which has to be cut to 1. Unclamped, the camera would
    // overshoot from 1.9 to 18.1.
    follow.smoothing = 100; // a share of 1 or more puts the camera on the goal
    frames(1, 0.02);
    EXPECT_NEAR(cam.transform().position().x, 10.0f, 1e-4);
    EXPECT_NEAR(cam.transform().eulerAngles().x, 0, 1e-4) << "the rotation is never changed";
}

// ---- The gun ----------------------------------------------------------------------------------------

struct Gun {
    game::CompleteProject::PlayerShooting* gun;
    game::ZombHealth* target;
};

// The muzzle looks along +z at a zombie centred 10 units away. Its box has the default size of 1,
// so the near face is at z = 9.5, which is where a tracer must end.
Gun makeGun() {
    GameObject& muzzle = GameObject::Create("Muzzle");
    muzzle.transform().setPosition({0, 1, 0});
    muzzle.AddComponent<engine::LineRenderer>();
    muzzle.AddComponent<engine::Light>();
    // Kept from playing by itself, so that a playing particle system proves a shot was fired.
    muzzle.AddComponent<engine::ParticleSystem>().playOnAwake = false;
    auto& gun = muzzle.AddComponent<game::CompleteProject::PlayerShooting>();
    GameObject& face = GameObject::Create("FaceLight");
    gun.faceLight = &face.AddComponent<engine::Light>();
    GameObject& zombie = GameObject::Create("Zombie");
    // The layer is what makes the box a target for the gun's ray; the arm in the child collider
    // test copies it for the same reason.
    zombie.setLayer(engine::LayerMask::NameToLayer("Shootable"));
    zombie.transform().setPosition({0, 1, 10});
    zombie.AddComponent<engine::BoxCollider>();
    auto& z = zombie.AddComponent<game::ZombHealth>();
    // One point lost per hit and plenty of health: the points missing from 1000 equal the number
    // of shots that hit, and the zombie outlives every test here.
    z.ZombHealthPoint = 1000;
    z.HealthPoint = 1;
    return {&gun, &z};
}

TEST_F(Parts, GunFiresNoCloserThanItsInterval) {
    for (double fps : {60.0, 25.0}) {
        SCOPED_TRACE(fps);
        engine::Engine::resetForTests();
        game::registerComponents();
        Gun g = makeGun();
        // 30 frames take 0.5 s at 60 frames per second and 1.2 s at 25, both well over the 0.15 s
        // interval, so the gun is ready before fire is pressed.
        frames(30, 1 / fps); // long past the interval
        fire(true);
        frames(1, 1 / fps);
        EXPECT_EQ(g.gun->shotsFired, 1) << "the first frame of holding fires at once";
        // Holds the time of the first shot; the loop adds one entry for each frame in which the
        // shot count rises. It also checks that a single frame never fires twice, even at the low
        // frame rate.
        std::vector<double> shotTimes{engine::Time::time()};
        for (int f = 0; f < static_cast<int>(2 * fps); ++f) {
            const int before = g.gun->shotsFired;
            frames(1, 1 / fps);
            if (g.gun->shotsFired != before) shotTimes.push_back(engine::Time::time());
            EXPECT_LE(g.gun->shotsFired - before, 1);
        }
        fire(false);
        for (size_t i = 1; i < shotTimes.size(); ++i) {
            EXPECT_GE(shotTimes[i] - shotTimes[i - 1], 0.15 - 1e-4);
            // A shot waits for the first frame after the interval, so it can be late by less than
            // one frame. At 25 frames per second the gap is four frames, 0.16 s. The 1e-4 absorbs
            // rounding of the summed time.
            EXPECT_LT(shotTimes[i] - shotTimes[i - 1], 0.15 + 1.0 / fps + 1e-4);
        }
        EXPECT_EQ(1000 - g.target->ZombHealthPoint, g.gun->shotsFired);
    }
}

TEST_F(Parts, GunShowsItsEffectsBriefly) {
    Gun g = makeGun();
    // 20 frames of 1/60 s are 0.33 s, longer than the gun's interval, so the single frame of fire
    // below does shoot.
    frames(20);
    auto* line = g.gun->gameObject().GetComponent<engine::LineRenderer>();
    auto* light = g.gun->gameObject().GetComponent<engine::Light>();
    fire(true);
    frames(1);
    // Released at once, so no second shot can switch the effects back on while their end is being
    // timed.
    fire(false);
    EXPECT_TRUE(line->enabled());
    EXPECT_TRUE(light->enabled());
    EXPECT_TRUE(g.gun->faceLight->enabled());
    EXPECT_TRUE(g.gun->gameObject().GetComponent<engine::ParticleSystem>()->isPlaying());
    EXPECT_NEAR(line->GetPosition(1).z, 9.5f, 1e-3) << "the tracer ends at the hit";
    frames(1); // 1/60 s < 0.03 s
    EXPECT_TRUE(line->enabled());
    // Two frames after the shot 0.033 s have passed, just over the 0.03 s that the effects last,
    // so the line and both lights go off together.
    frames(1);
    EXPECT_FALSE(line->enabled());
    EXPECT_FALSE(light->enabled());
    EXPECT_FALSE(g.gun->faceLight->enabled());
}

TEST_F(Parts, GunHoldsFireWhilePaused) {
    Gun g = makeGun();
    frames(20);
    engine::Time::setTimeScale(0);
    // Taken after the time scale drops to 0. The timer must not advance while paused, however many
    // frames run, and it is already past the interval from the frames before.
    const float timer = g.gun->timer;
    fire(true);
    frames(30);
    EXPECT_EQ(g.gun->shotsFired, 0);
    EXPECT_FLOAT_EQ(g.gun->timer, timer);
    engine::Time::setTimeScale(1);
    // Fire has been held since the pause, and the timer was ready before it, so the first running
    // frame shoots without a new press.
    frames(1);
    EXPECT_EQ(g.gun->shotsFired, 1);
}

TEST_F(Parts, GunHitOnAChildColliderDoesNoDamage) {
    Gun g = makeGun();
    GameObject& zombie = g.target->gameObject();
    // With the parent's own box off, the ray can only meet the arm. The arm has no ZombHealth of
    // its own, and the gun does not look for one on the parent.
    zombie.GetComponent<engine::BoxCollider>()->setEnabled(false);
    GameObject& arm = GameObject::Create("Arm", &zombie);
    arm.setLayer(zombie.layer());
    arm.AddComponent<engine::BoxCollider>();
    frames(20);
    g.gun->Shoot();
    ASSERT_TRUE(g.gun->shootHit.collider);
    EXPECT_EQ(&g.gun->shootHit.collider->gameObject(), &arm);
    EXPECT_EQ(g.target->ZombHealthPoint, 1000);
}

// ---- Props ------------------------------------------------------------------------------------------

TEST_F(Parts, WheelSpinsPerFrameAboutItsAxesInOrder) {
    GameObject& wheel = GameObject::Create("Wheel");
    auto& w = wheel.AddComponent<game::WheelMover>();
    w.X = true;
    w.Z = true;
    w.direction = -1;
    frames(1);
    // The wheel turns 10 degrees a frame times direction, here -10 about X and then -10 about its
    // already turned Z axis. Quaternion products do not commute, so swapping the factors would
    // describe another rotation.
    const glm::quat expected = engine::quatFromEuler({-10, 0, 0}) * engine::quatFromEuler({0, 0, -10});
    // A quaternion and its negative stand for the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_GT(std::fabs(glm::dot(wheel.transform().localRotation(), expected)), 0.99999f);
    // Per frame, not per second: 30 frames spin as far at 30 as at 60 frames per second.
    w.X = w.Z = false;
    w.Y = true;
    w.direction = 1;
    wheel.transform().setLocalRotation(glm::quat(1, 0, 0, 0));
    // 9 frames of 10 degrees make 90, although they last 0.3 s here. Scaling by the frame time
    // would give another angle.
    frames(9, 1.0 / 30);
    EXPECT_NEAR(angleGap(wheel.transform().localEulerAngles().y, 90), 0, 1e-3);
}

TEST_F(Parts, RotatorTurnsAtItsRateAtAnyFrameRate) {
    for (double fps : {60.0, 20.0}) {
        engine::Engine::resetForTests();
        game::registerComponents();
        GameObject& go = GameObject::Create("Fan");
        go.AddComponent<game::ObjectRotator>().RotationSpeedY = 90;
        frames(1, 1 / fps); // the first frame starts it
        const float before = go.transform().localEulerAngles().y;
        // One second of frames in both cases: 60 steps of 1.5 degrees or 20 steps of 4.5, which is
        // 90 degrees either way.
        frames(static_cast<int>(fps), 1 / fps);
        EXPECT_NEAR(angleGap(go.transform().localEulerAngles().y, before + 90), 0, 0.01) << fps;
    }
}

TEST_F(Parts, PonitClearsItsFlag) {
    auto& p = GameObject::Create("Point").AddComponent<game::Ponit>();
    p.Assigned = true;
    frames(1);
    EXPECT_FALSE(p.Assigned);
}

struct Follower {
    game::PlayerFollower* follower;
    engine::Animation* animation;
    GameObject* target;
};

// Starts slightly above the floor so that it has to land first, and is turned 60 degrees away from
// a target straight ahead on z, so that walking up also needs turning. The raised centre puts the
// controller's capsule above the object's origin.
Follower makeFollower(float targetDistance) {
    GameObject& target = GameObject::Create("Target");
    target.transform().setPosition({0, 0, targetDistance});
    GameObject& go = GameObject::Create("Follower");
    go.transform().setPosition({0, 0.05f, 0});
    go.transform().setEulerAngles({0, 60, 0});
    auto& cc = go.AddComponent<engine::CharacterController>();
    cc.setCenter({0, 1, 0});
    auto& animation = go.AddComponent<engine::Animation>();
    auto& f = go.AddComponent<game::PlayerFollower>();
    f.Idle = engine::AnimationClip::load("anim/player/idle.clip.json");
    f.Walk = engine::AnimationClip::load("anim/player/walk.clip.json");
    f.targetPlayer = &target.transform();
    return {&f, &animation, &target};
}

TEST_F(Parts, FollowerStaysIdleOutOfRange) {
    floor();
    Follower f = makeFollower(25);
    frames(30);
    // The log is searched for part of a line. The follower starts 0.05 above the target's height,
    // so the distance may be a hair over 25, and text such as 25.00005 would still match.
    EXPECT_TRUE(log->contains("Distance: 25"));
    EXPECT_FALSE(log->contains("InSide Outer IF"));
    EXPECT_EQ(f.animation->clip, f.follower->Idle);
    EXPECT_EQ(f.animation->wrapMode, engine::WrapMode::Loop);
    EXPECT_NEAR(f.follower->transform().position().z, 0, 1e-3);
}

TEST_F(Parts, FollowerWalksUpThenStandsForGood) {
    floor();
    Follower f = makeFollower(10);
    // The follower finds its CharacterController during its first frame; nothing is assigned by
    // the test.
    frames(1, 0.02);
    ASSERT_TRUE(f.follower->controller);
    // Lands and walks at 10 x maxForwardSpeed along its facing, turning towards the target.
    ASSERT_TRUE(until([&] { return log->contains("Inside Inner IF"); }, 1));
    // Only the horizontal part is measured, since y carries the fall. The length holds whichever
    // way the follower faces, so the check does not depend on how far it has turned.
    EXPECT_NEAR(glm::length(glm::vec2(f.follower->moveDirection.x, f.follower->moveDirection.z)), 60.0f,
                1e-3);
    EXPECT_EQ(f.animation->clip, f.follower->Walk);
    // The walk clip is played once at a time, unlike the idle clip, which loops in the test above.
    EXPECT_EQ(f.animation->wrapMode, engine::WrapMode::Once);
    // The flag stays set once the target has been reached. It is what keeps the follower standing
    // when the target moves away again.
    ASSERT_TRUE(until([&] { return f.follower->isNear; }, 2));
    EXPECT_EQ(f.animation->clip, f.follower->Idle);
    const glm::vec3 stopped = f.follower->transform().position();
    f.target->transform().setPosition({0, 0, 15}); // moves away: the follower never walks again
    // 0.4 s at 60 units per second would carry a walking follower 24 units, so a tolerance of 0.05
    // clearly separates standing from walking.
    frames(20, 0.02);
    EXPECT_NEAR(glm::distance(f.follower->transform().position(), stopped), 0, 0.05f);
}

TEST_F(Parts, FollowerFallsWithGravityOffALedge) {
    Follower f = makeFollower(10); // no floor under it
    f.follower->transform().setPosition({0, 5, 0});
    // Set before the first frame to stand for the velocity it had when leaving the ledge. In the
    // air it must keep the z part while gravity adds to y.
    f.follower->moveDirection = {0, 0, 30};
    frames(1, 0.02);
    frames(10, 0.02);
    EXPECT_NEAR(f.follower->moveDirection.z, 30, 1e-3) << "keeps its horizontal velocity in the air";
    // At most 11 steps of 0.02 s have run, 0.22 s in all, so passing -3.5 takes a pull of about 16
    // units per second squared. Ordinary gravity of 9.81 would reach only about -2.2.
    EXPECT_LT(f.follower->moveDirection.y, -3.5f);
    EXPECT_LT(f.follower->transform().position().y, 5.0f);
}

// ---- Scene-event bindings ---------------------------------------------------------------------------

// Records the calls that reach it.
struct CallSink : engine::Component {
    std::vector<std::string> calls;
    void Plain() { calls.push_back("Plain"); }
    void WithInt(int v) { calls.push_back("Int " + std::to_string(v)); }
    void WithText(const std::string& s) { calls.push_back("Text " + s); }
    static void reflect(engine::TypeBuilder<CallSink>& t) {
        t.method("Plain", &CallSink::Plain)
            .method("WithInt", &CallSink::WithInt)
            .method("WithText", &CallSink::WithText);
    }
};

class Bindings : public Parts {
protected:
    void SetUp() override {
        Parts::SetUp();
        static bool registered = false;
        // SetUp runs before each test, but the type is registered once per process; the static
        // flag outlives the fixture object.
        if (!registered) engine::registerType<CallSink>("CallSink");
        registered = true;
    }
    // Returns the loader's error, empty on success. The document is captured by value, since the
    // registered loader keeps it beyond this call.
    std::string load(const nlohmann::json& doc) {
        std::string err;
        engine::SceneManager::registerScene("Bound", [doc](engine::Scene&, std::string& e) {
            return engine::SceneLoader::loadScene(doc, "tests/bound.json", e);
        });
        engine::SceneManager::LoadSceneNow("Bound", &err);
        return err;
    }
    // Dereferenced unchecked, so use it only after a load that succeeded and whose document has an
    // object named "Sink".
    static CallSink& sink() { return *GameObject::Find("Sink")->GetComponent<CallSink>(); }
};

TEST_F(Bindings, RelayTurnsAnimationEventsIntoBoundCalls) {
    using combat_testing::call;
    // Takes the binding by value, so adding the argument changes a copy.
    auto withArg = [](nlohmann::json c, nlohmann::json arg) {
        c["arg"] = arg;
        return c;
    };
    // "#sink" refers to the object by its id, not its name. Two relays sit on the same object, and
    // each raises only for its own eventName; the second one is also limited to a single raise.
    const nlohmann::json doc = {
        {"name", "Bound"},
        {"objects",
         {{{"id", "sink"}, {"name", "Sink"}, {"components", {{{"type", "CallSink"}}}}},
          {{"name", "Animated"},
           {"components",
            {{{"type", "EventRelay"},
              {"eventName", "footstep"},
              {"onRaised", {withArg(call("#sink", "CallSink", "WithInt"), 3)}}},
             {{"type", "EventRelay"},
              {"eventName", "strike"},
              {"once", true},
              {"onRaised",
               {withArg(call("#sink", "CallSink", "WithText"), "hit"),
                call("#sink", "CallSink", "Plain")}}}}}}}}};
    ASSERT_EQ(load(doc), "");
    GameObject& animated = *GameObject::Find("Animated");
    // What an animation clip event does: a message with the event's function and argument.
    animated.SendMessage("Raise", std::string("footstep"));
    animated.SendMessage("Raise", std::string("strike"));
    animated.SendMessage("Raise", std::string("strike"));
    animated.SendMessage("Raise", std::string("other"));
    EXPECT_EQ(sink().calls, (std::vector<std::string>{"Int 3", "Text hit", "Plain"}));
}

// A message named by a relay's eventName raises it, whatever its argument (the car mission sends
// "Action" to its car); a relay without a name answers only Raise and Fire.
TEST_F(Bindings, MessageNamedByTheEventNameRaisesTheRelay) {
    auto& s = GameObject::Create("Sink").AddComponent<CallSink>();
    GameObject& car = GameObject::Create("Car");
    auto& action = car.AddComponent<engine::EventRelay>();
    action.eventName = "Action";
    // The same binding a scene would hold, built in code: target object, component type, method
    // name and argument. The differing integers show in the log of calls which relay made each
    // one.
    action.onRaised.calls.push_back({&s.gameObject(), "CallSink", "WithInt", engine::MethodArg::ofInt(1)});
    auto& unnamed = car.AddComponent<engine::EventRelay>();
    unnamed.onRaised.calls.push_back({&s.gameObject(), "CallSink", "WithInt", engine::MethodArg::ofInt(2)});

    EXPECT_TRUE(car.SendMessage("Action", true));
    EXPECT_TRUE(car.SendMessage("Action", 5, true));
    EXPECT_TRUE(car.SendMessage("Action", std::string("x"), true));
    EXPECT_EQ(action.raisedCount, 3);
    EXPECT_EQ(unnamed.raisedCount, 0) << "an unnamed relay took another message";
    log->clear();
    EXPECT_FALSE(car.SendMessage("Other", true)) << "no relay answers another name";
    EXPECT_TRUE(log->contains("SendMessage Other has no receiver on 'Car'"));
    // Raise with a name also reaches the unnamed relay, because an empty eventName filters
    // nothing. So Raise and Fire add two to each count: 3 + 2 = 5 for the named relay and 0 + 2 =
    // 2 for the other.
    car.SendMessage("Raise", std::string("Action"));
    car.SendMessage("Fire");
    EXPECT_EQ(action.raisedCount, 5) << "Raise and Fire still work";
    EXPECT_EQ(unnamed.raisedCount, 2);
    EXPECT_EQ(s.calls,
              (std::vector<std::string>{"Int 1", "Int 1", "Int 1", "Int 1", "Int 2", "Int 1", "Int 2"}));
}

// A real clip event on a playing legacy animation reaches the relay and its bound call.
TEST_F(Bindings, ClipEventRaisesTheRelay) {
    auto& s = GameObject::Create("Sink").AddComponent<CallSink>();
    GameObject& animated = GameObject::Create("Animated");
    auto& relay = animated.AddComponent<engine::EventRelay>();
    relay.eventName = "swing";
    relay.onRaised.calls.push_back({&s.gameObject(), "CallSink", "WithInt", engine::MethodArg::ofInt(7)});
    std::string error;
    // A clip of 1 s with its event halfway. The empty path is the animated object itself, and its
    // single position key leaves it at the origin.
    auto clip = engine::AnimationClip::fromJson(
        {{"length", 1.0},
         {"tracks", {{{"path", ""}, {"position", {{{"time", 0}, {"value", {0, 0, 0}}}}}}}},
         {"events", {{{"time", 0.5}, {"function", "Raise"}, {"arg", "swing"}}}}},
        "swing clip", error);
    ASSERT_TRUE(clip) << error;
    auto& animation = animated.AddComponent<engine::Animation>();
    animation.clip = clip;
    // In a loop the event would come round again at 1.5 s. The final wait runs to 1.6 s, so the
    // count of 1 shows that the clip did not repeat.
    animation.wrapMode = engine::WrapMode::Once;
    animation.Play();
    // The event lies at 0.5 s: nothing may arrive by 0.4 s, and the call must have arrived by 0.6
    // s.
    seconds(0.4);
    EXPECT_TRUE(s.calls.empty());
    seconds(0.2);
    EXPECT_EQ(s.calls, (std::vector<std::string>{"Int 7"}));
    seconds(1);
    EXPECT_EQ(relay.raisedCount, 1);
}

TEST_F(Bindings, BadBindingsRefuseTheScene) {
    using combat_testing::call;
    struct Case {
        const char* what;
        nlohmann::json binding;
    };
    auto withArg = [](nlohmann::json c, nlohmann::json arg) {
        c["arg"] = arg;
        return c;
    };
    // Each row breaks one thing, and all must be caught while loading rather than when the event
    // is raised. The message has to name both the document and the field so that the bad binding
    // can be found.
    for (const Case& c : {Case{"unknown method", call("#sink", "CallSink", "Nope")},
                          Case{"missing argument", call("#sink", "CallSink", "WithInt")},
                          Case{"wrong argument", withArg(call("#sink", "CallSink", "Plain"), 1)},
                          Case{"dangling target", call("#nobody", "CallSink", "Plain")}}) {
        SCOPED_TRACE(c.what);
        const nlohmann::json doc = {
            {"name", "Bound"},
            {"objects",
             {{{"id", "sink"}, {"name", "Sink"}, {"components", {{{"type", "CallSink"}}}}},
              {{"name", "Zone"}, {"components", {{{"type", "TriggerEvent"}, {"onEnter", {c.binding}}}}}}}}};
        const std::string err = load(doc);
        EXPECT_NE(err.find("tests/bound.json"), std::string::npos) << err;
        EXPECT_NE(err.find("onEnter"), std::string::npos) << err;
    }
}

TEST_F(Bindings, TriggerEventFiltersByTagAndCanFireOnce) {
    auto& s = GameObject::Create("Sink").AddComponent<CallSink>();
    GameObject& zone = GameObject::Create("Zone");
    auto& box = zone.AddComponent<engine::BoxCollider>();
    box.setIsTrigger(true);
    // The zone reaches 1 unit from the origin, so objects parked 10 units away are clearly outside
    // and a move to the origin is clearly inside.
    box.setSize({2, 2, 2});
    auto& t = zone.AddComponent<engine::TriggerEvent>();
    t.tagFilter = "Player";
    t.once = true;
    t.onEnter.AddListener([&] { s.Plain(); });
    t.onExit.AddListener([&] { s.WithText("out"); });
    GameObject& zombie = kinematic("Zombie", {10, 0, 0});
    zombie.AddComponent<engine::SphereCollider>();
    GameObject& player = kinematic("Player", {-10, 0, 0});
    player.tag = "Player";
    player.AddComponent<engine::SphereCollider>();
    // Lets physics see both bodies outside first, so the later moves count as entering. Every move
    // is followed by two steps for the same reason.
    frames(2, 0.02);
    zombie.transform().setPosition({0, 0, 0});
    frames(2, 0.02);
    EXPECT_TRUE(s.calls.empty()) << "another tag is ignored";
    // The first pass gives Plain and "out", the second only "out": once limits the entering call
    // but not the leaving one. The zombie stays inside throughout and adds nothing.
    for (int pass = 0; pass < 2; ++pass) {
        player.transform().setPosition({0, 0, 0});
        frames(2, 0.02);
        player.transform().setPosition({-10, 0, 0});
        frames(2, 0.02);
    }
    EXPECT_EQ(s.calls, (std::vector<std::string>{"Plain", "Text out", "Text out"}));
    EXPECT_EQ(t.enterCount, 1);
}

TEST_F(Bindings, InputEventRaisesOnEachUse) {
    auto& s = GameObject::Create("Sink").AddComponent<CallSink>();
    GameObject& go = GameObject::Create("Watch");
    auto& stick = go.AddComponent<engine::InputEvent>();
    stick.axis = "Vertical";
    stick.threshold = 0.2f;
    // The listeners capture the sink by reference, which holds because the sink stays in the world
    // for the whole test.
    stick.onUsed.AddListener([&] { s.WithText("stick"); });
    auto& fireEvent = go.AddComponent<engine::InputEvent>();
    fireEvent.button = "Fire1";
    fireEvent.once = true;
    fireEvent.onUsed.AddListener([&] { s.WithText("fire"); });
    frames(2);
    Input::setAxis("Vertical", 0.1f);
    frames(2);
    EXPECT_TRUE(s.calls.empty()) << "within the threshold";
    // The size of the axis counts, not its sign: -0.5 is beyond 0.2. Holding it for 3 frames is
    // one use, and the return to 0 is what allows the push to 1 to count as the second.
    Input::setAxis("Vertical", -0.5f);
    frames(3);
    Input::setAxis("Vertical", 0);
    frames(1);
    Input::setAxis("Vertical", 1);
    frames(1);
    // Two full presses, but the button's event has once set, so a single "Text fire" follows the
    // two from the stick.
    for (int i = 0; i < 2; ++i) {
        Input::setButton("Fire1", true);
        frames(2);
        Input::setButton("Fire1", false);
        frames(1);
    }
    EXPECT_EQ(s.calls, (std::vector<std::string>{"Text stick", "Text stick", "Text fire"}));
}

} // namespace
