#pragma once
// The mission briefing panel (freezes the game while open) and typewriter text.
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/data/registry.hpp"
#include "platform/ui/ui.hpp"

namespace game {

class MissionUI : public engine::Component {
public:
    engine::Ref<engine::GameObject> panelMission;

    void btnOpenBriefing();  // time scale 0, panel shown
    void btnCloseBriefing(); // time scale 1 (whatever it was before), panel hidden
    static void reflect(engine::TypeBuilder<MissionUI>& t);
};

// Types a message into a label one character at a time: append, one frame, `letterPause` seconds of
// game time, next character. A second run on the same label does not stop the first; both append.
// Characters are whole code points (a UTF-8 sequence is never split); one outside the 16-bit range
// takes the time of two characters so the pace matches a count of 16-bit units.
class AutoType : public engine::Component {
public:
    float letterPause = 0.2f; // seconds of game time between two characters
    std::string message;      // the text of the latest run

    void typeText(engine::Text& txt, const std::string& messg);
    static void reflect(engine::TypeBuilder<AutoType>& t);

private:
    engine::Task TypeText(engine::Ref<engine::Text> txt, std::string text);
};

} // namespace game
