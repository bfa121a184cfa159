#pragma once
// The horde level the frame benchmarks share: the combat tests' scene on a 300 m floor with a camera
// following the character (what it sees is near); the horde, 40 abreast and 2 m apart from 30 m ahead
// of the character, is switched on at once and comes at it while the character walks a circle with the
// trigger held; the zombies have health enough to stay up.
#include <filesystem>
#include <limits>
#include <memory>

#include "bench/game_session.hpp"
#include "game/combat/zombies.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/world.hpp"
#include "platform/nav/nav_mesh_surface.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/camera.hpp"
#include "tests/game/combat/combat_level.hpp"

namespace bench_horde {

constexpr double kDt = 1.0 / 60.0;

struct Horde {
    engine::GameObject* player = nullptr;
    engine::Camera* lens = nullptr;
    engine::NavMeshSurface* surface = nullptr;
};

// Starts the game in `dir`, loads the level with `zombies` zombies, switches them all on and runs
// `settle` frames so their paths are found. `detail` false turns the crowd's level of detail off.
inline Horde start(const std::filesystem::path& dir, int zombies, bool detail, int settle) {
    bench_game::startGame(dir);
    engine::LayerMask::SetLayerName(8, "Shootable");
    engine::LayerMask::SetLayerName(9, "Floor");
    engine::LayerMask::SetLayerName(10, "Player");
    engine::LayerMask::SetLayerName(11, "Enemy");
    engine::Physics::IgnoreLayerCollision(11, 11);
    engine::Physics::IgnoreLayerCollision(11, 8);
    engine::Audio::setBackend(std::make_shared<bench_game::CountingAudio>());

    combat_testing::LevelOptions o;
    o.zombies = zombies;
    o.zombieColumns = 40;
    o.firstZombie = {-39, 0, 30};
    o.floorSize = 300;
    o.timeToSpawn = 0.001f;
    o.zombieHealth = 1000000000;
    o.playerHealth = 1e12f;
    o.mission = 3;
    combat_testing::registerScenes(o);
    game::Preferences::Instance().SetLevelUnlock(o.level);
    game::Preferences::Instance().SetLevel(o.level);
    engine::SceneManager::LoadSceneNow("GamePlay");

    // The camera the game puts behind and above the character, looking down at the ground ahead.
    Horde h;
    h.player = engine::GameObject::FindWithTag("Player");
    engine::GameObject& camera = engine::GameObject::Create("Main Camera");
    camera.tag = "MainCamera";
    h.lens = &camera.AddComponent<engine::Camera>();
    if (h.player) {
        camera.transform().SetParent(&h.player->transform(), false);
        camera.transform().setLocalPosition({0, 4, -7});
        camera.transform().setLocalEulerAngles({20, 0, 0});
    }

    engine::Input::setAxis("Vertical", 1);
    engine::Input::setAxis("Mouse X", 0.2f);
    engine::Input::setButton("Fire1", true);
    engine::World::step(kDt);
    h.surface = engine::FindObjectOfType<engine::NavMeshSurface>();
    if (!detail && h.surface) h.surface->farCrowdFromAgents = std::numeric_limits<int>::max();
    if (auto* c = game::EnemyController::Instance_EnemyController.get(); c && c->EnemyParent) {
        engine::Transform& parent = c->EnemyParent->transform();
        for (size_t i = 0; i < parent.childCount(); ++i)
            parent.GetChild(i)->gameObject().SetActive(true);
        c->activateEnemyNo = static_cast<int>(parent.childCount());
    }
    for (int i = 0; i < settle; ++i)
        engine::World::step(kDt);
    return h;
}

} // namespace bench_horde
