#include "game/combat/camera_occlusion.hpp"
#include "game/combat/hit_effects.hpp"
#include "game/combat/missions.hpp"
#include "game/combat/movement.hpp"
#include "game/combat/player.hpp"
#include "game/combat/props.hpp"
#include "game/combat/shooting.hpp"
#include "game/combat/zombies.hpp"
#include "game/flow/level_end.hpp"
#include "game/flow/tutorial.hpp"

namespace game {

// Registers the player, movement, camera, gun, hit effect, zombie, mission and prop components, the
// tutorial and the level-end object.
void registerCombatComponents() {
    engine::registerEnum<Mission>({{"Mission1", 0},
                                   {"Mission2", 1},
                                   {"Mission3", 2},
                                   {"Mission4", 3},
                                   {"Mission5", 4},
                                   {"Mission6", 5}});
    engine::registerType<PlayerController>("PlayerController");
    engine::registerType<PlayerManager>("PlayerManager");
    engine::registerType<PlayerMovement>("PlayerMovement");
    engine::registerType<CompleteProject::PlayerMovement>("CompleteProject.PlayerMovement");
    engine::registerType<CompleteProject::CameraFollow>("CompleteProject.CameraFollow");
    registerCameraOcclusion();
    engine::registerType<CompleteProject::PlayerShooting>("CompleteProject.PlayerShooting");
    engine::registerType<ZombHealth>("ZombHealth");
    engine::registerType<EnemyController>("EnemyController");
    engine::registerType<EnemyMovement>("EnemyMovement");
    engine::registerType<ShootableTarget>("ShootableTarget");
    engine::registerType<ShotEffects>("ShotEffects");
    engine::registerType<DeathFade>("DeathFade");
    engine::registerType<HitMarker>("HitMarker");
    engine::registerType<DamageIndicator>("DamageIndicator");
    engine::registerType<MissionAI>("MissionAI");
    engine::registerType<PlayerFollower>("PlayerFollower");
    engine::registerType<WheelMover>("WheelMover");
    engine::registerType<ObjectRotator>("ObjectRotator");
    engine::registerType<Ponit>("Ponit");
    engine::registerType<Tutorial>("Tutorial");
    engine::registerType<LevelComplete>("LevelComplete");
}

} // namespace game
