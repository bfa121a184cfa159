#include "game/flow/briefing.hpp"

#include "platform/core/time.hpp"

namespace game {

void MissionUI::btnOpenBriefing() {
    engine::Time::setTimeScale(0);
    if (panelMission) panelMission->SetActive(true);
}

void MissionUI::btnCloseBriefing() {
    engine::Time::setTimeScale(1);
    if (panelMission) panelMission->SetActive(false);
}

void MissionUI::reflect(engine::TypeBuilder<MissionUI>& t) {
    t.field("panelMission", &MissionUI::panelMission)
        .method("btnOpenBriefing", &MissionUI::btnOpenBriefing)
        .method("btnCloseBriefing", &MissionUI::btnCloseBriefing);
}

namespace {
// Length in bytes of the UTF-8 sequence starting at s[i] (1 for a stray or truncated byte), and
// whether it encodes a code point outside the 16-bit range.
size_t sequenceLength(const std::string& s, size_t i, bool& beyond16) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (i + n > s.size()) n = 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) n = 1;
    beyond16 = n == 4;
    return n;
}
} // namespace

void AutoType::typeText(engine::Text& txt, const std::string& messg) {
    message = messg;
    txt.text.clear();
    StartCoroutine(TypeText(engine::Ref<engine::Text>(&txt), message), "TypeText");
}

engine::Task AutoType::TypeText(engine::Ref<engine::Text> txt, std::string text) {
    for (size_t i = 0; i < text.size();) {
        bool beyond16 = false;
        const size_t n = sequenceLength(text, i, beyond16);
        if (!txt) co_return; // the label is gone
        txt->text.append(text, i, n);
        i += n;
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
