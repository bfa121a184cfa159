/*
 * Turns touch, mouse, keyboard and gamepad events into the device axes and buttons that Input
 * reports, by way of on-screen widgets when there are some. Event calls mostly store levels or add
 * up motion in one shared state; sampleFrame, meant to run once per frame, turns these into axis
 * values. Buttons are different: a change of hold reaches Input at once through refreshButtons.
 * Widgets join the shared list when enabled and leave it when disabled, and while a widget of a
 * kind exists the matching devices feed that widget instead of the default axes or button.
 */
#include "platform/input/controls.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

#include "platform/core/recording.hpp"
#include "platform/core/time.hpp"
#include "platform/input/checked_fields.hpp"

namespace engine {

namespace {

// The mouse takes one of these slots too while it works a widget; a down that finds no free slot
// is ignored.
constexpr size_t kMaxFingers = 10;
// Staying below 1 keeps the divisor 1 - dz in radialDeadZone at 0.05 or more. It is also the upper
// limit for the registered deadZone field.
constexpr float kMaxDeadZone = 0.95f;
constexpr float kMaxTurnBudget = 360.0f;     // degrees a metered look area holds at most
constexpr float kTouchReferenceHeight = 720; // finger travel is measured on a screen this high
constexpr float kStepEstimate = 1.0f / 60;   // seconds, when the last frame had no game time

// A slot is free when down is false. The widget pointer is not owned: unlist nulls it when the
// widget leaves, so a finger still on the glass cannot reach a dead widget.
struct Finger {
    uint64_t id = 0;
    bool down = false;
    ControlWidget* widget = nullptr; // null: a pointer finger, or one whose widget left
    bool pointer = false;            // moves the pointer (on no widget, or on a look area that does)
};

// Last reported levels of one gamepad, indexed by the PadAxis and PadButton values. The fire flag
// keeps the combined result of button A and the right trigger, so refreshButtons runs only when
// that result changes.
struct Pad {
    int id = 0;
    std::array<float, 6> axes{};
    std::array<bool, 10> buttons{};
    bool fire = false;
};

// The last entry is the number of directions and sizes the moveKeys array.
enum MoveKey { kRight, kLeft, kUp, kDown, kMoveKeys };

// The widgets list holds the enabled widgets and does not own them, while instances counts
// constructed ones, enabled or not. The two can differ, and the routing in sampleFrame and
// refreshButtons depends on which one is asked.
struct ControlsState {
    ControlsSettings settings;
    ControlsUiHooks hooks;
    glm::vec2 screen{1280.0f, 720.0f};
    std::vector<ControlWidget*> widgets;
    std::array<Finger, kMaxFingers> fingers{};
    // Two flags per direction, so letting go of D while the right arrow is still held keeps the
    // movement to the right.
    std::array<std::array<bool, 2>, kMoveKeys> moveKeys{}; // [direction][letter key, arrow key]
    bool space = false;
    bool mouseLeft = false, mouseRight = false, mouseMiddle = false;
    bool mouseFire = false;
    glm::vec2 mousePixels{0.0f}; // look motion since the last frame
    std::vector<Pad> pads;
    bool touchSeen = false;
    std::array<int, 3> instances{}; // by ControlWidget::Kind
    int hSlot = -1, vSlot = -1, lookXSlot = -1, lookYSlot = -1, fireSlot = -1;
    std::vector<char> wantButtons; // scratch for refreshButtons
};

// Built on first use, so a widget constructor that counts itself finds the state ready whatever
// the order of construction.
ControlsState& C() {
    static ControlsState s;
    return s;
}

// Looks the default names up once; hSlot doubles as the "already done" mark. The numbers are kept
// even over resetDevices, so this relies on Input not renumbering its slots.
void ensureSlots() {
    auto& s = C();
    if (s.hSlot >= 0) return;
    s.hSlot = Input::axisSlot("Horizontal");
    s.vSlot = Input::axisSlot("Vertical");
    s.lookXSlot = Input::axisSlot("Mouse X");
    s.lookYSlot = Input::axisSlot("Mouse Y");
    s.fireSlot = Input::buttonSlot("Fire1");
}

float signOf(float v) {
    return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
}

// Picks the stronger deflection with its sign: 0.5 and -0.8 give -0.8, and a tie keeps a. Merging
// this way instead of adding stops two devices pushing the same way from going past full
// deflection.
float larger(float a, float b) {
    return std::fabs(b) > std::fabs(a) ? b : a;
}
// Works on each axis by itself, so the result can be longer than either input: (1, 0) from a key
// and (0, 1) from a stick give (1, 1).
glm::vec2 larger(glm::vec2 a, glm::vec2 b) {
    return {larger(a.x, b.x), larger(a.y, b.y)};
}

// Shortens only, so a zero vector is never divided: (1, 1) becomes about (0.71, 0.71), while (0.3,
// 0) stays as it is.
glm::vec2 capLength(glm::vec2 v) {
    const float m = glm::length(v);
    return m > 1.0f ? v / m : v;
}

// Radial dead zone: 0 inside, then rescaled from 0 at its edge to 1 at full deflection.
glm::vec2 radialDeadZone(glm::vec2 v, float deadZone) {
    const float dz = std::clamp(deadZone, 0.0f, kMaxDeadZone);
    v = capLength(v);
    const float m = glm::length(v);
    if (m <= dz || m <= 0.0f) return glm::vec2(0.0f);
    // With a dead zone of 0.2, a deflection of length 0.6 gives (0.6 - 0.2) / 0.8 = 0.5 in the
    // same direction. Without the rescaling the output would jump from 0 to 0.2 at the edge.
    return v / m * ((m - dz) / (1.0f - dz));
}

// Several sources may write to one slot in a frame and the strongest wins. That holds only because
// sampleFrame sets every device axis to zero first; otherwise last frame's value would compete as
// well.
void feed(int slot, float value) {
    if (slot < 0 || value == 0.0f) return;
    Input::setDeviceAxis(slot, larger(Input::deviceAxis(slot), value));
}

// The rect is x, y, width, height. Edges count as inside, so a point on a shared edge is in both
// rects and hitAt has to choose.
bool contains(const glm::vec4& r, glm::vec2 p) {
    return p.x >= r.x && p.x <= r.x + r.z && p.y >= r.y && p.y <= r.y + r.w;
}

// The first event from an unknown id creates a pad at rest. The reference points into a vector, so
// it must not be kept past the next padOf call or removal.
Pad& padOf(int id) {
    auto& pads = C().pads;
    for (Pad& p : pads)
        if (p.id == id) return p;
    pads.push_back(Pad{id});
    return pads.back();
}

// Covers Space, mouse and pads only. A finger on a fire button is counted for that button alone,
// through touched().
bool fireFromDevices() {
    const auto& s = C();
    if (s.space || s.mouseFire) return true;
    for (const Pad& p : s.pads)
        if (p.fire) return true;
    return false;
}

// The down test matters because a freed slot has id 0 and would otherwise match a real finger with
// that id.
Finger* findFinger(uint64_t id) {
    for (Finger& f : C().fingers)
        if (f.down && f.id == id) return &f;
    return nullptr;
}

// Call this after the finger's slot has been updated. When one of two pointer fingers lifts, the
// pointer stays held by the other.
void updatePointer(glm::vec2 point) {
    bool anyDown = false;
    for (const Finger& f : C().fingers)
        anyDown = anyDown || (f.down && f.pointer);
    Input::setPointer(point, anyDown || C().mouseLeft);
}

enum class Hit { None, Ui, Widget, Busy };

// What a touch at the point reaches: the widget of the first kind in Kind order (fire button,
// joystick, look area), then the smaller rect; Busy when that widget already has a finger; Ui when a
// UI button that is not on the widget's own object (or with no widget there) would take the tap.
Hit hitAt(glm::vec2 point, ControlWidget*& widget) {
    auto& s = C();
    ControlWidget* best = nullptr;
    float bestArea = 0.0f;
    for (ControlWidget* w : s.widgets) {
        glm::vec4 r;
        if (!Controls::widgetRect(*w, r) || !contains(r, point)) continue;
        const float area = r.z * r.w;
        // Of two overlapping look areas, 400x400 and 200x200, the second wins. Equal areas keep
        // the one found first, and unlist reorders the list, so that tie has no fixed winner.
        if (!best || w->kind() < best->kind() || (w->kind() == best->kind() && area < bestArea)) {
            best = w;
            bestArea = area;
        }
    }
    // Set even when the answer is Ui, so callers must go by the returned Hit and not by whether a
    // widget came back.
    widget = best;
    if (s.hooks.buttonAt)
        if (const GameObject* b = s.hooks.buttonAt(point, s.screen); b && (!best || b != &best->gameObject()))
            return Hit::Ui;
    if (!best) return Hit::None;
    return best->touched() ? Hit::Busy : Hit::Widget;
}

} // namespace

// ---- Controls ---------------------------------------------------------------------------------------

ControlsSettings& Controls::settings() {
    // Hands out the live settings: a change counts from the next event or frame that reads it, and
    // resetDevices puts the defaults back.
    return C().settings;
}

void Controls::setUiHooks(const ControlsUiHooks& hooks) {
    C().hooks = hooks;
}

void Controls::setScreenSize(glm::vec2 size) {
    if (Recording::recording())
        Recording::note(Recording::event(RecordKind::ControlsSize, {}, {size.x, size.y}));
    const Recording::Outer outer;
    C().screen = size;
}

glm::vec2 Controls::screenSize() {
    return C().screen;
}

// Returns false when no hook is installed. No widget can then be hit, and touches that meet no UI
// button move the pointer.
bool Controls::widgetRect(const ControlWidget& widget, glm::vec4& rect) {
    const auto& s = C();
    return s.hooks.widgetRect && s.hooks.widgetRect(widget, s.screen, rect);
}

// Decides once, at the down, what the finger does until it lifts: work a widget, move the pointer,
// or nothing. Later moves follow that choice, so sliding outside a widget's rect does not let go
// of it.
void Controls::touchDown(uint64_t finger, glm::vec2 point) {
    if (Recording::recording())
        Recording::note(
            Recording::event(RecordKind::TouchDown, {static_cast<int64_t>(finger)}, {point.x, point.y}));
    const Recording::Outer outer;
    auto& s = C();
    if (finger != kMouseFinger) s.touchSeen = true;
    if (findFinger(finger)) touchUp(finger, point); // a down we missed the up of
    Finger* f = nullptr;
    for (Finger& candidate : s.fingers)
        if (!candidate.down) {
            f = &candidate;
            break;
        }
    if (!f) return; // more fingers than we follow: ignored
    *f = Finger{finger, true, nullptr, false};
    ControlWidget* w = nullptr;
    switch (hitAt(point, w)) {
    case Hit::Widget: {
        glm::vec4 r;
        Controls::widgetRect(*w, r);
        f->widget = w;
        w->finger_ = finger;
        w->press(point, r);
        f->pointer = w->kind() == ControlWidget::Kind::LookArea && static_cast<LookArea*>(w)->movesPointer;
        // Applied at once rather than at the next sampleFrame, so the button is held from the
        // moment of the touch.
        if (w->kind() == ControlWidget::Kind::FireButton) refreshButtons();
        break;
    }
    case Hit::Busy: // a second finger on a widget: nobody's
    case Hit::Ui:   // the button's tap
        break;
    case Hit::None:
        // The mouse finger is left out because mouseMove and mouseButton set the pointer
        // themselves.
        f->pointer = finger != kMouseFinger;
        break;
    }
    if (f->pointer) updatePointer(point);
}

void Controls::touchMove(uint64_t finger, glm::vec2 point) {
    if (Recording::recording())
        Recording::note(
            Recording::event(RecordKind::TouchMove, {static_cast<int64_t>(finger)}, {point.x, point.y}));
    const Recording::Outer outer;
    Finger* f = findFinger(finger);
    if (!f) return;
    if (f->widget) f->widget->drag(point);
    if (f->pointer) updatePointer(point);
}

// An unknown finger is ignored, which mouseButton relies on when it calls this at every left
// release.
void Controls::touchUp(uint64_t finger, glm::vec2 point) {
    if (Recording::recording())
        Recording::note(
            Recording::event(RecordKind::TouchUp, {static_cast<int64_t>(finger)}, {point.x, point.y}));
    const Recording::Outer outer;
    Finger* f = findFinger(finger);
    if (!f) return;
    // The last stretch of travel still counts: a look area keeps the pixels added here until the
    // next sampleFrame, even though the finger is gone by then.
    if (f->widget) f->widget->drag(point);
    // Copy what is needed and free the slot before telling anyone, so that updatePointer no longer
    // counts this finger as down.
    ControlWidget* w = f->widget;
    const bool pointer = f->pointer;
    *f = Finger{};
    if (w) {
        w->finger_ = ControlWidget::kNoFinger;
        w->lift();
        if (w->kind() == ControlWidget::Kind::FireButton) refreshButtons();
    }
    if (pointer) updatePointer(point);
}

// Motion goes either to the widget the mouse is working or to the shared look total, not to both,
// so one movement does not turn the view twice. Deltas add up over all events until sampleFrame
// takes them.
void Controls::mouseMove(glm::vec2 point, glm::vec2 delta) {
    if (Recording::recording())
        Recording::note(Recording::event(RecordKind::MouseMove, {}, {point.x, point.y, delta.x, delta.y}));
    const Recording::Outer outer;
    auto& s = C();
    if (findFinger(kMouseFinger)) {
        touchMove(kMouseFinger, point);
    } else if (s.settings.mouseLook == MouseLook::Motion || s.mouseLeft || s.mouseRight || s.mouseMiddle) {
        s.mousePixels += delta;
    }
    Input::setPointer(point, s.mouseLeft);
}

void Controls::mouseButton(MouseButton button, bool down, glm::vec2 point) {
    if (Recording::recording())
        Recording::note(Recording::event(RecordKind::MouseButton, {static_cast<int64_t>(button), down},
                                         {point.x, point.y}));
    const Recording::Outer outer;
    auto& s = C();
    if (button == MouseButton::Right) s.mouseRight = down;
    if (button == MouseButton::Middle) s.mouseMiddle = down;
    if (button != MouseButton::Left) return;
    if (down) {
        // Repeated downs and ups of the left button are dropped, so each press is routed only
        // once.
        if (s.mouseLeft) return;
        s.mouseLeft = true;
        ControlWidget* w = nullptr;
        const Hit hit = hitAt(point, w);
        // A busy widget goes this way too: touchDown gives the mouse a slot that feeds nothing,
        // and the press does not fire.
        if (s.settings.showOnDesktop && (hit == Hit::Widget || hit == Hit::Busy)) {
            touchDown(kMouseFinger, point); // the mouse works the widget like a finger
        } else if (hit != Hit::Ui) {
            s.mouseFire = true;
            refreshButtons();
        }
    } else {
        if (!s.mouseLeft) return;
        s.mouseLeft = false;
        touchUp(kMouseFinger, point);
        // Remembered from the press, so the release ends the fire wherever the cursor is now.
        if (s.mouseFire) {
            s.mouseFire = false;
            refreshButtons();
        }
    }
    Input::setPointer(point, s.mouseLeft);
}

// Direction keys only store their level for sampleFrame, so key repeats change nothing. Space acts
// on the buttons at once and is therefore compared with its old state first.
void Controls::key(KeyCode key, bool down) {
    if (Recording::recording())
        Recording::note(Recording::event(RecordKind::ControlsKey, {static_cast<int64_t>(key), down}));
    const Recording::Outer outer;
    auto& s = C();
    auto set = [&](MoveKey k, int which) { s.moveKeys[k][static_cast<size_t>(which)] = down; };
    switch (key) {
    case KeyCode::D:
        set(kRight, 0);
        break;
    case KeyCode::RightArrow:
        set(kRight, 1);
        break;
    case KeyCode::A:
        set(kLeft, 0);
        break;
    case KeyCode::LeftArrow:
        set(kLeft, 1);
        break;
    case KeyCode::W:
        set(kUp, 0);
        break;
    case KeyCode::UpArrow:
        set(kUp, 1);
        break;
    case KeyCode::S:
        set(kDown, 0);
        break;
    case KeyCode::DownArrow:
        set(kDown, 1);
        break;
    case KeyCode::Space:
        if (s.space != down) {
            s.space = down;
            refreshButtons();
        }
        break;
    default:
        break;
    }
}

void Controls::padAxis(int pad, PadAxis axis, float value) {
    if (Recording::recording())
        Recording::note(Recording::event(RecordKind::PadAxis, {pad, static_cast<int64_t>(axis)}, {value}));
    const Recording::Outer outer;
    Pad& p = padOf(pad);
    p.axes[static_cast<size_t>(axis)] = std::clamp(value, -1.0f, 1.0f);
    if (axis == PadAxis::RightTrigger) {
        // Either source is enough. With a threshold of 0.5, a trigger falling from 0.6 to 0.4
        // while A is held leaves fire true, and no refresh is needed.
        const bool fire =
            p.buttons[static_cast<size_t>(PadButton::A)] ||
            p.axes[static_cast<size_t>(PadAxis::RightTrigger)] >= C().settings.padTriggerThreshold;
        if (fire != p.fire) {
            p.fire = fire;
            refreshButtons();
        }
    }
}

void Controls::padButton(int pad, PadButton button, bool down) {
    if (Recording::recording())
        Recording::note(Recording::event(RecordKind::PadButton, {pad, static_cast<int64_t>(button), down}));
    const Recording::Outer outer;
    Pad& p = padOf(pad);
    p.buttons[static_cast<size_t>(button)] = down;
    if (button == PadButton::A) {
        // Releasing A does not end the fire while the trigger is still at or past its threshold.
        const bool fire =
            down || p.axes[static_cast<size_t>(PadAxis::RightTrigger)] >= C().settings.padTriggerThreshold;
        if (fire != p.fire) {
            p.fire = fire;
            refreshButtons();
        }
    }
}

void Controls::padRemoved(int pad) {
    if (Recording::recording()) Recording::note(Recording::event(RecordKind::PadRemoved, {pad}));
    const Recording::Outer outer;
    auto& pads = C().pads;
    // Dropping the pad drops everything it held, sticks included; the refresh then works out fire
    // from the pads that remain.
    pads.erase(std::remove_if(pads.begin(), pads.end(), [pad](const Pad& p) { return p.id == pad; }),
               pads.end());
    refreshButtons();
}

// Lets go of everything held but keeps settings, screen size and touchSeen, unlike resetDevices. A
// stick or key that is physically still held counts again only when its next event arrives.
void Controls::releaseAll() {
    if (Recording::recording()) Recording::note(Recording::event(RecordKind::ReleaseAll));
    const Recording::Outer outer;
    auto& s = C();
    // Going through touchUp gives each widget its lift and releases fire buttons along the way.
    for (Finger& f : s.fingers)
        if (f.down) touchUp(f.id, Input::mousePosition());
    for (auto& k : s.moveKeys)
        k = {false, false};
    s.space = s.mouseLeft = s.mouseRight = s.mouseMiddle = s.mouseFire = false;
    s.mousePixels = glm::vec2(0.0f);
    s.pads.clear();
    for (ControlWidget* w : s.widgets)
        if (w->kind() == ControlWidget::Kind::LookArea) static_cast<LookArea*>(w)->stopTurning();
    refreshButtons();
}

bool Controls::touchSeen() {
    return C().touchSeen;
}

const std::vector<ControlWidget*>& Controls::widgets() {
    return C().widgets;
}

// Gathers the held levels and the motion since the last call, then routes them to the widgets or
// the default axes. A second call in the same frame would lose look motion, since the axes are
// zeroed and the motion has already been used up.
void Controls::sampleFrame() {
    ensureSlots();
    auto& s = C();
    for (int i = 0, n = Input::axisSlotCount(); i < n; ++i)
        Input::setDeviceAxis(i, 0.0f);

    auto held = [&](MoveKey k) { return s.moveKeys[k][0] || s.moveKeys[k][1] ? 1.0f : 0.0f; };
    // Opposite keys cancel out: right and left held together give 0.
    glm::vec2 move{held(kRight) - held(kLeft), held(kUp) - held(kDown)};
    const float sensitivity = s.settings.lookSensitivity;
    // Copied before the total is cleared, because metered look areas need the raw pixels further
    // down.
    const glm::vec2 mousePixels = s.mousePixels;
    glm::vec2 look = mousePixels * s.settings.mouseLookPerPixel * sensitivity;
    s.mousePixels = glm::vec2(0.0f);
    // Held turns for metered look areas: the move devices' left/right (keyTurning) and the right stick.
    float moveTurn = move.x, lookTurn = 0.0f;
    for (const Pad& p : s.pads) {
        auto axis = [&](PadAxis a) { return p.axes[static_cast<size_t>(a)]; };
        auto button = [&](PadButton b) { return p.buttons[static_cast<size_t>(b)] ? 1.0f : 0.0f; };
        const float dz = s.settings.padStickDeadZone;
        const glm::vec2 stick = radialDeadZone({axis(PadAxis::LeftX), axis(PadAxis::LeftY)}, dz);
        const glm::vec2 dpad{button(PadButton::DPadRight) - button(PadButton::DPadLeft),
                             button(PadButton::DPadUp) - button(PadButton::DPadDown)};
        move = larger(move, larger(stick, dpad));
        const glm::vec2 right = radialDeadZone({axis(PadAxis::RightX), axis(PadAxis::RightY)}, dz);
        // A rate per frame, merged by strength with the mouse; lookSensitivity is not applied to
        // it.
        look = larger(look, right * s.settings.padLookPerFrame);
        // A turn wants a push to the side: the stick's x has its own dead zone along x.
        const float leftX = axis(PadAxis::LeftX), rightX = axis(PadAxis::RightX);
        // Turns are all or nothing. With a dead zone of 0.2, leftX 0.3 gives a full turn of 1,
        // while a push of 0.1 sideways and 0.9 up gives 0, though it does pass the radial dead
        // zone.
        moveTurn = larger(moveTurn, larger(dpad.x, std::fabs(leftX) > dz ? signOf(leftX) : 0.0f));
        lookTurn = larger(lookTurn, std::fabs(rightX) > dz ? signOf(rightX) : 0.0f);
    }
    bool keysTurn = false;
    for (const ControlWidget* w : s.widgets)
        keysTurn = keysTurn || (w->kind() == ControlWidget::Kind::LookArea &&
                                static_cast<const LookArea*>(w)->keyTurning);
    // moveTurn took its own copy of left/right earlier, so the turn survives. One enabled look
    // area with keyTurning takes sideways device movement away from every joystick.
    if (keysTurn) move.x = 0.0f; // left/right turn instead of moving sideways

    // Asks for existing widgets, not enabled ones: a disabled joystick still keeps keys and pads
    // off the default axes, so hiding the controls also stops device movement.
    if (s.instances[static_cast<int>(ControlWidget::Kind::Joystick)] == 0) {
        feed(s.hSlot, move.x);
        feed(s.vSlot, move.y);
    }
    if (s.instances[static_cast<int>(ControlWidget::Kind::LookArea)] == 0) {
        feed(s.lookXSlot, look.x);
        feed(s.lookYSlot, look.y);
    }
    const bool fire = fireFromDevices();
    for (ControlWidget* w : s.widgets) {
        switch (w->kind()) {
        case ControlWidget::Kind::Joystick: {
            auto* j = static_cast<Joystick*>(w);
            glm::vec2 v = j->touched() ? radialDeadZone(j->fingerKnob_, j->deadZone) : glm::vec2(0.0f);
            v = larger(v, move);
            if (j->axisOptions == AxisOptions::OnlyHorizontal) v.y = 0.0f;
            if (j->axisOptions == AxisOptions::OnlyVertical) v.x = 0.0f;
            j->value_ = v;
            // The drawn knob follows the finger without the dead zone, while value_ has it
            // applied. Untouched, it shows the device input, capped so that a diagonal of (1, 1)
            // stays inside the ring.
            j->knob_ = j->touched() ? j->fingerKnob_ : capLength(v);
            feed(j->hSlot_, v.x);
            feed(j->vSlot_, v.y);
            break;
        }
        case ControlWidget::Kind::LookArea: {
            auto* a = static_cast<LookArea*>(w);
            glm::vec2 v = a->pixels_ * a->sensitivity * sensitivity;
            // Inverts finger travel only, since the device look is merged in after this.
            if (a->invertY) v.y = -v.y;
            const float fingerX = a->pixels_.x;
            a->pixels_ = glm::vec2(0.0f);
            v = larger(v, look);
            const float keyTurn = a->keyTurning ? moveTurn : 0.0f;
            if (a->turnRate > 0.0f) {
                // Scaled so that the same share of the screen turns the same angle. At 0.2 degrees
                // per pixel and sensitivity 1, 100 pixels on a 1440-high screen give 100 * 0.2 *
                // 0.5 = 10 degrees, as 50 pixels do at 720. The max guards against a zero height.
                const float degrees =
                    (fingerX * a->degreesPerPixel * (kTouchReferenceHeight / std::max(s.screen.y, 1.0f)) +
                     mousePixels.x * s.settings.mouseDegreesPerPixel) *
                    sensitivity;
                // Replaces the per-frame x value: a metered area reports only -1, 0 or 1, to be
                // turned at turnRate.
                v.x = a->meter(degrees, larger(lookTurn, keyTurn));
            } else {
                v.x = larger(v.x, keyTurn);
            }
            a->value_ = v;
            feed(a->hSlot_, v.x);
            feed(a->vSlot_, v.y);
            break;
        }
        case ControlWidget::Kind::FireButton: {
            auto* b = static_cast<FireButton*>(w);
            b->pressed_ = b->touched() || fire;
            break;
        }
        }
    }
    // Widgets created since the last event change who owns the fire devices.
    refreshButtons();
}

// Restores device state, settings and screen size to their defaults. Hooks, the widget list,
// instance counts and slot numbers stay, because the widgets may well outlive the reset.
void Controls::resetDevices() {
    auto& s = C();
    for (Finger& f : s.fingers)
        if (f.down && f.widget) {
            f.widget->finger_ = ControlWidget::kNoFinger;
            f.widget->lift();
        }
    s.fingers = {};
    for (ControlWidget* w : s.widgets)
        if (w->kind() == ControlWidget::Kind::LookArea) static_cast<LookArea*>(w)->stopTurning();
    for (auto& k : s.moveKeys)
        k = {false, false};
    s.space = s.mouseLeft = s.mouseRight = s.mouseMiddle = s.mouseFire = false;
    s.mousePixels = glm::vec2(0.0f);
    s.pads.clear();
    s.touchSeen = false;
    s.settings = ControlsSettings{};
    s.screen = {1280.0f, 720.0f};
    // Without slots no button hold has been set from here yet, so there is nothing to clear.
    if (s.hSlot >= 0) refreshButtons();
}

// The widget must not be listed already. Names are resolved before the refresh because
// refreshButtons uses the button's slot as an index.
void Controls::join(ControlWidget& w) {
    auto& s = C();
    assert(w.listIndex_ < 0);
    w.listIndex_ = static_cast<int>(s.widgets.size());
    s.widgets.push_back(&w);
    w.resolveNames();
    if (w.kind() == ControlWidget::Kind::FireButton) refreshButtons();
}

void Controls::leave(ControlWidget& w) {
    if (w.listIndex_ < 0) return;
    // Read before unlist, which clears the finger. Taking the widget off the list first also means
    // the refresh below no longer counts it. A widget that is not listed returns early, so leaving
    // twice does nothing.
    const bool touched = w.touched();
    unlist(w);
    if (touched) w.lift();
    switch (w.kind()) {
    case ControlWidget::Kind::FireButton:
        static_cast<FireButton&>(w).pressed_ = false;
        refreshButtons();
        break;
    case ControlWidget::Kind::Joystick: {
        auto& j = static_cast<Joystick&>(w);
        j.value_ = j.knob_ = glm::vec2(0.0f);
        break;
    }
    case ControlWidget::Kind::LookArea:
        static_cast<LookArea&>(w).value_ = glm::vec2(0.0f);
        static_cast<LookArea&>(w).stopTurning();
        break;
    }
}

// Takes the widget off the list and off its finger; touches nothing of the derived class (it also runs
// from the base destructor).
void Controls::unlist(ControlWidget& w) {
    auto& s = C();
    if (w.listIndex_ < 0) return;
    if (w.touched()) {
        for (Finger& f : s.fingers)
            if (f.down && f.widget == &w) f.widget = nullptr; // the finger stays down, feeding nothing
        w.finger_ = ControlWidget::kNoFinger;
    }
    const auto i = static_cast<size_t>(w.listIndex_);
    // The last widget fills the gap: removing A from [A, B, C] leaves [C, B]. When w is itself the
    // last one, these lines write its own index back, so setting it to -1 has to come at the end.
    s.widgets[i] = s.widgets.back();
    s.widgets[i]->listIndex_ = static_cast<int>(i);
    s.widgets.pop_back();
    w.listIndex_ = -1;
}

// Device holds of every button, worked out afresh from what holds them now (no counting to drift).
void Controls::refreshButtons() {
    ensureSlots();
    auto& s = C();
    // Starts with nothing held and then writes every slot, so a button that lost its last holder
    // is released without separate tracking. Fire buttons with the same name share one slot, and
    // either can hold it.
    s.wantButtons.assign(static_cast<size_t>(Input::buttonSlotCount()), 0);
    const bool devices = fireFromDevices();
    // Again counts existing fire buttons, so a disabled one keeps the devices off Fire1 until it
    // is destroyed.
    if (s.instances[static_cast<int>(ControlWidget::Kind::FireButton)] == 0 && devices)
        s.wantButtons[static_cast<size_t>(s.fireSlot)] = 1;
    for (ControlWidget* w : s.widgets)
        if (w->kind() == ControlWidget::Kind::FireButton) {
            auto* b = static_cast<FireButton*>(w);
            if (b->touched() || devices) s.wantButtons[static_cast<size_t>(b->slot_)] = 1;
        }
    for (size_t i = 0; i < s.wantButtons.size(); ++i)
        Input::setDeviceButton(static_cast<int>(i), s.wantButtons[i] != 0);
}

// ---- Widgets ----------------------------------------------------------------------------------------

ControlWidget::ControlWidget(Kind kind) : kind_(kind) {
    ++C().instances[static_cast<int>(kind)];
}

ControlWidget::~ControlWidget() {
    Controls::unlist(*this); // normally already left through OnDisable
    // No refresh happens here; the one at the end of sampleFrame picks up the new count.
    --C().instances[static_cast<int>(kind_)];
}

int ControlWidget::instanceCount(Kind kind) {
    return C().instances[static_cast<int>(kind)];
}

void ControlWidget::OnEnable() {
    Controls::join(*this);
}

void ControlWidget::OnDisable() {
    Controls::leave(*this);
}

// For a 200x100 rect and a handleRange of 1 the radius is 50, so a touch 25 pixels right of the
// centre gives a knob of 0.5. A floating stick is centred on the touch and starts at 0.
void Joystick::press(glm::vec2 point, const glm::vec4& rect) {
    const glm::vec2 rectCentre{rect.x + rect.z * 0.5f, rect.y + rect.w * 0.5f};
    centre_ = floating ? point : rectCentre;
    radius_ = 0.5f * std::min(rect.z, rect.w) * handleRange;
    // Written as a negated test so that NaN is caught as well as zero; drag divides by this
    // radius.
    if (!(radius_ > 0.0f)) radius_ = 1.0f;
    drag(point);
}

// Measured from the centre and not from the last point, so a missed move event leaves no lasting
// error.
void Joystick::drag(glm::vec2 point) {
    fingerKnob_ = capLength((point - centre_) / radius_);
}

void Joystick::lift() {
    fingerKnob_ = glm::vec2(0.0f);
}

void Joystick::resolveNames() {
    hSlot_ = Input::axisSlot(horizontalAxis);
    vSlot_ = Input::axisSlot(verticalAxis);
}

// Starting from the touch point keeps the first drag from jumping.
void LookArea::press(glm::vec2 point, const glm::vec4&) {
    last_ = point;
}

void LookArea::drag(glm::vec2 point) {
    pixels_ += point - last_;
    last_ = point;
}

// The collected pixels are kept on purpose of a quick swipe: a finger that lifts before the next
// sampleFrame still turns the view.
void LookArea::lift() {}

// Pays a drag out as full-rate turns. At 120 degrees per second and 60 frames per second a step is
// 2 degrees: a 5 degree drag reports 1, leaves 3, reports 1, leaves 1, then reports 0 because 1 is
// no more than half a step. The rest waits for the next drag.
float LookArea::meter(float degrees, float heldTurn) {
    // The last frame's report has been turned by now, at this rate for that frame's game time.
    budget_ -= static_cast<float>(reported_) * turnRate * Time::deltaTime();
    reported_ = 0;
    // While time is stopped new travel is dropped, but the budget already held stays.
    if (Time::timeScale() > 0.0f) budget_ = std::clamp(budget_ + degrees, -kMaxTurnBudget, kMaxTurnBudget);
    // reported_ is 0 at this point, so a held turn is not charged to the budget on the next call.
    if (heldTurn != 0.0f) return heldTurn; // the budget waits
    const float dt = Time::deltaTime() > 0.0f ? Time::deltaTime() : kStepEstimate;
    // Stopping within half a step avoids swinging back and forth around the target.
    if (std::fabs(budget_) <= 0.5f * turnRate * dt) return 0.0f;
    reported_ = budget_ > 0.0f ? 1 : -1;
    return static_cast<float>(reported_);
}

// Both must go: with only the budget cleared, the next meter call would still subtract a step for
// the old report and could turn the view back.
void LookArea::stopTurning() {
    budget_ = 0.0f;
    reported_ = 0;
}

void LookArea::resolveNames() {
    hSlot_ = Input::axisSlot(horizontalAxis);
    vSlot_ = Input::axisSlot(verticalAxis);
}

// Nothing to store: touched() alone marks the button as held, and the callers refresh the buttons.
void FireButton::press(glm::vec2, const glm::vec4&) {}

void FireButton::lift() {}

void FireButton::resolveNames() {
    slot_ = Input::buttonSlot(buttonName);
}

// ---- Registration -----------------------------------------------------------------------------------

void Joystick::reflect(TypeBuilder<Joystick>& t) {
    t.field("horizontalAxis", &Joystick::horizontalAxis)
        .field("verticalAxis", &Joystick::verticalAxis)
        .field("axisOptions", &Joystick::axisOptions)
        .field("deadZone", &Joystick::deadZone)       // fraction of the radius
        .field("handleRange", &Joystick::handleRange) // fraction of half the rect's smaller side
        .field("floating", &Joystick::floating)
        .field("baseSprite", &Joystick::baseSprite)
        .field("knobSprite", &Joystick::knobSprite)
        .field("baseColor", &Joystick::baseColor)
        .field("knobColor", &Joystick::knobColor);
}

void LookArea::reflect(TypeBuilder<LookArea>& t) {
    t.field("horizontalAxis", &LookArea::horizontalAxis)
        .field("verticalAxis", &LookArea::verticalAxis)
        .field("sensitivity", &LookArea::sensitivity) // axis units per pixel
        .field("invertY", &LookArea::invertY)
        .field("movesPointer", &LookArea::movesPointer)
        .field("turnRate", &LookArea::turnRate)               // degrees per second; 0: per-frame values
        .field("degreesPerPixel", &LookArea::degreesPerPixel) // of finger travel on a 720-pixel-high screen
        .field("keyTurning", &LookArea::keyTurning);
}

void FireButton::reflect(TypeBuilder<FireButton>& t) {
    t.field("buttonName", &FireButton::buttonName)
        .field("sprite", &FireButton::sprite)
        .field("color", &FireButton::color)
        .field("pressedColor", &FireButton::pressedColor);
}

// Safe to call again, as the flag makes later calls return at once. The limits cover values read
// through the registered fields; code that sets a member directly depends on the clamp in
// radialDeadZone and the radius check in Joystick::press.
void registerControlsComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    registerEnum<AxisOptions>({{"Both", 0}, {"OnlyHorizontal", 1}, {"OnlyVertical", 2}});
    ComponentType& joystick = registerType<Joystick>("Joystick");
    limitNumberField(joystick, "deadZone", 0.0, kMaxDeadZone, "a dead zone from 0 to 0.95");
    limitNumberField(joystick, "handleRange", 1e-3, 100.0, "a handle range above 0 (at most 100)");
    nonEmptyStringField(joystick, "horizontalAxis");
    nonEmptyStringField(joystick, "verticalAxis");
    ComponentType& look = registerType<LookArea>("LookArea");
    limitNumberField(look, "sensitivity", 0.0, 1e3, "a sensitivity from 0 to 1000");
    // Zero is allowed and switches metering off, which makes the area report per-frame values.
    limitNumberField(look, "turnRate", 0.0, 1e4, "a turn rate from 0 to 10000 degrees per second");
    limitNumberField(look, "degreesPerPixel", 0.0, 100.0, "degrees per pixel from 0 to 100");
    nonEmptyStringField(look, "horizontalAxis");
    nonEmptyStringField(look, "verticalAxis");
    ComponentType& fire = registerType<FireButton>("FireButton");
    nonEmptyStringField(fire, "buttonName");
}

} // namespace engine
