// Zombies on a baked navigation mesh: switched on one by one, chasing the character, striking while
// they touch it, dying to the gun with the counter label and the mini-map following, and the finish
// points opening after the last death. Also the guards when many events land in one frame, and the
// statics once their scene has gone.
#include "combat_fixture.hpp"

#include "game/combat/missions.hpp"
#include "game/combat/shooting.hpp"
#include "game/progress/preferences.hpp"
#include "game/register.hpp"
#include "platform/anim/animator.hpp"
#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/line_renderer.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/ui/minimap.hpp"
#include "platform/ui/ui.hpp"

namespace {

using combat_testing::LevelOptions;
using game::EnemyController;
using game::ZombHealth;

const char* kHurt = "sounds/player_hurt.wav";
const char* kDeath = "sounds/player_death.wav";
const char* kEnemyHurt = "sounds/enemy_hurt.wav";
const char* kEnemyDeath = "sounds/enemy_death.wav";

class Zombies : public combat_testing::CombatTest {
protected:
    static engine::GameObject& zombieObject(int i) {
        return object("LevelManager/Level6/Zombies/Zombie" + std::to_string(i));
    }
    static ZombHealth& zombie(int i) { return *zombieObject(i).GetComponent<ZombHealth>(); }
    static std::string counter() { return object("Hud/ZombieCounter").GetComponent<engine::Text>()->text; }
    static int activeZombies(int n) {
        int k = 0;
        for (int i = 0; i < n; ++i)
            k += zombieObject(i).activeInHierarchy();
        return k;
    }
    // Aims at the zombie and holds the trigger until it is dead.
    bool shootDown(int i, double maxSeconds = 3) {
        fire(true);
        const bool ok = until(
            [&] {
                face(zombieObject(i).transform().position());
                return zombie(i).isZombDead;
            },
            maxSeconds);
        fire(false);
        return ok;
    }
};

TEST_F(Zombies, SwitchedOnAtTheIntervalWithTheCounterShowingTheTotal) {
    LevelOptions o;
    o.zombies = 5;
    o.timeToSpawn = 3;
    o.firstZombie = {-4, 0, 30};
    o.zombieSpeed = 0.5f;
    play(o);
    EXPECT_EQ(EnemyController::totalZombs, 5);
    EXPECT_EQ(counter(), "-") << "the label shows what the scene gives it until a zombie starts";
    // Each interval ends on the first frame whose accumulated time reaches it.
    double last = engine::Time::time() - 1.0 / 60.0; // the controller's first frame
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(until([&] { return activeZombies(5) == k; }, 3.2));
        const double at = engine::Time::time();
        EXPECT_GE(at - last, 3.0 - 1e-6);
        EXPECT_LT(at - last, 3.0 + 1.5 / 60.0);
        last = at;
        frames(1);
        EXPECT_EQ(counter(), "5");
    }
    seconds(4);
    EXPECT_EQ(activeZombies(5), 5);
    EXPECT_TRUE(log->contains("Soldier Player Soldier (GameObject)"));
}

// Frames of 1/64 s add up exactly (a power of two), so 192 of them are 3 s to the bit: the frame that
// reaches the interval switches the next zombie on, not the frame after it.
TEST_F(Zombies, SwitchedOnByTheFrameThatLandsExactlyOnTheInterval) {
    LevelOptions o;
    o.zombies = 3;
    o.timeToSpawn = 3;
    o.firstZombie = {-4, 0, 30};
    o.zombieSpeed = 0.5f;
    play(o);
    constexpr double kDt = 1.0 / 64.0;
    auto framesUntilActive = [&](int k) {
        int n = 0;
        for (; activeZombies(3) < k && n < 400; ++n)
            frames(1, kDt);
        return n;
    };
    ASSERT_LT(framesUntilActive(1), 400); // the first interval began on a frame of 1/60 s
    EXPECT_EQ(framesUntilActive(2), 192);
    EXPECT_EQ(framesUntilActive(3), 192);
}

