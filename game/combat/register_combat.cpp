/*
 * Makes the combat types known to the engine under text names and sets bounds on some of their
 * number fields. Each registerType call hands back the type's record, and a bound is attached to
 * that record by field name, so a type must be registered before its checks.
 */
#include "game/combat/camera_occlusion.hpp"
#include "game/combat/hit_effects.hpp"
#include "game/combat/missions.hpp"
#include "game/combat/movement.hpp"
#include "game/combat/player.hpp"
#include "game/combat/props.hpp"
#include "game/combat/shooting.hpp"
#include "game/combat/tutorial.hpp"
#include "game/combat/zombies.hpp"

namespace game {

// Registers the player, movement, camera, gun, hit effect, zombie, mission and prop components and the
// tutorial.
void registerCombatComponents() {
    // The numbers start at 0, so each is one less than the one in its name: Mission3 carries the
    // value 2.
    engine::registerEnum<Mission>({{"Mission1", 0},
                                   {"Mission2", 1},
                                   {"Mission3", 2},
                                   {"Mission4", 3},
                                   {"Mission5", 4},
                                   {"Mission6", 5}});
    using engine::checkFieldValue;
    using engine::numberWithin;
    namespace limits = engine::limits;
    // Values with a physical meaning are refused outside sensible bounds (see engine::limits).
    const auto& player = engine::registerType<PlayerController>("PlayerController");
    // The field name must match the one given in PlayerController::reflect. The text repeats the
    // limit in words, so it has to change together with the constant.
    checkFieldValue(player, "moveSpeed", numberWithin(0, limits::kSpeed),
                    "a speed of 0 to 1000 metres per second");
    // 36000 degrees per second is 100 full turns each second.
    checkFieldValue(player, "turnSpeed", numberWithin(0, limits::kTurnRate),
                    "a turn rate of 0 to 36000 degrees per second");
    engine::registerType<PlayerManager>("PlayerManager");
    engine::registerType<PlayerMovement>("PlayerMovement");
    // The prefix keeps this type apart from the PlayerMovement registered just above, whose class
    // has the same name in another namespace.
    checkFieldValue(engine::registerType<CompleteProject::PlayerMovement>("CompleteProject.PlayerMovement"),
                    "speed", numberWithin(0, limits::kSpeed), "a speed of 0 to 1000 metres per second");
    engine::registerType<CompleteProject::CameraFollow>("CompleteProject.CameraFollow");
    registerCameraOcclusion();
    engine::registerType<CompleteProject::PlayerShooting>("CompleteProject.PlayerShooting");
    const auto& zombie = engine::registerType<ZombHealth>("ZombHealth");
    checkFieldValue(zombie, "zombSpeed", numberWithin(0, limits::kSpeed),
                    "a speed of 0 to 1000 metres per second");
    // This one is bounded as a factor, not as a speed, so it has a plain limit of its own instead
    // of kSpeed.
    checkFieldValue(zombie, "zombRunSpeedInc", numberWithin(0, 100), "a running speed factor of 0 to 100");
    // The ceiling of 86400 seconds is 24 hours. An interval of 0 makes a touching zombie strike in
    // every frame, since ZombHealth::Update strikes once the gathered time reaches the interval.
    checkFieldValue(zombie, "attactInterval", numberWithin(0, limits::kSeconds),
                    "an interval of 0 to 86400 seconds");
    const auto& controller = engine::registerType<EnemyController>("EnemyController");
    checkFieldValue(controller, "timeToSpawn", numberWithin(0, limits::kSeconds),
                    "a delay of 0 to 86400 seconds");
    checkFieldValue(controller, "activateEnemyNo", numberWithin(0, limits::kCount),
                    "a count of 0 to 100000 zombies");
    engine::registerType<EnemyMovement>("EnemyMovement");
    engine::registerType<ShootableTarget>("ShootableTarget");
    engine::registerType<ShotEffects>("ShotEffects");
    engine::registerType<DeathFade>("DeathFade");
    engine::registerType<HitMarker>("HitMarker");
    engine::registerType<DamageIndicator>("DamageIndicator");
    checkFieldValue(engine::registerType<MissionAI>("MissionAI"), "enemiesToKill",
                    numberWithin(0, limits::kCount), "a count of 0 to 100000 targets");
    engine::registerType<PlayerFollower>("PlayerFollower");
    engine::registerType<WheelMover>("WheelMover");
    engine::registerType<ObjectRotator>("ObjectRotator");
    engine::registerType<Ponit>("Ponit");
    engine::registerType<Tutorial>("Tutorial");
}

} // namespace game
