// Keyboard and controller navigation over the shipped screens, as the window drives it: arrows (or
// the stick) move the focus, Enter (or A) presses, Escape (or B) goes back, all under the rules of a
// tap. A table of screens and key sequences to the button each reaches, and Escape's meaning on
// each screen.
#include <gtest/gtest.h>

#include <functional>

#include "game/flow/game_manager.hpp"
#include "game/flow/screens.hpp"
#include "game/flow/settings.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/ui/navigation.hpp"
#include "platform/ui/toast.hpp"
#include "support/briefings_seen.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;
using Dir = UiNavigation::Direction;

namespace {

const glm::vec2 kScreen{1280, 720};

class ContentNavigation : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        refuseDownloads(); // no cross promotion takes the focus, whatever serves the feed port
        game::GameSettings::setPath((dir() / "settings.json").string());
        game::SelectionHandler::PlayerNumber = 0;
        UiNavigation::clearFocus();
        Toast::clear();
        testing_support::markBriefingsSeen();
        std::string err;
        ASSERT_TRUE(SceneLoader::installBuildList("build.json", err)) << err;
    }
    void TearDown() override {
        UiNavigation::clearFocus();
        Toast::clear();
        game::GameSettings::setPath("");
        EngineTest::TearDown();
    }
    void open(const std::string& scene, const std::vector<std::string>& presses = {}) {
        // Let destructions queued by the last scene's load run first: loading a scene at once while
        // one is queued is not something the game does (it loads at the end of a frame).
        frames(1);
        std::string err;
        ASSERT_TRUE(SceneManager::LoadSceneNow(scene, &err)) << err;
        frames(2);
        for (const auto& p : presses)
            ASSERT_EQ(UI::press(p), UI::PressResult::Pressed) << p;
        frames(2);
    }
    static std::string activeScene() {
        auto* s = SceneManager::GetActiveScene();
        return s ? s->name() : std::string();
    }
    static std::string focusedPath() {
        Button* b = UiNavigation::focused(kScreen);
        return b ? b->gameObject().path() : std::string("(none)");
    }
};

} // namespace

