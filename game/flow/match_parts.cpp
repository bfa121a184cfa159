/*
 * Runs the match clock on frame time, turns key presses into time scales, and builds the key-name
 * table for the KeyCode enum that the key fields use.
 */
#include "game/flow/match_parts.hpp"

#include <cfenv>
#include <cmath>

#include "game/flow/game_manager.hpp"
#include "platform/core/time.hpp"

namespace game {

// ---- TimerScript ----------------------------------------------------------------------------------

std::string TimerScript::format(float seconds) {
    // nearbyint follows the current rounding mode; make sure it is round-half-to-even.
    const int mode = std::fegetround();
    // The rounding mode is thread-wide state, so it is changed just around nearbyint and then put
    // back. 2.5 gives 2 and 3.5 gives 4.
    if (mode != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(static_cast<double>(seconds));
    if (mode != FE_TONEAREST) std::fesetround(mode);
    // NaN and infinity have no long long value and converting them is undefined, so they leave
    // here first.
    if (!std::isfinite(r)) return "0";
    return std::to_string(static_cast<long long>(r)); // -0 prints as 0
}

void TimerScript::Update() {
    totalTime -= engine::Time::deltaTime();
    if (timerText) timerText->text = format(totalTime);
    // Tests the unrounded time: with 0.4 s left the text already reads 0, but the match goes on
    // until the total drops below zero.
    if (totalTime < 0)
        if (GameManager* gm = GameManager::Instance.get()) gm->GameOver();
}

void TimerScript::reflect(engine::TypeBuilder<TimerScript>& t) {
    t.field("totalTime", &TimerScript::totalTime).field("timerText", &TimerScript::timerText);
}

// ---- KeyPressPaused -------------------------------------------------------------------------------

void KeyPressPaused::Update() {
    using engine::Input;
    if (Input::GetKeyDown(motionSlow0))
        engine::Time::setTimeScale(0.0f);
    else if (Input::GetKeyDown(motionSlow1))
        engine::Time::setTimeScale(0.05f);
    else if (Input::GetKeyDown(motionMedium))
        engine::Time::setTimeScale(0.3f);
    else if (Input::GetKeyDown(motionFast))
        engine::Time::setTimeScale(1.0f);
}

void KeyPressPaused::reflect(engine::TypeBuilder<KeyPressPaused>& t) {
    t.field("motionSlow0", &KeyPressPaused::motionSlow0)
        .field("motionSlow1", &KeyPressPaused::motionSlow1)
        .field("motionMedium", &KeyPressPaused::motionMedium)
        .field("motionFast", &KeyPressPaused::motionFast);
}

void registerKeyCodeNames() {
    std::vector<std::pair<std::string, int>> names;
    // Both ends are included and the integers between are taken as key codes; a key numbered after
    // Mouse1 would get no name.
    for (int k = static_cast<int>(engine::KeyCode::None); k <= static_cast<int>(engine::KeyCode::Mouse1); ++k)
        names.emplace_back(engine::keyCodeName(static_cast<engine::KeyCode>(k)), k);
    engine::registerEnum<engine::KeyCode>(std::move(names));
}

} // namespace game
