#pragma once
// The level's mission: prepared on the level's first frame, advanced by MissionDone() events that the
// scene wires (or the tutorial), ended through the match controller, which keeps only the first end.
#include <cstdint>
#include <memory>

#include "platform/core/component.hpp"
#include "platform/core/coroutine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/roster.hpp"
#include "platform/data/assets.hpp"
#include "platform/data/registry.hpp"
#include "platform/ui/ui.hpp"

namespace engine {
class Collider;
}

namespace game {

// Mission kinds as stored (a 32-bit integer); any other value prepares nothing and ignores events.
enum class Mission : int32_t { Mission1 = 0, Mission2, Mission3, Mission4, Mission5, Mission6 };

class MissionAI : public engine::Component {
public:
    Mission mission = Mission::Mission1;
    int enemiesToKill = 0;
    engine::Ref<engine::GameObject> btnWeapon;
    engine::Ref<engine::Collider> carSpecialCollider;
    engine::Ref<engine::Text> txtTimer;
    int timer = 0; // seconds left on the clock
    engine::Ref<engine::GameObject> moveJoystick;
    std::shared_ptr<engine::Prefab> timeBomb;
    std::shared_ptr<engine::Prefab> explosion;
    engine::Ref<engine::GameObject> explosionObjects;
    engine::Ref<engine::GameObject> pnBlood;
    bool once = false;

    void Start() override;
    void MissionDone();
    void timeClock();
    engine::Task assignCarSpecial();
    engine::Task placingBomb();

    static void reflect(engine::TypeBuilder<MissionAI>& t);

private:
    engine::Roster<MissionAI>::Entry rosterEntry_{this}; // listed while it lives
};

} // namespace game

namespace engine {
// A scene may give the mission any 32-bit integer; a number without a name is kept (with a warning). A
// name past the six ("Mission7") continues their numbering (Mission1 is 0, so Mission7 is 6).
template <> struct OpenEnum<game::Mission> {
    static constexpr const char* type = "mission";
    static constexpr const char* numbered = "Mission";
    static constexpr const char* meaning = "the mission prepares nothing and MissionDone does nothing";
};
template <> struct FieldCodec<game::Mission> : OpenEnumCodec<game::Mission> {};
} // namespace engine