TEST_F(ContentNavigation, ArrowSequencesReachTheExpectedButton) {
    struct Case {
        const char* scene;
        std::vector<std::string> presses; // set-up presses by path
        std::vector<Dir> keys;
        const char* focused;
    };
    // The first key only places the focus on the screen's default button.
    const std::vector<Case> cases = {
        {"PrivacyPolicy", {}, {Dir::Right}, "PrivacyPolicy/Continue"},
        {"PrivacyPolicy", {}, {Dir::Right, Dir::Left}, "PrivacyPolicy/Quit"},
        {"PrivacyPolicy", {}, {Dir::Right, Dir::Left, Dir::Left}, "PrivacyPolicy/Privacy"},
        {"MainMenu", {}, {Dir::Down}, "MainMenu/Play"},
        {"MainMenu", {}, {Dir::Down, Dir::Down}, "MainMenu/RateUs"},
        {"MainMenu", {}, {Dir::Down, Dir::Down, Dir::Left}, "MainMenu/MoreFun"},
        {"MainMenu", {}, {Dir::Down, Dir::Down, Dir::Right}, "MainMenu/SettingsButton"},
        {"MainMenu", {}, {Dir::Down, Dir::Down, Dir::Down}, "MainMenu/Quit"},
        {"MainMenu", {}, {Dir::Down, Dir::Up}, "MainMenu/Play"}, // nothing above Play: it stays
        {"MainMenu", {"MainMenu/SettingsButton"}, {Dir::Down}, "Settings/Box/Music/Up"},
        {"MainMenu", {"MainMenu/SettingsButton"}, {Dir::Down, Dir::Down}, "Settings/Box/Effects/Up"},
        {"MainMenu", {"MainMenu/SettingsButton"}, {Dir::Down, Dir::Left}, "Settings/Box/Music/Down"},
        {"CharacterSelection", {}, {Dir::Left}, "Selection/Start"},
        {"CharacterSelection", {}, {Dir::Left, Dir::Left}, "Selection/Back"},
        {"CharacterSelection", {}, {Dir::Left, Dir::Up}, "Selection/Next"},
        {"CharacterSelection", {}, {Dir::Left, Dir::Up, Dir::Left}, "Selection/Previous"},
        {"LevelSelection", {}, {Dir::Right}, "LevelSelection/LevelMap/Level1"},
        // Locked levels take the focus too: pressing them says what opens them.
        {"LevelSelection", {}, {Dir::Right, Dir::Right}, "LevelSelection/LevelMap/Level2"},
        {"LevelSelection", {}, {Dir::Right, Dir::Down}, "LevelSelection/LevelMap/Level6"},
        {"LevelSelection", {}, {Dir::Right, Dir::Down, Dir::Down}, "LevelSelection/Back"},
        {"GamePlay", {"HUD/GamePlayPanel/Pause"}, {Dir::Down}, "HUD/PausePanel/Resume"},
        {"GamePlay", {"HUD/GamePlayPanel/Pause"}, {Dir::Down, Dir::Down}, "HUD/PausePanel/Settings"},
        {"GamePlay",
         {"HUD/GamePlayPanel/Pause"},
         {Dir::Down, Dir::Down, Dir::Down},
         "HUD/PausePanel/MainMenu"},
        {"GamePlay", {"HUD/GamePlayPanel/Mission"}, {Dir::Up}, "HUD/MissionPanel/Close"},
        // While the game is played the arrows are the game's: Mission and Pause take no focus.
        {"GamePlay", {}, {Dir::Right}, "(none)"},
        {"GamePlay", {}, {Dir::Up, Dir::Left, Dir::Right}, "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " case ending at " + c.focused);
        UiNavigation::clearFocus();
        open(c.scene, c.presses);
        for (Dir d : c.keys)
            UiNavigation::move(d, kScreen);
        EXPECT_EQ(focusedPath(), c.focused);
    }
}

TEST_F(ContentNavigation, EnterPressesTheFocusedButtonUnderTheRulesOfATap) {
    open("MainMenu");
    UiNavigation::move(Dir::Down, kScreen); // focus on Play
    EXPECT_EQ(UiNavigation::submit(kScreen), UiNavigation::Outcome::Pressed);
    frames(1);
    EXPECT_EQ(activeScene(), "CharacterSelection");

    // A locked character: Enter on Start says why and stays.
    UiNavigation::clearFocus();
    frames(2);
    ASSERT_EQ(UI::press("Selection/Next"), UI::PressResult::Pressed);
    UiNavigation::move(Dir::Left, kScreen);
    ASSERT_EQ(focusedPath(), "Selection/Start");
    EXPECT_EQ(UiNavigation::submit(kScreen), UiNavigation::Outcome::Refused);
    frames(1);
    EXPECT_EQ(activeScene(), "CharacterSelection");
    EXPECT_EQ(Toast::current(), "Unlocks at level 3");

    // A locked level the same way.
    open("LevelSelection");
    UiNavigation::clearFocus();
    UiNavigation::move(Dir::Right, kScreen);
    UiNavigation::move(Dir::Right, kScreen);
    EXPECT_EQ(UiNavigation::submit(kScreen), UiNavigation::Outcome::Refused);
    EXPECT_EQ(Toast::current(), "Complete level 1 to unlock");
    frames(1);
    EXPECT_EQ(activeScene(), "LevelSelection");

    // A button under a modal panel is out of reach: with the pause panel up, the HUD's Mission button
    // (hidden with its panel) cannot take the focus, and the first key lands on Resume.
    open("GamePlay", {"HUD/GamePlayPanel/Pause"});
    UiNavigation::setFocus(
        GameObject::FindByPathIncludingInactive("HUD/GamePlayPanel/Mission")->GetComponent<Button>());
    EXPECT_EQ(UiNavigation::submit(kScreen), UiNavigation::Outcome::Nothing);
    EXPECT_EQ(focusedPath(), "HUD/PausePanel/Resume");
}

TEST_F(ContentNavigation, FocusShownAtOnceIsPressedByTheFirstEnterButNeverInPlay) {
    // In keyboard mode the window places the focus every frame: the first Enter acts.
    open("MainMenu");
    UiNavigation::placeFocus(kScreen);
    EXPECT_EQ(focusedPath(), "MainMenu/Play");
    EXPECT_EQ(UiNavigation::submit(kScreen), UiNavigation::Outcome::Pressed);
    frames(1);
    EXPECT_EQ(activeScene(), "CharacterSelection");

    // In play, Enter, Space or A press nothing (Space and A also fire), and a focus set on a HUD
    // button by hand is dropped; Escape still pauses.
    UiNavigation::clearFocus();
    open("GamePlay");
    UiNavigation::placeFocus(kScreen);
    EXPECT_EQ(focusedPath(), "(none)");
    UiNavigation::setFocus(
        GameObject::FindByPathIncludingInactive("HUD/GamePlayPanel/Mission")->GetComponent<Button>());
    EXPECT_EQ(UiNavigation::submit(kScreen), UiNavigation::Outcome::Nothing);
    frames(1);
    GameObject* mission = GameObject::FindByPathIncludingInactive("HUD/MissionPanel");
    ASSERT_NE(mission, nullptr);
    EXPECT_FALSE(mission->activeInHierarchy());
    // Tab or Y opens the briefing, whose Close takes the focus; Escape closes it again.
    EXPECT_EQ(UiNavigation::info(kScreen), UiNavigation::Outcome::Pressed);
    frames(1);
    EXPECT_TRUE(mission->activeInHierarchy());
    UiNavigation::placeFocus(kScreen);
    EXPECT_EQ(focusedPath(), "HUD/MissionPanel/Close");
    EXPECT_EQ(UiNavigation::info(kScreen), UiNavigation::Outcome::Nothing) << "covered by the briefing";
    EXPECT_EQ(UiNavigation::back(kScreen), UiNavigation::Outcome::Pressed);
    frames(1);
    EXPECT_FALSE(mission->activeInHierarchy());

    EXPECT_EQ(UiNavigation::back(kScreen), UiNavigation::Outcome::Pressed);
    frames(1);
    UiNavigation::placeFocus(kScreen);
    EXPECT_EQ(focusedPath(), "HUD/PausePanel/Resume");
    EXPECT_EQ(UiNavigation::info(kScreen), UiNavigation::Outcome::Nothing)
        << "no briefing from the pause panel";
}

TEST_F(ContentNavigation, EscapeMeansBackPauseOrCloseOnEachScreen) {
    struct Case {
        const char* scene;
        std::vector<std::string> presses;
        const char* meaning;
        std::function<void()> check;
    };
    auto active = [](const char* path) {
        GameObject* go = GameObject::FindByPathIncludingInactive(path);
        return go && go->activeInHierarchy();
    };
    const std::vector<Case> cases = {
        {"PrivacyPolicy",
         {},
         "nothing: consent needs a choice",
         [&] { EXPECT_EQ(activeScene(), "PrivacyPolicy"); }},
        {"MainMenu", {}, "nothing", [&] { EXPECT_EQ(activeScene(), "MainMenu"); }},
        {"MainMenu",
         {"MainMenu/SettingsButton"},
         "closes the settings",
         [&] {
             EXPECT_FALSE(active("Settings"));
             EXPECT_EQ(activeScene(), "MainMenu");
         }},
        {"CharacterSelection", {}, "back to the main menu", [&] { EXPECT_EQ(activeScene(), "MainMenu"); }},
        {"LevelSelection", {}, "back to the main menu", [&] { EXPECT_EQ(activeScene(), "MainMenu"); }},
        {"GamePlay",
         {},
         "pauses",
         [&] {
             EXPECT_TRUE(active("HUD/PausePanel"));
             EXPECT_EQ(Time::timeScale(), 0.0f);
         }},
        {"GamePlay",
         {"HUD/GamePlayPanel/Pause"},
         "resumes",
         [&] {
             EXPECT_FALSE(active("HUD/PausePanel"));
             EXPECT_TRUE(active("HUD/GamePlayPanel"));
             EXPECT_EQ(Time::timeScale(), 1.0f);
         }},
        {"GamePlay",
         {"HUD/GamePlayPanel/Pause", "HUD/PausePanel/Settings"},
         "closes the settings, still paused",
         [&] {
             EXPECT_FALSE(active("HUD/Settings"));
             EXPECT_TRUE(active("HUD/PausePanel"));
             EXPECT_EQ(Time::timeScale(), 0.0f);
         }},
        {"GamePlay",
         {"HUD/GamePlayPanel/Mission"},
         "closes the briefing",
         [&] {
             EXPECT_FALSE(active("HUD/MissionPanel"));
             EXPECT_EQ(Time::timeScale(), 1.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + ": Escape " + c.meaning);
        UiNavigation::clearFocus();
        open(c.scene, c.presses);
        UiNavigation::back(kScreen);
        frames(1);
        c.check();
    }
}
