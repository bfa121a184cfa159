// A script's presses in a window follow the rules of a tap on what is on screen: the full-screen test
// ad keeps them from the menu until its Close is pressed by path, and a panel on top keeps them from
// the buttons underneath. Taps and keys on a locked item show its message.
#include <gtest/gtest.h>

#include "game/flow/settings.hpp"
#include "platform/app/link_overlay.hpp"
#include "platform/app/screen_press.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/simulated_ads.hpp"
#include "platform/services/url_opener.hpp"
#include "platform/ui/navigation.hpp"
#include "platform/ui/toast.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

const glm::vec2 kScreen{1280, 720};

class ScreenPresses : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        game::GameSettings::setPath((dir() / "settings.json").string());
        SimulatedAdsSettings s;
        s.analyticsFile = "";
        s.autoCloseSeconds = 0; // as in a window: the ad stays until closed
        for (auto& n : s.networks) {
            n.delaySeconds = 0.1;
            n.fillProbability = 1.0;
        }
        AdClients::installSimulated(s);
        AdClients::setFrameClock([] { return 1.0 / 60.0; });
        Toast::clear();
        LinkOverlay::close();
        std::string err;
        ASSERT_TRUE(SceneLoader::installBuildList("build.json", err)) << err;
    }
    void TearDown() override {
        AdClients::setFrameClock(nullptr);
        AdClients::reset();
        LinkOverlay::close();
        Toast::clear();
        game::GameSettings::setPath("");
        EngineTest::TearDown();
    }
    static std::string activeScene() {
        auto* s = SceneManager::GetActiveScene();
        return s ? s->name() : std::string();
    }
};

} // namespace

TEST_F(ScreenPresses, TheFullScreenAdKeepsPressesFromTheMenuUntilItsCloseIsPressed) {
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("MainMenu", &err)) << err;
    SimulatedAds* ads = AdClients::simulated();
    ASSERT_NE(ads, nullptr);
    for (int i = 0; i < 600 && !ads->currentlyShowing(); ++i)
        frames(1);
    ASSERT_TRUE(ads->currentlyShowing()) << "the menu's splash ad did not show";

    std::string why;
    EXPECT_EQ(ScreenPress::press("MainMenu/Play", kScreen, &why), UI::PressResult::Blocked);
    EXPECT_EQ(why, "covered by the full-screen ad");
    frames(1);
    EXPECT_EQ(activeScene(), "MainMenu");

    EXPECT_EQ(ScreenPress::press("Ad/Close", kScreen, &why), UI::PressResult::Pressed);
    EXPECT_FALSE(ads->currentlyShowing());
    EXPECT_EQ(ScreenPress::press("Ad/Close", kScreen, &why), UI::PressResult::NotFound);
    // A panel on top: with the settings open, Play underneath is out of reach.
    ASSERT_EQ(ScreenPress::press("MainMenu/SettingsButton", kScreen, &why), UI::PressResult::Pressed) << why;
    frames(1);
    if (ads->currentlyShowing()) ads->closeShownAd();
    EXPECT_EQ(ScreenPress::press("MainMenu/Play", kScreen, &why), UI::PressResult::Blocked);
    EXPECT_EQ(why.rfind("covered by Settings", 0), 0u) << why;
    ASSERT_EQ(ScreenPress::press("Settings/Box/Close", kScreen, &why), UI::PressResult::Pressed) << why;
    if (ads->currentlyShowing()) ads->closeShownAd();
    ASSERT_EQ(ScreenPress::press("MainMenu/Play", kScreen, &why), UI::PressResult::Pressed) << why;
    frames(1);
    EXPECT_EQ(activeScene(), "CharacterSelection");
}

TEST_F(ScreenPresses, ALockedItemSaysWhatOpensItOnATapAndOnAPress) {
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("LevelSelection", &err)) << err;
    frames(2);
    if (auto* ads = AdClients::simulated(); ads && ads->currentlyShowing()) ads->closeShownAd();
    // A tap at the locked level's centre.
    auto* rt = GameObject::FindByPathIncludingInactive("LevelSelection/LevelMap/Level4")
                   ->GetComponent<RectTransform>();
    const Rect r = UI::screenRectOf(*rt, kScreen);
    EXPECT_EQ(UiNavigation::tapAt({r.x + r.width / 2, r.y + r.height / 2}, kScreen),
              UiNavigation::Outcome::Refused);
    EXPECT_EQ(Toast::current(), "Complete level 3 to unlock");
    Toast::clear();
    std::string why;
    EXPECT_EQ(ScreenPress::press("LevelSelection/LevelMap/Level3", kScreen, &why),
              UI::PressResult::NotInteractable);
    EXPECT_EQ(Toast::current(), "Complete level 2 to unlock");
    frames(1);
    EXPECT_EQ(activeScene(), "LevelSelection");
    // The message goes once its time is up.
    seconds(2.5);
    EXPECT_EQ(Toast::current(), "");
}

// A locked level's message belongs to the level map: choosing a level ends it with its screen, and it
// does not come back on the loading screen.
TEST_F(ScreenPresses, ALockedItemsMessageEndsWithItsScreen) {
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("LevelSelection", &err)) << err;
    frames(2);
    if (auto* ads = AdClients::simulated(); ads && ads->currentlyShowing()) ads->closeShownAd();
    std::string why;
    EXPECT_EQ(ScreenPress::press("LevelSelection/LevelMap/Level2", kScreen, &why),
              UI::PressResult::NotInteractable);
    EXPECT_EQ(Toast::current(), "Complete level 1 to unlock");
    EXPECT_EQ(ScreenPress::press("LevelSelection/LevelMap/Level1", kScreen, &why), UI::PressResult::Pressed)
        << why;
    EXPECT_EQ(Toast::current(), "Complete level 1 to unlock") << "still on the level map";
    frames(1);
    ASSERT_EQ(activeScene(), "LoadingScene");
    EXPECT_EQ(Toast::current(), "") << "well inside its 2 seconds, but its screen has gone";
    frames(30);
    EXPECT_EQ(Toast::current(), "");
}

TEST_F(ScreenPresses, TheLinkPanelTakesPressesUntilClosed) {
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("PrivacyPolicy", &err)) << err;
    frames(1);
    LinkOverlay::show("https://www.merrowgames.example/privacy-policy");
    std::string why;
    EXPECT_EQ(ScreenPress::press("PrivacyPolicy/Continue", kScreen, &why), UI::PressResult::Blocked);
    EXPECT_EQ(why, "covered by the link panel");
    // A tap outside Close is the panel's own; on Close it goes.
    EXPECT_TRUE(LinkOverlay::tap({5, 5}, kScreen));
    EXPECT_TRUE(LinkOverlay::showing());
    const Rect close = LinkOverlay::layout(kScreen).close;
    EXPECT_TRUE(LinkOverlay::tap({close.x + close.width / 2, close.y + close.height / 2}, kScreen));
    EXPECT_FALSE(LinkOverlay::showing());
    EXPECT_EQ(ScreenPress::press("PrivacyPolicy/Continue", kScreen, &why), UI::PressResult::Pressed) << why;
}
