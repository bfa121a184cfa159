/*
 * Puts the chosen character into play and runs it. The manager switches on one child of the
 * character parent in Awake and places it in Start, which relies on what Awake stored. The
 * controller then reads the input axes each frame to walk and turn, while damage comes in through
 * playerHealthReduction. Zero health and a direct playerDeath both lead to delayGameOver, where
 * isPlayerDead keeps one death from ending the game twice and also stops the controls.
 */
#include "game/combat/player.hpp"

#include "game/flow/game_manager.hpp"
#include "game/flow/screens.hpp"
#include "game/flow/sound_manager.hpp"
#include "game/progress/preferences.hpp"
#include "platform/anim/animator.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/core/trace.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/physics.hpp"

namespace game {

void PlayerController::Awake() {
    Instance_PlayerController = this;
    Player = gameObject().GetComponent<engine::Rigidbody>();
    // Health starts full here, whatever value storedHealth was loaded with; playerHealthPoints
    // stays unchanged as the divisor for the health bar.
    storedHealth = playerHealthPoints;
}

void PlayerController::Start() {
    isPlayerDead = false;
}

engine::Animator* PlayerController::animator() const {
    return gameObject().GetComponent<engine::Animator>();
}

void PlayerController::Update() {
    if (!isControllable || isPlayerDead) return;
    const float dt = static_cast<float>(engine::Time::deltaTime());
    if (engine::Input::GetAxis("Vertical") > 0) {
        if (Player) Player->MovePosition(Player->position() + transform().forward() * moveSpeed * dt);
        animationsHandler(1);
    }
    if (engine::Input::GetAxis("Vertical") == 0) animationsHandler(0);
    // Only the sign of the mouse axis counts, so a fast and a slow sweep turn at the same rate: a
    // turnSpeed of 90 gives 1.8 degrees in a frame of 0.02 s.
    if (engine::Input::GetAxis("Mouse X") < 0)
        transform().Rotate(glm::vec3(0, -static_cast<float>(turnSpeed) * dt, 0), engine::Space::Self);
    if (engine::Input::GetAxis("Mouse X") > 0)
        transform().Rotate(glm::vec3(0, static_cast<float>(turnSpeed) * dt, 0), engine::Space::Self);
}

void PlayerController::animationsHandler(int Walk) {
    engine::Animator* anim = animator();
    if (!anim) return;
    anim->SetBool("Run", Walk == 1);
    anim->SetBool("Idle", Walk != 1);
}

void PlayerController::playerHealthReduction(float decrementPoints) {
    storedHealth -= decrementPoints;
    engine::Trace::event("damage", "object", gameObject().name, "amount", decrementPoints, "health",
                         storedHealth);
    // The bar takes the remaining share, so a blow of 30 against 100 full points leaves 70 / 100 =
    // 0.7; the zero test avoids a division by zero.
    if (playerHealthFillImage && playerHealthPoints != 0)
        playerHealthFillImage->setFillAmount(storedHealth / playerHealthPoints);
    // A fatal blow skips the flinch. Later blows start the coroutine again, but it ends at its
    // first test.
    if (storedHealth <= 0)
        StartCoroutine(delayGameOver(), "delayGameOver");
    else if (engine::Animator* anim = animator())
        anim->SetTrigger("Hit"); // a flinch (a look only)
}

void PlayerController::playerDeath() {
    StartCoroutine(delayGameOver(), "delayGameOver");
}

engine::Task PlayerController::delayGameOver() {
    if (isPlayerDead) co_return;
    // Set before the wait, or a second blow within the two seconds would reach GameOver again.
    isPlayerDead = true;
    engine::Trace::event("death", "object", gameObject().name, "at", transform().position());
    if (SoundManager::Instance_SoundManager) SoundManager::Instance_SoundManager->PlaySound("PlayerDeath");
    if (engine::Animator* anim = animator()) anim->SetTrigger("Death");
    co_await engine::WaitForSeconds(2); // game time
    if (GameManager::Instance) GameManager::Instance->GameOver();
}

void PlayerController::reflect(engine::TypeBuilder<PlayerController>& t) {
    t.field("isControllable", &PlayerController::isControllable)
        .field("isPlayerDead", &PlayerController::isPlayerDead)
        .heading("Player Properties")
        .field("turnSpeed", &PlayerController::turnSpeed)
        .field("moveSpeed", &PlayerController::moveSpeed)
        .field("playerHealthPoints", &PlayerController::playerHealthPoints)
        .field("Player", &PlayerController::Player)
        .heading("Other Properties")
        .field("playerHealthFillImage", &PlayerController::playerHealthFillImage)
        .field("storedHealth", &PlayerController::storedHealth)
        .method("playerDeath", &PlayerController::playerDeath)
        .method("animationsHandler", &PlayerController::animationsHandler);
}

void PlayerManager::Awake() {
    if (!playerParent) {
        engine::Debug::LogWarning("PlayerManager: no playerParent");
        return;
    }
    // The number is the child index, 0 for the first. A negative one must be caught before the
    // cast, which would turn it into a huge unsigned index.
    const int number = SelectionHandler::PlayerNumber;
    engine::Transform* child =
        number >= 0 ? playerParent->transform().GetChild(static_cast<size_t>(number)) : nullptr;
    if (!child) {
        engine::Debug::LogWarning("PlayerManager: playerParent has no character " + std::to_string(number));
        return;
    }
    player = &child->gameObject();
    player->SetActive(true);
}

// The table is searched by its level field, not by position, so the numbering may have gaps. On
// false the two outputs are left as they were.
bool PlayerManager::startPose(int level, glm::vec3& position, glm::vec3& eulerDegrees) {
    struct Pose {
        int level;
        glm::vec3 position;
        glm::vec3 euler;
    };
    static constexpr Pose kPoses[] = {
        {1, {208, 0, -287}, {0, 0, 0}},  {2, {-32, 0, -2}, {0, 77, 0}},  {3, {-40, 0, -85}, {0, -109, 0}},
        {4, {44, 0, -45}, {0, 154, 0}},  {5, {126, 0, -76}, {0, 48, 0}}, {7, {-303, 0, -325}, {0, 0, 0}},
        {8, {-219, 0, -167}, {0, 0, 0}}, {9, {-238, 0, 40}, {0, 0, 0}},  {10, {49, 0, 40}, {0, 0, 0}},
    };
    for (const Pose& p : kPoses)
        if (p.level == level) {
            position = p.position;
            eulerDegrees = p.euler;
            return true;
        }
    return false;
}

void PlayerManager::Start() {
    glm::vec3 position, euler;
    // The two vectors hold no pose until startPose returns true, so they must not be used before
    // that test; without a pose the character stays where the scene put it.
    if (!player || !startPose(Preferences::Instance().Level(), position, euler)) return;
    player->transform().setLocalPosition(position);
    player->transform().setLocalEulerAngles(euler);
}

void PlayerManager::reflect(engine::TypeBuilder<PlayerManager>& t) {
    t.field("playerParent", &PlayerManager::playerParent);
}

} // namespace game
