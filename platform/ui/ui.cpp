/*
 * Turns the tree of UI components into screen rects, a drawing order and button presses. Rects are
 * computed in canvas units along the chain of parents, then multiplied by the scale of the nearest
 * canvas. A tap searches the drawing canvases and their objects from last drawn to first; the
 * first hit takes it, and the nearest button at or above that object is pressed if its state
 * allows. Canvases enter and leave a shared list as they are enabled and disabled, and drawOrder()
 * filters and sorts that list on each call.
 */
#include "platform/ui/ui.hpp"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/recording.hpp"
#include "platform/ui/minimap.hpp"
#include "platform/ui/navigation.hpp"
#include "platform/ui/on_screen_controls.hpp"
#include "platform/ui/toast.hpp"

namespace engine {

Rect RectTransform::rectIn(const Rect& p, bool upright) const {
    const bool turned = upright && portrait;
    const glm::vec2 size = turned ? portraitSize : sizeDelta;
    const glm::vec2 offset = turned ? portraitPosition : anchoredPosition;
    const float minX = p.x + p.width * anchorMin.x, maxX = p.x + p.width * anchorMax.x;
    const float minY = p.y + p.height * anchorMin.y, maxY = p.y + p.height * anchorMax.y;
    Rect r;
    r.width = (maxX - minX) + size.x;
    r.height = (maxY - minY) + size.y;
    const float px = minX + (maxX - minX) * pivot.x + offset.x;
    const float py = minY + (maxY - minY) * pivot.y + offset.y;
    r.x = px - r.width * pivot.x;
    r.y = py - r.height * pivot.y;
    return r;
}

// Recurses until the parent carries a canvas, has no RectTransform or does not exist; that level
// is laid out against the whole screen. A canvas object's own RectTransform therefore does not
// shape its children. The upright choice comes from the screen's shape, not from the parent's
// rect.
Rect RectTransform::screenRect(glm::vec2 screen) const {
    Rect parent{0, 0, screen.x, screen.y};
    if (GameObject* p = gameObject().parentObject())
        if (auto* prt = p->GetComponent<RectTransform>(); prt && !p->GetComponent<Canvas>())
            parent = prt->screenRect(screen);
    return rectIn(parent, screen.y > screen.x);
}

void RectTransform::reflect(TypeBuilder<RectTransform>& t) {
    t.field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("pivot", &RectTransform::pivot)
        .field("anchoredPosition", &RectTransform::anchoredPosition)
        .field("sizeDelta", &RectTransform::sizeDelta)
        .field("portrait", &RectTransform::portrait)
        .field("portraitPosition", &RectTransform::portraitPosition)
        .field("portraitSize", &RectTransform::portraitSize);
}

namespace {
std::vector<Canvas*>& enabledCanvases() {
    static std::vector<Canvas*> list;
    return list;
}
} // namespace

void Canvas::OnEnable() {
    enabledCanvases().push_back(this);
}

void Canvas::OnDisable() {
    auto& list = enabledCanvases();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Canvas::reflect(TypeBuilder<Canvas>& t) {
    t.field("sortingOrder", &Canvas::sortingOrder)
        .field("referenceResolution", &Canvas::referenceResolution)
        .field("portraitWidth", &Canvas::portraitWidth);
}

void CanvasGroup::reflect(TypeBuilder<CanvasGroup>& t) {
    t.field("alpha", &CanvasGroup::alpha)
        .field("interactable", &CanvasGroup::interactable)
        .field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
}

void Graphic::reflect(TypeBuilder<Graphic>& t) {
    t.field("color", &Graphic::color).field("raycastTarget", &Graphic::raycastTarget);
}

void Text::reflect(TypeBuilder<Text>& t) {
    t.base<Graphic>()
        .field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("font", &Text::font)
        .field("alignment", &Text::alignment);
}

void Image::reflect(TypeBuilder<Image>& t) {
    t.base<Graphic>()
        .field("sprite", &Image::sprite)
        .field("imageType", &Image::type) // "type" names the component in scene files
        .field("fillMethod", &Image::fillMethod)
        .field("fillAmount", &Image::fillAmount)
        .field("border", &Image::border);
}

void RawImage::reflect(TypeBuilder<RawImage>& t) {
    t.base<Graphic>().field("texture", &RawImage::texture);
}

// Stops at the first condition that fails and puts its reason in `why`, which is left untouched on
// success.
bool Button::canBePressed(std::string* why) const {
    auto fail = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (!alive()) return fail("destroyed");
    if (!gameObject().activeInHierarchy()) return fail("inactive");
    if (!enabled()) return fail("disabled");
    if (!interactable) return fail("not interactable");
    for (const Transform* t = &transform(); t; t = t->parent()) {
        const GameObject& go = t->gameObject();
        bool blocked = false;
        go.forEachComponent<CanvasGroup>([&](const CanvasGroup& g) {
            blocked = blocked || (g.enabled() && (!g.interactable || !g.blocksRaycasts));
        });
        if (blocked) return fail("blocked by a canvas group");
        if (Canvas* c = go.GetComponent<Canvas>()) {
            if (!c->enabled()) return fail("canvas disabled");
            break;
        }
    }
    return true;
}

void Button::reflect(TypeBuilder<Button>& t) {
    t.field("interactable", &Button::interactable).field("onClick", &Button::onClick);
}

const char* UI::describe(PressResult r) {
    switch (r) {
    case PressResult::Pressed:
        return "pressed";
    case PressResult::NotFound:
        return "no object at that path";
    case PressResult::Inactive:
        return "object inactive";
    case PressResult::NoButton:
        return "no button on the object";
    case PressResult::Disabled:
        return "button disabled";
    case PressResult::NotInteractable:
        return "button not interactable";
    case PressResult::Blocked:
        return "blocked (canvas group or canvas)";
    }
    return "?";
}

UI::PressResult UI::press(const std::string& path) {
    // Noted before the lookup, so a press that turns out to fail is recorded as well.
    if (Recording::recording()) Recording::note(Recording::event(RecordKind::UiPress, {}, {}, path));
    const Recording::Outer outer;
    // Inactive objects are searched too, so that a hidden button is answered with Inactive instead
    // of NotFound.
    GameObject* go = GameObject::FindByPathIncludingInactive(path);
    if (!go) return PressResult::NotFound;
    if (!go->activeInHierarchy()) return PressResult::Inactive;
    Button* b = go->GetComponent<Button>();
    if (!b) return PressResult::NoButton;
    if (!b->enabled()) return PressResult::Disabled;
    if (!b->interactable) return PressResult::NotInteractable;
    if (!b->canBePressed()) return PressResult::Blocked;
    b->onClick.Invoke();
    return PressResult::Pressed;
}

std::vector<Canvas*> UI::allCanvases() {
    return FindObjectsOfType<Canvas>(true);
}

namespace {

Canvas* nearestCanvas(const GameObject& go) {
    for (const Transform* t = &go.transform(); t; t = t->parent())
        if (Canvas* c = t->gameObject().GetComponent<Canvas>()) return c;
    return nullptr;
}

bool canvasDraws(const Canvas& c) {
    const GameObject& go = c.gameObject();
    if (!c.alive() || !c.enabled() || !go.activeInHierarchy() || go.isPendingDestroy()) return false;
    // An inactive parent already makes activeInHierarchy() false, but a canvas component switched
    // off higher up does not, so each one is tested here.
    for (const Transform* t = go.transform().parent(); t; t = t->parent())
        if (const Canvas* up = t->gameObject().GetComponent<Canvas>(); up && !up->enabled()) return false;
    return true;
}

// Buttons of one canvas's own subtree in drawing order (pre-order, nested canvases left out).
// Objects that can catch a tap, in drawing order: those with an enabled raycast-target graphic or a
// button, under no canvas group that lets taps through.
void collectTapTargets(GameObject& go, bool canvasRoot, bool groupsBlock, std::vector<GameObject*>& out) {
    if (!go.activeInHierarchy() || go.isPendingDestroy()) return;
    // A nested canvas is skipped with its subtree because targetAt() visits it separately, at its
    // own place in the order; `canvasRoot` exempts the canvas the walk began with.
    if (!canvasRoot && go.GetComponent<Canvas>()) return;
    // `groupsBlock` is a by-value copy: clearing it affects this object and its descendants but
    // not its siblings, and no group further down can set it again.
    go.forEachComponent<CanvasGroup>([&](const CanvasGroup& g) {
        if (g.enabled() && !g.blocksRaycasts) groupsBlock = false;
    });
    if (groupsBlock) {
        bool target = false;
        go.forEachComponent<Button>([&](const Button& b) { target = target || b.enabled(); });
        go.forEachComponent<Graphic>(
            [&](const Graphic& gr) { target = target || (gr.enabled() && gr.raycastTarget); });
        if (target) out.push_back(&go);
    }
    for (Transform* child : go.transform().children())
        collectTapTargets(child->gameObject(), false, groupsBlock, out);
}

// The button a tap on `hit` reaches: on the object or the nearest one above it within its canvas.
Button* buttonFor(GameObject& hit) {
    // The search ends at the first button whatever its state, so a locked button inside a larger
    // one does not pass the tap outwards. The button test precedes the canvas test so that a
    // button on the canvas object itself is found.
    for (GameObject* go = &hit; go; go = go->parentObject()) {
        if (Button* b = go->GetComponent<Button>()) return b;
        if (go->GetComponent<Canvas>()) break;
    }
    return nullptr;
}

} // namespace

float UI::canvasScale(const Canvas& canvas, glm::vec2 screenSize) {
    const glm::vec2 ref = canvas.referenceResolution;
    // Sizes of zero or less give a scale of 1, which avoids a division by zero here and in
    // screenRectOf(), where the result is a divisor.
    if (ref.x <= 0 || ref.y <= 0 || screenSize.x <= 0 || screenSize.y <= 0) return 1.0f;
    // The geometric mean keeps a layout's proportions on wider screens; a screen narrower than the
    // reference shape (4:3, a phone held upright) scales to fit the width instead, so nothing laid out
    // across that width is cut off at the sides and pieces side by side stay apart. Upright, a canvas
    // with a portrait layout needs only its portrait width.
    const bool upright = screenSize.y > screenSize.x && canvas.portraitWidth > 0;
    const float fitWidth = screenSize.x / (upright ? canvas.portraitWidth : ref.x);
    // With a 1280x720 reference, a 1600x720 screen has a mean of about 1.118, below its width
    // ratio of 1.25, so the mean is used. At 960x720 the mean is about 0.866 and the width ratio
    // 0.75, so 0.75 is used. An upright 720x1280 screen gets 1 with portraitWidth 720, but 0.5625
    // without it.
    return std::min(std::sqrt(screenSize.x / ref.x * (screenSize.y / ref.y)), fitWidth);
}

Rect UI::screenRectOf(const RectTransform& rt, glm::vec2 screenSize) {
    const Canvas* canvas = nearestCanvas(rt.gameObject());
    const float s = canvas ? canvasScale(*canvas, screenSize) : 1.0f;
    // Layout runs on the screen size in canvas units and is scaled back afterwards. At 1920x1080
    // with a 1280x720 reference `s` is 1.5, so a centred 100x100 object is placed at (590, 310)
    // and ends up at (885, 465), 150x150 pixels.
    const Rect r = rt.screenRect(screenSize / s);
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

const std::vector<Canvas*>& UI::drawOrder() {
    static std::vector<Canvas*> out; // reused: main thread only
    out.clear();
    for (Canvas* c : enabledCanvases())
        if (canvasDraws(*c)) out.push_back(c);
    // Insertion sort: a handful of canvases, nearly in order from the last frame, and no buffer.
    auto before = [](const Canvas* a, const Canvas* b) {
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        const uint64_t ao = a->gameObject().instanceId(), bo = b->gameObject().instanceId();
        return ao != bo ? ao < bo : a->instanceId() < b->instanceId();
    };
    for (size_t i = 1; i < out.size(); ++i)
        for (size_t k = i; k > 0 && before(out[k], out[k - 1]); --k)
            std::swap(out[k], out[k - 1]);
    return out;
}

GameObject* UI::targetAt(glm::vec2 screenPoint, glm::vec2 screenSize) {
    const std::vector<Canvas*>& canvases = drawOrder(); // nothing below calls it again
    static std::vector<GameObject*> targets;            // reused: main thread only
    for (auto c = canvases.rbegin(); c != canvases.rend(); ++c) {
        targets.clear();
        collectTapTargets((*c)->gameObject(), true, true, targets);
        for (auto t = targets.rbegin(); t != targets.rend(); ++t) {
            // An object without a RectTransform has no area to hit and is passed over.
            // Rect::contains() includes the borders, so on an edge shared by two siblings the one
            // drawn later takes the tap.
            const RectTransform* rt = (*t)->GetComponent<RectTransform>();
            if (rt && screenRectOf(*rt, screenSize).contains(screenPoint)) return *t;
        }
    }
    return nullptr;
}

Button* UI::buttonFor(GameObject& target) {
    // The qualifier is needed: a plain buttonFor here would name this member, which would then
    // call itself without end.
    return engine::buttonFor(target);
}

Button* UI::buttonAt(glm::vec2 screenPoint, glm::vec2 screenSize) {
    // The top-most target under the point takes the tap, whether or not a button can use it.
    GameObject* hit = targetAt(screenPoint, screenSize);
    Button* b = hit ? engine::buttonFor(*hit) : nullptr;
    return b && b->canBePressed() ? b : nullptr;
}

UI::PointHit UI::pressAt(glm::vec2 screenPoint, glm::vec2 screenSize) {
    Button* b = buttonAt(screenPoint, screenSize);
    if (!b) return {};
    // The Ref is made before the handlers run, because a click may destroy the button and `b` must
    // not be used after that.
    PointHit hit{PressResult::Pressed, Ref<Button>(b)};
    b->onClick.Invoke();
    return hit;
}

std::string shortenedForDisplay(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    constexpr std::string_view kEllipsis = "...";
    // The text is longer than `maxBytes`, so `cut` lies inside it and text[cut] can be read. For
    // "Hello world" and 9 bytes `cut` starts at 6, the trim drops the space before it, and the
    // result is "Hello...", 8 bytes.
    size_t cut = maxBytes > kEllipsis.size() ? maxBytes - kEllipsis.size() : 0;
    // Back to the start of a character: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    while (cut > 0 && (text[cut - 1] == ' ' || text[cut - 1] == '\t' || text[cut - 1] == '\n'))
        --cut;
    std::string out(text.substr(0, cut));
    out += kEllipsis;
    return out;
}

void registerBuiltinComponents() {
    static bool done = false;
    if (done) return;
    // Set before the work, so a call made from inside one of the registrations returns at once.
    done = true;
    // The numbers repeat the positions of the enumerators in ui.hpp; reordering those means
    // changing these tables too.
    registerEnum<TextAnchor>({{"UpperLeft", 0},
                              {"UpperCenter", 1},
                              {"UpperRight", 2},
                              {"MiddleLeft", 3},
                              {"MiddleCenter", 4},
                              {"MiddleRight", 5},
                              {"LowerLeft", 6},
                              {"LowerCenter", 7},
                              {"LowerRight", 8}});
    registerEnum<ImageType>({{"Simple", 0}, {"Sliced", 1}, {"Tiled", 2}, {"Filled", 3}});
    registerEnum<FillMethod>(
        {{"Horizontal", 0}, {"Vertical", 1}, {"Radial90", 2}, {"Radial180", 3}, {"Radial360", 4}});
    registerType<RectTransform>("RectTransform");
    registerType<Canvas>("Canvas");
    registerType<CanvasGroup>("CanvasGroup");
    registerType<Graphic>("Graphic");
    registerType<Text>("Text");
    registerType<Image>("Image");
    registerType<RawImage>("RawImage");
    registerType<Button>("Button");
    registerType<AudioSource>("AudioSource");
    registerMiniMapComponents();
    // Besides registering types, this hands Controls the lookups for widget rects and buttons.
    registerOnScreenControls();
    registerType<FocusHint>("FocusHint");
    registerType<TapMessage>("TapMessage");
}

} // namespace engine
