#pragma once
// A small game scene for the bot, built in code from the real components: a walled floor with its
// navigation mesh, the soldier (walks forward and turns, gun at the muzzle), a level root with its
// mission, zombies that come one by one, a finish point that opens after the last zombie, and the
// match controller with its panels. The soldier carries the player's camera, behind and above him. Options
// add the mission's places: "Soldier" targets, the special car, the bomb spot.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "game/combat/missions.hpp"
#include "game/combat/movement.hpp"
#include "game/combat/player.hpp"
#include "game/combat/shooting.hpp"
#include "game/combat/zombies.hpp"
#include "game/flow/game_manager.hpp"
#include "game/flow/level_end.hpp"
#include "game/flow/level_manager.hpp"
#include "game/flow/match_parts.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/transform.hpp"
#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/nav/nav_mesh_surface.hpp"
#include "platform/physics/physics.hpp"
#include "platform/physics/trigger_event.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/ui.hpp"

namespace bot_testing {

struct ArenaOptions {
    game::Mission mission = game::Mission::Mission4;
    int zombies = 3;
    float zombieSpeed = 1.2f;
    float spawnEvery = 2.0f;
    int zombieHealth = 100; // 25 per hit
    float playerHealth = 100;
    std::vector<glm::vec3> soldiers; // "Soldier" targets (2 hits each)
    bool car = false;                // the special car, whose trigger completes the mission
    glm::vec3 carAt{0, 0, 24};
    bool bomb = false; // the bomb spot, whose trigger plants the bomb
    glm::vec3 bombAt{0, 0, 24};
    bool wall = true;    // a wall between the start and the far side
    int turnSpeed = 200; // degrees per second; negative turns the other way
    // The soldier walks in world axes and faces the pointer's floor point (seen by a camera above)
    // instead of walking forward and turning.
    bool twinStick = false;
    // Where the zombies wait (one each, in spawn order); empty: three places along the far side.
    std::vector<glm::vec3> zombiesAt;
};

// Has to run before any NameToLayer or GetMask call in the builder, because those look layers up
// by these names. Running it on every load is harmless, as it writes the same three names each
// time.
inline void nameLayers() {
    engine::LayerMask::SetLayerName(8, "Shootable");
    engine::LayerMask::SetLayerName(9, "Floor");
    engine::LayerMask::SetLayerName(10, "Player");
}

// Makes an invisible block that exists only as a collider. The position is the block's centre, so
// one that rests on the floor needs y equal to half its height.
inline engine::GameObject& box(const std::string& name, engine::GameObject* parent, glm::vec3 at,
                               glm::vec3 size, const char* layer) {
    engine::GameObject& go = engine::GameObject::Create(name, parent);
    go.setLayer(engine::LayerMask::NameToLayer(layer));
    go.transform().setPosition(at);
    go.AddComponent<engine::BoxCollider>().setSize(size);
    return go;
}

// Registers "GamePlay" built from the options; level 1 is the arena.
inline void registerArena(ArenaOptions opt) {
    using engine::GameObject;
    engine::SceneManager::registerScene("GamePlay", [opt](engine::Scene&, std::string&) {
        nameLayers();
        // The soldier stands outside the level root, so zombies find it when they wake.
        GameObject& player = GameObject::Create("Soldier");
        player.tag = "Player";
        player.setLayer(engine::LayerMask::NameToLayer("Player"));
        auto& body = player.AddComponent<engine::Rigidbody>();
        body.setIsKinematic(true);
        auto& capsule = player.AddComponent<engine::CapsuleCollider>();
        capsule.setRadius(0.4f);
        capsule.setHeight(1.8f);
        capsule.setCenter({0, 0.9f, 0});
        if (opt.twinStick) {
            player.AddComponent<game::CompleteProject::PlayerMovement>().speed = 5;
            GameObject& cam = GameObject::Create("Camera");
            cam.tag = "MainCamera";
            cam.transform().setPosition({0, 70, 0});
            cam.transform().setEulerAngles({90, 0, 0}); // looking straight down
            cam.AddComponent<engine::Camera>();
        } else {
            auto& pc = player.AddComponent<game::PlayerController>();
            pc.turnSpeed = opt.turnSpeed;
            pc.moveSpeed = 5;
            pc.playerHealthPoints = opt.playerHealth;
            pc.storedHealth = opt.playerHealth;
            // The player's view: behind and above, turning with the soldier.
            GameObject& cam = GameObject::Create("Camera", &player);
            cam.tag = "MainCamera";
            cam.transform().setLocalPosition({0, 3.4f, -6});
            cam.transform().setLocalEulerAngles({14, 0, 0});
            cam.AddComponent<engine::Camera>().nearClipPlane = 0.1f;
        }
        GameObject& gun = GameObject::Create("Gun", &player);
        gun.transform().setLocalPosition({0.2f, 1.2f, 0.5f});
        gun.AddComponent<game::CompleteProject::PlayerShooting>();

        GameObject& lmObj = GameObject::Create("Levels");
        auto& lm = lmObj.AddComponent<game::LevelManager>();
        GameObject& level = GameObject::Create("Level1", &lmObj);
        level.SetActive(false);
        lm.Levels.emplace_back(&level);

        auto& surface = level.AddComponent<engine::NavMeshSurface>();
        surface.walkableLayers.value = engine::LayerMask::GetMask({"Floor"});
        surface.obstacleLayers.value = engine::LayerMask::GetMask({"Shootable"});
        surface.useCache = false;
        box("Floor", &level, {0, -0.5f, 0}, {70, 1, 70}, "Floor");
        for (int side = 0; side < 4; ++side) {
            const float s = side < 2 ? 1.0f : -1.0f;
            const bool alongX = side % 2 == 0;
            box("Edge" + std::to_string(side), &level,
                alongX ? glm::vec3(0, 1, 35 * s) : glm::vec3(35 * s, 1, 0),
                alongX ? glm::vec3(70, 2, 1) : glm::vec3(1, 2, 70), "Shootable");
        }
        if (opt.wall) box("Wall", &level, {0, 1.5f, 10}, {24, 3, 1}, "Shootable");

        auto& mission = level.AddComponent<game::MissionAI>();
        mission.mission = opt.mission;

        // Zombies far side, one by one; the finish point opens after the last.
        GameObject& ecObj = GameObject::Create("Enemies", &level);
        auto& ec = ecObj.AddComponent<game::EnemyController>();
        GameObject& parent = GameObject::Create("EnemyParent", &ecObj);
        ec.EnemyParent = &parent;
        ec.timeToSpawn = opt.spawnEvery;
        for (int i = 0; i < opt.zombies; ++i) {
            GameObject& z = GameObject::Create("Zombie" + std::to_string(i), &parent);
            z.SetActive(false);
            z.setLayer(engine::LayerMask::NameToLayer("Shootable"));
            z.transform().setPosition(i < static_cast<int>(opt.zombiesAt.size())
                                          ? opt.zombiesAt[static_cast<size_t>(i)]
                                          : glm::vec3(-20.0f + 20.0f * static_cast<float>(i % 3), 0, 28.0f));
            auto& zc = z.AddComponent<engine::CapsuleCollider>();
            zc.setRadius(0.4f);
            zc.setHeight(1.8f);
            zc.setCenter({0, 0.9f, 0});
            auto& reach = z.AddComponent<engine::SphereCollider>();
            reach.setRadius(0.9f);
            reach.setCenter({0, 0.9f, 0});
            reach.setIsTrigger(true);
            z.AddComponent<engine::Rigidbody>().setIsKinematic(true);
            z.AddComponent<engine::NavMeshAgent>();
            auto& zh = z.AddComponent<game::ZombHealth>();
            zh.zombSpeed = opt.zombieSpeed;
            zh.zombRunSpeedInc = 1.5f;
            zh.ZombHealthPoint = opt.zombieHealth;
            zh.HealthPoint = 25;
            zh.attactInterval = 1;
            zh.damageToPlayer = 10;
        }
        GameObject& finish = box("Finish", &level, {20, 1, 20}, {2, 2, 2}, "Default");
        finish.AddComponent<game::LevelComplete>();
        GameObject::Create("Effect", &finish).SetActive(false);
        ec.FinsihPoint.emplace_back(&finish);

        for (size_t i = 0; i < opt.soldiers.size(); ++i) {
            GameObject& s = GameObject::Create("Target" + std::to_string(i), &level);
            s.tag = "Soldier";
            s.setLayer(engine::LayerMask::NameToLayer("Shootable"));
            s.transform().setPosition(opt.soldiers[i]);
            auto& c = s.AddComponent<engine::CapsuleCollider>();
            c.setRadius(0.4f);
            c.setHeight(1.8f);
            c.setCenter({0, 0.9f, 0});
            auto& t = s.AddComponent<game::ShootableTarget>();
            t.health = 2;
            t.onDeath.AddListener([m = engine::Ref<game::MissionAI>(&mission)] {
                if (m) m->MissionDone();
            });
        }
        auto spot = [&](const std::string& name, glm::vec3 at) -> GameObject& {
            GameObject& go = GameObject::Create(name, &level);
            go.transform().setPosition(at);
            auto& c = go.AddComponent<engine::BoxCollider>();
            c.setSize({1.5f, 2, 1.5f});
            c.setCenter({0, 1, 0});
            c.setIsTrigger(true);
            auto& te = go.AddComponent<engine::TriggerEvent>();
            te.tagFilter = "Player";
            te.onEnter.AddListener([m = engine::Ref<game::MissionAI>(&mission)] {
                if (m) m->MissionDone();
            });
            return go;
        };
        if (opt.car)
            mission.carSpecialCollider = spot("SpecialCar", opt.carAt).GetComponent<engine::BoxCollider>();
        if (opt.bomb) {
            spot("_bombPlacingPosition", opt.bombAt);
            GameObject::Create("_Time_Bomb", &level).transform().setPosition(opt.bombAt);
        }

        // The match controller and its panels.
        GameObject& canvas = GameObject::Create("HUD");
        canvas.AddComponent<engine::Canvas>();
        canvas.AddComponent<engine::RectTransform>();
        auto panel = [&](const char* name) -> GameObject& {
            GameObject& p = GameObject::Create(name, &canvas);
            p.AddComponent<engine::RectTransform>();
            return p;
        };
        GameObject& play = panel("GamePlayPanel");
        GameObject& pause = panel("PausePanel");
        GameObject& over = panel("GameOverPanel");
        GameObject& complete = panel("LevelCompletePanel");
        GameObject& next = GameObject::Create("Next", &complete);
        next.AddComponent<engine::RectTransform>();
        next.AddComponent<engine::Button>();
        GameObject& wait = panel("PleaseWait");
        for (GameObject* p : {&pause, &over, &complete, &wait})
            p->SetActive(false);
        GameObject& gmObj = GameObject::Create("GameManager");
        gmObj.AddComponent<game::KeyPressPaused>();
        auto& gm = gmObj.AddComponent<game::GameManager>();
        gm.pnGamePlay = &play;
        gm.pnPause = &pause;
        gm.pnGameOver = &over;
        gm.pnLevelComplete = &complete;
        gm.nextButton = &next;
        gm.pnPleaseWait = &wait;
        (void)body;
        return true;
    });
    engine::SceneManager::registerScene("LoadingScene", [](engine::Scene&, std::string&) { return true; });
    engine::SceneManager::registerScene("MainMenu", [](engine::Scene&, std::string&) { return true; });
}

} // namespace bot_testing
