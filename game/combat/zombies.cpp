/*
 * Drives the zombies from spawn to death. The controller counts the children of EnemyParent in
 * Awake and switches them on one at a time; each zombie then steers to the player, strikes while
 * the player is inside its trigger and loses health with each hit. They share totalZombs: a death
 * lowers it once, and the one that brings it to zero has the controller open the finish points. A
 * plain chaser and a target that can stand up again work apart from that count.
 */
#include "game/combat/zombies.hpp"

#include "game/combat/player.hpp"
#include "game/flow/sound_manager.hpp"
#include "platform/anim/animator.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/core/trace.hpp"
#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/ui/minimap.hpp"

namespace game {

namespace {
void playSound(const char* cue) {
    if (SoundManager::Instance_SoundManager) SoundManager::Instance_SoundManager->PlaySound(cue);
}
void traceSpawn(const engine::Transform& t) {
    engine::Trace::event("spawn", "object", t.gameObject().name, "at", t.position());
}
} // namespace

void ZombHealth::Awake() {
    soldierPlayer = engine::GameObject::FindWithTag("Player");
    engine::GameObject* counter = engine::GameObject::FindWithTag("ZombieCounter");
    ZombieCounter = counter ? counter->GetComponent<engine::Text>() : nullptr;
    // The object's text form: its name and kind, or "null" when the scene has no player.
    engine::Debug::Log("Soldier Player " +
                       (soldierPlayer ? soldierPlayer->name + " (GameObject)" : std::string("null")));
}

void ZombHealth::writeCounter() const {
    if (ZombieCounter) ZombieCounter->text = std::to_string(EnemyController::totalZombs);
}

void ZombHealth::Start() {
    attackTimeCal = 0;
    zombNavMesh = gameObject().GetComponent<engine::NavMeshAgent>();
    zombAnimator = gameObject().GetComponent<engine::Animator>();
    writeCounter();
    // A zombie killed before its first frame (hit in the frame it was switched on) stays dead: clearing
    // the flag here would let it die, and count, a second time.
    if (isZombDead) return;
    if (zombNavMesh) zombNavMesh->speed = chaseSpeed();
}

void ZombHealth::Update() {
    if (isZombDead) return;
    // The destination is set again every frame, even while the agent is stopped for an attack, so
    // a zombie that resumes heads for where the player is now.
    if (soldierPlayer) {
        if (zombNavMesh) zombNavMesh->SetDestination(soldierPlayer->transform().position());
    } else {
        engine::Debug::LogDebug("Soldier Player Not Found"); // every frame
    }
    if (!isAttacking) ZombieAnimationHandler(isRunning ? "Run" : "Walk");
    if (isAttacking) {
        attackTimeCal += engine::Time::deltaTime();
        // The time starts from zero on contact, so the first blow lands one full interval after
        // it; with an interval of 2 and contact kept, blows come at about 2, 4 and 6 s.
        if (attackTimeCal >= static_cast<float>(attactInterval)) {
            ZombieAnimationHandler("Attack");
            playSound("PlayerHurt");
            if (PlayerController::Instance_PlayerController) {
                PlayerController::Instance_PlayerController->noteHitFrom(transform().position());
                PlayerController::Instance_PlayerController->playerHealthReduction(damageToPlayer);
            }
            attackTimeCal = 0;
        }
    }
}

// Only the player's collider counts. The agent is stopped, not disabled, so that OnTriggerExit can
// let it go on.
void ZombHealth::OnTriggerEnter(engine::Collider& other) {
    if (isZombDead || !other.gameObject().CompareTag("Player")) return;
    ZombieAnimationHandler("Attack");
    isAttacking = true;
    if (zombNavMesh) zombNavMesh->isStopped = true;
}

void ZombHealth::OnTriggerExit(engine::Collider& other) {
    if (isZombDead || !other.gameObject().CompareTag("Player")) return;
    isAttacking = false;
    if (zombNavMesh) {
        zombNavMesh->isStopped = false;
        zombNavMesh->speed = chaseSpeed();
    }
    attackTimeCal = 0;
}

void ZombHealth::ZombieAnimationHandler(const std::string& action) {
    engine::Animator* a = zombAnimator.get();
    // zombAnimator is filled in Start, and a zombie killed before that still needs its death
    // animation.
    if (!a) a = gameObject().GetComponent<engine::Animator>();
    if (!a) return;
    if (action == "Walk") {
        a->SetBool("Walk", true);
        a->SetBool("Attack", false);
    } else if (action == "Run") {
        a->SetBool("Run", true);
        a->SetBool("Attack", false);
    } else if (action == "Attack") {
        // These flags hold their value until changed, so the other movements are cleared here; an
        // action name not listed changes nothing.
        a->SetBool("Attack", true);
        a->SetBool("Run", false);
        a->SetBool("Walk", false);
    } else if (action == "Dead") {
        a->SetBool("Dead", true);
        a->SetBool("Run", false);
        a->SetBool("Walk", false);
        a->SetBool("Attack", false);
    }
}

// Takes HealthPoint, the cost of one hit, from ZombHealthPoint, the health left: with 100 left and
// 25 a hit, the fourth hit brings it to 0 and calls zombDeath.
void ZombHealth::ZombHealthReduce() {
    ZombHealthPoint -= HealthPoint;
    engine::Trace::event("damage", "object", gameObject().name, "amount", HealthPoint, "health",
                         ZombHealthPoint);
    if (ZombHealthPoint <= 0) {
        zombDeath();
    } else {
        playSound("EnemyHurt");
        // A flinch (a look only: the chase and the strikes do not wait for it).
        if (engine::Animator* a =
                zombAnimator ? zombAnimator.get() : gameObject().GetComponent<engine::Animator>())
            a->SetTrigger("Hit");
    }
}

void ZombHealth::zombDeath() {
    if (isZombDead) return;
    // Set before everything else, since it guards the count: a second call would otherwise lower
    // totalZombs again and could end the level early.
    isZombDead = true;
    engine::Trace::event("death", "object", gameObject().name, "at", transform().position());
    if (zombNavMesh) zombNavMesh->speed = 0;
    if (auto* marker = gameObject().GetComponent<engine::MiniMapMarker>()) marker->RemoveIcon();
    ZombieAnimationHandler("Dead");
    playSound("EnemyDeath");
    if (auto* capsule = gameObject().GetComponent<engine::CapsuleCollider>()) capsule->setEnabled(false);
    if (auto* body = gameObject().GetComponent<engine::Rigidbody>()) {
        // Gravity is off and the body frozen, so with no capsule left to rest on the corpse does
        // not fall through the floor.
        body->setIsKinematic(true);
        body->setUseGravity(false);
        body->setConstraints(engine::RigidbodyConstraints::FreezeAll);
    }
    if (zombNavMesh) zombNavMesh->setEnabled(false);
    // Children still switched off are in the total, so with 3 under EnemyParent, killing the 2
    // that have come so far leaves 1 and does not end the level.
    EnemyController::totalZombs -= 1;
    writeCounter();
    if (EnemyController::totalZombs <= 0) {
        engine::Debug::Log("If called level completion statement");
        if (EnemyController::Instance_EnemyController)
            EnemyController::Instance_EnemyController->levelComplete();
    }
    // Raised last, so listeners see the zombie dead and the total already lowered.
    onDeath.Invoke();
}

void ZombHealth::reflect(engine::TypeBuilder<ZombHealth>& t) {
    t.heading("Enemy Movement Parameters")
        .field("zombSpeed", &ZombHealth::zombSpeed)
        .field("zombRunSpeedInc", &ZombHealth::zombRunSpeedInc)
        .field("zombNavMesh", &ZombHealth::zombNavMesh)
        .field("zombAnimator", &ZombHealth::zombAnimator)
        .heading("Enemy Health Parameters")
        .field("ZombHealthPoint", &ZombHealth::ZombHealthPoint)
        .field("HealthPoint", &ZombHealth::HealthPoint)
        .heading("Enemy Behavior Parameters")
        .field("isRunning", &ZombHealth::isRunning)
        .field("attactInterval", &ZombHealth::attactInterval)
        .field("damageToPlayer", &ZombHealth::damageToPlayer)
        .field("isZombDead", &ZombHealth::isZombDead)
        .field("isAttacking", &ZombHealth::isAttacking)
        .field("attackTimeCal", &ZombHealth::attackTimeCal)
        .field("ZombieCounter", &ZombHealth::ZombieCounter)
        .field("soldierPlayer", &ZombHealth::soldierPlayer)
        .field("onDeath", &ZombHealth::onDeath)
        .method("ZombHealthReduce", &ZombHealth::ZombHealthReduce)
        .method("zombDeath", &ZombHealth::zombDeath)
        .method("ZombieAnimationHandler", &ZombHealth::ZombieAnimationHandler);
}

void EnemyController::Awake() {
    totalZombs = EnemyParent ? static_cast<int>(EnemyParent->transform().childCount()) : 0;
    Instance_EnemyController = this;
}

// A newer controller may have taken over the instance, and its Awake has then already written its
// own total; in that case the total is left alone.
void EnemyController::OnDestroy() {
    // The count belongs to this controller's level: nothing reads a stale count after its scene.
    if (Instance_EnemyController.get() == this || !Instance_EnemyController) totalZombs = 0;
}

void EnemyController::Start() {
    calTime = 0;
    activateEnemyNo = 0;
}

void EnemyController::Update() {
    calTime += engine::Time::deltaTime();
    if (calTime < timeToSpawn) return;
    // activateEnemyNo is the index of the next child: with 3 children it runs 0, 1, 2 and stops at
    // 3, after which only the clock keeps starting over.
    if (EnemyParent && activateEnemyNo <= static_cast<int>(EnemyParent->transform().childCount()) - 1) {
        EnemyParent->transform().GetChild(static_cast<size_t>(activateEnemyNo))->gameObject().SetActive(true);
        traceSpawn(*EnemyParent->transform().GetChild(static_cast<size_t>(activateEnemyNo)));
        ++activateEnemyNo;
    }
    calTime = 0;
}

void EnemyController::levelComplete() {
    StartCoroutine(delayParticles(), "delayParticles");
}

// Switches on the first child of each finish point, then waits a second before opening the points
// themselves. Entries are tested again after the wait, because an object may be gone by then.
engine::Task EnemyController::delayParticles() {
    for (auto& point : FinsihPoint)
        if (point && point->transform().childCount() > 0)
            point->transform().GetChild(0)->gameObject().SetActive(true);
    co_await engine::WaitForSeconds(1); // game time
    for (auto& point : FinsihPoint) {
        if (!point) continue;
        if (auto* renderer = point->GetComponent<engine::MeshRenderer>()) renderer->setEnabled(false);
        // A trigger box no longer blocks, so the player can walk into the point and set off its
        // trigger events.
        if (auto* box = point->GetComponent<engine::BoxCollider>()) box->setIsTrigger(true);
    }
}

void EnemyController::reflect(engine::TypeBuilder<EnemyController>& t) {
    t.field("EnemyParent", &EnemyController::EnemyParent)
        .field("timeToSpawn", &EnemyController::timeToSpawn)
        .field("FinsihPoint", &EnemyController::FinsihPoint)
        .field("calTime", &EnemyController::calTime)
        .field("activateEnemyNo", &EnemyController::activateEnemyNo)
        .method("levelComplete", &EnemyController::levelComplete);
}

void EnemyMovement::Awake() {
    engine::GameObject* found = engine::GameObject::FindWithTag("Player");
    player = found ? &found->transform() : nullptr;
    nav = gameObject().GetComponent<engine::NavMeshAgent>();
}

void EnemyMovement::Update() {
    if (player && nav) nav->SetDestination(player->position());
}

void EnemyMovement::reflect(engine::TypeBuilder<EnemyMovement>& t) {
    t.field("player", &EnemyMovement::player).field("nav", &EnemyMovement::nav);
}

void ShootableTarget::Awake() {
    // Kept before any hit can lower it; standUp gives the same amount back.
    fullHealth_ = health;
}

void ShootableTarget::TakeHit() {
    if (isDead) return;
    // Each hit takes one point, so a target with 3 survives two and falls on the third; one
    // starting at 0 or 1 falls on the first.
    if (--health > 0) return;
    isDead = true;
    engine::Trace::event("death", "object", gameObject().name, "at", transform().position());
    for (auto* c : gameObject().GetComponents<engine::Collider>())
        c->setEnabled(false);
    // standUpAfter counts only for a target that stays in view: a hidden one starts no standUp,
    // and a value of 0 or less leaves a fallen one lying.
    if (hideOnDeath) {
        gameObject().SetActive(false);
    } else {
        transform().Rotate(glm::vec3(-90, 0, 0), engine::Space::Self); // falls backwards
        if (standUpAfter > 0) StartCoroutine(standUp(), "standUp");
    }
    onDeath.Invoke();
}

engine::Task ShootableTarget::standUp() {
    co_await engine::WaitForSeconds(standUpAfter); // game time
    // Undoes the fall, as the turn is about the same local axis and the first turn did not move
    // that axis.
    transform().Rotate(glm::vec3(90, 0, 0), engine::Space::Self);
    for (auto* c : gameObject().GetComponents<engine::Collider>())
        c->setEnabled(true);
    health = fullHealth_;
    isDead = false;
}

void ShootableTarget::reflect(engine::TypeBuilder<ShootableTarget>& t) {
    t.field("health", &ShootableTarget::health)
        .field("isDead", &ShootableTarget::isDead)
        .field("hideOnDeath", &ShootableTarget::hideOnDeath)
        .field("standUpAfter", &ShootableTarget::standUpAfter)
        .field("onDeath", &ShootableTarget::onDeath)
        .method("TakeHit", &ShootableTarget::TakeHit);
}

} // namespace game
