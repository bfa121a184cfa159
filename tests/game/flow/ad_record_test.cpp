// The ad calls of the real flow reaching the real controller and the simulated ad clients: nothing
// touches an ad network before consent, and the sequences are asked for in the order of the screens.
#include "flow_fixture.hpp"

#include "ads/mediation/merrow_sdk.hpp"
#include "game/flow/game_manager.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/simulated_ads.hpp"
#include "platform/ui/ui.hpp"

namespace {

using engine::SceneManager;
using engine::UI;

// Walks the front end from the consent screen to the end of a level, with simulated ad clients
// standing in for the networks. What reached the clients is read from their record, and what the
// controller chose from its decision journal. The clients go in after the base fixture is up and
// come out before it goes down. Each step relies on the scene the previous one reached.
class FlowAds : public flow_testing::FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        engine::MainThread::drain();
        engine::SimulatedAdsSettings s;
        s.analyticsFile = "";
        s.autoCloseSeconds = 0.5;
        // Every network fills every request after the same short delay, so the result does not
        // hang on chance.
        for (auto& n : s.networks) {
            n.delaySeconds = 0.05;
            n.fillProbability = 1.0;
        }
        sim = &engine::AdClients::installSimulated(s);
        // A fixed frame length keeps ad timing independent of the machine: the 0.05 s delay is
        // three frames and the 0.5 s auto-close is thirty.
        engine::AdClients::setFrameClock([] { return 1.0 / 60.0; });
    }
    void TearDown() override {
        engine::AdClients::reset();
        engine::MainThread::drain();
        FlowTest::TearDown();
    }
    void press(const std::string& path) { ASSERT_EQ(UI::press(path), UI::PressResult::Pressed) << path; }
    engine::SimulatedAds* sim = nullptr;
};

TEST_F(FlowAds, NoNetworkBeforeConsentThenSequencesInScreenOrder) {
    installRealContent();
    ASSERT_TRUE(SceneManager::LoadSceneNow(0));
    frames(30);
    EXPECT_EQ(ads::MerrowSdk::Instance(), nullptr);
    press("PrivacyPolicy/Continue");
    frames(2);
    // Stays inside the splash's 3 s wait; the further second below takes it past the end.
    seconds(2.5);
    ASSERT_EQ(activeScene(), "Splash");
    EXPECT_EQ(sim->record().size(), 0u) << "no ad client is touched before the main menu";

    seconds(1);
    ASSERT_EQ(activeScene(), "MainMenu");
    frames(10);
    ads::MerrowSdk* sdk = ads::MerrowSdk::Instance();
    ASSERT_NE(sdk, nullptr);
    EXPECT_GT(sim->record().size(), 0u);
    EXPECT_EQ(sdk->admobBannerPosition, engine::AdPosition::Top) << "the menu anchors the banner on top";

    press("MainMenu/Play");
    frames(2);
    press("Selection/Start");
    frames(10);
    press("LevelSelection/LevelMap/Level1");
    frames(2);
    seconds(3.2);
    ASSERT_EQ(activeScene(), "GamePlay");
    EXPECT_EQ(ads::MerrowSdk::Instance(), sdk) << "the controller survives the loads";
    frames(5);
    game::GameManager::Instance->btn_pause();
    game::GameManager::Instance->btn_resume();
    game::GameManager::Instance->LevelComplete();
    seconds(2.8); // the pause's ad stood the game still for its half second

    std::vector<int> ids;
    for (auto& d : sdk->decisionJournal())
        ids.push_back(d.sequenceId);
    // The whole list is compared, so a missing, repeated or swapped request fails. The level map
    // asks for 0 and the game scene for 1; the 2s belong to the pause and level-end steps.
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 2}));
}

} // namespace
