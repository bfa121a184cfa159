/*
 * Walks the components of one UI object and draws each enabled mini-map, joystick and fire button
 * into the object's rect. The helpers share a Painter, which holds the draw list, the texture
 * cache and the screen height needed to flip y-up positions for ImGui. Where a sprite has no
 * texture, plain shapes stand in for it.
 */
#include "platform/app/window_controls_draw.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/core/game_object.hpp"
#include "platform/input/controls.hpp"
#include "platform/render/gl_textures.hpp"
#include "platform/services/application.hpp"
#include "platform/ui/minimap.hpp"
#include "platform/ui/ui.hpp"

namespace engine {

namespace {

constexpr float kRadiansPerDegree = 0.0174532925f;
constexpr float kKnobShare = 0.45f; // knob radius over the base radius

// `alpha` scales only the opacity: a colour at 0.6 drawn at alpha 0.5 comes out at 0.3.
ImU32 toColor(const glm::vec4& c, float alpha) {
    const glm::vec4 v = glm::clamp(glm::vec4(c.r, c.g, c.b, c.a * alpha), 0.0f, 1.0f);
    return ImGui::ColorConvertFloat4ToU32(ImVec4(v.r, v.g, v.b, v.a));
}

// Widened to pointer size first, since ImTextureID may be a pointer and is wider than the GL name.
ImTextureID textureId(unsigned name) {
    return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(name));
}

// Positions passed to the methods are in screen pixels with y up; at() flips them last. It keeps a
// reference to the cache, so it must not outlive the draw call.
struct Painter {
    ImDrawList* list;
    float screenHeight;
    GlTextureCache& textures;

    ImVec2 at(glm::vec2 p) const { return {p.x, screenHeight - p.y}; }

    // 0 means no texture, and callers take it as the sign to draw a shape.
    unsigned texture(const std::shared_ptr<Sprite>& s) const { return s ? textures.get(s->texture()) : 0; }

    // A square picture of half-edge `half` around `c`, turned clockwise by `degrees`.
    void picture(unsigned tex, glm::vec2 c, float half, float degrees, ImU32 col) const {
        const float a = degrees * kRadiansPerDegree;
        const float cs = std::cos(a), sn = std::sin(a);
        // The turn is made in y-up space, before the flip. At 90 degrees the top (0, 1) goes to
        // (1, 0), which points right, so positive angles run clockwise.
        auto corner = [&](float x, float y) {
            return at(c + glm::vec2(x * cs + y * sn, -x * sn + y * cs) * half);
        };
        // Corners go from upper left clockwise, in step with the texture coordinates, where v = 0
        // is the picture's top.
        list->AddImageQuad(textureId(tex), corner(-1, 1), corner(1, 1), corner(1, -1), corner(-1, -1),
                           ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1), col);
    }

    void disc(const std::shared_ptr<Sprite>& sprite, glm::vec2 c, float radius, ImU32 col) const {
        if (const unsigned tex = texture(sprite)) {
            picture(tex, c, radius, 0.0f, col);
            return;
        }
        list->AddCircleFilled(at(c), radius, col, 48);
    }

    // An arrow pointing up, turned clockwise by `degrees`.
    void arrow(glm::vec2 c, float half, float degrees, ImU32 col) const {
        const float a = degrees * kRadiansPerDegree;
        const float cs = std::cos(a), sn = std::sin(a);
        auto p = [&](float x, float y) {
            return at(c + glm::vec2(x * cs + y * sn, -x * sn + y * cs) * half);
        };
        // The tip is at the top of the square and the base is slightly narrower, so the same turn
        // as in picture() applies.
        list->AddTriangleFilled(p(0, 1), p(0.8f, -0.8f), p(-0.8f, -0.8f), col);
    }
};

bool controlsShown() {
    return Controls::settings().showOnDesktop || Controls::touchSeen() || Application::isMobilePlatform();
}

