/*
 * Draws the UI model into ImGui's background draw list, once per frame. draw() works out which
 * button is under the pointer, then walks the object tree of every canvas in draw order, handing
 * alpha, scale and label tint down to the children; the toast goes on top at the end. Images
 * become rectangles, nine-slice parts or pies, and texts are broken into lines kept from frame to
 * frame until their content, size or wrap width changes. The UI model has its origin at the bottom
 * left and ImGui at the top left, so y is flipped just before something is added to the list.
 */
#include "platform/app/window_ui_renderer.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/app/window_controls_draw.hpp"
#include "platform/core/game_object.hpp"
#include "platform/input/input.hpp"
#include "platform/render/gl_textures.hpp"
#include "platform/ui/navigation.hpp"
#include "platform/ui/nine_slice.hpp"
#include "platform/ui/toast.hpp"
#include "platform/ui/ui.hpp"

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kFanStepDegrees = 5.0f;

constexpr glm::vec3 kNoTint{1.0f};
constexpr glm::vec3 kHoverTint{1.18f, 1.18f, 1.18f};
constexpr glm::vec3 kPressedTint{0.72f, 0.72f, 0.72f};
constexpr glm::vec3 kDisabledTint{0.45f, 0.45f, 0.48f};

// The tint scales the colour channels and `alpha` the opacity alone. The clamp caps the result:
// under the hover tint a channel of 0.5 becomes 0.59, but 0.9 gives 1.062 and is cut to 1, so a
// white graphic looks the same hovered or not.
ImU32 toColor(const glm::vec4& c, float alpha, glm::vec3 tint = kNoTint) {
    const glm::vec4 v =
        glm::clamp(glm::vec4(c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * alpha), 0.0f, 1.0f);
    return ImGui::ColorConvertFloat4ToU32(ImVec4(v.r, v.g, v.b, v.a));
}

// Goes through intptr_t so that the 32-bit texture name is widened to pointer size before it
// becomes a pointer.
ImTextureID textureId(unsigned name) {
    return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(name));
}

// Screen (origin bottom-left) to ImGui (origin top-left).
ImVec2 toImGui(glm::vec2 p, float screenHeight) {
    return {p.x, screenHeight - p.y};
}

// Where the ray from `c` along `angle` (radians, counter-clockwise from +x) leaves the rect.
glm::vec2 rayToEdge(const Rect& r, glm::vec2 c, float angle) {
    const glm::vec2 d{std::cos(angle), std::sin(angle)};
    float t = FLT_MAX;
    // Near-zero components are skipped, which matters when `c` is on the border. At 90 degrees
    // from the lower left corner, cos is a tiny non-zero number; dividing the zero distance to the
    // left edge by it would give t = 0 and collapse the point onto `c`.
    if (d.x > 1e-6f) t = std::min(t, (r.x + r.width - c.x) / d.x);
    if (d.x < -1e-6f) t = std::min(t, (r.x - c.x) / d.x);
    if (d.y > 1e-6f) t = std::min(t, (r.y + r.height - c.y) / d.y);
    if (d.y < -1e-6f) t = std::min(t, (r.y - c.y) / d.y);
    if (t == FLT_MAX || t < 0) t = 0;
    return c + d * t;
}

