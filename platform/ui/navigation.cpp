/*
 * Keeps one button focus for the whole UI and turns directional moves, submit, back, info and
 * pointer taps into button presses. Apart from pointer taps, these actions first rebuild the list
 * of buttons a tap at their centre would reach, then choose from it by focus, direction or hint.
 * Presses and taps both end in the same step, which invokes the button or shows its refusal
 * message, and reports the outcome to the feedback hook. The focus, the hook and a reused target
 * list are shared static state, so calls belong on the main thread.
 */
#include "platform/ui/navigation.hpp"

#include <cmath>
#include <limits>

#include "platform/core/game_object.hpp"
#include "platform/ui/toast.hpp"

namespace engine {

namespace {

Ref<Button> focus;
std::function<void(UiNavigation::Outcome)> feedbackHook;

glm::vec2 centreOf(const Rect& r) {
    return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
}

void report(UiNavigation::Outcome o) {
    if (feedbackHook && o != UiNavigation::Outcome::Nothing) feedbackHook(o);
}

// The message of the first enabled TapMessage from the tapped object up to its button.
const TapMessage* messageFor(GameObject& target, const Button* button) {
    // The message is looked up before the stop test, so one on the button itself, or on the
    // canvas, still counts. Without a button the walk goes on up to the nearest canvas or the
    // root.
    for (GameObject* go = &target; go; go = go->parentObject()) {
        if (TapMessage* m = go->GetComponent<TapMessage>(); m && m->enabled() && !m->message.empty())
            return m;
        if ((button && go == &button->gameObject()) || go->GetComponent<Canvas>()) break;
    }
    return nullptr;
}

// A pressable button wins over a TapMessage: the message is shown only when there is no button or
// it cannot be pressed now. With neither a press nor a message the result is Nothing, which the
// hook never hears of.
UiNavigation::Outcome act(GameObject& target, Button* b) {
    if (b && b->canBePressed()) {
        Ref<Button> keep(b);
        b->onClick.Invoke();
        report(UiNavigation::Outcome::Pressed);
        return UiNavigation::Outcome::Pressed;
    }
    if (const TapMessage* m = messageFor(target, b)) {
        Toast::show(m->message);
        report(UiNavigation::Outcome::Refused);
        return UiNavigation::Outcome::Refused;
    }
    return UiNavigation::Outcome::Nothing;
}

// Lists a parent before its children, canvas by canvas, so later entries come later in the draw
// order. An inactive or dying object drops its whole subtree.
void collectButtons(GameObject& go, bool canvasRoot, std::vector<Button*>& out) {
    if (!go.activeInHierarchy() || go.isPendingDestroy()) return;
    // Without this stop, buttons under a nested canvas would be listed twice, once through the
    // outer canvas and once through their own.
    if (!canvasRoot && go.GetComponent<Canvas>()) return; // its own entry of the draw order
    if (Button* b = go.GetComponent<Button>()) out.push_back(b);
    for (Transform* child : go.transform().children())
        collectButtons(child->gameObject(), false, out);
}

// Whether the object shows at all: canvas groups above it may fade it out entirely (a promotion
// that has not loaded yet). Such a button can still take a tap but not the focus.
bool visible(const GameObject& go) {
    // Alphas multiply up to the root: groups of 0.1 and 0.05 give 0.005, which counts as hidden
    // although neither group is at zero.
    float alpha = 1.0f;
    for (const Transform* t = &go.transform(); t; t = t->parent())
        t->gameObject().forEachComponent<CanvasGroup>([&](const CanvasGroup& g) {
            if (g.enabled()) alpha *= g.alpha;
        });
    return alpha > 0.01f;
}

bool isDefault(const Button& b) {
    const FocusHint* h = b.gameObject().GetComponent<FocusHint>();
    return h && h->enabled() && h->defaultFocus;
}

bool isBack(const Button& b) {
    const FocusHint* h = b.gameObject().GetComponent<FocusHint>();
    return h && h->enabled() && h->back;
}

bool isInfo(const Button& b) {
    const FocusHint* h = b.gameObject().GetComponent<FocusHint>();
    return h && h->enabled() && h->info;
}

// A button without a hint, or with a disabled one, takes the focus. One marked noFocus is skipped
// by focus moves but can still be pressed through back or info.
bool takesFocus(const Button& b) {
    const FocusHint* h = b.gameObject().GetComponent<FocusHint>();
    return !(h && h->enabled() && h->noFocus);
}

// Focus on the screen's default button when the focus is lost; true when it had to be placed.
bool ensureFocus(glm::vec2 screen, const std::vector<UiNavigation::Target>& targets) {
    for (const auto& t : targets)
        if (focus && t.button == focus.get() && takesFocus(*t.button)) return false;
    focus = Ref<Button>();
    const UiNavigation::Target* best = nullptr;
    // Searched from the end, so with several default buttons the one latest in the draw order
    // wins.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it)
        if (isDefault(*it->button) && takesFocus(*it->button)) {
            best = &*it;
            break;
        }
    if (!best) // top row first, then left to right
        for (const auto& t : targets) {
            if (!takesFocus(*t.button)) continue;
            const glm::vec2 c = centreOf(t.rect), bc = best ? centreOf(best->rect) : glm::vec2(0.0f);
            // Centres within one pixel vertically count as one row. From (300, 500), (100, 500.5)
            // and (50, 400), the second replaces the first as further left in the same row, and
            // the third loses as lower.
            if (!best || c.y > bc.y + 1.0f || (std::fabs(c.y - bc.y) <= 1.0f && c.x < bc.x)) best = &t;
        }
    (void)screen;
    if (best) focus = Ref<Button>(best->button);
    return true;
}

std::vector<UiNavigation::Target>& scratch() {
    static std::vector<UiNavigation::Target> v; // reused: main thread only
    return v;
}

} // namespace

void UiNavigation::reachable(glm::vec2 screen, std::vector<Target>& out) {
    out.clear();
    static std::vector<Button*> buttons;
    buttons.clear();
    for (Canvas* c : UI::drawOrder())
        collectButtons(c->gameObject(), true, buttons);
    for (Button* b : buttons) {
        // A disabled button stays a candidate only if it carries a TapMessage itself; whether a
        // message would really be shown is settled after the hit test.
        if (!b->enabled() && !b->gameObject().GetComponent<TapMessage>()) continue;
        const RectTransform* rt = b->gameObject().GetComponent<RectTransform>();
        if (!rt) continue;
        const Rect r = UI::screenRectOf(*rt, screen);
        if (r.width <= 0 || r.height <= 0) continue;
        const glm::vec2 c = centreOf(r);
        if (c.x < 0 || c.y < 0 || c.x > screen.x || c.y > screen.y) continue;
        GameObject* hit = UI::targetAt(c, screen);
        // The hit may be a child such as a label, so it is resolved to its button first. A button
        // covered at its centre by something else drops out here.
        if (!hit || UI::buttonFor(*hit) != b) continue;
        if (!b->canBePressed() && !messageFor(*hit, b)) continue;
        if (!visible(b->gameObject())) continue;
        out.push_back({b, r});
    }
}

UiNavigation::Outcome UiNavigation::tapAt(glm::vec2 point, glm::vec2 screen) {
    GameObject* hit = UI::targetAt(point, screen);
    if (!hit) return Outcome::Nothing;
    // The button may be null here: a tap on a plain object can still show a TapMessage and count
    // as Refused.
    return act(*hit, UI::buttonFor(*hit));
}

// Repeats the hit test at the button's centre, so a button that is covered there gives Nothing
// instead of being pressed through what lies above it.
UiNavigation::Outcome UiNavigation::pressAsTap(Button& button, glm::vec2 screen) {
    const RectTransform* rt = button.gameObject().GetComponent<RectTransform>();
    if (!rt) return Outcome::Nothing;
    const Rect r = UI::screenRectOf(*rt, screen);
    GameObject* hit = UI::targetAt(centreOf(r), screen);
    if (!hit || UI::buttonFor(*hit) != &button) return Outcome::Nothing;
    return act(*hit, &button);
}

void UiNavigation::move(Direction d, glm::vec2 screen) {
    auto& targets = scratch();
    reachable(screen, targets);
    // When the focus had to be placed, that uses up the move; the next one starts from the new
    // button.
    if (ensureFocus(screen, targets)) return;
    Rect from{};
    for (const auto& t : targets)
        if (t.button == focus.get()) from = t.rect;
    const glm::vec2 c = centreOf(from);
    const glm::vec2 dir = d == Direction::Up     ? glm::vec2(0, 1)
                          : d == Direction::Down ? glm::vec2(0, -1)
                          : d == Direction::Left ? glm::vec2(-1, 0)
                                                 : glm::vec2(1, 0);
    const Target* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (const auto& t : targets) {
        if (t.button == focus.get() || !takesFocus(*t.button)) continue;
        const glm::vec2 v = centreOf(t.rect) - c;
        const float along = glm::dot(v, dir);
        if (along <= 1.0f) continue; // not in that direction
        const float across = std::fabs(v.x * dir.y - v.y * dir.x);
        // Sideways distance counts double, so aligned buttons are preferred. Moving right from
        // (100, 100), a button at (200, 100) scores 100, while a nearer one at (150, 140) scores
        // 50 + 2 x 40 = 130 and loses.
        const float score = along + 2.0f * across;
        if (score < bestScore) {
            bestScore = score;
            best = &t;
        }
    }
    // With nothing in that direction the focus stays where it is; there is no wrap-around.
    if (best) focus = Ref<Button>(best->button);
}

void UiNavigation::placeFocus(glm::vec2 screen) {
    auto& targets = scratch();
    reachable(screen, targets);
    ensureFocus(screen, targets);
}

UiNavigation::Outcome UiNavigation::submit(glm::vec2 screen) {
    auto& targets = scratch();
    reachable(screen, targets);
    // A submit that had to place the focus presses nothing, so the user sees which button is
    // chosen before it acts.
    if (ensureFocus(screen, targets)) return Outcome::Nothing;
    return pressAsTap(*focus, screen);
}

namespace {
UiNavigation::Outcome pressTopMost(glm::vec2 screen, bool (*marked)(const Button&)) {
    auto& targets = scratch();
    UiNavigation::reachable(screen, targets);
    for (auto it = targets.rbegin(); it != targets.rend(); ++it)
        if (marked(*it->button)) {
            // The pointer is taken out of the shared list before pressing, because a click handler
            // may call back into navigation and refill that list.
            Button* b = it->button;
            return UiNavigation::pressAsTap(*b, screen);
        }
    return UiNavigation::Outcome::Nothing;
}
} // namespace

UiNavigation::Outcome UiNavigation::back(glm::vec2 screen) {
    return pressTopMost(screen, isBack);
}

UiNavigation::Outcome UiNavigation::info(glm::vec2 screen) {
    return pressTopMost(screen, isInfo);
}

// Returns null while the focused button is out of reach, for instance covered, but does not clear
// the focus, so it shows again if the button becomes reachable before a move, submit or placement
// replaces it.
Button* UiNavigation::focused(glm::vec2 screen) {
    if (!focus) return nullptr;
    auto& targets = scratch();
    reachable(screen, targets);
    for (const auto& t : targets)
        if (t.button == focus.get()) return t.button;
    return nullptr;
}

Button* UiNavigation::focusedUnchecked() {
    return focus ? focus.get() : nullptr;
}

// Accepts the button unchecked; if it is unreachable or marked noFocus, the next move, submit or
// placement replaces it.
void UiNavigation::setFocus(Button* b) {
    focus = b ? Ref<Button>(b) : Ref<Button>();
}

void UiNavigation::clearFocus() {
    focus = Ref<Button>();
}

void UiNavigation::setFeedback(std::function<void(Outcome)> feedback) {
    feedbackHook = std::move(feedback);
}

} // namespace engine