void drawJoystick(const Painter& p, const Joystick& j, const Rect& r, float alpha) {
    const glm::vec2 rectCentre{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    // A floating joystick moves its base to the point of touch and goes back to the rect's centre
    // on release.
    const glm::vec2 centre = j.touched() && j.floating ? j.touchCentre() : rectCentre;
    // A 200x100 rect with handleRange 1 gives a radius of 50. The range thus sizes the base and
    // the knob's travel together.
    const float radius = 0.5f * std::min(r.width, r.height) * j.handleRange;
    if (radius <= 0.0f) return;
    p.disc(j.baseSprite, centre, radius, toColor(j.baseColor, alpha));
    if (!j.baseSprite)
        p.list->AddCircle(p.at(centre), radius, toColor(glm::vec4(1.0f, 1.0f, 1.0f, 0.6f), alpha), 48, 2.0f);
    // A knob() of length 1 puts the knob's centre on the base's edge. With a radius of 50 the
    // knob's own radius is 22.5.
    p.disc(j.knobSprite, centre + j.knob() * radius, radius * kKnobShare, toColor(j.knobColor, alpha));
}

void drawFireButton(const Painter& p, const FireButton& b, const Rect& r, float alpha) {
    const glm::vec2 centre{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    const float radius = 0.5f * std::min(r.width, r.height);
    if (radius <= 0.0f) return;
    p.disc(b.sprite, centre, radius, toColor(b.pressed() ? b.pressedColor : b.color, alpha));
}

void drawMiniMap(const Painter& p, const MiniMap& map, const Rect& r, float alpha, glm::vec2 screen) {
    // Shared by every mini-map, so this function must stay on one thread and must not be entered
    // again during the loop.
    static std::vector<MiniMapIcon> icons; // reused: no allocation once it has grown
    map.icons(screen, icons);
    // The corners are upper left, then lower right after the flip. `true` intersects with the clip
    // already in force, so the icons stay inside any outer clip too; the pop below must match.
    p.list->PushClipRect(p.at({r.x, r.y + r.height}), p.at({r.x + r.width, r.y}), true);
    for (const MiniMapIcon& icon : icons) {
        const MiniMapMarker& m = *icon.marker;
        const ImU32 col = toColor(m.color, alpha);
        const float half = icon.size * 0.5f;
        // Tested on the packed colour, so an opacity that rounds to 0 of 255 is skipped as well.
        if ((col & IM_COL32_A_MASK) == 0 || half <= 0.0f) continue;
        if (const unsigned tex = p.texture(m.icon))
            p.picture(tex, icon.position, half, icon.rotationDegrees, col);
        else if (m.rotateWithObject)
            p.arrow(icon.position, half, icon.rotationDegrees, col);
        else
            p.list->AddCircleFilled(p.at(icon.position), half, col, 16);
    }
    p.list->PopClipRect();
}

} // namespace

void drawControlsOf(ImDrawList* list, const GameObject& go, const Rect& rect, float alpha, glm::vec2 screen,
                    GlTextureCache& textures) {
    const Painter p{list, screen.y, textures};
    // controlsShown() is asked at most once per call, and only when the object has a control
    // widget; most objects then cost no more than the casts.
    bool shown = false, decided = false;
    for (const auto& c : go.components()) {
        if (!c->enabled()) continue;
        if (const auto* map = dynamic_cast<const MiniMap*>(c.get())) {
            drawMiniMap(p, *map, rect, alpha, screen);
            continue;
        }
        const auto* widget = dynamic_cast<const ControlWidget*>(c.get());
        if (!widget) continue;
        if (!decided) {
            shown = controlsShown();
            decided = true;
        }
        if (!shown) return;
        // The static casts rely on kind() naming the concrete class, so another widget class must
        // not report either of these kinds.
        if (widget->kind() == ControlWidget::Kind::Joystick)
            drawJoystick(p, static_cast<const Joystick&>(*widget), rect, alpha);
        else if (widget->kind() == ControlWidget::Kind::FireButton)
            drawFireButton(p, static_cast<const FireButton&>(*widget), rect, alpha);
    }
}

} // namespace engine
