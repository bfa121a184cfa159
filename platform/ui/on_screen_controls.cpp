/*
 * Answers two questions for the on-screen controls through functions handed to Controls: where a
 * widget lies on the screen, and which object's button a touch at a point would press.
 * registerOnScreenControls() installs both; from then on an answer is worked out afresh from the
 * UI tree, and no state is kept here.
 */
#include "platform/ui/on_screen_controls.hpp"

#include "platform/core/game_object.hpp"
#include "platform/input/controls.hpp"
#include "platform/ui/ui.hpp"

namespace engine {

namespace {

// The widget's canvas draws and every canvas group up to it blocks raycasts.
bool takesTouches(const GameObject& go) {
    if (!go.activeInHierarchy() || go.isPendingDestroy()) return false;
    bool inCanvas = false;
    // The walk goes on past the nearest canvas up to the root, so a disabled canvas or a group
    // further up also stops the touch.
    for (const Transform* t = &go.transform(); t; t = t->parent()) {
        const GameObject& up = t->gameObject();
        bool passesTaps = false;
        up.forEachComponent<CanvasGroup>(
            [&](const CanvasGroup& g) { passesTaps = passesTaps || (g.enabled() && !g.blocksRaycasts); });
        if (passesTaps) return false;
        if (const Canvas* c = up.GetComponent<Canvas>()) {
            if (!c->enabled()) return false;
            inCanvas = true;
        }
    }
    return inCanvas;
}

bool widgetRect(const ControlWidget& widget, glm::vec2 screen, glm::vec4& rect) {
    const GameObject& go = widget.gameObject();
    const RectTransform* rt = go.GetComponent<RectTransform>();
    if (!rt || !takesTouches(go)) return false;
    const Rect r = UI::screenRectOf(*rt, screen);
    rect = {r.x, r.y, r.width, r.height};
    return r.width > 0 && r.height > 0;
}

const GameObject* buttonAt(glm::vec2 point, glm::vec2 screen) {
    const Button* b = UI::buttonAt(point, screen);
    return b ? &b->gameObject() : nullptr;
}

} // namespace

void registerOnScreenControls() {
    registerControlsComponents();
    Controls::setUiHooks({&widgetRect, &buttonAt});
}

} // namespace engine
