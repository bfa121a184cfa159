// The shipped levels as the game sets them up: each level loaded through the game scene with its
// navigation mesh baked from the level geometry. The chosen soldier stands on the mesh at the level's
// start, every zombie can walk to it, the mission's goals can be reached in time (or, for the sniper,
// seen along a clear line of fire), and the summary the bot reads says where things really are.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <recastnavigation/DetourNavMeshQuery.h>

#include "game/combat/player.hpp"
#include "game/combat/shooting.hpp"
#include "game/combat/zombies.hpp"
#include "game/flow/game_manager.hpp"
#include "game/flow/screens.hpp"
#include "game/flow/settings.hpp"
#include "game/progress/preferences.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/input/controls.hpp"
#include "platform/input/input.hpp"
#include "platform/nav/nav_mesh.hpp"
#include "platform/nav/nav_mesh_surface.hpp"
#include "platform/physics/physics.hpp"
#include "platform/ui/minimap.hpp"
#include "platform/ui/ui.hpp"
#include "support/briefings_seen.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;
using nlohmann::json;

namespace {

constexpr float kMuzzleHeight = 1.5f; // the soldiers' muzzle above their feet
constexpr float kGunRange = 100.0f;

glm::vec3 vec(const json& j) {
    return {j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>()};
}

float horizontal(glm::vec3 a, glm::vec3 b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

// A walk over the mesh: complete when the path's last polygon is the goal's.
struct Walk {
    bool complete = false;
    float length = 0; // metres along the straight path
    glm::vec3 end{0}; // where the walk ends (on the mesh, nearest the goal)
};

Walk walk(const NavMesh& mesh, glm::vec3 from, glm::vec3 to, glm::vec3 goalHalf = {2, 2, 2}) {
    Walk w;
    dtQueryFilter filter;
    const float startHalf[3] = {1, 2, 1};
    dtPolyRef a = 0, b = 0;
    float pa[3], pb[3];
    mesh.query()->findNearestPoly(&from.x, startHalf, &filter, &a, pa);
    mesh.query()->findNearestPoly(&to.x, &goalHalf.x, &filter, &b, pb);
    if (!a || !b) return w;
    static dtPolyRef polys[4096];
    int n = 0;
    mesh.query()->findPath(a, b, pa, pb, &filter, polys, &n, 4096);
    if (n == 0 || polys[n - 1] != b) return w;
    static float pts[3 * 1024];
    int np = 0;
    mesh.query()->findStraightPath(pa, pb, polys, n, pts, nullptr, nullptr, &np, 1024);
    for (int i = 1; i < np; ++i)
        w.length += glm::distance(glm::vec3(pts[i * 3 - 3], pts[i * 3 - 2], pts[i * 3 - 1]),
                                  glm::vec3(pts[i * 3], pts[i * 3 + 1], pts[i * 3 + 2]));
    w.complete = true;
    w.end = {pb[0], pb[1], pb[2]};
    return w;
}

class Levels : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        testing_support::markBriefingsSeen();
        std::string err;
        ASSERT_TRUE(SceneLoader::installBuildList("build.json", err)) << err;
        std::ifstream in(Paths::content("levels.json"));
        ASSERT_TRUE(in) << "content/levels.json";
        summary = json::parse(in);
    }

    // Loads the game scene on level k with character c and lets the level set itself up and bake.
    void play(int k, int c) {
        game::Preferences::Instance().SetLevel(k);
        game::SelectionHandler::PlayerNumber = c;
        frames(1);
        std::string err;
        ASSERT_TRUE(SceneManager::LoadSceneNow("GamePlay", &err)) << err;
        frames(3);
    }

    json summary;
};

