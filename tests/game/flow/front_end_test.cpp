// The level map's lock pass and developer switches, and the character selection, on the real scenes.
#include "flow_fixture.hpp"

#include "game/progress/preferences.hpp"
#include "platform/ui/ui.hpp"

namespace {

using engine::SceneManager;
using engine::UI;
using game::Preferences;

// Runs the level map and the character selection from the real content build list and checks what
// a player can tap, see and start. LevelMap tests set preferences, load the scene, optionally
// change switches on the map, and then run the first frame, in which the locks are set.
// CharacterSelection tests open the scene and step through the characters, comparing the shared
// PlayerNumber with what is on screen. Preferences have to be stored before the scene's first
// frame, since that is when they shape the screen.
class LevelMap : public flow_testing::FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        installRealContent();
    }
    // Loads the level map without running its first frame.
    game::LevelSelection& load() {
        // The lock pass belongs to the first frame, so a caller can still set Reset, UnlockAll or
        // the lock pictures on the returned map and have them count.
        EXPECT_TRUE(SceneManager::LoadSceneNow("LevelSelection"));
        auto* map = engine::FindObjectOfType<game::LevelSelection>();
        EXPECT_NE(map, nullptr);
        return *map;
    }
    // Which buttons react to taps, as a string of 0/1 in level order.
    static std::string reacting(const game::LevelSelection& map) {
        std::string s;
        for (auto& b : map.levels)
            s += b && b->canBePressed() ? '1' : '0';
        return s;
    }
    static engine::GameObject& lockOf(const engine::Button& b) {
        return b.transform().Find("lock")->gameObject();
    }
};

TEST_F(LevelMap, LockPassFollowsLevelUnlock) {
    struct Case {
        int levelUnlock;
        const char* reacting;
    };
    // Level n reacts when n is at most LevelUnlock: 3 opens levels 1 to 3. A value above the ten
    // levels, such as 14, opens them all, and 0 locks even level 1.
    const Case cases[] = {{1, "1000000000"},  {3, "1110000000"},  {9, "1111111110"},
                          {10, "1111111111"}, {14, "1111111111"}, {0, "0000000000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("LevelUnlock " + std::to_string(c.levelUnlock));
        Preferences::Instance().SetLevelUnlock(c.levelUnlock);
        auto& map = load();
        frames(1);
        ASSERT_EQ(map.levels.size(), 10u);
        EXPECT_EQ(reacting(map), c.reacting);
        for (size_t k = 0; k < map.levels.size(); ++k) {
            auto& lock = lockOf(*map.levels[k]);
            // The expected string serves twice: a '0' means both that the button ignores taps and
            // that its lock picture is shown.
            const bool locked = c.reacting[k] == '0';
            EXPECT_EQ(lock.activeSelf(), locked) << "level " << k + 1;
            if (locked) {
                ASSERT_NE(lock.GetComponent<engine::Image>()->sprite, nullptr);
                EXPECT_EQ(lock.GetComponent<engine::Image>()->sprite->path, "ui/lock.png");
            }
        }
    }
}

TEST_F(LevelMap, LockedButtonIgnoresTapsAndUnlockedOneStartsItsLevel) {
    Preferences::Instance().SetLevelUnlock(3);
    load();
    frames(1);
    EXPECT_EQ(UI::press("LevelSelection/LevelMap/Level4"), UI::PressResult::Disabled);
    // The refused tap must leave the chosen level at 1; the next press then moves it to 3.
    EXPECT_EQ(Preferences::Instance().Level(), 1);
    EXPECT_EQ(UI::press("LevelSelection/LevelMap/Level3"), UI::PressResult::Pressed);
    // Read from the store and not through Preferences, to show that the value has already been
    // written there.
    EXPECT_EQ(engine::KeyValueStore::Default().GetInt("level"), 3) << "saved at once";
    EXPECT_TRUE(game::ActivityIndicator::running());
    frames(1);
    EXPECT_EQ(activeScene(), "LoadingScene");
}

TEST_F(LevelMap, UnlockAllLeavesTheLastLocked) {
    auto& map = load();
    // Has to be set between load() and the first frame, because the lock pass reads it there.
    map.UnlockAll = true;
    frames(1);
    // The switch raises the stored unlock value to 9, not 10, so the tenth button stays locked.
    EXPECT_EQ(Preferences::Instance().LevelUnlock(), 9);
    EXPECT_EQ(reacting(map), "1111111110");
}

TEST_F(LevelMap, ResetWinsOverUnlockAll) {
    Preferences::Instance().SetLevelUnlock(6);
    Preferences::Instance().SetPlayer1(1);
    engine::KeyValueStore::Default().SetInt("PolicyAgreed", 1);
    auto& map = load();
    map.Reset = true;
    map.UnlockAll = true;
    frames(1);
    // With the key gone from the store, 1 is the default that the getter returns; reading it does
    // not create the key, as the last check shows.
    EXPECT_EQ(Preferences::Instance().LevelUnlock(), 1);
    EXPECT_EQ(Preferences::Instance().Player1(), 0);
    EXPECT_EQ(reacting(map), "1000000000");
    EXPECT_FALSE(engine::KeyValueStore::Default().HasKey("PolicyAgreed"));
    EXPECT_FALSE(engine::KeyValueStore::Default().HasKey("levelUnlock")) << "no defaults written back";
}

TEST_F(LevelMap, MultipleLockPicturesPerButton) {
    // Leaves levels 9 and 10 locked, at indexes 8 and 9, the two cases the picture list has to
    // cover.
    Preferences::Instance().SetLevelUnlock(8);
    auto& map = load();
    map.multipleLocks = true;
    // Nine entries for ten buttons: index 8 has its own picture and index 9 is past the end. The
    // null entries belong to levels 2 to 8, which are unlocked here.
    map.multipleLockSprite = {
        engine::Sprite::load("ui/level_1.png"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        engine::Sprite::load("ui/level_9.png")};
    frames(1);
    EXPECT_EQ(lockOf(*map.levels[8]).GetComponent<engine::Image>()->sprite->path, "ui/level_9.png");
    // No picture for button 10: the single lock picture stands in.
    EXPECT_EQ(lockOf(*map.levels[9]).GetComponent<engine::Image>()->sprite->path, "ui/lock.png");
}

TEST_F(LevelMap, OpensWithBannerAndEndsWithSequenceZero) {
    // Stands for arriving from a paused game; the map's first frame has to set the clock running
    // again.
    engine::Time::setTimeScale(0);
    load();
    frames(1);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_EQ(adCalls(), (std::vector<std::string>{"ShowBanner", "ShowSequence(0)"}));
    EXPECT_EQ(UI::press("LevelSelection/Back"), UI::PressResult::Pressed);
    frames(1);
    EXPECT_EQ(activeScene(), "MainMenu");
}

class CharacterSelection : public flow_testing::FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        installRealContent();
    }
    void open() {
        ASSERT_TRUE(SceneManager::LoadSceneNow("CharacterSelection"));
        frames(1);
        sel = engine::FindObjectOfType<game::SelectionHandler>();
        ASSERT_NE(sel, nullptr);
    }
    // Index of the only active child, or -1.
    static int shown(const engine::Ref<engine::GameObject>& parent) {
        int found = -1;
        for (size_t i = 0; i < parent->transform().childCount(); ++i)
            if (parent->transform().GetChild(i)->gameObject().activeSelf()) {
                // A second active child gives -2, which matches no character index, so two
                // overlapping models or spec sheets fail the check.
                if (found != -1) return -2;
                found = static_cast<int>(i);
            }
        return found;
    }
    // PlayerNumber, the model, the specs, the start button and the text have to change together;
    // checking them in one place catches a step that updates just some of them.
    void expectShown(int character, bool startable, const std::string& text) {
        EXPECT_EQ(game::SelectionHandler::PlayerNumber, character);
        EXPECT_EQ(shown(sel->parentPlayer), character);
        EXPECT_EQ(shown(sel->parentSpecs), character);
        EXPECT_EQ(sel->startButton->GetComponent<engine::Button>()->interactable, startable);
        EXPECT_EQ(sel->information->text, text);
    }
    game::SelectionHandler* sel = nullptr;
};

