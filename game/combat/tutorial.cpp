/*
 * Runs the tutorial as a counter that moves on one step at a time. The public operations pass
 * their own number to step, which acts when that number equals count; it hides the panel, raises
 * count and starts a wait, and the wait shows the next panel or, at nine, reports the mission
 * done. Operations used out of order or on another level change nothing.
 */
#include "game/combat/tutorial.hpp"

#include "game/combat/missions.hpp"
#include "game/progress/preferences.hpp"
#include "platform/core/log.hpp"
#include "platform/core/trace.hpp"

namespace game {

namespace {
constexpr int kFireStep = 4; // ShootFire
} // namespace

// The event is traced even when the panel is missing; steps are counted from 1 there, so index 4
// is traced as step 5.
void Tutorial::showPanel(int index, bool on) {
    engine::Trace::event("tutorial", "step", index + 1, "panel", on ? "shown" : "hidden");
    if (index >= 0 && index < static_cast<int>(tutorials.size()) && tutorials[static_cast<size_t>(index)])
        tutorials[static_cast<size_t>(index)]->SetActive(on);
}

void Tutorial::Start() {
    count = 0;
    showPanel(0, true);
}

void Tutorial::step(int k) {
    if (Preferences::Instance().Level() != 1 || count != k) return;
    // Step k's panel has not shown yet: a control used before its panel leaves the tutorial where it
    // is, and the last step cannot report the mission twice.
    if (!nextMessage_.isDone()) return;
    showPanel(k, false);
    // From here count names the panel that the wait will show: after step 3 it is 4, and panel 4
    // comes next.
    count = k + 1;
    if (k == kFireStep && zombieSpawner) zombieSpawner->setEnabled(true);
    nextMessage_ = StartCoroutine(WaitNextMessage(1), "WaitNextMessage");
}

engine::Task Tutorial::WaitNextMessage(float seconds) {
    co_await engine::WaitForSeconds(seconds); // game time
    // Step 8 leaves count at 9, past the last index, so there is no panel to show.
    if (count == 9) {
        if (MissionAI* mission = engine::FindObjectOfType<MissionAI>())
            mission->MissionDone();
        else
            engine::Debug::LogWarning("Tutorial: no MissionAI in the scene");
    } else {
        showPanel(count, true);
    }
}

void Tutorial::CharacterMove() {
    engine::Debug::Log("First Click" + std::to_string(Preferences::Instance().Level()));
    step(0);
}
void Tutorial::CharacterRotate() {
    step(1);
}
void Tutorial::PickUpCar() {
    step(2);
}
void Tutorial::GunAimSet() {
    step(3);
}
void Tutorial::ShootFire() {
    step(4);
}
void Tutorial::PlayerHealth() {
    step(5);
}
void Tutorial::MissionHelp() {
    step(6);
}
void Tutorial::MissionKey() {
    step(7);
}
void Tutorial::Radar() {
    step(8);
}

void Tutorial::reflect(engine::TypeBuilder<Tutorial>& t) {
    t.field("tutorials", &Tutorial::tutorials)
        .field("count", &Tutorial::count)
        .field("zombieSpawner", &Tutorial::zombieSpawner)
        .method("CharacterMove", &Tutorial::CharacterMove)
        .method("CharacterRotate", &Tutorial::CharacterRotate)
        .method("PickUpCar", &Tutorial::PickUpCar)
        .method("GunAimSet", &Tutorial::GunAimSet)
        .method("ShootFire", &Tutorial::ShootFire)
        .method("PlayerHealth", &Tutorial::PlayerHealth)
        .method("MissionHelp", &Tutorial::MissionHelp)
        .method("MissionKey", &Tutorial::MissionKey)
        .method("Radar", &Tutorial::Radar);
}

} // namespace game