TEST_F(Levels, EveryLevelIsPlayableOnItsNavigationMesh) {
    const json& levels = summary.at("levels");
    ASSERT_EQ(levels.size(), 10u);
    // More zombies level by level, at least 100 on the last two.
    for (size_t i = 1; i < levels.size(); ++i)
        EXPECT_GT(levels[i].at("zombies").at("total").get<int>(),
                  levels[i - 1].at("zombies").at("total").get<int>());
    EXPECT_GE(levels[8].at("zombies").at("total").get<int>(), 100);
    EXPECT_GE(levels[9].at("zombies").at("total").get<int>(), 100);
    for (const json& s : levels) {
        const int k = s.at("level").get<int>();
        const std::string mission = s.at("mission").get<std::string>();
        SCOPED_TRACE("level " + std::to_string(k) + " (" + mission + ")");
        play(k, (k - 1) % 3);

        if (k == 1) {
            // The HUD paths the summary gives the bot are there.
            for (auto it = summary.at("hud").begin(); it != summary.at("hud").end(); ++it)
                for (const json& path : it.value().is_array() ? it.value() : json::array({it.value()}))
                    EXPECT_TRUE(GameObject::FindByPathIncludingInactive(path.get<std::string>()))
                        << it.key() << ": " << path;
        }
        GameObject* root = GameObject::Find("LevelManager/Level" + std::to_string(k));
        ASSERT_TRUE(root) << "the level root is not active";
        auto* surface = root->GetComponent<NavMeshSurface>();
        ASSERT_TRUE(surface);
        ASSERT_TRUE(surface->navMesh()) << surface->lastBuild().error;
        const NavMesh& mesh = *surface->navMesh();

        // The chosen soldier stands on the mesh where the summary says the level starts.
        GameObject* soldier = game::PlayerManager::player.get();
        ASSERT_TRUE(soldier);
        EXPECT_TRUE(soldier->activeInHierarchy());
        const glm::vec3 start = soldier->transform().position();
        EXPECT_LT(horizontal(start, vec(s.at("start").at("position"))), 0.05f);
        glm::vec3 onMesh;
        ASSERT_TRUE(mesh.SamplePosition(start, 0.5f, onMesh)) << "no mesh under the start";
        EXPECT_LT(horizontal(start, onMesh), 0.05f);
        EXPECT_LT(std::fabs(start.y - onMesh.y), 0.4f);

        // Every zombie can walk to the soldier, and the summary counts them right.
        GameObject* parent = GameObject::FindByPathIncludingInactive("LevelManager/Level" +
                                                                     std::to_string(k) + "/EnemyParent");
        ASSERT_TRUE(parent);
        const size_t zombies = parent->transform().childCount();
        EXPECT_EQ(zombies, s.at("zombies").at("total").get<size_t>());
        int stranded = 0;
        for (size_t i = 0; i < zombies; ++i) {
            const glm::vec3 p = parent->transform().GetChild(i)->position();
            if (!walk(mesh, p, start).complete) {
                ++stranded;
                ADD_FAILURE() << "zombie " << parent->transform().GetChild(i)->gameObject().name
                              << " cannot reach the start from " << p.x << ", " << p.z;
            }
        }
        EXPECT_EQ(stranded, 0);

        // The finish points (opened when the last zombie falls) can be walked up to.
        for (const json& f : s.at("finishPoints")) {
            const Walk w = walk(mesh, start, vec(f), {6, 2, 6});
            EXPECT_TRUE(w.complete) << "finish point out of reach";
            EXPECT_LT(horizontal(w.end, vec(f)), 5.0f) << "finish point: the walk ends too far from it";
        }

        const float speed = summary.at("moveSpeed").get<float>();
        auto reachable = [&](const json& where, float within, const char* what) {
            const Walk w = walk(mesh, start, vec(where));
            EXPECT_TRUE(w.complete) << what << " out of reach";
            EXPECT_LT(horizontal(w.end, vec(where)), within) << what << ": the walk ends too far from it";
            return w;
        };
        if (mission == "Mission1") {
            // Tutorial markers, in step order.
            for (const json& step : s.at("tutorial"))
                if (step.contains("position")) reachable(step.at("position"), 1.5f, "tutorial marker");
        } else if (mission == "Mission2") {
            // The special car well within the 30-second clock at walking speed.
            const Walk w = reachable(s.at("car"), 3.5f, "special car");
            EXPECT_LT(w.length / speed, 20.0f) << "the car is " << w.length << " m away";
        } else if (mission == "Mission4") {
            const Walk w = reachable(s.at("extraction"), 2.5f, "extraction point");
            EXPECT_LT(w.length / speed, 90.0f) << "the extraction is " << w.length << " m away";
        } else if (mission == "Mission5") {
            // The bomb spot, and a place at least 8 m from it in the 19 seconds the bomb leaves.
            const Walk w = reachable(s.at("bomb"), 1.5f, "bomb spot");
            EXPECT_LT(w.length / speed, 60.0f);
            EXPECT_TRUE(GameObject::Find("_bombPlacingPosition"));
            EXPECT_TRUE(GameObject::Find("_Time_Bomb"));
            const Walk away = walk(mesh, vec(s.at("bomb")), start);
            EXPECT_TRUE(away.complete);
            EXPECT_GT(horizontal(vec(s.at("bomb")), start), 8.0f + 5.0f);
            EXPECT_LT(away.length / speed, 19.0f);
        } else if (mission == "Mission6") {
            for (const json& t : s.at("targets"))
                reachable(t, 2.0f, "soldier target");
        }
        if (mission == "Mission3" || mission == "Mission6") {
            // Every "Soldier" target of this level is in the summary, where the summary says.
            const auto tagged = GameObject::FindGameObjectsWithTag("Soldier");
            EXPECT_EQ(tagged.size(), s.at("targets").size());
            for (GameObject* t : tagged) {
                bool listed = false;
                for (const json& p : s.at("targets"))
                    listed = listed || horizontal(t->transform().position(), vec(p)) < 0.05f;
                EXPECT_TRUE(listed) << t->name << " is not in the summary";
            }
        }
        if (mission == "Mission3") {
            // The sniper cannot move: each target must be in range and the first thing a shot from the
            // start meets on the way.
            const glm::vec3 muzzle = start + glm::vec3(0, kMuzzleHeight, 0);
            for (const json& t : s.at("targets")) {
                const glm::vec3 aim = vec(t) + glm::vec3(0, kMuzzleHeight, 0);
                ASSERT_LT(glm::distance(muzzle, aim), kGunRange - 5.0f);
                RaycastHit hit;
                ASSERT_TRUE(Physics::Raycast(Ray{muzzle, glm::normalize(aim - muzzle)}, hit, kGunRange,
                                             static_cast<int>(LayerMask::GetMask({"Shootable"}))))
                    << "a shot at " << aim.x << ", " << aim.z << " meets nothing";
                ASSERT_TRUE(hit.collider);
                EXPECT_TRUE(hit.collider->gameObject().CompareTag("Soldier"))
                    << "a shot at a target meets " << hit.collider->gameObject().name << " first";
            }
        }
    }
}

} // namespace