// A pie of the rect around `centre` from `start` over `sweep` (degrees; negative is clockwise), texture
// coordinates following the rect so the picture stays in place as the pie grows.
// `angles` is the caller's buffer, kept between calls.
void drawFan(ImDrawList* dl, unsigned texture, const Rect& r, glm::vec2 centre, float start, float sweep,
             ImU32 col, float screenHeight, std::vector<float>& angles) {
    if (r.width <= 0 || r.height <= 0 || sweep == 0) return;
    angles.clear();
    // Rounded up, so neighbouring angles are at most kFanStepDegrees apart: a sweep of -27 gives 6
    // steps of -4.5 degrees, hence 7 angles with both ends included.
    const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / kFanStepDegrees)));
    for (int i = 0; i <= steps; ++i)
        angles.push_back(start + sweep * static_cast<float>(i) / static_cast<float>(steps));
    // The rect's corners as seen from the centre, so the pie's outline follows the edges exactly.
    const float lo = std::min(start, start + sweep), hi = std::max(start, start + sweep);
    for (glm::vec2 corner : {glm::vec2(r.x, r.y), glm::vec2(r.x + r.width, r.y),
                             glm::vec2(r.x + r.width, r.y + r.height), glm::vec2(r.x, r.y + r.height)}) {
        const glm::vec2 v = corner - centre;
        // A corner that coincides with the centre, as in a quarter pie, has no direction.
        if (glm::length(v) < 1e-3f) continue;
        float a = std::atan2(v.y, v.x) * 180.0f / kPi;
        // atan2 answers within -180 to 180, but the sweep may lie elsewhere, so whole turns are
        // tried. A full pie from 270 by -360 covers -90 to 270: a corner at -135 is outside and is
        // found as 225. The strict comparisons leave out corners at the ends, which the steps
        // already hold.
        for (float k = -720.0f; k <= 720.0f; k += 360.0f)
            if (a + k > lo && a + k < hi) angles.push_back(a + k);
    }
    // The corners were appended after the steps, so sorting puts them in their place along the
    // outline; the reversal then restores the direction from `start` for a clockwise sweep.
    std::sort(angles.begin(), angles.end());
    if (sweep < 0) std::reverse(angles.begin(), angles.end());

    // Texture v runs downwards from the top of the picture, hence the flip. Without a texture the
    // vertices sample the font atlas's white pixel, which leaves the plain vertex colour.
    auto uvOf = [&](glm::vec2 p) {
        if (!texture) return ImGui::GetFontTexUvWhitePixel();
        return ImVec2((p.x - r.x) / r.width, 1.0f - (p.y - r.y) / r.height);
    };
    // Pushed before PrimReserve, because a texture change can begin a new draw command and the
    // reserved indices are counted in the current one.
    if (texture) dl->PushTextureID(textureId(texture));
    const int n = static_cast<int>(angles.size());
    // The reservation must match the writes below exactly: one vertex for the centre and n on the
    // outline, with a triangle between each neighbouring pair. A full pie of a wide rect has 73
    // step angles and 4 corners, so 78 vertices and 228 indices.
    dl->PrimReserve((n - 1) * 3, n + 1);
    // Read before the first PrimWriteVtx, which moves the current index on; it is the centre's
    // index, and the outline follows at base + 1 to base + n.
    const auto base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
    dl->PrimWriteVtx(toImGui(centre, screenHeight), uvOf(centre), col);
    for (float a : angles) {
        const glm::vec2 p = rayToEdge(r, centre, a * kPi / 180.0f);
        dl->PrimWriteVtx(toImGui(p, screenHeight), uvOf(p), col);
    }
    for (int i = 1; i < n; ++i) {
        dl->PrimWriteIdx(base);
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i + 1));
    }
    if (texture) dl->PopTextureID();
}

// Draws the part [u0,u1]x[v0,v1] of the rect (fractions, v from the bottom) with the same part of the
// picture; a plain rect without texture.
void drawPart(ImDrawList* dl, unsigned texture, const Rect& r, float u0, float u1, float v0, float v1,
              ImU32 col, float screenHeight) {
    const glm::vec2 lo{r.x + r.width * u0, r.y + r.height * v0};
    const glm::vec2 hi{r.x + r.width * u1, r.y + r.height * v1};
    // The flip swaps top and bottom, so ImGui's top left corner takes the low x and the high y.
    // For a vertical fill of 0.25, the lowest quarter of the rect shows texture v from 0.75 to 1,
    // the bottom quarter of the picture.
    const ImVec2 topLeft = toImGui({lo.x, hi.y}, screenHeight);
    const ImVec2 bottomRight = toImGui({hi.x, lo.y}, screenHeight);
    if (texture)
        dl->AddImage(textureId(texture), topLeft, bottomRight, ImVec2(u0, 1.0f - v1), ImVec2(u1, 1.0f - v0),
                     col);
    else
        dl->AddRectFilled(topLeft, bottomRight, col);
}

