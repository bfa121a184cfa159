// The training level as shipped, played the way a new player plays it: the first steps with the keys'
// axes, no zombie before the shot has been taught, the shot taught only by a hit on a practice dummy,
// and panels that leave the soldier and the next marker in view. Also the HUD's words on the other
// levels: the briefing that opens by itself the first time each level is played, and the mission clock.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "game/combat/missions.hpp"
#include "game/combat/player.hpp"
#include "game/combat/shooting.hpp"
#include "game/combat/tutorial.hpp"
#include "game/combat/zombies.hpp"
#include "game/flow/briefing.hpp"
#include "game/flow/game_manager.hpp"
#include "game/flow/screens.hpp"
#include "game/progress/preferences.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/input/input.hpp"
#include "platform/render/camera.hpp"
#include "platform/services/application.hpp"
#include "platform/store/key_value_store.hpp"
#include "platform/ui/ui.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;
using json = nlohmann::json;

namespace {

glm::vec3 vec(const json& j) {
    return {j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>()};
}

float flatDistance(glm::vec3 a, glm::vec3 b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

class Training : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string err;
        ASSERT_TRUE(SceneLoader::installBuildList("build.json", err)) << err;
        std::ifstream in(Paths::content("levels.json"));
        ASSERT_TRUE(in) << "content/levels.json";
        steps = json::parse(in).at("levels").at(0).at("tutorial");
        ASSERT_EQ(steps.size(), 9u);
    }
    void TearDown() override {
        Input::reset();
        EngineTest::TearDown();
    }

    // Loads the game scene on level `k` (first play: its briefing opens) and closes the briefing.
    void play(int k) {
        game::Preferences::Instance().SetLevelUnlock(k);
        game::Preferences::Instance().SetLevel(k);
        game::SelectionHandler::PlayerNumber = 0;
        std::string err;
        ASSERT_TRUE(SceneManager::LoadSceneNow("GamePlay", &err)) << err;
        frames(3);
        ASSERT_TRUE(briefingOpen()) << "the briefing opens the first time the level is played";
        briefing().btnCloseBriefing();
        frames(1);
    }
    static bool briefingOpen() {
        GameObject* panel = GameObject::FindByPathIncludingInactive("HUD/MissionPanel");
        return panel && panel->activeInHierarchy();
    }
    static game::MissionUI& briefing() { return *FindObjectOfType<game::MissionUI>(); }
    static GameObject& soldier() { return *game::PlayerManager::player.get(); }
    static game::PlayerController& controller() { return *game::PlayerController::Instance_PlayerController; }
    static game::Tutorial& tutorial() {
        return *GameObject::FindByPathIncludingInactive("LevelManager/Level1/Tutorial")
                    ->GetComponent<game::Tutorial>();
    }
    static game::CompleteProject::PlayerShooting& gun() {
        return *soldier().GetComponentInChildren<game::CompleteProject::PlayerShooting>();
    }
    static Transform& zombies() {
        return GameObject::FindByPathIncludingInactive("LevelManager/Level1/EnemyParent")->transform();
    }
    static int zombiesOn() {
        int n = 0;
        for (size_t i = 0; i < zombies().childCount(); ++i)
            n += zombies().GetChild(i)->gameObject().activeSelf() ? 1 : 0;
        return n;
    }
    static GameObject& dummy(int i) {
        return *GameObject::FindByPathIncludingInactive("LevelManager/Level1/Tutorial/Dummies/Dummy" +
                                                        std::to_string(i + 1));
    }
    static float yawTo(glm::vec3 point) {
        const glm::vec3 d = point - soldier().transform().position();
        return glm::degrees(std::atan2(d.x, d.z));
    }
    static float yawError(glm::vec3 point) {
        const glm::vec3 f = soldier().transform().forward();
        float e = yawTo(point) - glm::degrees(std::atan2(f.x, f.z));
        while (e > 180)
            e -= 360;
        while (e < -180)
            e += 360;
        return e;
    }
    static void face(glm::vec3 point) { soldier().transform().setEulerAngles({0, yawTo(point), 0}); }

