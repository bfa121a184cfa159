// Level set-up on phones and desktop, the test-level switch, the spawn points and stored levels
// outside the scene's levels.
#include "flow_fixture.hpp"

#include "game/flow/level_manager.hpp"
#include "game/progress/preferences.hpp"
#include "platform/services/application.hpp"

namespace {

using engine::GameObject;
using engine::RuntimePlatform;
using game::LevelManager;
using game::Preferences;

// Builds a small level scene in code and checks which level LevelManager plays, which level roots
// it leaves on, where it puts the player and what stays in the store. A test calls build(),
// adjusts the returned component or the stored level, then runs one frame, and the checks read the
// result of that frame. The fields can be filled after AddComponent because the set-up under test
// happens in the frame, not when the component is added.
class LevelSetUp : public flow_testing::FlowTest {
protected:
    // Ten level roots (the scene has 1 and 6 active), ten spawn points and a player at the origin.
    LevelManager& build(bool respawn, int spawnCount = 10) {
        GameObject& go = GameObject::Create("LevelManager");
        auto& lm = go.AddComponent<LevelManager>();
        for (int k = 1; k <= 10; ++k) {
            GameObject& root = GameObject::Create("Level" + std::to_string(k), &go);
            // Two roots start on so the tests can tell switching the others off from merely
            // switching the played level on.
            root.SetActive(k == 1 || k == 6);
            lm.Levels.emplace_back(&root);
            if (k <= spawnCount) {
                GameObject& spawn = GameObject::Create("Spawn" + std::to_string(k));
                // Position and yaw both encode the level number: spawn 4 stands at x = 40 with a
                // yaw of 36, so the player's place shows which spawn was used.
                spawn.transform().setPosition({10.0f * k, 0, 5});
                spawn.transform().setEulerAngles({0, 9.0f * k, 0});
                lm.playerSpawns.emplace_back(&spawn);
            }
        }
        player = &GameObject::Create("Player");
        lm.Player = player;
        lm.respawnPlayer = respawn;
        return lm;
    }
    // One character per level root, level 1 first. It reads each root's own switch, not its
    // parent's state.
    static std::string activeLevels(const LevelManager& lm) {
        std::string s;
        for (auto& l : lm.Levels)
            s += l->activeSelf() ? '1' : '0';
        return s;
    }
    GameObject* player = nullptr;
};

TEST_F(LevelSetUp, PlatformsAndTestLevel) {
    // Phones ignore the test level and show the played level alone. Desktop and editor add the
    // played level to the roots already on, so test level 4 beside 1 and 6 gives 1001010000, and
    // the 4 is stored as well.
    struct Case {
        RuntimePlatform platform;
        bool testLevel;
        int curLevel;
        int storedAfter;
        const char* active;
    };
    // Stored level 2, test level 4.
    const Case cases[] = {
        {RuntimePlatform::Android, true, 2, 2, "0100000000"},
        {RuntimePlatform::IPhonePlayer, true, 2, 2, "0100000000"},
        {RuntimePlatform::Android, false, 2, 2, "0100000000"},
        {RuntimePlatform::Desktop, true, 4, 4, "1001010000"},
        {RuntimePlatform::Desktop, false, 2, 2, "1100010000"},
        {RuntimePlatform::Editor, true, 4, 4, "1001010000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(engine::toString(c.platform)) + (c.testLevel ? " test level" : ""));
        engine::World::reset();
        engine::Application::setPlatform(c.platform);
        // Set again for each case, because a desktop case with the test level on leaves 4 in the
        // store.
        Preferences::Instance().SetLevel(2);
        log->clear();
        auto& lm = build(true);
        lm.testLevel = c.testLevel;
        lm.testLevelNum = 4;
        frames(1);
        EXPECT_EQ(lm.curLevel, c.curLevel);
        EXPECT_EQ(engine::KeyValueStore::Default().GetInt("level"), c.storedAfter);
        EXPECT_EQ(activeLevels(lm), c.active);
        EXPECT_TRUE(log->contains("level " + std::to_string(c.storedAfter)));
        if (engine::Application::isMobilePlatform()) {
            EXPECT_FALSE(lm.testLevel);
        }
        const glm::vec3 p = player->transform().position();
        EXPECT_FLOAT_EQ(p.x, 10.0f * c.curLevel);
        EXPECT_NEAR(player->transform().eulerAngles().y, 9.0f * c.curLevel, 1e-3);
    }
}

TEST_F(LevelSetUp, WithoutRespawnThePlayerKeepsItsPlace) {
    auto& lm = build(false);
    player->transform().setPosition({1, 2, 3});
    Preferences::Instance().SetLevel(5);
    frames(1);
    EXPECT_EQ(player->transform().position(), glm::vec3(1, 2, 3));
    // Levels is indexed from 0, so entry 4 is level 5: the level is still switched on when the
    // player is not moved.
    EXPECT_TRUE(lm.Levels[4]->activeSelf());
}

// The nearest level is played, and the stored value is left as it is, in memory and in the file.
TEST_F(LevelSetUp, StoredLevelOutsideTheLevelsPlaysTheNearestAndStaysStored) {
    // Far above, just above, zero and negative: the first two clamp to 10, the others to 1.
    const std::pair<int, int> cases[] = {{15, 10}, {11, 10}, {0, 1}, {-3, 1}};
    for (auto [stored, played] : cases) {
        SCOPED_TRACE("stored " + std::to_string(stored));
        engine::World::reset();
        engine::Application::setPlatform(RuntimePlatform::Android);
        // Written straight to the store and saved first, so any pending change seen after the
        // frame comes from the level set-up. Dropping the Preferences instance makes the next one
        // start from this value.
        engine::KeyValueStore::Default().SetInt("level", stored);
        engine::KeyValueStore::Default().Save();
        Preferences::ResetInstanceForTests();
        log->clear();
        auto& lm = build(true);
        frames(1);
        EXPECT_EQ(lm.curLevel, played);
        EXPECT_EQ(Preferences::Instance().Level(), stored) << "the stored level was changed";
        EXPECT_FALSE(engine::KeyValueStore::Default().hasPendingChanges());
        // A second store opened on the same path reads the file itself, not the values the default
        // store holds in memory.
        EXPECT_EQ(engine::KeyValueStore(engine::KeyValueStore::Default().path()).GetInt("level"), stored)
            << "the store file was written";
        std::string active(10, '0');
        active[played - 1] = '1';
        EXPECT_EQ(activeLevels(lm), active);
        EXPECT_FLOAT_EQ(player->transform().position().x, 10.0f * played);
        EXPECT_TRUE(log->contains("level " + std::to_string(stored)));
        EXPECT_TRUE(log->contains("LevelManager: level " + std::to_string(stored) +
                                  " is outside 1..10; playing level " + std::to_string(played)));
    }
}

TEST_F(LevelSetUp, MissingSpawnPointLeavesThePlayer) {
    // Level 5 needs spawn entry 4, but only entries 0 to 2 exist.
    auto& lm = build(true, 3);
    player->transform().setPosition({1, 2, 3});
    Preferences::Instance().SetLevel(5);
    frames(1);
    EXPECT_EQ(player->transform().position(), glm::vec3(1, 2, 3));
    EXPECT_TRUE(lm.Levels[4]->activeSelf());
}

} // namespace