// A stray continuation byte counts as one, so the result is at least 1 and the wrapping loop moves
// on even in malformed text.
int utf8Length(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Breaks the text at newlines and where a word would pass `wrapWidth`, into `lines` (cleared first).
template <class Line>
void layoutLines(ImFont* font, float size, const char* text, const char* end, float wrapWidth,
                 std::vector<Line>& lines) {
    lines.clear();
    const float scale = size / font->FontSize;
    const char* s = text;
    while (s < end) {
        const char* paragraphEnd = s;
        while (paragraphEnd < end && *paragraphEnd != '\n')
            ++paragraphEnd;
        const char* p = s;
        // The body runs at least once, so an empty paragraph still yields a line: "a\n\nb" becomes
        // three lines, the middle one of zero width.
        do {
            const char* lineEnd = paragraphEnd;
            if (wrapWidth > 0) {
                lineEnd = font->CalcWordWrapPositionA(scale, p, paragraphEnd, wrapWidth);
                if (lineEnd <= p && p < paragraphEnd) { // not even one character fits: take one anyway
                    lineEnd = std::min(paragraphEnd, p + utf8Length(static_cast<unsigned char>(*p)));
                }
            }
            // Trailing blanks are left out of the measured width, otherwise centred and
            // right-aligned lines would sit too far left.
            const char* visibleEnd = lineEnd;
            while (visibleEnd > p &&
                   (visibleEnd[-1] == ' ' || visibleEnd[-1] == '\t' || visibleEnd[-1] == '\r'))
                --visibleEnd;
            lines.push_back({p, visibleEnd, font->CalcTextSizeA(size, FLT_MAX, 0.0f, p, visibleEnd).x});
            // Continues from the real break rather than the trimmed end, and drops the blanks
            // there so that the next line does not start indented.
            p = lineEnd;
            while (p < paragraphEnd && (*p == ' ' || *p == '\t'))
                ++p;
        } while (p < paragraphEnd);
        s = paragraphEnd < end ? paragraphEnd + 1 : end;
        if (paragraphEnd < end && s == end) lines.push_back({s, s, 0.0f}); // trailing newline
    }
}

} // namespace

// Finished line breaks for each Text, keyed by its address. Position, colour and alignment are not
// part of an entry, because drawText applies them afresh on each draw.
struct UiRenderer::TextLayouts {
    struct Entry {
        std::string prefix; // the text's first Text::kMaxDrawnBytes bytes when laid out
        size_t fullSize = 0;
        float size = 0, wrap = 0;
        std::string shown; // what is drawn (cut, with its ellipsis)
        // Byte offsets into `shown` rather than pointers, so they stay right if the string's
        // buffer moves.
        struct Span {
            size_t begin, end;
            float width;
        };
        std::vector<Span> lines;
        uint64_t frame = 0; // last frame drawn
    };
    std::unordered_map<const Text*, Entry> byText;
};

UiRenderer::UiRenderer(GlTextureCache& textures, ImFont* font)
    : textures_(textures), layouts_(std::make_unique<TextLayouts>()), font_(font) {}

// Defaulted here, where TextLayouts is a complete type and can be destroyed.
UiRenderer::~UiRenderer() = default;

// Must run between ImGui's NewFrame and Render (Window::beginFrame and endFrame), since the
// background list belongs to the current frame.
void UiRenderer::draw(glm::vec2 screenSize) {
    list_ = ImGui::GetBackgroundDrawList();
    screen_ = screenSize;
    stats_ = {};
    ++frame_;
    // Found anew on every draw, so it goes back to null when the pointer leaves the screen or has
    // no button under it.
    hovered_ = nullptr;
    held_ = Input::touching();
    const glm::vec2 pointer = Input::mousePosition();
    if (pointer.x >= 0 && pointer.y >= 0 && pointer.x <= screenSize.x && pointer.y <= screenSize.y)
        if (GameObject* hit = UI::targetAt(pointer, screenSize)) hovered_ = UI::buttonFor(*hit);
    float lastScale = 1.0f;
    for (Canvas* canvas : UI::drawOrder()) {
        // Alphas of canvas groups above a nested canvas still apply to it.
        float alpha = 1.0f;
        // Starts at the parent because walk() applies the canvas's own groups; counting them here
        // too would turn an alpha of 0.5 into 0.25.
        for (const Transform* t = canvas->transform().parent(); t; t = t->parent())
            t->gameObject().forEachComponent<CanvasGroup>([&](const CanvasGroup& g) {
                if (g.enabled()) alpha *= g.alpha;
            });
        ++stats_.canvases;
        lastScale = UI::canvasScale(*canvas, screenSize);
        walk(canvas->gameObject(), true, alpha, lastScale, kNoTint);
    }
    // The toast belongs to no canvas, so its scale is the geometric mean of the width and height
    // ratios to 1280x720: 1 at that size, about 1.41 at 2560x720.
    drawToast(std::sqrt(screenSize.x / 1280.0f * (screenSize.y / 720.0f)));
    (void)lastScale;
    textures_.sweep();
    // Layouts of texts not drawn this frame go (a destroyed Text's address may be reused).
    std::erase_if(layouts_->byText, [&](const auto& e) { return e.second.frame != frame_; });
}