    // Walks to `point` with the keys' axes only: the turn key (Mouse X) until it lies ahead, forward
    // (Vertical) while it does. Stops when `done` holds or after `maxSeconds`.
    bool walkTo(glm::vec3 point, const std::function<bool()>& done, double maxSeconds) {
        for (int f = 0; f < static_cast<int>(maxSeconds * 60); ++f) {
            if (done()) break;
            const float e = yawError(point);
            Input::setAxis("Mouse X", std::abs(e) > 3 ? (e > 0 ? 1.0f : -1.0f) : 0.0f);
            Input::setAxis("Vertical", std::abs(e) < 25 ? 1.0f : 0.0f);
            frames(1);
            EXPECT_EQ(controller().storedHealth, controller().playerHealthPoints) << "the soldier was hurt";
        }
        Input::setAxis("Mouse X", 0);
        Input::setAxis("Vertical", 0);
        frames(1);
        return done();
    }
    // Holds the fire button for `s` seconds.
    void fire(double s) {
        Input::setButton("Fire1", true);
        seconds(s);
        Input::setButton("Fire1", false);
        frames(2);
    }
    // Up to step k (k's panel on screen) through the step operations, each once its panel shows.
    void stepsUpTo(int k) {
        using Step = void (game::Tutorial::*)();
        const Step ops[] = {&game::Tutorial::CharacterMove, &game::Tutorial::CharacterRotate,
                            &game::Tutorial::PickUpCar, &game::Tutorial::GunAimSet};
        for (int i = 0; i < k; ++i) {
            (tutorial().*ops[i])();
            seconds(1.05);
        }
        ASSERT_EQ(tutorial().count, k);
    }

    json steps;
};

bool shown(const std::string& path) {
    GameObject* go = GameObject::FindByPathIncludingInactive(path);
    return go && go->activeInHierarchy();
}

// From the first panel to the fire step with the keys a player holds, and a long look at the fire
// step's panel: no zombie is switched on and the soldier keeps full health all the while.
TEST_F(Training, TheFirstStepsWithTheKeysMeetNoZombie) {
    play(1);
    auto& t = tutorial();
    auto* spawner = GameObject::FindByPathIncludingInactive("LevelManager/Level1/EnemyController")
                        ->GetComponent<game::EnemyController>();
    ASSERT_TRUE(spawner);
    EXPECT_FALSE(spawner->enabled()) << "held until the shot has been taught";
    EXPECT_TRUE(shown("HUD/TutorialPanels/Step1"));
    seconds(8); // reading the first panel
    EXPECT_EQ(t.count, 0);

    Input::setAxis("Vertical", 1); // W
    frames(3);
    Input::setAxis("Vertical", 0);
    frames(1);
    EXPECT_EQ(t.count, 1);
    seconds(1.1);
    EXPECT_TRUE(shown("HUD/TutorialPanels/Step2"));
    Input::setAxis("Mouse X", 1); // a turn
    frames(3);
    Input::setAxis("Mouse X", 0);
    EXPECT_EQ(t.count, 2);
    seconds(1.1);

    // The car's marker, then the range's, walked to.
    for (int k : {2, 3}) {
        SCOPED_TRACE(steps.at(k).at("method").get<std::string>());
        ASSERT_TRUE(shown("HUD/TutorialPanels/Step" + std::to_string(k + 1)));
        EXPECT_TRUE(walkTo(
            vec(steps.at(k).at("position")), [&] { return t.count == k + 1; }, 30))
            << "stopped " << flatDistance(soldier().transform().position(), vec(steps.at(k).at("position")))
            << " m from the marker";
        seconds(1.1);
    }
    ASSERT_EQ(t.count, 4);
    EXPECT_TRUE(shown("HUD/TutorialPanels/Step5"));
    seconds(40); // a slow reader at the fire step
    EXPECT_EQ(zombiesOn(), 0);
    EXPECT_EQ(controller().storedHealth, controller().playerHealthPoints);
    EXPECT_FALSE(spawner->enabled());
}

// The fire step is done by a hit on a practice dummy only: a shot that meets nothing of the kind, and a
// hit on a zombie, leave it where it is. After the hit the zombies come one by one, the first one
// timeToSpawn seconds later; the dummy stands up again so it can be shot once more.
enum class Shot { Miss, Zombie, Target };
struct FireStepCase {
    const char* name;
    Shot shot;
    bool done;
};
void PrintTo(const FireStepCase& c, std::ostream* os) {
    *os << c.name;
}
class TrainingFireStep : public Training, public ::testing::WithParamInterface<FireStepCase> {};

