#pragma once
// The mission briefing panel (freezes the game while open) and typewriter text.
#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/roster.hpp"
#include "platform/data/registry.hpp"
#include "platform/ui/ui.hpp"

namespace game {

// Also fills the briefing on the scene's first frame: the mission kind of the level being played
// (the "mission" field of the MissionAI component on that level's root, read through the component
// registry) picks one of `missionTexts` (index = kind, 0..5); a level root without a mission shows
// `defaultText`. `briefingTitle` reads "Level <n>". With `openOnFirstPlay`, a level with a mission
// opens its briefing on that first frame the first time the level is played (remembered in the store
// under briefingSeenKey(level)).
class MissionUI : public engine::Component {
public:
    engine::Ref<engine::GameObject> panelMission;
    engine::Ref<engine::Text> briefingText;
    engine::Ref<engine::Text> briefingTitle;
    engine::Ref<engine::GameObject> levelManager; // carries the LevelManager with the level roots
    std::vector<std::string> missionTexts;        // by mission kind
    std::string defaultText;
    bool openOnFirstPlay = false;

    static std::string briefingSeenKey(int level);

    void Start() override;
    // The mission kind on the given level root (0..5), or -1 when it carries none.
    static int missionKindOf(const engine::GameObject& levelRoot);

    void btnOpenBriefing();  // time scale 0, panel shown
    void btnCloseBriefing(); // time scale 1 (whatever it was before), panel hidden
    static void reflect(engine::TypeBuilder<MissionUI>& t);

private:
    engine::Roster<MissionUI>::Entry rosterEntry_{this}; // listed while it lives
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