// Draws an object, then its children over it. `alpha` and `labelTint` are passed by value, so
// changes made here reach the subtree but not the siblings. `canvasRoot` lets the walk enter the
// canvas it starts from while nested ones are skipped.
void UiRenderer::walk(GameObject& go, bool canvasRoot, float alpha, float scale, glm::vec3 labelTint) {
    if (!go.activeInHierarchy() || go.isPendingDestroy()) return;
    if (!canvasRoot && go.GetComponent<Canvas>()) return; // drawn as a canvas of its own
    go.forEachComponent<CanvasGroup>([&](const CanvasGroup& g) {
        if (g.enabled()) alpha *= std::clamp(g.alpha, 0.0f, 1.0f);
    });
    // A button's state tints its own graphics and the labels below it.
    glm::vec3 ownTint = kNoTint;
    const Button* button = go.GetComponent<Button>();
    if (button) {
        // Tested first, so a button that cannot be pressed keeps the disabled look under the
        // pointer.
        if (!button->canBePressed())
            ownTint = kDisabledTint;
        else if (hovered_ == button)
            ownTint = held_ ? kPressedTint : kHoverTint;
        // Replaces the inherited tint instead of multiplying it, so a button inside another gives
        // its labels its own state. Images on child objects do not receive the tint and keep their
        // colours.
        labelTint = ownTint;
    }
    Rect r{};
    bool hasRect = false;
    if (alpha > 0.0f)
        if (const RectTransform* rt = go.GetComponent<RectTransform>()) {
            r = UI::screenRectOf(*rt, screen_);
            hasRect = true;
            // Graphics on one object are drawn in component order, a later one over an earlier
            // one.
            for (const auto& c : go.components()) {
                if (!c->enabled()) continue;
                if (auto* image = dynamic_cast<const Image*>(c.get()))
                    drawImage(*image, r, alpha, scale, ownTint);
                else if (auto* raw = dynamic_cast<const RawImage*>(c.get()))
                    drawRawImage(*raw, r, alpha, ownTint);
                else if (auto* text = dynamic_cast<const Text*>(c.get()))
                    drawText(*text, r, alpha, scale, labelTint);
            }
            drawControlsOf(list_, go, r, alpha, screen_, textures_);
        }
    for (Transform* child : go.transform().children())
        walk(child->gameObject(), false, alpha, scale, labelTint);
    // Comes after the children so the ring lies over them. `hasRect` is needed because `r` is not
    // computed for an object without a RectTransform or with zero alpha.
    if (button && hasRect && showFocus_ && UiNavigation::focusedUnchecked() == button) {
        // The padding shrinks with the canvas scale, but the line stays at least 2 units thick,
        // which takes effect below a scale of 0.5.
        const float pad = 5.0f * scale, thick = std::max(2.0f, 4.0f * scale);
        list_->AddRect(ImVec2(r.x - pad, screen_.y - (r.y + r.height) - pad),
                       ImVec2(r.x + r.width + pad, screen_.y - r.y + pad), IM_COL32(255, 214, 64, 255),
                       10.0f * scale, 0, thick);
    }
}