TEST_P(TrainingFireStep, IsDoneByAHitOnAPracticeTarget) {
    const FireStepCase c = GetParam();
    play(1);
    stepsUpTo(4);
    const glm::vec3 range = vec(steps.at(3).at("position")) + glm::vec3(0, 0.02f, 0);
    const glm::vec3 target = dummy(1).transform().position();
    soldier().transform().setPosition(range);
    const int shotsBefore = gun().shotsFired;
    game::ZombHealth* zombie = nullptr;
    if (c.shot == Shot::Miss) {
        face(range + (range - target)); // away from the range
    } else if (c.shot == Shot::Zombie) {
        // A zombie switched on by hand, with the soldier a few metres from it.
        GameObject& z = zombies().GetChild(0)->gameObject();
        z.SetActive(true);
        frames(1);
        zombie = z.GetComponent<game::ZombHealth>();
        const glm::vec3 at = z.transform().position();
        soldier().transform().setPosition(at + glm::normalize(target - at) * 6.0f + glm::vec3(0, 0.02f, 0));
        face(at);
    } else {
        face(target);
    }
    frames(2);
    const int zombieHealth = zombie ? zombie->ZombHealthPoint : 0;
    fire(0.1);
    EXPECT_GT(gun().shotsFired, shotsBefore);
    if (zombie) {
        EXPECT_LT(zombie->ZombHealthPoint, zombieHealth) << "the zombie was hit";
    }
    EXPECT_EQ(tutorial().count, c.done ? 5 : 4);
    EXPECT_EQ(dummy(1).GetComponent<game::ShootableTarget>()->isDead, c.done);
    if (c.done) {
        const float spawn = GameObject::FindByPathIncludingInactive("LevelManager/Level1/EnemyController")
                                ->GetComponent<game::EnemyController>()
                                ->timeToSpawn;
        seconds(spawn - 0.2);
        EXPECT_EQ(zombiesOn(), 0);
        seconds(0.3);
        EXPECT_EQ(zombiesOn(), 1) << "the first zombie comes timeToSpawn seconds after the shot";
        seconds(spawn);
        EXPECT_EQ(zombiesOn(), 2);
        EXPECT_FALSE(dummy(1).GetComponent<game::ShootableTarget>()->isDead) << "stood up again";
    } else {
        fire(0.6); // more of the same changes nothing
        EXPECT_EQ(tutorial().count, 4);
        EXPECT_EQ(zombiesOn(), c.shot == Shot::Zombie ? 1 : 0);
    }
}
INSTANTIATE_TEST_SUITE_P(Training, TrainingFireStep,
                         ::testing::Values(FireStepCase{"Miss", Shot::Miss, false},
                                           FireStepCase{"HitOnAZombie", Shot::Zombie, false},
                                           FireStepCase{"HitOnATarget", Shot::Target, true}),
                         [](const ::testing::TestParamInfo<FireStepCase>& i) {
                             return std::string(i.param.name);
                         });

// Shots at the dummies before the fire step (the range is in sight from the aim marker) do not use
// them up: each stands again, and the step is still done by the next hit.
TEST_F(Training, DummiesShotTooEarlyStandAgain) {
    play(1);
    stepsUpTo(3);
    const glm::vec3 range = vec(steps.at(3).at("position")) + glm::vec3(0, 0.5f, 0);
    soldier().transform().setPosition(range - glm::vec3(0, 0.48f, 0)); // the aim marker: step 3 done
    frames(2);
    for (int i = 0; i < 3; ++i) {
        face(dummy(i).transform().position());
        frames(1);
        fire(0.1);
        EXPECT_TRUE(dummy(i).GetComponent<game::ShootableTarget>()->isDead) << "dummy " << i + 1;
    }
    EXPECT_EQ(tutorial().count, 4) << "hits before the fire step's panel are not the step";
    seconds(2.5);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(dummy(i).GetComponent<game::ShootableTarget>()->isDead) << "dummy " << i + 1;
    face(dummy(0).transform().position());
    frames(1);
    fire(0.1);
    EXPECT_EQ(tutorial().count, 5);
}