TEST_F(CharacterSelection, WrapsAroundAndShowsLockTexts) {
    // PlayerNumber is static and outlives the scene, so opening the screen has to put it back to
    // 0.
    game::SelectionHandler::PlayerNumber = 2; // left over from an earlier visit
    open();
    expectShown(0, true, "");
    // Three characters, 0 to 2: stepping back from 0 wraps to 2, and stepping on from 2 wraps to
    // 0.
    ASSERT_EQ(UI::press("Selection/Previous"), UI::PressResult::Pressed);
    expectShown(2, false, "Unlocks at level 7");
    // A locked character reports NotInteractable, while a locked level button reports Disabled;
    // the two screens block taps in different ways.
    EXPECT_EQ(UI::press("Selection/Start"), UI::PressResult::NotInteractable);
    ASSERT_EQ(UI::press("Selection/Next"), UI::PressResult::Pressed);
    expectShown(0, true, "");
    ASSERT_EQ(UI::press("Selection/Next"), UI::PressResult::Pressed);
    expectShown(1, false, "Unlocks at level 3");
    ASSERT_EQ(UI::press("Selection/Next"), UI::PressResult::Pressed);
    ASSERT_EQ(UI::press("Selection/Next"), UI::PressResult::Pressed);
    expectShown(0, true, "");
}

TEST_F(CharacterSelection, UnlockedCharactersCanStart) {
    // The Player1 and Player2 flags free characters 1 and 2; character 0 needs no flag.
    Preferences::Instance().SetPlayer1(1);
    Preferences::Instance().SetPlayer2(1);
    open();
    sel->next();
    expectShown(1, true, "");
    sel->next();
    expectShown(2, true, "");
    ASSERT_EQ(UI::press("Selection/Start"), UI::PressResult::Pressed);
    frames(1);
    EXPECT_EQ(activeScene(), "LevelSelection");
    // The value survives the change of scene because it is static, not part of the selection
    // object.
    EXPECT_EQ(game::SelectionHandler::PlayerNumber, 2) << "kept for the game scene";
}

TEST_F(CharacterSelection, BackGoesToMainMenu) {
    open();
    ASSERT_EQ(UI::press("Selection/Back"), UI::PressResult::Pressed);
    frames(1);
    EXPECT_EQ(activeScene(), "MainMenu");
}

} // namespace