// A zombie's tuned speed is how fast it really goes: its body covers zombSpeed (times
// zombRunSpeedInc, 2 here, when running) metres a second once it is under way, whatever the agent's
// speed in the scene (3 m/s).
struct SpeedCase {
    const char* name;
    bool running;
    float tuned; // zombSpeed
    float expected;
};
class ZombieSpeed : public Zombies, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(ZombieSpeed, TunedSpeedIsTheSpeedOfTheBody) {
    const SpeedCase& c = GetParam();
    LevelOptions o;
    o.zombies = 1;
    o.timeToSpawn = 0.01f;
    o.firstZombie = {0, 0, 30};
    o.running = c.running;
    o.zombieSpeed = c.tuned;
    play(o);
    ASSERT_TRUE(until([&] { return zombieObject(0).activeInHierarchy(); }, 1));
    seconds(1); // under way
    // The path walked over the next second, frame by frame.
    float walked = 0;
    glm::vec3 last = zombieObject(0).transform().position();
    for (int f = 0; f < 60; ++f) {
        frames(1);
        const glm::vec3 now = zombieObject(0).transform().position();
        walked += glm::distance(glm::vec2(now.x, now.z), glm::vec2(last.x, last.z));
        last = now;
    }
    EXPECT_NEAR(walked, c.expected, 0.05f * c.expected);
}
INSTANTIATE_TEST_SUITE_P(WalkingAndRunning, ZombieSpeed,
                         ::testing::Values(SpeedCase{"Walking", false, 1.7f, 1.7f},
                                           SpeedCase{"Running", true, 2.55f, 5.1f}),
                         [](const ::testing::TestParamInfo<SpeedCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(Zombies, ChaseStrikeOnContactAndResumeWhenLeft) {
    LevelOptions o;
    o.zombies = 1;
    o.attackInterval = 2;
    o.running = true;
    play(o);
    auto& z = zombie(0);
    ASSERT_TRUE(until([&] { return zombieObject(0).activeInHierarchy(); }, 2));
    frames(2);
    auto* agent = zombieObject(0).GetComponent<engine::NavMeshAgent>();
    ASSERT_TRUE(agent->isOnNavMesh()) << logText();
    EXPECT_FLOAT_EQ(agent->speed, 6) << "running: zombSpeed x zombRunSpeedInc";
    const float startGap =
        glm::distance(zombieObject(0).transform().position(), soldier().transform().position());
    seconds(1.0);
    EXPECT_LT(glm::distance(zombieObject(0).transform().position(), soldier().transform().position()),
              startGap - 2.5f);
    EXPECT_TRUE(zombieObject(0).GetComponent<engine::Animator>()->GetBool("Run"));
    ASSERT_TRUE(until([&] { return z.isAttacking; }, 5));
    EXPECT_TRUE(agent->isStopped);
    EXPECT_TRUE(zombieObject(0).GetComponent<engine::Animator>()->GetBool("Attack"));
    seconds(1.9);
    EXPECT_FLOAT_EQ(controller().storedHealth, 100) << "no blow before the interval";
    seconds(0.15);
    EXPECT_FLOAT_EQ(controller().storedHealth, 90);
    EXPECT_EQ(heard(kHurt), 1u);
    EXPECT_FLOAT_EQ(object("Hud/Health").GetComponent<engine::Image>()->fillAmount, 0.9f);
    // The character steps away: the zombie gives chase again at its running speed.
    soldier().transform().setPosition({15, 0, -15});
    ASSERT_TRUE(until([&] { return !z.isAttacking; }, 1));
    EXPECT_FALSE(agent->isStopped);
    EXPECT_FLOAT_EQ(z.attackTimeCal, 0);
    EXPECT_FLOAT_EQ(agent->speed, 6);
    ASSERT_TRUE(until([&] { return z.isAttacking; }, 8));
    seconds(1.9);
    EXPECT_FLOAT_EQ(controller().storedHealth, 90) << "re-entering restarts the count";
}

TEST_F(Zombies, GunKillsWithCounterMiniMapAndFinishPoints) {
    LevelOptions o;
    o.mission = 3; // Mission4: its clock runs while the zombies are fought
    o.zombies = 3;
    o.timeToSpawn = 0.5f;
    o.firstZombie = {-4, 0, 16};
    o.finishPoint = true;
    play(o);
    ASSERT_TRUE(until([&] { return activeZombies(3) == 3; }, 3));
    frames(2);
    EXPECT_EQ(counter(), "3");
    auto& gun = *object("Players/Soldier/Muzzle").GetComponent<game::CompleteProject::PlayerShooting>();
    // 100 health, 25 a hit: four hits, the first three heard as hurt.
    const int order[] = {1, 0, 2};
    for (int n = 0; n < 3; ++n) {
        const int i = order[n];
        SCOPED_TRACE(i);
        const int shotsBefore = gun.zombieHits;
        auto* marker = zombieObject(i).GetComponent<engine::MiniMapMarker>();
        EXPECT_TRUE(marker->hasIcon());
        ASSERT_TRUE(shootDown(i)) << zombie(i).ZombHealthPoint;
        EXPECT_EQ(gun.zombieHits - shotsBefore, 4);
        EXPECT_EQ(counter(), std::to_string(2 - n));
        EXPECT_FALSE(marker->hasIcon()) << "the icon goes on the frame of the death";
        EXPECT_TRUE(zombieObject(i).activeInHierarchy()) << "the body stays";
        EXPECT_FALSE(zombieObject(i).GetComponent<engine::CapsuleCollider>()->enabled());
        EXPECT_FALSE(zombieObject(i).GetComponent<engine::NavMeshAgent>()->enabled());
        auto* body = zombieObject(i).GetComponent<engine::Rigidbody>();
        EXPECT_TRUE(body->isKinematic());
        EXPECT_EQ(body->constraints(), engine::RigidbodyConstraints::FreezeAll);
        EXPECT_TRUE(zombieObject(i).GetComponent<engine::Animator>()->GetBool("Dead"));
    }
    EXPECT_EQ(heard(kEnemyHurt), 9u);
    EXPECT_EQ(heard(kEnemyDeath), 3u);
    EXPECT_TRUE(log->contains("If called level completion statement"));
    // The finish point: effect on at once, open a second later.
    EXPECT_TRUE(shown("LevelManager/Level6/Finish/Effect"));
    auto& finish = object("LevelManager/Level6/Finish");
    EXPECT_FALSE(finish.GetComponent<engine::BoxCollider>()->isTrigger());
    seconds(1.05);
    EXPECT_TRUE(finish.GetComponent<engine::BoxCollider>()->isTrigger());
    EXPECT_FALSE(finish.GetComponent<engine::MeshRenderer>()->enabled());
    EXPECT_FALSE(match().isCompleted);
    face({0, 0, -15});
    walk(true);
    ASSERT_TRUE(until([&] { return match().isCompleted; }, 5));
    walk(false);
    EXPECT_TRUE(shown("LevelCompletePanel"));
    EXPECT_FALSE(shown("GamePlayPanel"));
    EXPECT_EQ(game::Preferences::Instance().LevelUnlock(), 7);
    EXPECT_EQ(adCalls(), (std::vector<std::string>{"ShowSequence(1)", "HideAdMobBannerView"}));
    seconds(2.1);
    EXPECT_EQ(adCalls(), (std::vector<std::string>{"ShowSequence(1)", "HideAdMobBannerView",
                                                   "ShowSequence(2)", "ShowBanner"}));
    // The clock ends later, unheard: a won level stays won.
    seconds(121);
    EXPECT_FALSE(shown("GameOverPanel"));
}

TEST_F(Zombies, ShotThatMissesOrHitsAWallDoesNoHarm) {
    LevelOptions o;
    o.zombies = 1;
    o.firstZombie = {0, 0, 14};
    o.soldiers = 0;
    play(o);
    ASSERT_TRUE(until([&] { return zombieObject(0).activeInHierarchy(); }, 2));
    // A wall on "Shootable" between the gun and the zombie stops the shot at the wall.
    engine::GameObject& wall = engine::GameObject::Create("Wall");
    wall.setLayer(engine::LayerMask::NameToLayer("Shootable"));
    wall.transform().setPosition({0, 1, 5});
    wall.AddComponent<engine::BoxCollider>().setSize({6, 3, 0.5f});
    frames(1);
    face({0, 0, 14});
    auto& gun = *object("Players/Soldier/Muzzle").GetComponent<game::CompleteProject::PlayerShooting>();
    gun.Shoot();
    EXPECT_EQ(zombie(0).ZombHealthPoint, 100);
    auto* line = object("Players/Soldier/Muzzle").GetComponent<engine::LineRenderer>();
    EXPECT_NEAR(line->GetPosition(1).z, 4.75f, 0.01f);
    // Pressed against the wall with the barrel through it, he still cannot shoot past it.
    wall.transform().setPosition({0, 1, 0.5f});
    wall.GetComponent<engine::BoxCollider>()->setSize({6, 3, 0.1f});
    engine::Physics::SyncTransforms();
    ASSERT_GT(object("Players/Soldier/Muzzle").transform().position().z, 0.55f);
    gun.Shoot();
    EXPECT_EQ(zombie(0).ZombHealthPoint, 100);
    EXPECT_NEAR(line->GetPosition(1).z, 0.45f, 0.01f);
    // On another layer the wall lets the shot through to its full range.
    wall.setLayer(0);
    engine::Destroy(&zombieObject(0));
    frames(2);
    gun.Shoot();
    EXPECT_NEAR(glm::distance(line->GetPosition(1), line->GetPosition(0)), 100.0f, 0.01f);
}

// Twenty zombies striking in one frame, a second hit in the frame a zombie dies.
// The shipped soldiers carry the muzzle 1.1 m ahead of the body, inside the capsule of a zombie that
// stands striking him; a ray that starts inside a shape does not meet it, so the shot is cast along
// the aim from level with the body, while the tracer still leaves the muzzle.
TEST_F(Zombies, AZombieStrikingTheSoldierCanBeShot) {
    LevelOptions o;
    o.zombies = 1;
    o.firstZombie = {0, 0, 6};
    o.attackInterval = 100;
    play(o);
    auto& muzzle = object("Players/Soldier/Muzzle");
    muzzle.transform().setLocalPosition({0, 1.45f, 1.1f});
    ASSERT_TRUE(until([&] { return zombie(0).isAttacking; }, 6));
    frames(2);
    face(zombieObject(0).transform().position());
    frames(1);
    const glm::vec3 zombieAt = zombieObject(0).transform().position();
    const glm::vec3 muzzleAt = muzzle.transform().position();
    ASSERT_LT(glm::distance(glm::vec2(zombieAt.x, zombieAt.z), glm::vec2(muzzleAt.x, muzzleAt.z)), 0.4f)
        << "the muzzle is inside the striking zombie's capsule";

    auto& gun = *muzzle.GetComponent<game::CompleteProject::PlayerShooting>();
    gun.Shoot();
    EXPECT_EQ(zombie(0).ZombHealthPoint, 75);
    EXPECT_EQ(gun.zombieHits, 1);
    auto* line = muzzle.GetComponent<engine::LineRenderer>();
    EXPECT_NEAR(glm::distance(line->GetPosition(0), muzzleAt), 0.0f, 1e-4f) << "the tracer leaves the muzzle";
    EXPECT_NEAR(glm::distance(gun.shootRay.origin, muzzleAt), 0.0f, 1e-4f);
    // Held fire kills him where he stands.
    fire(true);
    EXPECT_TRUE(until([&] { return zombie(0).isZombDead; }, 1));
    fire(false);

    // Turned away from a zombie at his back, the shot goes the other way and leaves it alone; a miss
    // still reaches the full range from the muzzle.
    o.firstZombie = {0, 0, -6};
    play(o);
    auto& muzzle2 = object("Players/Soldier/Muzzle");
    muzzle2.transform().setLocalPosition({0, 1.45f, 1.1f});
    ASSERT_TRUE(until([&] { return zombie(0).isAttacking; }, 6));
    face(soldier().transform().position() * 2.0f - zombieObject(0).transform().position());
    frames(1);
    auto& gun2 = *muzzle2.GetComponent<game::CompleteProject::PlayerShooting>();
    gun2.Shoot();
    EXPECT_EQ(zombie(0).ZombHealthPoint, 100);
    auto* line2 = muzzle2.GetComponent<engine::LineRenderer>();
    EXPECT_NEAR(glm::distance(line2->GetPosition(1), line2->GetPosition(0)), 100.0f, 0.01f);
}

TEST_F(Zombies, GuardsHoldUnderManyEventsInOneFrame) {
    LevelOptions o;
    o.zombies = 20;
    o.timeToSpawn = 0.01f;
    o.firstZombie = {-20, 0, 30};
    o.zombieSpeed = 0;
    o.damageToPlayer = 10;
    play(o);
    ASSERT_TRUE(until([&] { return activeZombies(20) == 20; }, 2));
    frames(2);
    log->clear();
    for (int i = 0; i < 20; ++i) {
        zombie(i).isAttacking = true;
        zombie(i).attackTimeCal = 0.999f;
    }
    frames(1);
    EXPECT_FLOAT_EQ(controller().storedHealth, -100);
    EXPECT_TRUE(controller().isPlayerDead);
    EXPECT_EQ(heard(kDeath), 1u);
    EXPECT_EQ(heard(kHurt), 10u) << "the hurt cue falls silent with the death sound";
    seconds(2.1);
    EXPECT_EQ(log->count("Game Over Fun"), 1u);
    EXPECT_TRUE(shown("GameOverPanel"));

    // Two hits on one zombie in the frame it dies: one death, one count, one finish.
    for (int i = 0; i < 20; ++i)
        zombie(i).isAttacking = false;
    EnemyController::totalZombs = 1;
    zombie(3).ZombHealthPoint = 25;
    zombie(3).ZombHealthReduce();
    zombie(3).ZombHealthReduce();
    zombie(3).zombDeath();
    EXPECT_EQ(EnemyController::totalZombs, 0);
    EXPECT_EQ(counter(), "0");
    EXPECT_EQ(log->count("If called level completion statement"), 1u);
}

TEST_F(Zombies, AZombieKilledBeforeItsFirstFrameStaysDeadAndCountsOnce) {
    LevelOptions o;
    o.zombies = 3;
    o.timeToSpawn = 100; // none is switched on by the controller during the test
    o.firstZombie = {-4, 0, 30};
    play(o);
    ASSERT_EQ(EnemyController::totalZombs, 3);
    ZombHealth& z = zombie(2);
    ASSERT_FALSE(zombieObject(2).activeInHierarchy());
    z.zombDeath();
    zombieObject(2).SetActive(true);
    frames(3);
    EXPECT_TRUE(z.isZombDead) << "its first frame must not bring it back";
    z.ZombHealthPoint = 0;
    z.ZombHealthReduce();
    z.zombDeath();
    EXPECT_EQ(EnemyController::totalZombs, 2);
    EXPECT_EQ(counter(), "2");
}

TEST_F(Zombies, NoPlayerMeansStandingStillAndSayingSo) {
    LevelOptions o;
    o.zombies = 1;
    play(o);
    soldier().SetActive(false);
    ASSERT_TRUE(until([&] { return zombieObject(0).activeInHierarchy(); }, 2));
    frames(3);
    EXPECT_TRUE(log->contains("Soldier Player null"));
    EXPECT_GE(log->count("Soldier Player Not Found"), 2u);
    EXPECT_FALSE(zombieObject(0).GetComponent<engine::NavMeshAgent>()->hasDestination());
    zombie(0).ZombHealthPoint = 10;
    zombie(0).ZombHealthReduce();
    EXPECT_TRUE(zombie(0).isZombDead) << "it can still be shot";
}

// The bomb decision and the player's death land in the same frame: the first end wins.
TEST_F(Zombies, BombDecisionInTheFrameOfTheDeath) {
    LevelOptions o;
    o.mission = 4;
    o.bombSpot = true;
    play(o);
    auto& mission = *object("LevelManager/Level6").GetComponent<game::MissionAI>();
    mission.MissionDone();
    face({0, 0, 40});
    soldier().transform().setPosition({0, 0, 30});
    seconds(17.0);
    controller().playerDeath(); // its game over comes 2 s later, in the frame of the decision
    game::AdCalls::clearRecord();
    ASSERT_TRUE(until([&] { return match().isCompleted || match().isOver; }, 3));
    EXPECT_TRUE(match().isCompleted) << "the bomb decided first";
    frames(2);
    EXPECT_TRUE(match().isOver);
    EXPECT_TRUE(shown("LevelCompletePanel"));
    EXPECT_FALSE(shown("GameOverPanel"));
    seconds(2.1);
    EXPECT_EQ(adCalls(), (std::vector<std::string>{"ShowSequence(2)", "ShowBanner"}));
}

// Statics that outlive their scene read as empty.
TEST_F(Zombies, StaticsReadEmptyAfterTheirScene) {
    LevelOptions o;
    o.zombies = 2;
    play(o);
    EXPECT_TRUE(EnemyController::Instance_EnemyController);
    EXPECT_TRUE(game::PlayerManager::player);
    EXPECT_EQ(EnemyController::totalZombs, 2);
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("MainMenu"));
    frames(1);
    EXPECT_FALSE(game::PlayerController::Instance_PlayerController);
    EXPECT_FALSE(EnemyController::Instance_EnemyController);
    EXPECT_FALSE(game::PlayerManager::player);
    EXPECT_EQ(EnemyController::totalZombs, 0);
}

} // namespace

namespace {

// The same level with the same inputs plays out the same: positions, health and log.
TEST_F(Zombies, SameInputsSamePlay) {
    struct Outcome {
        std::vector<std::string> log;
        std::vector<float> numbers;
    };
    auto run = [&] {
        engine::Engine::resetForTests(); // the clock and the physics phase start afresh
        game::registerComponents();
        LevelOptions o;
        o.zombies = 6;
        o.timeToSpawn = 0.3f;
        o.firstZombie = {-5, 0, 10};
        play(o);
        log->clear();
        walk(true);
        engine::Input::setAxis("Mouse X", 0.5f);
        fire(true);
        seconds(6);
        walk(false);
        fire(false);
        engine::Input::setAxis("Mouse X", 0);
        Outcome out{log->texts(), {controller().storedHealth}};
        for (int i = 0; i < 6; ++i) {
            const glm::vec3 p = zombieObject(i).transform().position();
            out.numbers.insert(out.numbers.end(), {p.x, p.z, static_cast<float>(zombie(i).ZombHealthPoint)});
        }
        return out;
    };
    const Outcome first = run();
    const Outcome second = run();
    EXPECT_EQ(first.log, second.log);
    EXPECT_EQ(first.numbers, second.numbers);
}

} // namespace