// Where each panel shows, the soldier (feet to head) and the marker or dummies of that step, seen from
// where the player stands when the panel comes (the previous marker, facing the next), stay outside the
// panel, at every window shape.
TEST_F(Training, PanelsLeaveTheSoldierAndTheNextMarkerInView) {
    play(1);
    const glm::vec3 start = soldier().transform().position();
    glm::vec3 from = start;
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE("step " + std::to_string(k + 1));
        std::vector<glm::vec3> marks;
        if (steps.at(k).contains("position")) marks.push_back(vec(steps.at(k).at("position")));
        if (steps.at(k).contains("targets"))
            for (const json& p : steps.at(k).at("targets"))
                marks.push_back(vec(p) + glm::vec3(0, 1.5f, 0)); // the board
        soldier().transform().setPosition(from);
        if (!marks.empty()) face(marks.front());
        frames(2); // the camera follows
        GameObject* panel =
            GameObject::FindByPathIncludingInactive("HUD/TutorialPanels/Step" + std::to_string(k + 1));
        ASSERT_TRUE(panel);
        for (glm::ivec2 screen : {glm::ivec2(1280, 720), glm::ivec2(800, 600), glm::ivec2(1024, 768),
                                  glm::ivec2(2560, 1080), glm::ivec2(1920, 1200)}) {
            SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y));
            Application::setScreenSize(screen.x, screen.y);
            Camera* camera = Camera::main();
            ASSERT_TRUE(camera);
            const Rect r = UI::screenRectOf(*panel->GetComponent<RectTransform>(), glm::vec2(screen));
            auto covered = [&](glm::vec3 world) {
                const glm::vec3 p = camera->WorldToScreenPoint(world);
                return p.z > 0 && r.contains(glm::vec2(p.x, p.y));
            };
            const glm::vec3 at = soldier().transform().position();
            for (float h : {0.0f, 0.5f, 1.0f, 1.5f, 1.9f})
                EXPECT_FALSE(covered(at + glm::vec3(0, h, 0))) << "the soldier at " << h << " m";
            for (const glm::vec3& m : marks)
                EXPECT_FALSE(covered(m)) << "the marker at " << m.x << ", " << m.z;
        }
        if (steps.at(k).contains("position")) from = vec(steps.at(k).at("position")) + glm::vec3(0, 0.02f, 0);
    }
    Application::setScreenSize(1280, 720);
}

// The briefing opens by itself once per level: the first time each level is played (the game stands
// still until it is closed), not on a replay; the store remembers it across runs.
TEST_F(Training, TheBriefingOpensTheFirstTimeEachLevelIsPlayed) {
    play(2);
    EXPECT_EQ(Time::timeScale(), 1.0f) << "closed: the game runs";
    EXPECT_EQ(KeyValueStore::Default().GetInt(game::MissionUI::briefingSeenKey(2), 0), 1);

    // Level 2 again: no briefing.
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("GamePlay", &err)) << err;
    frames(3);
    EXPECT_FALSE(briefingOpen());
    EXPECT_EQ(Time::timeScale(), 1.0f);

    // Level 3 for the first time: open, the clock of the game stands still until it is closed.
    game::Preferences::Instance().SetLevelUnlock(3);
    game::Preferences::Instance().SetLevel(3);
    ASSERT_TRUE(SceneManager::LoadSceneNow("GamePlay", &err)) << err;
    frames(3);
    EXPECT_TRUE(briefingOpen());
    EXPECT_EQ(Time::timeScale(), 0.0f);
    auto* text = GameObject::FindByPathIncludingInactive("HUD/MissionPanel/Briefing")->GetComponent<Text>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text.rfind("GOAL: ", 0), 0u) << text->text;
    const std::string goal = text->text.substr(0, text->text.find('\n'));
    EXPECT_LT(goal.size(), 50u) << "the goal fits one line: " << goal;

    // A new run of the game reads what the store kept.
    KeyValueStore::Default().Save();
    KeyValueStore::ResetDefaultForTests(storePath());
    EXPECT_EQ(KeyValueStore::Default().GetInt(game::MissionUI::briefingSeenKey(3), 0), 1);
    EXPECT_EQ(KeyValueStore::Default().GetInt(game::MissionUI::briefingSeenKey(4), 0), 0);
}

// The mission clock is captioned "TIME"; the clock goes on below 0 after the match is lost, the label
// stops at 0.
TEST_F(Training, TheMissionClockIsCaptionedAndNeverShowsBelowZero) {
    play(2); // the car against a 30-second clock
    EXPECT_TRUE(shown("HUD/ClockPanel"));
    auto* caption = GameObject::FindByPathIncludingInactive("HUD/ClockPanel/Caption")->GetComponent<Text>();
    auto* time = GameObject::FindByPathIncludingInactive("HUD/ClockPanel/Time")->GetComponent<Text>();
    ASSERT_TRUE(caption && time);
    EXPECT_EQ(caption->text, "TIME");
    seconds(2.05);
    EXPECT_EQ(time->text, "29");
    seconds(35);
    EXPECT_TRUE(game::GameManager::Instance->isOver);
    EXPECT_LT(FindObjectOfType<game::MissionAI>()->timer, -3) << "the clock keeps ticking";
    EXPECT_EQ(time->text, "0");
}

} // namespace
