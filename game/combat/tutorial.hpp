#pragma once
// The nine-step tutorial of level 1: one message panel per step, each closed by the operation bound to
// the control or event it teaches; the next panel shows one second later, and after the ninth the
// level's mission is reported done. The level's zombie spawner is kept off until the fire step is done,
// so a new player is taught to shoot before any zombie comes.
#include <vector>

#include "game/combat/zombies.hpp"
#include "platform/core/component.hpp"
#include "platform/core/coroutine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/roster.hpp"
#include "platform/data/registry.hpp"

namespace game {

class Tutorial : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> tutorials; // the panels, in step order
    int count = 0;                                          // steps done, 0..9
    // Switched on when the fire step (`ShootFire`) is done; the scene keeps it switched off until then.
    engine::Ref<EnemyController> zombieSpawner;

    void Start() override;

    void CharacterMove();   // step 0
    void CharacterRotate(); // 1
    void PickUpCar();       // 2
    void GunAimSet();       // 3
    void ShootFire();       // 4
    void PlayerHealth();    // 5
    void MissionHelp();     // 6
    void MissionKey();      // 7
    void Radar();           // 8

    static void reflect(engine::TypeBuilder<Tutorial>& t);

private:
    void step(int k);
    void showPanel(int index, bool on);
    engine::Task WaitNextMessage(float seconds);

    engine::Coroutine nextMessage_; // the wait before the next panel; no step acts while it runs

    engine::Roster<Tutorial>::Entry rosterEntry_{this}; // listed while it lives
};

} // namespace game
