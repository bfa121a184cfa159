// The six missions played end to end on a small level through the character's inputs: each kind won
// and lost, with the panels, the unlocked level and the ad calls in order.
#include "combat_fixture.hpp"

#include "game/combat/missions.hpp"
#include "game/progress/preferences.hpp"
#include "platform/core/world.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/ui/ui.hpp"

namespace {

using combat_testing::LevelOptions;
using game::Mission;
using game::MissionAI;
using game::Preferences;

// The ad record is compared as a whole list, so order and repeats count. A match that has begun
// holds these two calls; the longer list below is the same two plus those that follow the end.
const std::vector<std::string> kStart{"ShowSequence(1)", "HideAdMobBannerView"};
const std::vector<std::string> kEnded{"ShowSequence(1)", "HideAdMobBannerView", "ShowSequence(2)",
                                      "ShowBanner"};

class Missions : public combat_testing::CombatTest {
protected:
    // Looked up at each call, so it follows the level loaded by the latest play(). The result is
    // dereferenced unchecked: a level must be loaded first.
    MissionAI& mission() { return *object("LevelManager/Level6").GetComponent<MissionAI>(); }
    // This is the text on the HUD, which can differ from mission().timer: before the first tick it
    // is still "clock", and once time is up it stays "0" while the timer goes negative.
    std::string clock() { return object("Hud/Clock/Timer").GetComponent<engine::Text>()->text; }
    // Objects of that name in the world, switched on or off.
    static int countNamed(const std::string& name) {
        int n = 0;
        engine::World::forEachObject([&](engine::GameObject& go) { n += go.name == name; });
        return n;
    }

