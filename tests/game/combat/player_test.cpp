// The character: start pose by level, walking and turning from the controls, damage, and the death
// sequence with its guard.
#include "combat_fixture.hpp"

#include <cmath>

#include "platform/anim/animator.hpp"
#include "platform/core/time.hpp"
#include "platform/ui/ui.hpp"

namespace {

using combat_testing::LevelOptions;

// Drives the character through the combat scene and checks pose, animator flags, health, sounds
// and log. Each test loads a level with play() or play6(), feeds it control axes or direct calls
// on the controller, lets frames or seconds of game time run, and then reads the result. The level
// has to be played before the accessors here are used, because they look the soldier up in the
// running scene. A second play inside a loop starts the next case from a fresh level.
class Player : public combat_testing::CombatTest {
protected:
    void play6(float health = 100) {
        LevelOptions o;
        o.playerHealth = health;
        play(o);
    }
    static engine::Animator& animator() { return *soldier().GetComponent<engine::Animator>(); }
    static glm::vec3 position() { return soldier().transform().position(); }
    static float yaw() { return soldier().transform().eulerAngles().y; }
};

TEST_F(Player, StartPoseByLevel) {
    struct Case {
        int level;
        glm::vec3 position;
        float yaw;
    };
    // The scene pose set below is the same as row 6, so in every other row a character left where
    // the scene put him would fail.
    const Case cases[] = {{1, {208, 0, -287}, 0},  {2, {-32, 0, -2}, 77},   {3, {-40, 0, -85}, -109},
                          {4, {44, 0, -45}, 154},  {5, {126, 0, -76}, 48},  {6, {3, 0, 4}, 30},
                          {7, {-303, 0, -325}, 0}, {8, {-219, 0, -167}, 0}, {9, {-238, 0, 40}, 0},
                          {10, {49, 0, 40}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        LevelOptions o;
        o.level = c.level;
        o.playerStart = {3, 0, 4};
        o.playerYaw = 30;
        play(o);
        EXPECT_TRUE(soldier().activeSelf());
        EXPECT_FALSE(object("Players/Soldier2").activeSelf())
            << "the other characters stay as the scene has them";
        EXPECT_EQ(game::PlayerManager::player.get(), &soldier());
        const glm::vec3 p = soldier().transform().localPosition();
        EXPECT_NEAR(glm::distance(p, c.position), 0, 1e-3) << p.x << " " << p.z;
        float y = soldier().transform().localEulerAngles().y;
        // Brings the difference into -180 to 180, since an angle may read back a full turn away.
        // For level 3, a yaw of 251 against -109 gives 360 + 540 = 900, whose remainder 180 less
        // 180 is 0.
        y = std::fmod(y - c.yaw + 540.0f, 360.0f) - 180.0f;
        EXPECT_NEAR(y, 0, 0.01);
    }
    // A stored level past the last one: level 10 is played, but the stored 11 has no start pose, so
    // the character keeps the scene's pose, and the store keeps 11.
    {
        SCOPED_TRACE(11);
        LevelOptions o;
        o.level = 11;
        o.playerStart = {3, 0, 4};
        o.playerYaw = 30;
        play(o);
        EXPECT_NEAR(glm::distance(soldier().transform().localPosition(), glm::vec3(3, 0, 4)), 0, 1e-3);
        EXPECT_NEAR(soldier().transform().localEulerAngles().y, 30, 0.01);
        EXPECT_TRUE(object("LevelManager/Level10").activeSelf());
        EXPECT_EQ(game::Preferences::Instance().Level(), 11);
        // Reads the level through a second store on the same path, apart from the Preferences
        // object.
        EXPECT_EQ(engine::KeyValueStore(engine::KeyValueStore::Default().path()).GetInt("level"), 11);
    }
    glm::vec3 p, e;
    // Only the return value matters here: 11 and 0 lie just outside the ten levels with a pose.
    EXPECT_FALSE(game::PlayerManager::startPose(11, p, e));
    EXPECT_FALSE(game::PlayerManager::startPose(0, p, e));
}

TEST_F(Player, WalksAtOneSpeedWhateverThePush) {
    for (float push : {0.2f, 1.0f}) {
        SCOPED_TRACE(push);
        play6();
        const glm::vec3 start = position();
        engine::Input::setAxis("Vertical", push);
        seconds(1.0);
        // Both pushes must cover the same 5 units. One frame is worth about 0.083, so the
        // tolerance forgives a start one frame late.
        EXPECT_NEAR(glm::distance(position(), start), 5.0f, 0.15f);
        EXPECT_TRUE(animator().GetBool("Run"));
        EXPECT_FALSE(animator().GetBool("Idle"));
        engine::Input::setAxis("Vertical", 0);
        frames(1);
        EXPECT_FALSE(animator().GetBool("Run"));
        EXPECT_TRUE(animator().GetBool("Idle"));
    }
}

TEST_F(Player, PulledBackNeitherMovesNorChangesTheAnimation) {
    play6();
    engine::Input::setAxis("Vertical", 1);
    // Run has to be set by forward frames first, or the last check could not tell a kept flag from
    // one never set.
    frames(5);
    engine::Input::setAxis("Vertical", -1);
    frames(2);
    const glm::vec3 held = position();
    seconds(0.5);
    EXPECT_NEAR(glm::distance(position(), held), 0, 1e-4);
    EXPECT_TRUE(animator().GetBool("Run")) << "kept from the last forward frame";
}

TEST_F(Player, TurnsAtTheFullRateEitherWay) {
    // Half a second gives 45 degrees for a slight or a full look, so 90 a second; one frame is 1.5
    // degrees, just inside the tolerance.
    for (float look : {-0.05f, 1.0f}) {
        SCOPED_TRACE(look);
        play6();
        engine::Input::setAxis("Mouse X", look);
        seconds(0.5);
        engine::Input::setAxis("Mouse X", 0);
        const float expected = look < 0 ? -45.0f : 45.0f;
        EXPECT_NEAR(std::fmod(yaw() - expected + 540.0f, 360.0f) - 180.0f, 0, 1.6f) << yaw();
    }
}

TEST_F(Player, NotControllableIgnoresControlsButStillDies) {
    play6();
    controller().isControllable = false;
    const glm::vec3 start = position();
    engine::Input::setAxis("Vertical", 1);
    engine::Input::setAxis("Mouse X", 1);
    seconds(0.5);
    EXPECT_NEAR(glm::distance(position(), start), 0, 1e-4);
    EXPECT_NEAR(yaw(), 0, 1e-3);
    controller().playerHealthReduction(100);
    EXPECT_TRUE(controller().isPlayerDead);
}

TEST_F(Player, DeathStartsAtZeroHealth) {
    struct Case {
        float damage;
        bool dies;
    };
    // No frame runs between the hit and the checks, so death and the bar must follow within the
    // call. 150 damage leaves -50, which the bar shows as 0.
    for (Case c : {Case{99.99f, false}, Case{100, true}, Case{150, true}}) {
        SCOPED_TRACE(c.damage);
        play6();
        controller().playerHealthReduction(c.damage);
        EXPECT_EQ(controller().isPlayerDead, c.dies);
        EXPECT_NEAR(object("Hud/Health").GetComponent<engine::Image>()->fillAmount,
                    std::max(0.0f, (100 - c.damage) / 100), 1e-5)
            << "the bar shows what is left, never below empty";
    }
}

TEST_F(Player, DeathSequenceRunsOnceAfterManyHits) {
    play6();
    controller().playerHealthReduction(100);
    const double diedAt = engine::Time::time();
    EXPECT_TRUE(animator().IsTriggerSet("Death"));
    // The frame consumes the trigger, so a later hit that fired it again would be seen.
    frames(1);
    for (int i = 0; i < 3; ++i)
        controller().playerHealthReduction(10);
    EXPECT_FLOAT_EQ(controller().storedHealth, -30) << "damage goes on lowering health";
    EXPECT_FALSE(animator().IsTriggerSet("Death")) << "fired once, consumed, not fired again";
    EXPECT_EQ(heard("sounds/player_death.wav"), 1u);
    // Controls are ignored from the death on.
    const glm::vec3 at = position();
    engine::Input::setAxis("Vertical", 1);
    ASSERT_TRUE(until([&] { return match().isOver; }, 3));
    EXPECT_NEAR(engine::Time::time() - diedAt, 2.0, 1.5 / 60);
    EXPECT_NEAR(glm::distance(position(), at), 0, 1e-4);
    // Longer than the 2 s wait, so a second sequence started by the extra hits would have logged
    // by now.
    seconds(3);
    EXPECT_EQ(log->count("Game Over Fun"), 1u);
}

TEST_F(Player, DeathWaitCountsGameTime) {
    play6();
    controller().playerDeath(); // at full health: the same sequence
    EXPECT_TRUE(controller().isPlayerDead);
    seconds(1);
    // With time stopped, these 5 s add nothing to the wait: 1 + 0.9 = 1.9 s is still short of 2,
    // and the last 0.2 passes it.
    engine::Time::setTimeScale(0);
    seconds(5);
    EXPECT_FALSE(match().isOver);
    engine::Time::setTimeScale(1);
    seconds(0.9);
    EXPECT_FALSE(match().isOver);
    seconds(0.2);
    EXPECT_TRUE(match().isOver);
}

} // namespace