namespace {

GameObject* soldierOf() {
    return game::PlayerManager::player.get();
}

// Puts the soldier somewhere at once, as a teleport: the body follows its transform.
void teleport(const glm::vec3& p) {
    soldierOf()->transform().setPosition(p);
}

} // namespace

// Each level's mission ends in level complete through the scene's own wiring: trigger zones that the
// soldier enters, targets that fall to the gun, the tutorial's controls and markers, the bomb.
TEST_F(Levels, EachMissionEndsInLevelCompleteThroughItsWiring) {
    for (const json& s : summary.at("levels")) {
        const int k = s.at("level").get<int>();
        const std::string mission = s.at("mission").get<std::string>();
        SCOPED_TRACE("level " + std::to_string(k) + " (" + mission + ")");
        play(k, 0);
        ASSERT_TRUE(soldierOf());
        ASSERT_TRUE(game::GameManager::Instance);
        const glm::vec3 start = soldierOf()->transform().position();
        if (mission == "Mission1") {
            // Moving and turning are taught by the controls themselves, the shot by a hit on a practice
            // dummy (fired from the aim marker before it), the rest by markers.
            glm::vec3 previous = start;
            for (const json& step : s.at("tutorial")) {
                SCOPED_TRACE(step.at("method").get<std::string>());
                if (step.contains("position")) {
                    teleport(vec(step.at("position")) + glm::vec3(0, 0.02f, 0));
                    seconds(0.3);
                    teleport(start);
                    previous = vec(step.at("position"));
                } else if (step.contains("targets")) {
                    teleport(previous + glm::vec3(0, 0.02f, 0));
                    const glm::vec3 d = vec(step.at("targets").at(0)) - previous;
                    soldierOf()->transform().setEulerAngles({0, glm::degrees(std::atan2(d.x, d.z)), 0});
                    frames(1);
                    Input::setButton("Fire1", true);
                    seconds(0.3);
                    Input::setButton("Fire1", false);
                    frames(2);
                    teleport(start);
                } else {
                    for (auto it = step.at("use").begin(); it != step.at("use").end(); ++it) {
                        if (it.key() == "axis") Input::setAxis(it.value().get<std::string>(), 1);
                        if (it.key() == "button") Input::setButton(it.value().get<std::string>(), true);
                    }
                    frames(2);
                    for (auto it = step.at("use").begin(); it != step.at("use").end(); ++it) {
                        if (it.key() == "axis") Input::setAxis(it.value().get<std::string>(), 0);
                        if (it.key() == "button") Input::setButton(it.value().get<std::string>(), false);
                    }
                }
                seconds(1.2);
                EXPECT_FALSE(game::GameManager::Instance->isOver);
            }
        } else if (mission == "Mission2" || mission == "Mission4") {
            // Walk up to the car (its side) or onto the extraction pad.
            const glm::vec3 goal = vec(s.at(mission == "Mission2" ? "car" : "extraction"));
            const Walk w = walk(*GameObject::Find("LevelManager/Level" + std::to_string(k))
                                     ->GetComponent<NavMeshSurface>()
                                     ->navMesh(),
                                start, goal);
            ASSERT_TRUE(w.complete);
            teleport(w.end + glm::vec3(0, 0.02f, 0));
            seconds(0.5);
        } else if (mission == "Mission3") {
            // Turn to each target and hold the trigger until it falls.
            for (const json& t : s.at("targets")) {
                const glm::vec3 d = vec(t) - start;
                soldierOf()->transform().setEulerAngles({0, glm::degrees(std::atan2(d.x, d.z)), 0});
                frames(1);
                Input::setButton("Fire1", true);
                seconds(0.8);
                Input::setButton("Fire1", false);
                frames(2);
            }
        } else if (mission == "Mission5") {
            GameObject* bomb = GameObject::Find("_Time_Bomb");
            ASSERT_TRUE(bomb);
            teleport(vec(s.at("bomb")) + glm::vec3(0, 0.02f, 0));
            seconds(0.5);
            EXPECT_FALSE(bomb->activeSelf()) << "the bomb was not planted";
            teleport(start);
            seconds(15.0 + 4.0);
            EXPECT_FALSE(game::GameManager::Instance->isOver);
            EXPECT_TRUE(GameObject::Find("LevelManager/Level5/Debris/Crate1")->GetComponent<Rigidbody>())
                << "the explosion throws nothing about";
        } else if (mission == "Mission6") {
            for (GameObject* t : GameObject::FindGameObjectsWithTag("Soldier"))
                for (int i = 0; i < 10; ++i)
                    if (auto* st = t->GetComponent<game::ShootableTarget>(); st && !st->isDead) st->TakeHit();
            frames(2);
        }
        seconds(0.5);
        EXPECT_TRUE(game::GameManager::Instance->isCompleted);
        EXPECT_FALSE(game::GameManager::Instance->isOver);
    }
}

