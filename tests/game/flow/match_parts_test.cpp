// The count-down clock, the time-scale keys and the sound cues.
#include "flow_fixture.hpp"
#include "match_scene.hpp"

#include "game/flow/match_parts.hpp"
#include "game/flow/sound_manager.hpp"
#include "platform/audio/audio.hpp"
#include "platform/input/input.hpp"

namespace {

using engine::GameObject;
using engine::SceneManager;

// Ties go to the even neighbour, so 299.5 gives "300" but 298.5 gives "298"; 12.51 is no tie and
// rounds up. Values that round to zero from below show "0" without a minus sign.
TEST(TimerScriptFormat, RoundsHalvesToEven) {
    const std::pair<float, const char*> cases[] = {
        {300.0f, "300"}, {299.5f, "300"}, {298.5f, "298"}, {2.5f, "2"},   {1.5f, "2"},   {0.5f, "0"},
        {0.49f, "0"},    {-0.3f, "0"},    {-0.5f, "0"},    {-1.5f, "-2"}, {12.51f, "13"}};
    for (auto& [seconds, shown] : cases)
        EXPECT_EQ(game::TimerScript::format(seconds), shown) << seconds;
}

// The clock ends the match through the GameManager, so the scene holding one is loaded first and
// the clock is then created in it.
class Timer : public flow_testing::FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        flow_testing::MatchScene::registerScenes();
        ASSERT_TRUE(SceneManager::LoadSceneNow("GamePlay"));
        GameObject& go = GameObject::Create("Clock");
        label = &go.AddComponent<engine::Text>();
        timer = &go.AddComponent<game::TimerScript>();
        timer->timerText = label;
    }
    engine::Text* label = nullptr;
    game::TimerScript* timer = nullptr;
};

TEST_F(Timer, ShowsWholeSecondsAndEndsOnFirstFrameBelowZero) {
    frames(1);
    EXPECT_EQ(label->text, "300");
    // Steps of 0.01 from 0.025 pass zero on the third frame, at about -0.005. Staying half a step
    // away from zero keeps float rounding from moving the end to another frame.
    timer->totalTime = 0.025f;
    frames(2, 0.01); // 0.015, then 0.005 left
    EXPECT_FALSE(game::GameManager::Instance->isOver);
    frames(1, 0.01); // below zero
    EXPECT_TRUE(game::GameManager::Instance->isOver);
    EXPECT_EQ(label->text, "0");
    frames(30);
    EXPECT_EQ(log->count("Game Over Fun"), 1u) << "later frames are absorbed by the controller";
}

TEST_F(Timer, StandsStillWhilePaused) {
    frames(1);
    // Taken after a frame has run, so the clock is already going. Exact equality holds because a
    // time scale of 0 leaves nothing to subtract.
    const float before = timer->totalTime;
    engine::Time::setTimeScale(0);
    frames(60);
    EXPECT_EQ(timer->totalTime, before);
}

class TimeKeys : public flow_testing::FlowTest {};

// The cases share one component and one time scale, so their order matters: the last expects the 0
// left by the case before it. The change from 0 to 0.3 also shows that the keys still work while
// game time stands still.
TEST_F(TimeKeys, DigitsSetTheTimeScale) {
    GameObject::Create("Keys").AddComponent<game::KeyPressPaused>();
    frames(1);
    struct Case {
        std::vector<engine::KeyCode> keys;
        float scale;
    };
    using engine::KeyCode;
    const Case cases[] = {{{KeyCode::Alpha8}, 0.05f},
                          {{KeyCode::Alpha9}, 0.3f},
                          {{KeyCode::Alpha0}, 1.0f},
                          {{KeyCode::Alpha7}, 0.0f},
                          {{KeyCode::Alpha0, KeyCode::Alpha9}, 0.3f}, // the first in button order wins
                          {{KeyCode::Alpha0, KeyCode::Alpha7}, 0.0f},
                          {{KeyCode::Alpha5}, 0.0f}}; // other keys change nothing
    for (const Case& c : cases) {
        // All keys of a case go down before the frame, so the component sees them together. Alpha0
        // is pressed first, yet Alpha9 wins, so the order of pressing does not decide.
        for (auto k : c.keys)
            engine::Input::pressKey(k);
        frames(1);
        // Released before the next case, so that a key held over from this one cannot affect its
        // result.
        for (auto k : c.keys)
            engine::Input::releaseKey(k);
        EXPECT_FLOAT_EQ(engine::Time::timeScale(), c.scale) << engine::keyCodeName(c.keys[0]);
    }
}

class Sounds : public flow_testing::FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        GameObject& go = GameObject::Create("SoundManager");
        // Each cue gets its own source on a child object, with a clip file of its own, so that
        // plays() can tell the cues apart by path.
        auto source = [&](const char* name) {
            auto& s = GameObject::Create(name, &go).AddComponent<engine::AudioSource>();
            s.clip = engine::AudioClip::load(std::string("sounds/") + clipOf(name));
            return engine::Ref<engine::AudioSource>(&s);
        };
        auto& sm = go.AddComponent<game::SoundManager>();
        sm.PlayerHurt = source("PlayerHurt");
        sm.PlayerDeath = source("PlayerDeath");
        sm.EnemyHurt = source("EnemyHurt");
        sm.EnemyDeath = source("EnemyDeath");
        // The sources are assigned before this first frame; the tests then reach the manager
        // through its static instance.
        frames(1);
    }
    // Any name but the first three falls through to the enemy death clip, so plays() is meaningful
    // only for the four cue names.
    static const char* clipOf(const std::string& cue) {
        if (cue == "PlayerHurt") return "player_hurt.wav";
        if (cue == "PlayerDeath") return "player_death.wav";
        if (cue == "EnemyHurt") return "enemy_hurt.wav";
        return "enemy_death.wav";
    }
    // Counts starts of the clip and adds up over the test, so a cue that is refused leaves the
    // number as it was.
    static size_t plays(const std::string& cue) {
        return engine::Audio::nullBackend()->playCount(std::string("sounds/") + clipOf(cue));
    }
    static void cue(const std::string& name) { game::SoundManager::Instance_SoundManager->PlaySound(name); }
};

TEST_F(Sounds, PlayerDeathSilencesTheOtherCues) {
    ASSERT_TRUE(game::SoundManager::Instance_SoundManager);
    for (const char* c : {"PlayerHurt", "EnemyHurt", "EnemyDeath"})
        cue(c);
    cue("playerhurt"); // names compare exactly
    cue("Explosion");
    // Still one play each: neither the wrongly cased name nor the unknown one started a clip.
    for (const char* c : {"PlayerHurt", "EnemyHurt", "EnemyDeath"})
        EXPECT_EQ(plays(c), 1u) << c;

    cue("PlayerDeath");
    EXPECT_EQ(plays("PlayerDeath"), 1u);
    for (const char* c : {"PlayerHurt", "EnemyHurt", "EnemyDeath"}) {
        cue(c);
        EXPECT_EQ(plays(c), 1u) << c << " is silent after the player's death";
    }
    // The play counts record only starts, so this checks separately that the enemy death sound
    // begun earlier is no longer playing.
    EXPECT_FALSE(game::SoundManager::Instance_SoundManager->EnemyDeath->isPlaying());
}

} // namespace
