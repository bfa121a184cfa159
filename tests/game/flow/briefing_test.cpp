// The mission briefing panel and the typewriter text.
#include "flow_fixture.hpp"
#include "match_scene.hpp"

#include "game/flow/briefing.hpp"

namespace {

using engine::GameObject;

// Checks how the briefing panel stops and restarts game time, how typed text grows frame by frame,
// and which persistent object outlives scene loads. Briefing needs the match scene because it also
// pauses through GameManager. Typing picks a frame length that makes every character land on a
// known frame. Survivor builds two small scenes of its own.
class Briefing : public flow_testing::FlowTest {};

TEST_F(Briefing, FreezesTheGameWhileOpenAndResumesAfterAPause) {
    flow_testing::MatchScene::registerScenes();
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GamePlay"));
    GameObject& panel = GameObject::Create("MissionPanel");
    panel.SetActive(false);
    auto& ui = GameObject::Create("MissionUI").AddComponent<game::MissionUI>();
    ui.panelMission = &panel;
    frames(1);

    ui.btnOpenBriefing();
    EXPECT_TRUE(panel.activeSelf());
    const double t = engine::Time::time();
    frames(30);
    EXPECT_EQ(engine::Time::time(), t) << "game time stands still while the briefing is open";
    ui.btnCloseBriefing();
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);

    // Opened from the pause panel: closing resumes the game at full speed.
    game::GameManager::Instance->btn_pause();
    // The scale is already 0 here from the pause. Closing sets it to 1 instead of putting back the
    // value found on opening.
    ui.btnOpenBriefing();
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    ui.btnCloseBriefing();
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    frames(1);
    // t was read while time stood still, so a single frame at full speed is enough to pass it.
    EXPECT_GT(engine::Time::time(), t);
}

class Typing : public flow_testing::FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        GameObject& go = GameObject::Create("Typer");
        label = &go.AddComponent<engine::Text>();
        typer = &go.AddComponent<game::AutoType>();
        typer->letterPause = 0.25f; // exact in binary, with frames of 1/16 s: 4 frames per pause
        frames(1);
    }
    // 1/16 s is a power of two, so four steps add up to exactly 0.25 with no rounding that could
    // shift a character by a frame.
    void step(int n) { frames(n, 1.0 / 16.0); }
    engine::Text* label = nullptr;
    game::AutoType* typer = nullptr;
};

TEST_F(Typing, OneCharacterPerFramePlusPause) {
    label->text = "old";
    // Taken before typing starts, so the later checks count just the typing run, whatever else is
    // scheduled.
    const size_t before = engine::World::scheduledCount();
    typer->typeText(*label, "abc");
    EXPECT_EQ(label->text, "a") << "the first character at once";
    step(4);
    EXPECT_EQ(label->text, "a");
    // Each character costs 4 frames of pause plus one: "a" at frame 0, "b" at 5, "c" at 10, and
    // the run ends at 15.
    step(1); // one frame plus 0.25 s
    EXPECT_EQ(label->text, "ab");
    step(4);
    EXPECT_EQ(label->text, "ab");
    step(1);
    EXPECT_EQ(label->text, "abc");
    step(4);
    EXPECT_EQ(engine::World::scheduledCount(), before + 1) << "still in the wait after the last character";
    step(1);
    EXPECT_EQ(engine::World::scheduledCount(), before);
}

TEST_F(Typing, SecondRunDoesNotStopTheFirst) {
    typer->typeText(*label, "abc");
    step(2);
    // The second run replaces the label's text with "x" while the first still has "b" and "c" to
    // add. Both append to the same label, so their letters interleave.
    typer->typeText(*label, "xyz");
    EXPECT_EQ(label->text, "x");
    EXPECT_EQ(typer->message, "xyz");
    step(20);
    // First run appends at frames 5 and 10, the second at 7 and 12.
    EXPECT_EQ(label->text, "xbycz");
}

TEST_F(Typing, NeverSplitsACharacter) {
    // The emoji is four UTF-8 bytes but two UTF-16 units, which matches its two turns: it appears
    // at frame 5, frame 10 adds nothing and '!' follows at 15. A hex escape runs on through
    // following hex digits, so a letter from a to f in place of '!' would change the last byte.
    typer->typeText(*label, "\xC3\xA9\xF0\x9F\x98\x80!"); // e-acute, an emoji, '!'
    EXPECT_EQ(label->text, "\xC3\xA9");
    step(5);
    EXPECT_EQ(label->text, "\xC3\xA9\xF0\x9F\x98\x80");
    step(5);
    EXPECT_EQ(label->text, "\xC3\xA9\xF0\x9F\x98\x80") << "the emoji takes two character times";
    step(5);
    EXPECT_EQ(label->text, "\xC3\xA9\xF0\x9F\x98\x80!");
}

TEST_F(Typing, StopsWhenTheLabelIsGone) {
    GameObject& other = GameObject::Create("Other");
    auto& otherLabel = other.AddComponent<engine::Text>();
    typer->typeText(otherLabel, "abc");
    // The typer sits on another object and stays alive, so the run loses its target but not its
    // owner.
    engine::Destroy(&other);
    step(20); // nothing resumes into the destroyed label
    EXPECT_EQ(label->text, "");
}

class Survivor : public flow_testing::FlowTest {};

TEST_F(Survivor, OnlyTheFirstCarrierOfARunSurvives) {
    for (const char* scene : {"One", "Two"})
        engine::SceneManager::registerScene(scene, [scene](engine::Scene&, std::string&) {
            // The object's name carries the scene's name, which lets the checks tell the two
            // carriers apart.
            GameObject::Create(std::string("Keeper") + scene).AddComponent<game::DontDestroyOnLoad>();
            return true;
        });
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("One"));
    EXPECT_TRUE(log->contains("Dont destroy : KeeperOne"));
    engine::SceneManager::LoadScene("Two");
    // LoadScene takes effect in a later frame, unlike LoadSceneNow, so frames must run before the
    // result is checked.
    frames(2);
    EXPECT_TRUE(log->contains("Dont destroy : KeeperTwo"));
    EXPECT_NE(GameObject::Find("KeeperOne"), nullptr);
    EXPECT_EQ(GameObject::Find("KeeperTwo"), nullptr);
    engine::SceneManager::LoadScene("One");
    frames(2);
    // The reloaded scene builds a second "KeeperOne", so a lookup by name could not tell old from
    // new; the count can.
    EXPECT_EQ(engine::FindObjectsOfType<game::DontDestroyOnLoad>().size(), 1u);
}

} // namespace