// The last zombie's death opens the level-end truck, and walking into it completes the level.
TEST_F(Levels, TheLastZombieOpensTheLevelEnd) {
    play(6, 0);
    GameObject* parent = GameObject::FindByPathIncludingInactive("LevelManager/Level6/EnemyParent");
    ASSERT_TRUE(parent);
    const size_t n = parent->transform().childCount();
    // Kill each zombie once it has had its first frame (before it can reach the soldier).
    for (int guard = 0; guard < 4000; ++guard) {
        bool allDead = true;
        for (size_t i = 0; i < n; ++i) {
            GameObject& z = parent->transform().GetChild(i)->gameObject();
            auto* h = z.GetComponent<game::ZombHealth>();
            ASSERT_TRUE(h);
            if (z.activeSelf() && h->zombNavMesh && !h->isZombDead)
                for (int hit = 0; hit < 20 && !h->isZombDead; ++hit)
                    h->ZombHealthReduce();
            allDead = allDead && h->isZombDead;
        }
        if (allDead) break;
        frames(6);
    }
    EXPECT_EQ(game::EnemyController::totalZombs, 0);
    seconds(1.5);
    GameObject* end = GameObject::Find("LevelManager/Level6/LevelEnd");
    ASSERT_TRUE(end);
    EXPECT_TRUE(GameObject::Find("LevelManager/Level6/LevelEnd/Effect"));
    ASSERT_TRUE(end->GetComponent<BoxCollider>()->isTrigger());
    EXPECT_FALSE(game::GameManager::Instance->isCompleted);
    teleport(end->transform().position());
    seconds(0.5);
    EXPECT_TRUE(game::GameManager::Instance->isCompleted);
    EXPECT_FALSE(game::GameManager::Instance->isOver);
}

