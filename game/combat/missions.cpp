/*
 * Runs one of six level objectives, chosen by `mission`. Start prepares the clock, the kill count
 * or the controls; each MissionDone call then completes the level, counts one enemy down or starts
 * the bomb sequence. The clock runs as a repeating timeClock call, while the timed steps of
 * Mission2 and Mission5 are coroutines. Endings go through levelComplete and gameOver, and nothing
 * here stops the clock or a coroutine after one, so more than one end may be reported and
 * GameManager must settle which counts.
 */
#include "game/combat/missions.hpp"

#include <algorithm>

#include "game/flow/game_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/core/trace.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/physics/physics.hpp"

namespace game {

namespace {
// Looked up at each ending rather than kept; when there is none, the callers drop the result
// silently.
GameManager* match() {
    return engine::FindObjectOfType<GameManager>();
}
void levelComplete() {
    if (GameManager* gm = match()) gm->LevelComplete();
}
void gameOver() {
    if (GameManager* gm = match()) gm->GameOver();
}
int activeSoldiers() {
    return static_cast<int>(engine::GameObject::FindGameObjectsWithTag("Soldier").size());
}
// Gives the object and its descendants a body each, reusing one that exists. An inactive object
// ends the descent, so nothing below it is touched.
void addBodies(engine::GameObject& go) {
    if (!go.activeInHierarchy()) return;
    auto* body = go.GetComponent<engine::Rigidbody>();
    if (!body) body = &go.AddComponent<engine::Rigidbody>();
    body->setDrag(1);
    for (engine::Transform* child : go.transform().children())
        addBodies(child->gameObject());
}
} // namespace

// The timer and enemiesToKill set here replace the values stored in the scene for the missions
// that use them.
void MissionAI::Start() {
    switch (mission) {
    case Mission::Mission1:
        break;
    case Mission::Mission2:
        if (btnWeapon) btnWeapon->SetActive(false);
        // The label's parent is switched on, not the label itself, so whatever else sits under
        // that parent appears with it.
        if (txtTimer && txtTimer->transform().parent())
            txtTimer->transform().parent()->gameObject().SetActive(true);
        timer = 30;
        // The first tick comes after 2 s, then one each second, so a timer of 30 reaches 0 about
        // 31 s after the start.
        InvokeRepeating("timeClock", 2, 1);
        StartCoroutine(assignCarSpecial(), "assignCarSpecial");
        break;
    case Mission::Mission3:
        // Counted once; soldiers that appear later do not raise the number needed.
        enemiesToKill = activeSoldiers();
        if (moveJoystick) moveJoystick->SetActive(false);
        break;
    case Mission::Mission4:
        if (txtTimer && txtTimer->transform().parent())
            txtTimer->transform().parent()->gameObject().SetActive(true);
        timer = 120;
        InvokeRepeating("timeClock", 2, 1);
        break;
    case Mission::Mission5:
        if (btnWeapon) btnWeapon->SetActive(false);
        break;
    case Mission::Mission6:
        enemiesToKill = activeSoldiers();
        break;
    }
}

void MissionAI::timeClock() {
    timer -= 1;
    engine::Trace::event("clock", "value", timer);
    // The clock keeps ticking after the match ends; the label stops at 0 rather than count on below it.
    if (txtTimer) txtTimer->text = std::to_string(std::max(timer, 0));
    // Reaching 0 already loses, and each later tick reports the loss again.
    if (timer <= 0) gameOver();
}

engine::Task MissionAI::assignCarSpecial() {
    co_await engine::WaitForSeconds(0.5); // game time
    engine::Debug::Log("car special assigning");
    if (carSpecialCollider) carSpecialCollider->gameObject().SendMessage("Action", false);
}

void MissionAI::MissionDone() {
    switch (mission) {
    case Mission::Mission1:
    case Mission::Mission4:
        levelComplete();
        break;
    case Mission::Mission2:
        levelComplete();
        engine::Debug::Log("Mission DOne");
        break;
    case Mission::Mission3:
    case Mission::Mission6:
        // One call stands for one kill: with three soldiers, the third call completes the level. A
        // count that began at 0 completes on the first call.
        enemiesToKill -= 1;
        if (enemiesToKill <= 0) {
            levelComplete();
            engine::Debug::Log("Mission DOne");
        }
        break;
    case Mission::Mission5:
        StartCoroutine(placingBomb(), "placingBomb");
        break;
    }
}

engine::Task MissionAI::placingBomb() {
    // Further MissionDone calls start this coroutine again but end here, so a single bomb is
    // planted.
    if (once) co_return;
    once = true;
    if (engine::GameObject* bomb = engine::GameObject::Find("_Time_Bomb")) bomb->SetActive(false);
    // Held as a Ref because it is tested again after each wait, when the object may be gone.
    engine::Ref<engine::GameObject> spot = engine::GameObject::Find("_bombPlacingPosition");
    if (!spot) {
        engine::Debug::LogError("MissionAI: no active object named _bombPlacingPosition");
        co_return;
    }
    // The spot's pose now; read again below while the spot lasts (kept if it is destroyed meanwhile).
    glm::vec3 position = spot->transform().position();
    glm::quat rotation = spot->transform().rotation();
    engine::Ref<engine::GameObject> planted;
    if (timeBomb) {
        planted = engine::Instantiate(*timeBomb, position, rotation);
        if (planted) planted->transform().setLocalScale(glm::vec3(1));
    }
    co_await engine::WaitForSeconds(15); // game time
    // The planted bomb is removed before the explosion is created in its place.
    if (planted) engine::DestroyImmediate(planted.get());
    if (spot) {
        position = spot->transform().position();
        rotation = spot->transform().rotation();
    }
    if (explosion) engine::Instantiate(*explosion, position, rotation);
    // Bodies are added only at the blast, so until then this code leaves the objects as the scene
    // set them.
    if (explosionObjects) addBodies(*explosionObjects);
    // The distance is measured after this wait, so the player has about 19 s from planting to get
    // clear.
    co_await engine::WaitForSeconds(4); // game time
    if (spot) position = spot->transform().position();
    engine::GameObject* player = engine::GameObject::FindWithTag("Player");
    const float distance = player ? glm::distance(player->transform().position(), position) : 0.0f;
    // The limit is strict: at exactly 8 units the player has escaped. The 0 used when there is no
    // player never decides, as `player` is tested first.
    if (player && distance < 8.0f) {
        if (pnBlood) pnBlood->SetActive(true);
        gameOver();
    } else if (player) {
        levelComplete();
    } else {
        // No player to measure: nobody got clear of the bomb.
        if (pnBlood) pnBlood->SetActive(true);
        gameOver();
    }
}

// Besides the fields, this registers MissionDone and timeClock under their names; timeClock is the
// name Start passes to InvokeRepeating.
void MissionAI::reflect(engine::TypeBuilder<MissionAI>& t) {
    t.field("mission", &MissionAI::mission)
        .field("enemiesToKill", &MissionAI::enemiesToKill)
        .field("btnWeapon", &MissionAI::btnWeapon)
        .heading("Only for Mission 2")
        .field("carSpecialCollider", &MissionAI::carSpecialCollider)
        .field("txtTimer", &MissionAI::txtTimer)
        .field("timer", &MissionAI::timer)
        .heading("Only for Mission 3")
        .field("moveJoystick", &MissionAI::moveJoystick)
        .heading("Only for Mission 5")
        .field("timeBomb", &MissionAI::timeBomb)
        .field("explosion", &MissionAI::explosion)
        .field("explosionObjects", &MissionAI::explosionObjects)
        .field("pnBlood", &MissionAI::pnBlood)
        .field("once", &MissionAI::once)
        .method("MissionDone", &MissionAI::MissionDone)
        .method("timeClock", &MissionAI::timeClock);
}

} // namespace game
