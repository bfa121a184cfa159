// The tutorial of level 1 played through the real controls: the joystick, the look area, the car
// trigger, the fire button and taps on the HUD, each bound in the scene to its step; steps out of
// order change nothing, and the ninth ends the level.
#include "combat_fixture.hpp"

#include <array>

#include "game/combat/missions.hpp"
#include "game/combat/tutorial.hpp"
#include "game/progress/preferences.hpp"
#include "platform/input/controls.hpp"
#include "platform/ui/ui.hpp"

namespace {

using combat_testing::LevelOptions;
using engine::Controls;

class TutorialSteps : public combat_testing::CombatTest {
protected:
    game::Tutorial& tutorial() { return *object("Tutorial").GetComponent<game::Tutorial>(); }
    int panelShown() {
        int shownAt = -1, count = 0;
        for (int k = 0; k < 9; ++k)
            if (shown("Hud/Tutorial" + std::to_string(k))) {
                shownAt = k;
                ++count;
            }
        return count > 1 ? -2 : shownAt;
    }
    void tap(const char* button) {
        const int i = index(button);
        ASSERT_GE(i, 0) << button;
        const auto hit =
            engine::UI::pressAt({100.0f + 100.0f * static_cast<float>(i), 650}, Controls::screenSize());
        EXPECT_EQ(hit.result, engine::UI::PressResult::Pressed) << button;
        frames(1);
    }
    static int index(const std::string& button) {
        const char* names[] = {"Aim", "HealthInfo", "Briefing", "Key", "Radar"};
        for (int i = 0; i < 5; ++i)
            if (button == names[i]) return i;
        return -1;
    }
    // A short push of the joystick (forward) or a drag on the look area (to the right).
    void pushStick(int frameCount) {
        Controls::touchDown(1, combat_testing::kStick);
        Controls::touchMove(1, combat_testing::kStick + glm::vec2(0, 80));
        frames(frameCount);
        Controls::touchUp(1, combat_testing::kStick + glm::vec2(0, 80));
        frames(1);
    }
    void dragLook() {
        Controls::touchDown(2, combat_testing::kLook);
        frames(1);
        Controls::touchMove(2, combat_testing::kLook + glm::vec2(40, 0));
        frames(1);
        Controls::touchUp(2, combat_testing::kLook + glm::vec2(40, 0));
        frames(1);
    }
    void pressFire() {
        Controls::touchDown(3, combat_testing::kFire);
        frames(2);
        Controls::touchUp(3, combat_testing::kFire);
        frames(1);
    }
    // The step just done: its panel is gone at once, the next one shows a second later.
    void expectAdvanced(int done) {
        EXPECT_EQ(tutorial().count, done + 1);
        EXPECT_EQ(panelShown(), -1) << "panel " << done << " closed";
        seconds(0.9);
        EXPECT_EQ(panelShown(), -1);
        seconds(0.15);
        if (done < 8) {
            EXPECT_EQ(panelShown(), done + 1);
        }
    }
};

TEST_F(TutorialSteps, NineStepsThroughTheControlsEndTheLevel) {
    LevelOptions o;
    o.level = 1;
    o.mission = 0; // Mission1
    o.tutorial = true;
    play(o);
    EXPECT_EQ(panelShown(), 0);

    // Out of order: the radar tap and the fire button before their panels change nothing.
    tap("Radar");
    pressFire();
    EXPECT_EQ(tutorial().count, 0);
    EXPECT_EQ(panelShown(), 0);

    pushStick(2);
    EXPECT_TRUE(log->contains("First Click1"));
    expectAdvanced(0);

    pushStick(1); // the move again: logged, not a step
    EXPECT_EQ(log->count("First Click1"), 2u);
    EXPECT_EQ(tutorial().count, 1);

    dragLook();
    expectAdvanced(1);

    // Walking into the car's trigger.
    Controls::touchDown(1, combat_testing::kStick);
    Controls::touchMove(1, combat_testing::kStick + glm::vec2(0, 80));
    ASSERT_TRUE(until([&] { return tutorial().count == 3; }, 4)) << soldier().transform().localPosition().z;
    Controls::touchUp(1, combat_testing::kStick + glm::vec2(0, 80));
    expectAdvanced(2);

    tap("Aim");
    expectAdvanced(3);
    pressFire();
    expectAdvanced(4);
    tap("HealthInfo");
    expectAdvanced(5);
    tap("Briefing");
    expectAdvanced(6);
    tap("Key");
    expectAdvanced(7);
    EXPECT_FALSE(match().isCompleted);
    tap("Radar");
    EXPECT_EQ(tutorial().count, 9);
    seconds(0.9);
    EXPECT_FALSE(match().isCompleted) << "the mission is reported a second after the last step";
    seconds(0.15);
    EXPECT_TRUE(match().isCompleted);
    EXPECT_TRUE(shown("LevelCompletePanel"));
    EXPECT_EQ(game::Preferences::Instance().LevelUnlock(), 2);
    tap("Radar");
    seconds(2);
    EXPECT_EQ(log->count("Level Complete Fun"), 1u);
}

// Moving and looking at once: the look lands in the second before its panel shows, and is not taken
// as the step; nor is the last step taken early, so the mission hears of the end once (a hunt of two
// targets here, which a second report would win).
TEST_F(TutorialSteps, AStepBeforeItsPanelShowsIsIgnored) {
    LevelOptions o;
    o.level = 1;
    o.mission = 5; // Mission6
    o.soldiers = 2;
    o.tutorial = true;
    play(o);
    pushStick(2);
    EXPECT_EQ(tutorial().count, 1);
    dragLook();
    EXPECT_EQ(tutorial().count, 1) << "panel 1 has not shown yet";
    seconds(1.05);
    EXPECT_EQ(panelShown(), 1);
    dragLook();
    expectAdvanced(1);

    // Straight on to the end, each operation once its panel shows; the radar is tapped in the wait
    // after the mission key as well, before its own panel.
    auto& t = tutorial();
    using Step = void (game::Tutorial::*)();
    const std::array<Step, 6> steps = {&game::Tutorial::PickUpCar,   &game::Tutorial::GunAimSet,
                                       &game::Tutorial::ShootFire,   &game::Tutorial::PlayerHealth,
                                       &game::Tutorial::MissionHelp, &game::Tutorial::MissionKey};
    for (int k = 2; k < 8; ++k) {
        ASSERT_EQ(panelShown(), k);
        (t.*steps.at(k - 2))();
        EXPECT_EQ(t.count, k + 1);
        seconds(0.5);
        t.Radar();
        EXPECT_EQ(t.count, k + 1) << "the radar before its panel";
        seconds(0.55);
    }
    EXPECT_EQ(panelShown(), 8);
    t.Radar();
    EXPECT_EQ(t.count, 9);
    seconds(3);
    auto& mission = *object("LevelManager/Level1").GetComponent<game::MissionAI>();
    EXPECT_EQ(mission.enemiesToKill, 1);
    EXPECT_FALSE(match().isCompleted);
}

TEST_F(TutorialSteps, TutorialLevelLostToTheCharactersDeath) {
    LevelOptions o;
    o.level = 1;
    o.mission = 0;
    o.tutorial = true;
    play(o);
    pushStick(2);
    controller().playerDeath();
    seconds(2.05);
    EXPECT_TRUE(match().isOver);
    EXPECT_TRUE(shown("GameOverPanel"));
    EXPECT_FALSE(shown("GamePlayPanel"));
    EXPECT_EQ(game::Preferences::Instance().LevelUnlock(), 1);
    seconds(2.1);
    EXPECT_EQ(adCalls(), (std::vector<std::string>{"ShowSequence(1)", "HideAdMobBannerView",
                                                   "ShowSequence(2)", "ShowBanner"}));
}

TEST_F(TutorialSteps, OtherLevelsShowTheFirstPanelOnly) {
    LevelOptions o;
    o.level = 6;
    o.mission = 0;
    o.tutorial = true;
    play(o);
    EXPECT_EQ(panelShown(), 0);
    pushStick(2);
    EXPECT_TRUE(log->contains("First Click6"));
    EXPECT_EQ(tutorial().count, 0);
    seconds(1.5);
    EXPECT_EQ(panelShown(), 0);
}

} // namespace
