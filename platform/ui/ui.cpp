#include "platform/ui/ui.hpp"

#include "platform/audio/audio.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"

namespace engine {

Rect RectTransform::rectIn(const Rect& p) const {
    const float minX = p.x + p.width * anchorMin.x, maxX = p.x + p.width * anchorMax.x;
    const float minY = p.y + p.height * anchorMin.y, maxY = p.y + p.height * anchorMax.y;
    Rect r;
    r.width = (maxX - minX) + sizeDelta.x;
    r.height = (maxY - minY) + sizeDelta.y;
    const float px = minX + (maxX - minX) * pivot.x + anchoredPosition.x;
    const float py = minY + (maxY - minY) * pivot.y + anchoredPosition.y;
    r.x = px - r.width * pivot.x;
    r.y = py - r.height * pivot.y;
    return r;
}

Rect RectTransform::screenRect(glm::vec2 screen) const {
    Rect parent{0, 0, screen.x, screen.y};
    if (GameObject* p = gameObject().parentObject())
        if (auto* prt = p->GetComponent<RectTransform>(); prt && !p->GetComponent<Canvas>())
            parent = prt->screenRect(screen);
    return rectIn(parent);
}

void RectTransform::reflect(TypeBuilder<RectTransform>& t) {
    t.field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("pivot", &RectTransform::pivot)
        .field("anchoredPosition", &RectTransform::anchoredPosition)
        .field("sizeDelta", &RectTransform::sizeDelta);
}

void Canvas::reflect(TypeBuilder<Canvas>& t) {
    t.field("sortingOrder", &Canvas::sortingOrder).field("referenceResolution", &Canvas::referenceResolution);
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
        .field("type", &Image::type)
        .field("fillMethod", &Image::fillMethod)
        .field("fillAmount", &Image::fillAmount);
}

void RawImage::reflect(TypeBuilder<RawImage>& t) {
    t.base<Graphic>().field("texture", &RawImage::texture);
}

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
        for (CanvasGroup* g : go.GetComponents<CanvasGroup>())
            if (g->enabled() && (!g->interactable || !g->blocksRaycasts))
                return fail("blocked by a canvas group");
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

void registerBuiltinComponents() {
    static bool done = false;
    if (done) return;
    done = true;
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
}

} // namespace engine
