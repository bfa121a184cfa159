/*
 * Keeps one address and a shown flag for the whole process and presents them as a modal panel.
 * show() sets both, and until then tap() and draw() return at once. Both take their rectangles
 * from layout(), so Close is hit where it is painted as long as they get the same screen size.
 * Rects count y upwards from the bottom of the screen and ImGui counts it downwards from the top,
 * so draw() flips them. The opener search at the end uses none of this state.
 */
#include "platform/app/link_overlay.hpp"

#include <imgui.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace engine {

namespace {

std::string shownUrl;
bool shown = false;

// Geometric mean of the two ratios to 1280x720, so a portrait 720x1280 screen also gets
// sqrt(0.5625 * 1.78) = 1. The floor of 1 keeps the scale above zero for an empty screen.
float unitScale(glm::vec2 screen) {
    return std::sqrt(std::max(screen.x, 1.0f) / 1280.0f * (std::max(screen.y, 1.0f) / 720.0f));
}

// The top edge is y + height: on a 720-high screen a rect with y 254 and height 64 spans 402 to
// 466 in ImGui's y.
ImVec2 topLeft(const Rect& r, float h) {
    return {r.x, h - (r.y + r.height)};
}
ImVec2 bottomRight(const Rect& r, float h) {
    return {r.x + r.width, h - r.y};
}

} // namespace

void LinkOverlay::show(std::string url) {
    shownUrl = std::move(url);
    shown = true;
}

// The address stays readable through url() until the next show().
void LinkOverlay::close() {
    shown = false;
}

bool LinkOverlay::showing() {
    return shown;
}

const std::string& LinkOverlay::url() {
    return shownUrl;
}

LinkOverlay::Layout LinkOverlay::layout(glm::vec2 screen) {
    const float s = unitScale(screen);
    Layout l;
    // The first bound keeps a 10-unit margin on each side of a narrow screen. At 1280x720 the
    // panel is 900x260 at (190, 230).
    const float w = std::min(screen.x - 20 * s, 900 * s), h = 260 * s;
    l.panel = {(screen.x - w) * 0.5f, (screen.y - h) * 0.5f, w, h};
    const float cw = 200 * s, ch = 64 * s;
    // With y upwards, this offset puts Close near the panel's bottom edge.
    l.close = {(screen.x - cw) * 0.5f, l.panel.y + 24 * s, cw, ch};
    return l;
}

bool LinkOverlay::tap(glm::vec2 point, glm::vec2 screen) {
    if (!shown) return false;
    if (layout(screen).close.contains(point)) close();
    return true;
}

void LinkOverlay::draw(glm::vec2 screen, ImFont* font, bool focusClose) {
    if (!shown) return;
    if (!font) font = ImGui::GetFont();
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const float s = unitScale(screen);
    const Layout l = layout(screen);
    dl->AddRectFilled(ImVec2(0, 0), ImVec2(screen.x, screen.y), IM_COL32(0, 0, 0, 150));
    dl->AddRectFilled(topLeft(l.panel, screen.y), bottomRight(l.panel, screen.y), IM_COL32(34, 38, 46, 250),
                      14 * s);
    dl->AddRect(topLeft(l.panel, screen.y), bottomRight(l.panel, screen.y), IM_COL32(235, 190, 60, 255),
                14 * s, 0, 3 * s);
    auto centred = [&](float size, float y, ImU32 col, const std::string& text, float wrap) {
        const ImVec2 ext = font->CalcTextSizeA(size, FLT_MAX, wrap, text.c_str());
        dl->AddText(font, size, ImVec2(std::round(screen.x * 0.5f - ext.x * 0.5f), std::round(y)), col,
                    text.c_str(), nullptr, wrap);
    };
    const float top = screen.y - (l.panel.y + l.panel.height);
    centred(30 * s, top + 24 * s, IM_COL32(235, 190, 60, 255), "Open this address in your browser:", 0);
    // Wrapping 40 units short of the panel's width leaves a long address 20 units clear on each
    // side.
    centred(24 * s, top + 84 * s, IM_COL32_WHITE, shownUrl, l.panel.width - 40 * s);
    dl->AddRectFilled(topLeft(l.close, screen.y), bottomRight(l.close, screen.y), IM_COL32(196, 40, 36, 255),
                      10 * s);
    if (focusClose)
        dl->AddRect(ImVec2(l.close.x - 5 * s, screen.y - (l.close.y + l.close.height) - 5 * s),
                    ImVec2(l.close.x + l.close.width + 5 * s, screen.y - l.close.y + 5 * s),
                    IM_COL32(255, 220, 80, 255), 12 * s, 0, 4 * s);
    const ImVec2 ext = font->CalcTextSizeA(28 * s, FLT_MAX, 0, "Close");
    dl->AddText(font, 28 * s,
                ImVec2(std::round(l.close.x + (l.close.width - ext.x) * 0.5f),
                       std::round(screen.y - (l.close.y + l.close.height * 0.5f) - ext.y * 0.5f)),
                IM_COL32_WHITE, "Close");
}

bool desktopOpenerAvailable(const std::string& program) {
#ifdef __EMSCRIPTEN__
    (void)program;
    return true; // the browser opens links in a new tab
#endif
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    // An unset PATH becomes an empty list, as a string can't be built from a null pointer.
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

} // namespace engine
