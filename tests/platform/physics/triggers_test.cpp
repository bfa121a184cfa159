// Trigger enter/exit: found by the physics step, delivered after it to both objects, once each, also
// when a side vanishes.
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/layers.hpp"
#include "tests/platform/physics/physics_fixture.hpp"

using namespace engine;
using physics_test::TriggerLog;

namespace {

// A zombie's contact logic: attacking while a collider tagged "Player" touches it.
struct Attacker : Component {
    // Changed by the two callbacks alone, so a lost exit shows up as a flag that stays true.
    bool isAttacking = false;
    void OnTriggerEnter(Collider& other) override {
        if (other.gameObject().CompareTag("Player")) isAttacking = true;
    }
    void OnTriggerExit(Collider& other) override {
        if (other.gameObject().CompareTag("Player")) isAttacking = false;
    }
};

// The pair of objects most of these tests work on. build creates them apart, a test moves the
// walker to x = 0.5, inside the zone's box of -1 to 1, and a step then reports the overlap to both
// logs. The pointers are plain ones: they are filled by build and go stale once their object is
// destroyed or the engine is reset.
class PhysicsTriggers : public physics_test::PhysicsTest {
public:
    GameObject* zone = nullptr;   // static trigger box with an Attacker
    GameObject* walker = nullptr; // kinematic sphere tagged "Player"
    TriggerLog* zoneLog = nullptr;
    TriggerLog* walkerLog = nullptr;
    BoxCollider* zoneBox = nullptr;
    SphereCollider* walkerSphere = nullptr;