    // The match has ended as `won` says, its panel is up, and 2 seconds later the ads have followed.
    void expectEnd(bool won, int unlockAfter) {
        ASSERT_TRUE(match().isCompleted || match().isOver) << logText();
        const Ending e = ending();
        EXPECT_EQ(e.won, won);
        EXPECT_EQ(e.lost, !won);
        EXPECT_EQ(e.completePanel, won);
        EXPECT_EQ(e.overPanel, !won);
        EXPECT_FALSE(e.playPanel);
        EXPECT_EQ(Preferences::Instance().LevelUnlock(), unlockAfter);
        EXPECT_EQ(adCalls(), kStart) << "the ads wait 2 seconds";
        // 0.1 s more than the delay, so that frame rounding cannot leave the ads just short of
        // their time.
        seconds(2.1);
        EXPECT_EQ(adCalls(), kEnded);
        EXPECT_EQ(log->count("Level Complete"), won ? 1u : 0u);
    }
    // Shoots the given object until its target component says it is dead.
    template <class Pred> bool shootUntil(const std::string& path, Pred dead, double maxSeconds = 3) {
        face(object(path).transform().position());
        fire(true);
        const bool ok = until(dead, maxSeconds);
        fire(false);
        return ok;
    }
};

TEST_F(Missions, CarMissionWonByReachingTheCar) {
    LevelOptions o;
    // The option counts from 0 while the names count from 1, so 1 is Mission2 here and 5 is
    // Mission6 further down.
    o.mission = 1; // Mission2
    o.specialCar = true;
    play(o);
    EXPECT_FALSE(shown("Hud/Weapon")) << "the weapon button is hidden";
    EXPECT_TRUE(shown("Hud/Clock")) << "the clock panel shows";
    EXPECT_EQ(clock(), "clock") << "not written on the first frame";
    EXPECT_EQ(mission().timer, 30);
    seconds(0.6);
    EXPECT_TRUE(log->contains("car special assigning"));
    walk(true);
    // The limit of 5 s stays far below the 30 s clock, so the match cannot have ended by time
    // running out. On failure the message shows how far along z the character came.
    ASSERT_TRUE(until([&] { return match().isCompleted; }, 5)) << soldier().transform().position().z;
    walk(false);
    EXPECT_TRUE(log->contains("Mission DOne"));
    // A win moves the unlocked level from 6 to 7; the lost matches in these tests expect it to
    // stay at 6.
    expectEnd(true, 7);
}

TEST_F(Missions, ClockRunsOut) {
    struct Case {
        int mission, seconds;
    };
    // Timeline for 30 seconds: the first tick at 2 s shows 29, the clock shows 1 at 30 s, and the
    // tick at 31 s shows 0 and ends the match. The 120 second mission runs the same way and ends
    // at 121 s.
    for (Case c : {Case{1, 30}, Case{3, 120}}) {
        SCOPED_TRACE(c.seconds);
        // Without these two clears the calls and log lines of the previous case would still be
        // there, and the whole-list and count checks in expectEnd would fail.
        game::AdCalls::clearRecord();
        log->clear();
        LevelOptions o;
        o.mission = c.mission;
        play(o);
        EXPECT_EQ(shown("Hud/Weapon"), c.mission != 1);
        seconds(2.0);
        EXPECT_EQ(clock(), std::to_string(c.seconds - 1)) << "first tick 2 seconds in";
        seconds(c.seconds - 2.0);
        EXPECT_EQ(clock(), "1");
        EXPECT_FALSE(match().isOver);
        seconds(1.0);
        EXPECT_EQ(clock(), "0");
        expectEnd(false, 6);
        seconds(3);
        // expectEnd took 2.1 s and this wait 3 s, so five more ticks have passed since 0. The
        // field goes on down to -5, yet the game over is logged a single time.
        EXPECT_EQ(mission().timer, -5) << "the clock is never cancelled";
        EXPECT_EQ(clock(), "0") << "what the HUD shows stops at 0";
        EXPECT_EQ(log->count("Game Over Fun"), 1u);
    }
}

TEST_F(Missions, ClockStandsStillWhilePaused) {
    LevelOptions o;
    o.mission = 3; // Mission4
    play(o);
    // Long enough for the HUD to hold a number: std::stoi below would throw on the initial
    // "clock". Nine ticks have passed by now, so the text is 120 - 9 = 111, and 110 is expected
    // one second after resuming.
    seconds(10);
    const std::string before = clock();
    match().btn_pause();
    seconds(5);
    EXPECT_EQ(clock(), before);
    match().btn_resume();
    seconds(1);
    EXPECT_EQ(clock(), std::to_string(std::stoi(before) - 1));
}

// Mission3 (sniper, joystick hidden) and Mission6 (hunt): each "Soldier" shot down reports through
// its onDeath; the last one completes the level.
TEST_F(Missions, SoldierHuntsWonByShootingEveryTarget) {
    // Kinds 2 and 5 are Mission3 and Mission6. Both count down the same way, and the joystick
    // check below tells them apart.
    for (int kind : {2, 5}) {
        SCOPED_TRACE(kind);
        game::AdCalls::clearRecord();
        log->clear();
        LevelOptions o;
        o.mission = kind;
        o.soldiers = 3;
        play(o);
        EXPECT_EQ(mission().enemiesToKill, 3);
        EXPECT_EQ(shown("Hud/Joystick"), kind == 5);
        for (int i = 0; i < 3; ++i) {
            const std::string path = "LevelManager/Level6/Soldier" + std::to_string(i);
            auto* target = object(path).GetComponent<game::ShootableTarget>();
            ASSERT_TRUE(shootUntil(path, [&] { return target->isDead; })) << path;
            // With three targets the count goes 2, 1, 0. Checking completion after each one shows
            // that the first two reports leave the match running and that the third completes it
            // at once.
            EXPECT_EQ(mission().enemiesToKill, 2 - i);
            EXPECT_EQ(match().isCompleted, i == 2);
            EXPECT_EQ(log->count("Mission DOne"), i == 2 ? 1u : 0u);
        }
        expectEnd(true, 7);
    }
}

TEST_F(Missions, NoSoldierMeansTheFirstReportWins) {
    LevelOptions o;
    o.mission = 5;
    play(o);
    // The count starts at 0 when the level has no soldiers, so no death will ever report. One
    // direct call must still complete the level instead of waiting for a count that cannot be
    // reached.
    EXPECT_EQ(mission().enemiesToKill, 0);
    mission().MissionDone();
    EXPECT_TRUE(match().isCompleted);
}

TEST_F(Missions, HuntLostInTheKillZone) {
    LevelOptions o;
    o.mission = 5; // Mission6
    o.soldiers = 2;
    o.killZone = true;
    play(o);
    face({20, 0, 0});
    walk(true);
    ASSERT_TRUE(until([&] { return controller().isPlayerDead; }, 6));
    walk(false);
    EXPECT_FALSE(match().isOver) << "the game over comes 2 seconds after the death";
    // The game over comes at 2 s and the ads 2 s after that. At 2.05 s expectEnd still sees the
    // ads waiting, and its own 2.1 s then carry the match past them.
    seconds(2.05);
    expectEnd(false, 6);
}

TEST_F(Missions, SniperLostToTheZombies) {
    LevelOptions o;
    o.mission = 2; // Mission3
    o.soldiers = 1;
    o.zombies = 1;
    o.firstZombie = {0, 0, 4};
    o.damageToPlayer = 60;
    play(o);
    ASSERT_TRUE(until([&] { return controller().isPlayerDead; }, 10)) << controller().storedHealth;
    // The health is not held at 0: the last hit of 60 takes 40 down to -20.
    EXPECT_FLOAT_EQ(controller().storedHealth, -20);
    seconds(2.05);
    expectEnd(false, 6);
}

// Mission5: reaching the spot plants the bomb; 19 seconds later the distance decides.
TEST_F(Missions, BombDecidedByTheDistance) {
    struct Case {
        const char* name;
        // Part of the 19 seconds rather than added to them: it is subtracted from the wait further
        // down, so both cases are checked at the same time after planting.
        double walkAway; // seconds of walking on after planting
        bool won;
    };
    for (Case c : {Case{"stays by the bomb", 0.0, false}, Case{"runs clear", 2.5, true}}) {
        SCOPED_TRACE(c.name);
        game::AdCalls::clearRecord();
        log->clear();
        LevelOptions o;
        o.mission = 4;
        o.bombSpot = true;
        play(o);
        EXPECT_FALSE(shown("Hud/Weapon"));
        walk(true);
        // The flag turns true when the bomb is planted, which makes this moment the zero of the 19
        // second countdown. The level's own bomb object is switched off by then.
        ASSERT_TRUE(until([&] { return mission().once; }, 5));
        EXPECT_FALSE(shown("LevelManager/Level6/_Time_Bomb"));
        seconds(c.walkAway);
        walk(false);
        // Measured from the spot's place at (0, 0, 10) once the character has stopped. This guards
        // the test itself: if the walking speed changed, 2.5 s might no longer carry the character
        // past 8 units.
        const float d = glm::distance(soldier().transform().position(), glm::vec3(0, 0, 10));
        EXPECT_EQ(d >= 8.0f, c.won) << d;
        // Brings the total to 18.5 s since planting, for example 2.5 + 16. The explosion has
        // already given the active debris a Rigidbody, but the match is still undecided; 0.6 s
        // more makes 19.1 s and passes the decision.
        seconds(18.5 - c.walkAway);
        EXPECT_TRUE(object("LevelManager/Level6/Debris/Crate").GetComponent<engine::Rigidbody>());
        EXPECT_FALSE(object("LevelManager/Level6/Debris/Barrel").GetComponent<engine::Rigidbody>())
            << "inactive objects are not thrown";
        EXPECT_FALSE(match().isCompleted || match().isOver);
        seconds(0.6);
        EXPECT_EQ(shown("Hud/Blood"), !c.won);
        expectEnd(c.won, c.won ? 7 : 6);
    }
}

// The line lies at 8 units from the spot where it stands at the decision, 19 seconds after planting.
TEST_F(Missions, BombLineAtEightUnits) {
    struct Case {
        const char* name;
        float gap;           // the character's distance from the planting place, along x
        glm::vec3 spotMoved; // where the spot is carried after the explosion
        bool won;
    };
    const glm::vec3 spot(0, 0, 10);
    // Exactly 8 units wins, so the limit belongs to the winning side. In the last case the
    // character stands at x = 7, which would lose against the old spot, but the spot has moved to
    // x = -3, so the gap is 10.
    for (Case c : {Case{"7.9 units", 7.9f, spot, false}, Case{"8 units", 8.0f, spot, true},
                   Case{"spot carried off to 10 units", 7.0f, spot - glm::vec3(3, 0, 0), true}}) {
        SCOPED_TRACE(c.name);
        game::AdCalls::clearRecord();
        log->clear();
        LevelOptions o;
        o.mission = 4;
        o.bombSpot = true;
        play(o);
        // Plants the bomb without a walk to the spot, so the character can then be put at an exact
        // distance.
        mission().MissionDone();
        ASSERT_TRUE(mission().once);
        soldier().transform().setPosition(spot + glm::vec3(c.gap, 0, 0));
        // Just past the explosion at 15 s, so the spot moves between explosion and decision. The
        // waits add up to 18.95 s, still undecided, and then to 19.05 s, decided, which pins the
        // moment to a tenth of a second.
        seconds(15.05);
        object("LevelManager/Level6/_bombPlacingPosition").transform().setPosition(c.spotMoved);
        seconds(3.9);
        EXPECT_FALSE(match().isCompleted || match().isOver);
        seconds(0.1);
        EXPECT_EQ(shown("Hud/Blood"), !c.won);
        expectEnd(c.won, c.won ? 7 : 6);
    }
}

TEST_F(Missions, BombPlantedOnceAndDecidedWithoutAPlayer) {
    LevelOptions o;
    o.mission = 4;
    o.bombSpot = true;
    play(o);
    auto bomb = std::make_shared<engine::Prefab>();
    bomb->path = "test bomb";
    // The prefab's scale of 2 differs from the expected 1 on purpose: the check below would
    // otherwise pass even if planting left the scale alone.
    bomb->root = {{"name", "PlantedBomb"}, {"scale", {2, 2, 2}}};
    auto boom = std::make_shared<engine::Prefab>();
    boom->path = "test explosion";
    boom->root = {{"name", "Boom"}};
    mission().timeBomb = bomb;
    mission().explosion = boom;
    mission().MissionDone();
    // The second report must change nothing. Without the guard by once there would be two bombs in
    // the count below.
    mission().MissionDone();
    EXPECT_TRUE(mission().once);
    engine::GameObject* planted = engine::GameObject::Find("PlantedBomb");
    ASSERT_NE(planted, nullptr) << "one copy, at the spot, at scale 1";
    EXPECT_EQ(countNamed("PlantedBomb"), 1);
    EXPECT_NEAR(glm::distance(planted->transform().position(), glm::vec3(0, 0, 10)), 0, 1e-4);
    EXPECT_NEAR(glm::distance(planted->transform().localScale(), glm::vec3(1)), 0, 1e-6);
    seconds(14.9);
    EXPECT_EQ(countNamed("PlantedBomb"), 1);
    EXPECT_EQ(countNamed("Boom"), 0);
    // 14.9 + 0.2 = 15.1 s after planting: the bomb is replaced by the explosion at 15 s. The 4
    // seconds further down reach 19.1 s, just past the decision.
    seconds(0.2);
    EXPECT_EQ(countNamed("PlantedBomb"), 0);
    EXPECT_EQ(countNamed("Boom"), 1) << "one explosion";
    // The character is gone before the decision: nobody got clear of the bomb.
    engine::Destroy(&soldier());
    seconds(4.0);
    EXPECT_TRUE(shown("Hud/Blood"));
    expectEnd(false, 6);
}

TEST_F(Missions, OutOfRangeKindDoesNothing) {
    LevelOptions o;
    o.mission = 1;
    play(o);
    // The level loads as a valid Mission2 and the kind is changed afterwards, so this exercises
    // MissionDone alone, not the handling at load. One second is far too short for the 30 s clock
    // to end the match.
    mission().mission = static_cast<game::Mission>(9);
    mission().MissionDone();
    seconds(1);
    EXPECT_FALSE(match().isCompleted || match().isOver);
}

// A scene may give the mission any integer, or a name past the six ("Mission7", the seventh kind, 6):
// the level loads, a kind outside the six prepares nothing (no clock, the weapon button stays, no target
// count, no car) and its MissionDone does nothing; the load warns with the value.
TEST_F(Missions, SceneKindOutsideTheSixLoadsAndPreparesNothing) {
    // An empty name means the number is written to the scene. A name gives its number less one, so
    // "Mission7" is 6 and "Mission2147483648" still fits as 2147483647, the largest 32-bit
    // integer. The warning for a name shows both the name and the value.
    const struct {
        int number;
        std::string name;
        int kind;
        std::string warning;
    } cases[] = {{7, "", 7, "mission 7"},
                 {-1, "", -1, "mission -1"},
                 {2147483647, "", 2147483647, "mission 2147483647"},
                 {0, "Mission7", 6, "mission \"Mission7\" (6)"},
                 {0, "Mission2147483648", 2147483647, "mission \"Mission2147483648\" (2147483647)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        LevelOptions o;
        o.mission = c.number;
        o.missionName = c.name;
        // Soldiers and a car are present on purpose: the zero target count and the absent car
        // message below then show that the mission passed them over, not that there was nothing to
        // find.
        o.soldiers = 2;
        o.specialCar = true;
        log->clear();
        play(o);
        EXPECT_EQ(static_cast<int>(mission().mission), c.kind);
        EXPECT_TRUE(log->contains(c.warning +
                                  " is none of Mission1 Mission2 Mission3 Mission4 Mission5 Mission6: the "
                                  "mission prepares nothing and MissionDone does nothing"));
        EXPECT_TRUE(shown("Hud/Weapon"));
        EXPECT_FALSE(shown("Hud/Clock"));
        EXPECT_EQ(mission().timer, 0);
        EXPECT_EQ(mission().enemiesToKill, 0);
        // Longer than the first clock tick at 2 s and the car assignment seen within 0.6 s, so
        // either would have shown by now.
        seconds(2.5);
        EXPECT_FALSE(log->contains("car special assigning"));
        EXPECT_EQ(mission().timer, 0) << "no clock runs";
        mission().MissionDone();
        mission().MissionDone();
        seconds(0.5);
        EXPECT_FALSE(match().isCompleted || match().isOver);
        EXPECT_FALSE(mission().once);
    }
}

// Only names of the numbered form count as a mission number: any other unknown name is a typo and refused,
// saying what a mission may be; the six names keep their kinds.
TEST_F(Missions, OnlyNumberedNamesAreTakenAsNumbers) {
    // A reader without a scene behind it: expected() keeps the message for the checks and returns
    // false, which is how a codec reports a refused value. The remaining overrides do nothing or
    // accept.
    struct Reader : engine::FieldReader {
        std::string error;
        bool expected(const std::string& what, const nlohmann::json& got) override {
            error = "expected " + what + ", got " + got.dump();
            return false;
        }
        void deferReference(const std::string&,
                            std::function<bool(engine::GameObject*, std::string&)>) override {}
        bool assetPath(const std::string&, const char*) override { return true; }
        void push(const std::string&) override {}
        void pop() override {}
    };
    // The accepted kind is the number less one, so "Mission0" gives -1. Wrong case, a leading
    // zero, a sign, a space, trailing letters and a number beyond 32 bits are refused.
    const struct {
        nlohmann::json value;
        bool accepted;
        int kind;
    } cases[] = {
        {"Mission1", true, 0},
        {"Mission6", true, 5},
        {"Mission7", true, 6},
        {"Mission0", true, -1},
        {"Mission12", true, 11},
        {"Mision3", false, 0},
        {"mission7", false, 0},
        {"Mission", false, 0},
        {"Mission07", false, 0},
        {"Mission-1", false, 0},
        {"Mission7x", false, 0},
        {"Mission 7", false, 0},
        {"Mission99999999999", false, 0},
        {"MissionAI", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        Reader r;
        // Starts as kind 2, which no accepted row expects. A read that returned true without
        // storing anything would therefore fail the comparison.
        Mission m = Mission::Mission3;
        EXPECT_EQ(engine::FieldCodec<Mission>::read(c.value, m, r), c.accepted) << r.error;
        if (c.accepted) {
            EXPECT_EQ(static_cast<int>(m), c.kind);
        } else {
            EXPECT_EQ(r.error, "expected one of Mission1 Mission2 Mission3 Mission4 Mission5 Mission6, "
                               "Mission<number> or any 32-bit integer, got " +
                                   c.value.dump());
            EXPECT_EQ(m, Mission::Mission3) << "a refused value leaves the field as it was";
        }
    }
}

// The level-end object: blown up by a scene event, then walking into it completes the level.
TEST_F(Missions, LevelEndCarBlowsUpThenCompletes) {
    LevelOptions o;
    // This mission has 120 seconds on its clock, so the explosion and the walk below fit in well
    // before time runs out.
    o.mission = 3;
    o.levelEndCar = true;
    play(o);
    auto& car = object("LevelManager/Level6/EndCar");
    auto* box = car.GetComponent<engine::BoxCollider>();
    car.SendMessage("levelCompleteFunctionality", true);
    EXPECT_TRUE(shown("LevelManager/Level6/EndCar/Boom"));
    seconds(0.9);
    // The car stays solid until about 1 s after the message. Then its collider becomes a trigger
    // and its renderer goes off, which lets the character walk into it and complete the level.
    EXPECT_FALSE(box->isTrigger());
    seconds(0.2);
    EXPECT_TRUE(box->isTrigger());
    EXPECT_FALSE(car.GetComponent<engine::MeshRenderer>()->enabled());
    face({-20, 0, 0});
    walk(true);
    ASSERT_TRUE(until([&] { return match().isCompleted; }, 6));
    walk(false);
    expectEnd(true, 7);
}

} // namespace

namespace {

// The level written back by the scene saver loads to the same objects and field values: every
// combat field, event binding and mission kind goes through its codec both ways.
TEST_F(Missions, LevelSavesAndLoadsBack) {
    LevelOptions o;
    o.mission = 4;
    o.zombies = 3;
    o.soldiers = 2;
    o.specialCar = true;
    o.bombSpot = true;
    o.killZone = true;
    o.levelEndCar = true;
    o.finishPoint = true;
    o.tutorial = true;
    // Registers and loads the scene without play(), and no frames are stepped before saving, so
    // the saved values are those of the load and not of a running match.
    combat_testing::registerScenes(o);
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GamePlay")) << logText();
    const nlohmann::json saved = engine::SceneLoader::saveScene(*engine::SceneManager::GetActiveScene());
    // The document is captured by value because the loader is stored and runs later, from the
    // scene manager.
    engine::SceneManager::registerScene("Saved", [saved](engine::Scene&, std::string& e) {
        return engine::SceneLoader::loadScene(saved, "tests/saved.json", e);
    });
    std::string err;
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Saved", &err)) << err;
    const nlohmann::json again = engine::SceneLoader::saveScene(*engine::SceneManager::GetActiveScene());
    // The diff is a JSON patch, so an empty one means equal. It cannot notice a field that the
    // saver drops both times, which is why the loaded mission's own fields are checked as well.
    const nlohmann::json diff = nlohmann::json::diff(saved["objects"], again["objects"]);
    EXPECT_TRUE(diff.empty()) << diff.dump(1);
    auto* mission =
        engine::GameObject::FindByPathIncludingInactive("LevelManager/Level6")->GetComponent<MissionAI>();
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(mission->mission, game::Mission::Mission5);
    EXPECT_TRUE(mission->carSpecialCollider);
}

} // namespace