void UiRenderer::drawImage(const Image& image, const Rect& r, float alpha, float scale, glm::vec3 tint) {
    const ImU32 col = toColor(image.color, alpha, tint);
    // Tests the alpha after conversion to 8 bits, so a faint value such as 0.001, which rounds to
    // 0, is skipped too.
    if ((col & IM_COL32_A_MASK) == 0 || r.width <= 0 || r.height <= 0) return;
    ++stats_.graphics;
    const std::shared_ptr<Texture> picture = image.sprite ? image.sprite->texture() : nullptr;
    const unsigned tex = picture ? textures_.get(picture) : 0;
    // A sliced image without a texture or a border falls through and is drawn as one plain rect.
    if (image.type == ImageType::Sliced && tex && image.border != glm::vec4(0.0f)) {
        std::array<SlicePart, 9> parts;
        const int n = nineSlice(r, image.border,
                                {static_cast<float>(picture->width), static_cast<float>(picture->height)},
                                scale, parts);
        for (int i = 0; i < n; ++i) {
            const SlicePart& p = parts[static_cast<size_t>(i)];
            const ImVec2 a = toImGui({p.screen.x, p.screen.y + p.screen.height}, screen_.y);
            const ImVec2 b = toImGui({p.screen.x + p.screen.width, p.screen.y}, screen_.y);
            list_->AddImage(textureId(tex), a, b, ImVec2(p.uvMin.x, 1.0f - p.uvMax.y),
                            ImVec2(p.uvMax.x, 1.0f - p.uvMin.y), col);
        }
        return;
    }
    if (image.type != ImageType::Filled) {
        drawPart(list_, tex, r, 0, 1, 0, 1, col, screen_.y);
        return;
    }
    const float fill = std::clamp(image.fillAmount, 0.0f, 1.0f);
    if (fill <= 0.0f) return;
    // Horizontal grows from the left and vertical from the bottom. For the radial fills, Radial180
    // at 0.5 sweeps from 180 to 90 degrees and covers the left half; Radial360 at 0.25 sweeps from
    // 270 to 180, the lower left quarter.
    switch (image.fillMethod) {
    case FillMethod::Horizontal:
        drawPart(list_, tex, r, 0, fill, 0, 1, col, screen_.y);
        break;
    case FillMethod::Vertical:
        drawPart(list_, tex, r, 0, 1, 0, fill, col, screen_.y);
        break;
    // Radial fills run clockwise from their origin: left edge (90), left of the bottom edge (180),
    // bottom centre (360).
    case FillMethod::Radial90:
        drawFan(list_, tex, r, {r.x, r.y}, 90.0f, -90.0f * fill, col, screen_.y, fanAngles_);
        break;
    case FillMethod::Radial180:
        drawFan(list_, tex, r, {r.x + r.width * 0.5f, r.y}, 180.0f, -180.0f * fill, col, screen_.y,
                fanAngles_);
        break;
    case FillMethod::Radial360:
        drawFan(list_, tex, r, {r.x + r.width * 0.5f, r.y + r.height * 0.5f}, 270.0f, -360.0f * fill, col,
                screen_.y, fanAngles_);
        break;
    }
}

void UiRenderer::drawRawImage(const RawImage& image, const Rect& r, float alpha, glm::vec3 tint) {
    const ImU32 col = toColor(image.color, alpha, tint);
    if ((col & IM_COL32_A_MASK) == 0 || r.width <= 0 || r.height <= 0) return;
    ++stats_.graphics;
    drawPart(list_, textures_.get(image.texture), r, 0, 1, 0, 1, col, screen_.y);
}

