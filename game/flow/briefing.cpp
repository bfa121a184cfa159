/*
 * Fills and opens the mission briefing for the level being played, and types messages into labels
 * over time. On the scene's first frame the stored level number leads through the LevelManager to
 * that level's root, whose mission kind picks the text. The kind is read through the type
 * registry, so this code needs no MissionAI header. Opening and closing the panel also stops and
 * restarts game time, which AutoType's pauses follow.
 */
#include "game/flow/briefing.hpp"

#include "game/flow/level_manager.hpp"
#include "game/progress/preferences.hpp"
#include "platform/core/time.hpp"
#include "platform/store/key_value_store.hpp"

namespace game {

void MissionUI::btnOpenBriefing() {
    engine::Time::setTimeScale(0);
    if (panelMission) panelMission->SetActive(true);
}

void MissionUI::btnCloseBriefing() {
    engine::Time::setTimeScale(1);
    if (panelMission) panelMission->SetActive(false);
}

namespace {
// References are written as null: only the mission's number or name is read.
class NoReferences : public engine::FieldWriter {
public:
    engine::json reference(const engine::GameObject*) override { return nullptr; }
};
} // namespace

// Only the first MissionAI on the root decides; a missing field or an unreadable value gives -1,
// just as having no such component does.
int MissionUI::missionKindOf(const engine::GameObject& levelRoot) {
    for (const auto& c : levelRoot.components()) {
        if (c->type().name != "MissionAI") continue;
        const engine::FieldInfo* f = engine::findField(c->type(), "mission");
        if (!f) return -1;
        NoReferences writer;
        const engine::json v = f->write(*c, writer);
        // A number is returned without a range check, so the caller must test it before using it
        // as an index.
        if (v.is_number_integer()) return v.get<int>();
        if (v.is_string()) { // "Mission1".."Mission6"
            const std::string name = v.get<std::string>();
            // The length test comes first, which keeps name[7] in range and turns away
            // "Mission10". "Mission3" gives '3' - '1' = 2.
            if (name.size() == 8 && name.rfind("Mission", 0) == 0 && name[7] >= '1' && name[7] <= '6')
                return name[7] - '1';
        }
        return -1;
    }
    return -1;
}

void MissionUI::Start() {
    const int level = Preferences::Instance().Level();
    int kind = -1;
    if (levelManager)
        if (auto* lm = levelManager->GetComponent<LevelManager>();
            lm && level >= 1 && level <= lm->levelCount() && lm->Levels[static_cast<size_t>(level - 1)])
            kind = missionKindOf(*lm->Levels[static_cast<size_t>(level - 1)]);
    // Guards the index into missionTexts: -1, or a kind past the end of the list, falls back to
    // defaultText.
    const bool known = kind >= 0 && static_cast<size_t>(kind) < missionTexts.size();
    if (briefingText) briefingText->text = known ? missionTexts[static_cast<size_t>(kind)] : defaultText;
    if (briefingTitle) briefingTitle->text = "Level " + std::to_string(level);
    // The first time a mission level is played its briefing opens by itself, so the player knows the
    // goal (and that the clock is a deadline) before the game runs.
    if (kind >= 0 && openOnFirstPlay) {
        engine::KeyValueStore& store = engine::KeyValueStore::Default();
        const std::string key = briefingSeenKey(level);
        if (store.GetInt(key, 0) != 1) {
            // Marked as seen and saved before the panel opens, so quitting with the briefing still
            // up does not bring it back on the next play.
            store.SetInt(key, 1);
            store.Save();
            btnOpenBriefing();
        }
    }
}

std::string MissionUI::briefingSeenKey(int level) {
    return "briefingSeen" + std::to_string(level);
}

void MissionUI::reflect(engine::TypeBuilder<MissionUI>& t) {
    t.field("panelMission", &MissionUI::panelMission)
        .field("briefingText", &MissionUI::briefingText)
        .field("briefingTitle", &MissionUI::briefingTitle)
        .field("levelManager", &MissionUI::levelManager)
        .field("missionTexts", &MissionUI::missionTexts)
        .field("defaultText", &MissionUI::defaultText)
        .field("openOnFirstPlay", &MissionUI::openOnFirstPlay)
        .method("btnOpenBriefing", &MissionUI::btnOpenBriefing)
        .method("btnCloseBriefing", &MissionUI::btnCloseBriefing);
}

namespace {
// Length in bytes of the UTF-8 sequence starting at s[i] (1 for a stray or truncated byte), and
// whether it encodes a code point outside the 16-bit range.
size_t sequenceLength(const std::string& s, size_t i, bool& beyond16) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes; 0xF0 >> 3 is 0x1E,
    // so four.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (i + n > s.size()) n = 1;
    // A byte that is not a continuation sets n to 1, which also ends the loop; the bad lead byte
    // is then passed on alone.
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) n = 1;
    beyond16 = n == 4;
    return n;
}
} // namespace

void AutoType::typeText(engine::Text& txt, const std::string& messg) {
    message = messg;
    txt.text.clear();
    // TypeText takes the text by value, so a later run that overwrites message does not change
    // what a running one types.
    StartCoroutine(TypeText(engine::Ref<engine::Text>(&txt), message), "TypeText");
}

engine::Task AutoType::TypeText(engine::Ref<engine::Text> txt, std::string text) {
    for (size_t i = 0; i < text.size();) {
        bool beyond16 = false;
        const size_t n = sequenceLength(text, i, beyond16);
        // Tested for each character, because the label may be destroyed during the waits below.
        if (!txt) co_return; // the label is gone
        txt->text.append(text, i, n);
        i += n;
        // With letterPause at 0.2, "é" (two bytes) waits once, while a four-byte emoji waits
        // twice, about 0.4 seconds.
        for (int unit = 0; unit < (beyond16 ? 2 : 1); ++unit) {
            co_await engine::NextFrame{};
            co_await engine::WaitForSeconds(letterPause); // game time
        }
    }
}

void AutoType::reflect(engine::TypeBuilder<AutoType>& t) {
    t.field("letterPause", &AutoType::letterPause).field("message", &AutoType::message);
}

} // namespace game