// The HUD of a shipped level as the player sees it: the zombie counter (found by its place, so a label
// that lost the tag the zombies look for fails) shows the level's total once zombies come, the mission
// clock counts down, and the radar shows the zombies near the soldier.
TEST_F(Levels, TheHudCountsTheZombiesRunsTheClockAndShowsThemOnTheRadar) {
    const json& level = summary["levels"][1]; // level 2: a clock and zombies
    ASSERT_EQ(level["level"], 2);
    ASSERT_TRUE(level.contains("clock"));
    play(2, 0);
    auto* counter =
        GameObject::FindByPathIncludingInactive(summary["hud"]["zombieCounter"].get<std::string>());
    auto* clock = GameObject::FindByPathIncludingInactive(summary["hud"]["clock"].get<std::string>());
    ASSERT_TRUE(counter && clock);
    seconds(level["zombies"]["timeToSpawn"].get<double>() + 0.5); // the first zombies are on
    EXPECT_EQ(counter->GetComponent<Text>()->text, std::to_string(level["zombies"]["total"].get<int>()));

    ASSERT_TRUE(clock->activeInHierarchy());
    const int before = std::stoi(clock->GetComponent<Text>()->text);
    EXPECT_LT(before, level["clock"].get<int>());
    seconds(2);
    EXPECT_EQ(std::stoi(clock->GetComponent<Text>()->text), before - 2);

    // The radar travels with the soldier: a zombie 10 m off shows as a blip.
    const GameObject* zombie = nullptr;
    for (const game::ZombHealth* z : FindObjectsOfType<game::ZombHealth>())
        if (!zombie && z->gameObject().activeInHierarchy()) zombie = &z->gameObject();
    ASSERT_TRUE(zombie);
    teleport(zombie->transform().position() + glm::vec3(10, 0, 0));
    frames(1);
    const MiniMap* radar = FindObjectOfType<MiniMap>();
    ASSERT_TRUE(radar);
    std::vector<MiniMapIcon> icons;
    radar->icons({1280, 720}, icons);
    int blips = 0;
    for (const MiniMapIcon& icon : icons)
        blips += icon.marker && icon.marker->gameObject().GetComponent<game::ZombHealth>() != nullptr;
    EXPECT_GT(blips, 0) << icons.size() << " icons";
}

// Each soldier walks forward at its speed on the ground and turns at its rate, through the controls
// the player uses.
TEST_F(Levels, EverySoldierWalksAndTurnsOnTheGround) {
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE("soldier " + std::to_string(c + 1));
        play(6, c);
        GameObject* soldier = soldierOf();
        ASSERT_TRUE(soldier);
        EXPECT_EQ(soldier->name, "Soldier" + std::to_string(c + 1));
        auto* controller = soldier->GetComponent<game::PlayerController>();
        ASSERT_TRUE(controller);
        const glm::vec3 from = soldier->transform().position();
        const glm::vec3 facing = soldier->transform().forward();
        Input::setAxis("Vertical", 1);
        seconds(1.0);
        Input::setAxis("Vertical", 0);
        frames(2);
        const glm::vec3 to = soldier->transform().position();
        EXPECT_NEAR(glm::dot(to - from, facing), controller->moveSpeed, 0.5f);
        EXPECT_NEAR(to.y, 0.0f, 0.1f) << "the soldier left the ground";
        EXPECT_NEAR(glm::dot(soldier->transform().up(), glm::vec3(0, 1, 0)), 1.0f, 1e-3f) << "it tipped over";
        Input::setAxis("Mouse X", 1);
        seconds(0.5);
        Input::setAxis("Mouse X", 0);
        frames(2);
        const float turned = glm::degrees(
            std::acos(glm::clamp(glm::dot(soldier->transform().forward(), facing), -1.0f, 1.0f)));
        EXPECT_NEAR(turned, controller->turnSpeed * 0.5f, 8.0f);
        EXPECT_FALSE(controller->isPlayerDead);
    }
}

