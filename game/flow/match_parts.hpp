#pragma once
// Small components of the game scene: the count-down clock and the time-scale keys.
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/roster.hpp"
#include "platform/data/registry.hpp"
#include "platform/input/input.hpp"
#include "platform/ui/ui.hpp"

namespace game {

// Counts game time down and ends the match in game over once less than zero seconds remain (every
// later frame too; the controller ignores the repeats).
class TimerScript : public engine::Component {
public:
    float totalTime = 300.0f; // seconds left
    engine::Ref<engine::Text> timerText;

    void Update() override;
    // Whole seconds as shown: nearest integer, halves to the even neighbour.
    static std::string format(float seconds);
    static void reflect(engine::TypeBuilder<TimerScript>& t);
};

// Keyboard keys that set the time scale; the first of them that went down this frame wins.
class KeyPressPaused : public engine::Component {
public:
    engine::KeyCode motionSlow0 = engine::KeyCode::Alpha7;  // time scale 0
    engine::KeyCode motionSlow1 = engine::KeyCode::Alpha8;  // 0.05
    engine::KeyCode motionMedium = engine::KeyCode::Alpha9; // 0.3
    engine::KeyCode motionFast = engine::KeyCode::Alpha0;   // 1

    void Update() override;
    static void reflect(engine::TypeBuilder<KeyPressPaused>& t);

private:
    engine::Roster<KeyPressPaused>::Entry rosterEntry_{this}; // listed while it lives
};

// Registers engine::KeyCode with its key names for scene fields (idempotent).
void registerKeyCodeNames();

} // namespace game