    void build() {
        zone = &make("Zone", {0, 0, 0});
        zoneBox = &box(*zone, {2, 2, 2}, true);
        zoneLog = &zone->AddComponent<TriggerLog>();
        zone->AddComponent<Attacker>();
        walker = &make("Walker", {5, 0, 0});
        walker->tag = "Player";
        walkerSphere = &walker->AddComponent<SphereCollider>();
        // Kinematic, so it stays where a test puts it and moves by its transform alone.
        walker->AddComponent<Rigidbody>().setIsKinematic(true);
        walkerLog = &walker->AddComponent<TriggerLog>();
    }
};

struct Case {
    const char* name;
    std::function<void(PhysicsTriggers&)> act; // applied while the walker is inside the zone
    // Exits each log should hold at the end. They differ where the walker's side is deactivated or
    // loses its collider for good, as that side is not told.
    int zoneExits, walkerExits;
    bool attackingAfter;
    bool atDestruction = false; // a destroyed collider's exits go out during its destruction
};

TEST_F(PhysicsTriggers, EnterAndExitTable) {
    // Each row ends the overlap in a different way, and the last leaves it alone to show that
    // staying inside sends no exit. After a row with an exit, the Attacker has to be calm again.
    const std::vector<Case> cases = {
        {"overlap ends",
         [](PhysicsTriggers& t) {
             t.walker->transform().setPosition({5, 0, 0});
         },
         1, 1, false},
        {"walker collider off", [](PhysicsTriggers& t) { t.walkerSphere->setEnabled(false); }, 1, 1, false},
        {"zone collider off", [](PhysicsTriggers& t) { t.zoneBox->setEnabled(false); }, 1, 1, false},
        {"zone made non-trigger", [](PhysicsTriggers& t) { t.zoneBox->setIsTrigger(false); }, 1, 1, false},
        // The deactivated side hears nothing; the other side is told.
        {"walker deactivated", [](PhysicsTriggers& t) { t.walker->SetActive(false); }, 1, 0, false},
        {"walker destroyed", [](PhysicsTriggers& t) { Destroy(t.walker); }, 1, 0, false, true},
        {"walker destroyed at once", [](PhysicsTriggers& t) { DestroyImmediate(t.walker); }, 1, 0, false,
         true},
        {"walker collider destroyed", [](PhysicsTriggers& t) { Destroy(t.walkerSphere); }, 1, 0, false, true},
        {"rigid body removed", [](PhysicsTriggers& t) { Destroy(t.walker->GetComponent<Rigidbody>()); }, 1, 1,
         false},
        {"nothing happens", [](PhysicsTriggers&) {}, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row may have destroyed or disabled parts of the scene, so it is built
        // afresh and the fixture's pointers are set again.
        Engine::resetForTests();
        build();
        steps(2);
        EXPECT_EQ(zoneLog->enters, 0);
        walker->transform().setPosition({0.5f, 0, 0});
        steps(1);
        // Comparing the whole list proves that there was one enter and nothing else, with the
        // other side's name in it.
        ASSERT_EQ(zoneLog->events, std::vector<std::string>{"enter:Walker"});
        ASSERT_EQ(walkerLog->events, std::vector<std::string>{"enter:Zone"});
        EXPECT_TRUE(zone->GetComponent<Attacker>()->isAttacking);
        // Taken before the action because some rows destroy the walker together with its log. The
        // reference then tests false, where the plain pointer would dangle.
        const Ref<TriggerLog> walkerLogRef(walkerLog);
        c.act(*this);
        // More steps than delivery needs, so a repeated enter or exit would show in the counts.
        steps(5);
        EXPECT_EQ(zoneLog->enters, 1);
        EXPECT_EQ(zoneLog->exits, c.zoneExits);
        // Skipped when the whole walker is gone. If just its sphere was destroyed the log lives
        // on, and it must have heard no exit.
        if (walkerLogRef) {
            EXPECT_EQ(walkerLogRef->enters, 1);
            EXPECT_EQ(walkerLogRef->exits, c.walkerExits);
        }
        EXPECT_EQ(zone->GetComponent<Attacker>()->isAttacking, c.attackingAfter);
        // The log's flag turns false as soon as one callback arrives outside a fixed step, which
        // is expected exactly for the rows that destroy a collider.
        EXPECT_EQ(zoneLog->inFixedStep, !c.atDestruction) << "delivered outside the fixed step";
        // Without an exit the last event is still the enter.
        if (c.zoneExits) {
            EXPECT_EQ(zoneLog->events.back(), "exit:Walker");
        }
    }
}

TEST_F(PhysicsTriggers, DeliveredAfterTheStepThatFoundThem) {
    build();
    steps(1);
    walker->transform().setPosition({0.5f, 0, 0});
    EXPECT_EQ(zoneLog->enters, 0) << "moving a transform reports nothing by itself";
    // A frame too short for a fixed step runs no physics and delivers nothing.
    frames(1, 0.005);
    EXPECT_EQ(zoneLog->enters, 0);
    // As long as a fixed step, so physics runs and finds the overlap.
    frames(1, 0.02);
    EXPECT_EQ(zoneLog->enters, 1);
    // One overlap counts as one pair, although two objects are told about it.
    EXPECT_EQ(Physics::triggerPairCount(), 1u);
}

TEST_F(PhysicsTriggers, LayersThatDoNotMeetReportNothing) {
    const int enemy = LayerMask::NameToLayer("Enemy");
    // The layer calls below need a valid index, so a missing name stops the test here.
    ASSERT_GE(enemy, 0);
    Physics::IgnoreLayerCollision(enemy, 0);
    build();
    walker->setLayer(enemy); // after its body joined the world: the step takes up the new layer
    walker->transform().setPosition({0.5f, 0, 0});
    steps(3);
    EXPECT_EQ(zoneLog->enters, 0);
    // Passing false lets the layers meet again. The walker is already inside, so the enter comes
    // without any movement.
    Physics::IgnoreLayerCollision(enemy, 0, false);
    steps(1);
    EXPECT_EQ(zoneLog->enters, 1);
    // Ignoring the pair again while touching drops it: an exit, once.
    Physics::IgnoreLayerCollision(enemy, 0);
    // Three steps, so that an exit sent again on each step would be counted.
    steps(3);
    EXPECT_EQ(zoneLog->exits, 1);
}

TEST_F(PhysicsTriggers, LayerChangedWhileTouchingEndsOrStartsThePair) {
    const int enemy = LayerMask::NameToLayer("Enemy");
    ASSERT_GE(enemy, 0);
    // Has no effect at first, as both objects are on layer 0; it matters once one of them changes
    // layer.
    Physics::IgnoreLayerCollision(enemy, 0);
    build();
    walker->transform().setPosition({0.5f, 0, 0});
    steps(1);
    ASSERT_EQ(zoneLog->enters, 1);
    walker->setLayer(enemy);
    steps(2);
    EXPECT_EQ(zoneLog->exits, 1);
    EXPECT_EQ(walkerLog->exits, 1);
    EXPECT_FALSE(zone->GetComponent<Attacker>()->isAttacking);
    // Back on a layer that meets the zone's, the unmoved walker counts as entering anew.
    walker->setLayer(0);
    steps(1);
    EXPECT_EQ(zoneLog->enters, 2);
    // Static geometry takes up its layer when it is re-placed.
    zone->setLayer(enemy);
    Physics::SyncTransforms();
    steps(2);
    // This time the zone is on the ignored layer and the walker on 0, so the rule holds whichever
    // side carries which layer.
    EXPECT_EQ(zoneLog->exits, 2);
    EXPECT_EQ(zoneLog->enters, 2);
}

// The matrix between two layers other than the default one (the broadphase refuses such pairs by the
// proxies' group and mask bits): changed at run time, and objects moved between layers while touching.
TEST_F(PhysicsTriggers, MatrixBetweenOtherLayersFollowsChanges) {
    constexpr int a = 20, b = 21, c = 22;
    Physics::IgnoreLayerCollision(a, b);
    build();
    zone->setLayer(a);
    Physics::SyncTransforms();
    walker->setLayer(b);
    walker->transform().setPosition({0.5f, 0, 0});
    steps(3);
    EXPECT_EQ(zoneLog->enters, 0);
    Physics::IgnoreLayerCollision(a, b, false);
    steps(1);
    EXPECT_EQ(zoneLog->enters, 1);
    Physics::IgnoreLayerCollision(a, b);
    steps(2);
    EXPECT_EQ(zoneLog->exits, 1);
    walker->setLayer(c); // c meets a
    steps(1);
    EXPECT_EQ(zoneLog->enters, 2);
    Physics::IgnoreLayerCollision(c, c); // a matrix change elsewhere keeps the pair
    steps(2);
    EXPECT_EQ(zoneLog->exits, 1);
    walker->setLayer(b);
    steps(2);
    EXPECT_EQ(zoneLog->exits, 2);
    EXPECT_EQ(walkerLog->exits, 2);
}

TEST_F(PhysicsTriggers, ReenteringAfterAnExitIsANewEnter) {
    build();
    walker->transform().setPosition({0.5f, 0, 0});
    steps(1);
    walkerSphere->setEnabled(false);
    // A step while the collider is off delivers the exit before the collider comes back.
    steps(1);
    walkerSphere->setEnabled(true);
    steps(1);
    EXPECT_EQ(zoneLog->events, (std::vector<std::string>{"enter:Walker", "exit:Walker", "enter:Walker"}));
}

TEST_F(PhysicsTriggers, ChildColliderTellsTheBodyObjectToo) {
    build();
    // A trigger on a child of a dynamic body without gravity: both the child's and the body's
    // components hear it.
    GameObject& body = make("Body", {-5, 0, 0});
    auto& rb = body.AddComponent<Rigidbody>();
    // Otherwise the body would begin to fall away from the walker during the step.
    rb.setUseGravity(false);
    auto& bodyLog = body.AddComponent<TriggerLog>();
    GameObject& sensor = make("Sensor", {-5, 0, 0}, &body);
    sensor.AddComponent<SphereCollider>().setIsTrigger(true);
    auto& sensorLog = sensor.AddComponent<TriggerLog>();
    // The sphere has no body on its own object, so it belongs to the parent's.
    EXPECT_EQ(sensor.GetComponent<SphereCollider>()->attachedRigidbody(), &rb);
    // The child moves along with its parent. The jump from x = -5 to 5 crosses the zone at the
    // origin, yet the logs below hold the walker alone: a moved transform is not swept along its
    // path.
    body.transform().setPosition({5, 0, 0}); // onto the walker
    steps(1);
    EXPECT_EQ(sensorLog.events, std::vector<std::string>{"enter:Walker"});
    EXPECT_EQ(bodyLog.events, std::vector<std::string>{"enter:Walker"});
}

TEST_F(PhysicsTriggers, HandlerDestroyingTheOtherSideIsSafe) {
    struct Killer : Component {
        // Removes the other object while its enter is still being delivered, the hardest moment
        // for the code that walks through the events.
        void OnTriggerEnter(Collider& other) override { DestroyImmediate(&other.gameObject()); }
    };
    build();
    zone->AddComponent<Killer>();
    walker->transform().setPosition({0.5f, 0, 0});
    // The further steps would bring up a pair that still refers to the destroyed walker.
    steps(3);
    EXPECT_EQ(zoneLog->enters, 1);
    EXPECT_EQ(Physics::triggerPairCount(), 0u);
    EXPECT_EQ(GameObject::Find("Walker"), nullptr);
}

TEST_F(PhysicsTriggers, ExceptionInAHandlerIsLogged) {
    struct Thrower : Component {
        void OnTriggerEnter(Collider&) override { throw std::runtime_error("boom"); }
    };
    build();
    zone->AddComponent<Thrower>();
    walker->transform().setPosition({0.5f, 0, 0});
    steps(1);
    // The zone's handler threw, but the walker's own callback still has to arrive.
    EXPECT_EQ(walkerLog->enters, 1);
    // The log entry names the component, the callback and the object, followed by the exception's
    // text.
    EXPECT_TRUE(log->contains("Exception in Thrower.OnTriggerEnter on 'Zone': boom"));
}

} // namespace
