#pragma once
// The zombies: each chases the player, strikes while touching it, takes gun hits and dies, keeping
// the level's count; the level's controller switches them on one by one and opens the finish points
// after the last death. Also a bare chaser, and the shootable mission target.
#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/coroutine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/roster.hpp"
#include "platform/data/registry.hpp"
#include "platform/ui/ui.hpp"

namespace engine {
class NavMeshAgent;
class Animator;
class Collider;
} // namespace engine

namespace game {

class ZombHealth : public engine::Component {
public:
    float zombSpeed = 0.0f;       // scene units per second
    float zombRunSpeedInc = 0.0f; // speed factor of a running zombie
    engine::Ref<engine::NavMeshAgent> zombNavMesh;
    engine::Ref<engine::Animator> zombAnimator;
    int ZombHealthPoint = 0;
    int HealthPoint = 0; // health lost per gun hit
    bool isRunning = false;
    int attactInterval = 0; // seconds between blows
    float damageToPlayer = 0.0f;
    bool isZombDead = false;
    bool isAttacking = false;
    float attackTimeCal = 0.0f;
    engine::Ref<engine::Text> ZombieCounter;
    engine::Ref<engine::GameObject> soldierPlayer;

    // Called after the death step has run (scene wiring: a kill counts for a mission, say).
    engine::Event onDeath;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

    void ZombHealthReduce();
    void zombDeath();
    void ZombieAnimationHandler(const std::string& action);

    static void reflect(engine::TypeBuilder<ZombHealth>& t);

private:
    float chaseSpeed() const { return isRunning ? zombSpeed * zombRunSpeedInc : zombSpeed; }
    void writeCounter() const;

    engine::Roster<ZombHealth>::Entry rosterEntry_{this}; // listed while it lives
};

class EnemyController : public engine::Component {
public:
    engine::Ref<engine::GameObject> EnemyParent;
    // Zombies of the level not yet killed; back to 0 when the controller that set it is gone.
    inline static int totalZombs = 0;
    inline static engine::Ref<EnemyController> Instance_EnemyController;
    float timeToSpawn = 0.0f; // seconds between activations
    std::vector<engine::Ref<engine::GameObject>> FinsihPoint;
    float calTime = 0.0f;
    int activateEnemyNo = 0;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void levelComplete();
    engine::Task delayParticles();

    static void reflect(engine::TypeBuilder<EnemyController>& t);

private:
    engine::Roster<EnemyController>::Entry rosterEntry_{this}; // listed while it lives
};

// Only chases: sets its agent's destination to the player every frame.
class EnemyMovement : public engine::Component {
public:
    engine::Ref<engine::Transform> player;
    engine::Ref<engine::NavMeshAgent> nav;

    void Awake() override;
    void Update() override;

    static void reflect(engine::TypeBuilder<EnemyMovement>& t);
};

// A shootable target (the "Soldier" of the sniper and hunt missions): gun hits lower its health; at
// zero it falls once, switches off its colliders and raises onDeath, which the scene wires to the
// mission's MissionDone. A practice target (`standUpAfter` above 0) stands up again that many seconds
// after it was laid down, with its health back, so it can be shot as often as a lesson needs.
class ShootableTarget : public engine::Component {
public:
    int health = 1; // hits left
    bool isDead = false;
    bool hideOnDeath = false; // deactivate the object when it falls (else it is laid down)
    float standUpAfter = 0;   // seconds of game time before a laid-down target stands again; 0: never
    engine::Event onDeath;

    void Awake() override;
    void TakeHit();
    static void reflect(engine::TypeBuilder<ShootableTarget>& t);

private:
    engine::Task standUp();
    int fullHealth_ = 1;

    engine::Roster<ShootableTarget>::Entry rosterEntry_{this}; // listed while it lives
};

} // namespace game