// Walking into a level's toxic pool kills whichever soldier is in play.
TEST_F(Levels, ToxicPoolsKillTheSoldierInPlay) {
    int pools = 0;
    for (const json& s : summary.at("levels")) {
        const int k = s.at("level").get<int>();
        for (const json& pool : s.at("killZones")) {
            SCOPED_TRACE("level " + std::to_string(k));
            ++pools;
            play(k, k % 3);
            auto* controller = soldierOf()->GetComponent<game::PlayerController>();
            log->clear();
            teleport(vec(pool.at("position")) + glm::vec3(0, 0.02f, 0));
            seconds(0.5);
            EXPECT_TRUE(controller->isPlayerDead);
            seconds(2.0);
            EXPECT_TRUE(game::GameManager::Instance->isOver);
            // Only the soldier in play is told: a death call on a switched-off soldier logs an error.
            for (const std::string& line : log->texts())
                EXPECT_EQ(line.find("couldn't be started"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(pools, 7); // levels 4 to 10
}

// The tutorial's survivor walks up to whichever soldier is in play once it comes within range, and
// stays put while the soldier is out of range.
TEST_F(Levels, TheSurvivorFollowsTheSoldierInPlay) {
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE("soldier " + std::to_string(c + 1));
        play(1, c);
        GameObject* survivor = nullptr;
        World::forEachObject([&](GameObject& go) {
            if (go.name == "Survivor" && go.activeInHierarchy()) survivor = &go;
        });
        ASSERT_TRUE(survivor);
        const glm::vec3 from = survivor->transform().position();
        seconds(1.0);
        EXPECT_LT(horizontal(survivor->transform().position(), from), 0.05f) << "it walked with nobody near";
        // The soldier steps up 12 m away (within the follow range) and waits.
        const glm::vec3 near = from + glm::vec3(12, 0.02f, 0);
        teleport(near);
        seconds(6.0);
        EXPECT_LT(horizontal(survivor->transform().position(), soldierOf()->transform().position()), 5.0f);
        EXPECT_GT(horizontal(survivor->transform().position(), from), 6.0f);
    }
}

// The gun fires from its own tip: a zombie that strikes from the edge of the soldier's reach, straight
// ahead, takes the shot.
TEST_F(Levels, TheGunHitsAZombieThatStrikesFromTheEdgeOfItsReach) {
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE("soldier " + std::to_string(c + 1));
        play(6, c);
        GameObject* soldier = soldierOf();
        ASSERT_TRUE(soldier);
        game::ZombHealth* zombie = nullptr;
        World::forEachObject([&](GameObject& go) {
            if (zombie || go.name != "Zombie001" || !go.transform().parent()) return;
            if (go.transform().parent()->gameObject().activeInHierarchy())
                zombie = go.GetComponent<game::ZombHealth>();
        });
        ASSERT_TRUE(zombie);
        // The zombie's capsule (0.35 m) just inside the reach trigger (0.9 m) round the soldier.
        const glm::vec3 at = soldier->transform().position() + soldier->transform().forward() * 1.2f;
        zombie->gameObject().SetActive(true);
        zombie->transform().setPosition(at);
        frames(1);
        zombie->transform().setPosition(at);
        frames(1);
        GameObject* muzzle = soldier->transform().Find("Muzzle")
                                 ? &soldier->transform().Find("Muzzle")->gameObject()
                                 : nullptr;
        ASSERT_TRUE(muzzle);
        auto* gun = muzzle->GetComponent<game::CompleteProject::PlayerShooting>();
        ASSERT_TRUE(gun);
        const int health = zombie->ZombHealthPoint;
        gun->Shoot();
        EXPECT_EQ(gun->zombieHits, 1);
        EXPECT_LT(zombie->ZombHealthPoint, health);
    }
}

namespace {

float yawOfSoldier() {
    return soldierOf()->transform().eulerAngles().y;
}

// Degrees turned from `from` (positive is to the right), in -180..180.
float turnedFrom(float from) {
    return std::fmod(yawOfSoldier() - from + 540.0f, 360.0f) - 180.0f;
}

} // namespace

// The HUD's look area meters for the soldiers' own turn rate: a mouse flick turns each soldier as far
// as the mouse moved (0.15 degrees per pixel at sensitivity 1, to within a frame's 2.5-degree turn),
// the settings panel's sensitivity scales it, no motion turns nothing, A/D and the arrows turn at the
// full rate while held and W still walks, and a finger's travel over the look area turns in proportion.
TEST_F(Levels, TheSoldierTurnsAsFarAsTheMouseOrFingerMoves) {
    game::GameSettings::setPath((std::filesystem::path(Paths::userDataDir()) / "settings.json").string());
    game::GameSettings::set(game::SettingsValues{});
    constexpr float kFrameTurn = 2.5f; // 150 degrees per second at 60 frames per second
    auto flick = [this](float pixels) {
        const float from = yawOfSoldier();
        Controls::mouseMove({900, 400}, {pixels, 0});
        seconds(1.5);
        return turnedFrom(from);
    };
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE("soldier " + std::to_string(c + 1));
        play(6, c);
        ASSERT_TRUE(soldierOf());
        EXPECT_NEAR(flick(373.33f), 56.0f, kFrameTurn) << "a 56-degree flick";
        EXPECT_NEAR(flick(-200), -30.0f, kFrameTurn);
        EXPECT_NEAR(flick(0), 0.0f, 1e-3f) << "no motion, no turn";
    }

    // The settings panel's sensitivity: four steps up from 1 are 2, twice the turn.
    auto* panel =
        GameObject::FindByPathIncludingInactive("HUD/Settings")->GetComponent<game::SettingsPanel>();
    ASSERT_TRUE(panel);
    panel->open();
    frames(1);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(UI::press("HUD/Settings/Box/Sensitivity/Up"), UI::PressResult::Pressed);
    panel->close();
    frames(1);
    EXPECT_FLOAT_EQ(game::GameSettings::current().lookSensitivity, 2.0f);
    EXPECT_NEAR(flick(373.33f), 112.0f, kFrameTurn) << "twice the sensitivity, twice as far";
    game::GameSettings::set(game::SettingsValues{});

    struct Held {
        KeyCode key;
        float degrees; // in half a second at 150 degrees per second
    };
    for (const Held& h : {Held{KeyCode::A, -75}, Held{KeyCode::D, 75}, Held{KeyCode::LeftArrow, -75},
                          Held{KeyCode::RightArrow, 75}}) {
        SCOPED_TRACE(keyCodeName(h.key));
        const float from = yawOfSoldier();
        Controls::key(h.key, true);
        seconds(0.5);
        Controls::key(h.key, false);
        frames(2);
        EXPECT_NEAR(turnedFrom(from), h.degrees, kFrameTurn);
    }
    const glm::vec3 at = soldierOf()->transform().position();
    const glm::vec3 facing = soldierOf()->transform().forward();
    Controls::key(KeyCode::W, true);
    seconds(0.5);
    Controls::key(KeyCode::W, false);
    EXPECT_GT(glm::dot(soldierOf()->transform().position() - at, facing), 2.0f) << "W walks forward";

    // A controller's left stick pushed to the side turns the same way.
    float from = yawOfSoldier();
    Controls::padAxis(0, PadAxis::LeftX, -0.9f);
    seconds(0.5);
    Controls::padAxis(0, PadAxis::LeftX, 0);
    frames(2);
    EXPECT_NEAR(turnedFrom(from), -75.0f, kFrameTurn);

    // A finger dragged 120 pixels over the look area (right half) in 10-pixel steps: 30 degrees.
    from = yawOfSoldier();
    const glm::vec2 finger{900, 400};
    Controls::touchDown(5, finger);
    for (int i = 1; i <= 12; ++i) {
        Controls::touchMove(5, finger + glm::vec2(10.0f * static_cast<float>(i), 0));
        frames(1);
    }
    Controls::touchUp(5, finger + glm::vec2(120, 0));
    seconds(1);
    EXPECT_NEAR(turnedFrom(from), 30.0f, kFrameTurn);
    game::GameSettings::setPath("");
}
