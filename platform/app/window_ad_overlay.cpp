/*
 * Places, hit-tests and paints simulated ads without keeping any state between calls. Both tapping
 * and drawing start from the same layout, computed afresh from the ads' current state and the
 * screen size, so what reacts is what was painted. Rectangles have their origin at the bottom left
 * with y upwards, and are flipped only when handed to ImGui, whose y runs downwards.
 */
#include "platform/app/window_ad_overlay.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "platform/services/simulated_ads.hpp"

namespace engine {

namespace {

// Banner sizes are in density-independent units of a 1280x720 reference screen.
float unitScale(glm::vec2 screen) {
    // Geometric mean of the two axis ratios, so turning the screen keeps the scale: 1280x720 and
    // 720x1280 both give 1, 1920x1080 gives 1.5. The floor of 1 keeps an empty window from giving
    // zero.
    return std::sqrt(std::max(screen.x, 1.0f) / 1280.0f * (std::max(screen.y, 1.0f) / 720.0f));
}

Rect bannerRect(const ShownBanner& b, glm::vec2 screen) {
    const float s = unitScale(screen);
    // A width of zero or less means the full screen width.
    const float w = b.width <= 0 ? screen.x : std::min(screen.x, static_cast<float>(b.width) * s);
    const float h = std::min(screen.y, static_cast<float>(b.height > 0 ? b.height : 50) * s);
    const std::string& a = b.anchor;
    const bool top = a.rfind("Top", 0) == 0;
    const bool centreV = a == "Center";
    const bool left = a.find("Left") != std::string::npos;
    const bool right = a.find("Right") != std::string::npos;
    Rect r{0, 0, w, h};
    // Left wins over right, and neither means centred. A 320x50 "TopRight" banner at 1920x1080
    // becomes 480x75 at x 1440, y 1005.
    r.x = left ? 0.0f : right ? screen.x - w : (screen.x - w) * 0.5f;
    r.y = top ? screen.y - h : centreV ? (screen.y - h) * 0.5f : 0.0f;
    return r;
}

ImVec2 topLeft(const Rect& r, float screenHeight) {
    // The top edge is y + height before the flip: y 1005, height 75 on a 1080 screen gives 0.
    return {r.x, screenHeight - (r.y + r.height)};
}
ImVec2 bottomRight(const Rect& r, float screenHeight) {
    return {r.x + r.width, screenHeight - r.y};
}

void centredText(ImDrawList* dl, ImFont* font, float size, ImVec2 centre, ImU32 col,
                 const std::string& text) {
    const ImVec2 ext = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str());
    dl->AddText(font, size, ImVec2(std::round(centre.x - ext.x * 0.5f), std::round(centre.y - ext.y * 0.5f)),
                col, text.c_str());
}

} // namespace

AdOverlay::Layout AdOverlay::layout(const SimulatedAds& ads, glm::vec2 screen) {
    Layout out;
    if (ads.currentlyShowing()) {
        const float s = unitScale(screen);
        out.fullScreen = true;
        out.panel = {0, 0, screen.x, screen.y};
        const float w = 160 * s, h = 64 * s, margin = 24 * s;
        out.close = {screen.x - w - margin, screen.y - h - margin, w, h};
    }
    // Banners are laid out even under a full-screen ad, keeping their indices equal to those of
    // visibleBanners().
    for (const ShownBanner& b : ads.visibleBanners())
        out.banners.push_back(bannerRect(b, screen));
    return out;
}

bool AdOverlay::tap(SimulatedAds& ads, glm::vec2 p, glm::vec2 screen) {
    const Layout l = layout(ads, screen);
    if (l.fullScreen) {
        if (l.close.contains(p))
            ads.closeShownAd();
        else
            ads.clickShownAd();
        return true;
    }
    // Backwards, because draw() paints later banners over earlier ones: where two overlap, the
    // upper one takes the tap.
    for (size_t i = l.banners.size(); i-- > 0;)
        if (l.banners[i].contains(p)) {
            ads.clickBanner(i);
            return true;
        }
    return false;
}

void AdOverlay::draw(const SimulatedAds& ads, glm::vec2 screen, ImFont* font) {
    if (!font) font = ImGui::GetFont();
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const Layout l = layout(ads, screen);
    const float s = unitScale(screen);
    const std::vector<ShownBanner> banners = ads.visibleBanners();
    for (size_t i = 0; i < banners.size() && i < l.banners.size(); ++i) {
        const Rect& r = l.banners[i];
        dl->AddRectFilled(topLeft(r, screen.y), bottomRight(r, screen.y), IM_COL32(24, 88, 150, 235));
        dl->AddRect(topLeft(r, screen.y), bottomRight(r, screen.y), IM_COL32(255, 255, 255, 200), 0, 0, 2);
        const std::string label = banners[i].label.empty()
                                      ? "Test ad: " + banners[i].network + " " + banners[i].format
                                      : banners[i].label;
        centredText(dl, font, std::min(r.height * 0.5f, 24 * s),
                    ImVec2(r.x + r.width * 0.5f, screen.y - (r.y + r.height * 0.5f)), IM_COL32_WHITE, label);
    }
    if (const auto shown = ads.currentlyShowing(); shown && l.fullScreen) {
        // Painted after the banners and fully opaque, so it hides them, matching tap(), which
        // ignores them meanwhile.
        dl->AddRectFilled(topLeft(l.panel, screen.y), bottomRight(l.panel, screen.y),
                          IM_COL32(18, 20, 28, 255));
        const ImVec2 centre(screen.x * 0.5f, screen.y * 0.5f);
        // The ad's card and its lines shrink to fit a narrow (upright) screen's width.
        const float c = std::min(s, screen.x * 0.92f / 840.0f);
        dl->AddRect(ImVec2(centre.x - 420 * c, centre.y - 170 * c),
                    ImVec2(centre.x + 420 * c, centre.y + 170 * c), IM_COL32(235, 190, 60, 255), 12 * c, 0,
                    3 * c);
        centredText(dl, font, 44 * c, ImVec2(centre.x, centre.y - 40 * c), IM_COL32(235, 190, 60, 255),
                    shown->label.empty() ? "Test ad" : shown->label);
        centredText(dl, font, 26 * c, ImVec2(centre.x, centre.y + 30 * c), IM_COL32(220, 220, 220, 255),
                    shown->network + " " + shown->format + " (simulated)");
        if (shown->clicked)
            centredText(dl, font, 26 * c, ImVec2(centre.x, centre.y + 80 * c), IM_COL32(120, 200, 255, 255),
                        "Opening the advertiser's page...");
        else
            centredText(dl, font, 20 * c, ImVec2(centre.x, centre.y + 80 * c), IM_COL32(150, 150, 160, 255),
                        "Tap the ad to open it");
        // Sized by s, not c, because this rectangle comes from layout() and must match the area
        // tap() tests.
        dl->AddRectFilled(topLeft(l.close, screen.y), bottomRight(l.close, screen.y),
                          IM_COL32(200, 60, 50, 255), 8 * s);
        centredText(dl, font, 28 * s,
                    ImVec2(l.close.x + l.close.width * 0.5f, screen.y - (l.close.y + l.close.height * 0.5f)),
                    IM_COL32_WHITE, "Close");
    }
}

} // namespace engine