void UiRenderer::drawText(const Text& text, const Rect& r, float alpha, float scale, glm::vec3 tint) {
    const ImU32 col = toColor(text.color, alpha, tint);
    const float size = static_cast<float>(text.fontSize) * scale;
    if (text.text.empty() || (col & IM_COL32_A_MASK) == 0 || size < 1.0f || !font_) return;
    ++stats_.graphics;
    // Kept at 1 or more because layoutLines takes 0 as no wrapping; a rect of no width would
    // otherwise get one long line.
    const float wrap = std::max(r.width, 1.0f);
    const size_t prefixSize = std::min(text.text.size(), Text::kMaxDrawnBytes);
    TextLayouts::Entry& layout = layouts_->byText[&text];
    // The length is compared before memcmp: equal lengths guarantee that the stored prefix holds
    // `prefixSize` bytes. It also catches a text that grows beyond the prefix while the prefix
    // stays the same.
    if (layout.frame == 0 || layout.fullSize != text.text.size() || layout.size != size ||
        layout.wrap != wrap || std::memcmp(layout.prefix.data(), text.text.data(), prefixSize) != 0) {
        ++stats_.textLayouts;
        layout.prefix.assign(text.text, 0, prefixSize);
        layout.fullSize = text.text.size();
        layout.size = size;
        layout.wrap = wrap;
        layout.shown = shortenedForDisplay(text.text, Text::kMaxDrawnBytes);
        // Taken after `shown` has its new content, since the assignment may move the buffer the
        // line pointers refer to.
        const char* begin = layout.shown.data();
        layout.lines.clear();
        layoutLines(font_, size, begin, begin + layout.shown.size(), wrap, lines_);
        for (const Line& l : lines_)
            layout.lines.push_back(
                {static_cast<size_t>(l.begin - begin), static_cast<size_t>(l.end - begin), l.width});
    }
    // Stamped on reuse as well as on a new layout, or draw() would drop the entry at the end of
    // the frame.
    layout.frame = frame_;
    const char* shown = layout.shown.data();
    const auto& lines = layout.lines;
    const float total = size * static_cast<float>(lines.size());
    const int a = static_cast<int>(text.alignment);
    // The alignment's number is read as row times 3 plus column: 5 gives row 1 and column 2,
    // middle right.
    const int row = a / 3, column = a % 3; // rows: upper, middle, lower; columns: left, centre, right
    const float rectTop = screen_.y - (r.y + r.height);
    // Here y grows downwards. Three lines of size 24 in a rect 100 high total 72, so middle starts
    // 14 below the top and lower 28. Text taller than its rect overflows equally at both ends in
    // the middle row, and upwards in the lower row.
    float y = row == 0   ? rectTop
              : row == 1 ? rectTop + (r.height - total) * 0.5f
                         : rectTop + r.height - total;
    for (const auto& line : lines) {
        const float x = column == 0   ? r.x
                        : column == 1 ? r.x + (r.width - line.width) * 0.5f
                                      : r.x + r.width - line.width;
        // Lines above or below the screen cost nothing.
        if (line.end > line.begin && y + size > 0.0f && y < screen_.y)
            list_->AddText(font_, size, ImVec2(std::round(x), std::round(y)), col, shown + line.begin,
                           shown + line.end);
        // Advances for skipped lines too, so the visible ones keep their places.
        y += size;
    }
}

void UiRenderer::drawToast(float scale) {
    float alpha = 0.0f;
    // Also fills in `alpha`, which fades the box, its border and the text together.
    const std::string& message = Toast::current(&alpha);
    if (message.empty() || !font_) return;
    const float size = 30.0f * scale;
    const ImVec2 ext = font_->CalcTextSizeA(size, FLT_MAX, 0.0f, message.c_str());
    const float padX = 28.0f * scale, padY = 14.0f * scale;
    // Centred, a third of the way up: clear of the banner strips at the top and the bottom.
    const float cx = screen_.x * 0.5f, cy = screen_.y * 0.62f;
    const ImVec2 a(cx - ext.x * 0.5f - padX, cy - ext.y * 0.5f - padY);
    const ImVec2 b(cx + ext.x * 0.5f + padX, cy + ext.y * 0.5f + padY);
    list_->AddRectFilled(a, b, toColor({0.05f, 0.05f, 0.07f, 0.92f}, alpha), 12.0f * scale);
    list_->AddRect(a, b, toColor({0.92f, 0.75f, 0.24f, 1.0f}, alpha), 12.0f * scale, 0, 2.0f * scale);
    list_->AddText(font_, size, ImVec2(std::round(cx - ext.x * 0.5f), std::round(cy - ext.y * 0.5f)),
                   toColor({1, 1, 1, 1}, alpha), message.c_str());
}

} // namespace engine
