#pragma once
// The on-screen controls kit: a joystick, a look area and a fire button as UI widgets, and the
// device-independent half of every input device. The SDL translation (platform/app/controls_sdl) and
// tests feed the same calls: touches, mouse, keys, game controllers. At the start of each frame
// (Input::beginFrame) the kit works out the device values of the named axes and buttons that Input
// answers.
//
// Devices and what they feed (names are the defaults; each widget can name others):
// - touch: a finger that lands on a widget belongs to it until it lifts. Joystick: "Horizontal" /
//   "Vertical" from the knob's offset. Look area: "Mouse X" / "Mouse Y" from the drag since the last
//   frame. Fire button: holds "Fire1". Fingers on different widgets work at once (one finger each).
//   A finger on no widget, or on a look area, moves the pointer; a finger that lands on a UI button
//   is left to the button.
// - keyboard: W/A/S/D and the arrow keys move (-1, 0 or 1 per axis), Space fires. A look area with
//   keyTurning takes the left/right half of them (A/D, left/right arrows) as turning instead.
// - mouse: motion (or, with MouseLook::Drag, motion while a button is held) looks; the left button
//   fires unless it went down on a UI button; the position is the pointer.
// - game controller: left stick and d-pad move, right stick looks, right trigger or A fires. With
//   keyTurning, the left stick's and the d-pad's x turn like A/D.
// - scripts and tests may also write axes and buttons directly (Input::setAxis / setButton).
//
// Widgets own their kind of input: while a scene holds widgets of a kind (active or not), keys, mouse
// and controller reach the game only through the active ones of that kind, feeding the names those
// widgets name. So a deactivated joystick feeds nothing, from any device, and a hidden fire button
// fires from nothing. A scene without any widget of a kind gets the devices on the default names.
//
// Values: axes are raw and clamped to [-1, 1]; look values are per frame (a drag of 20 pixels in one
// frame is 2 at the default 0.1 per pixel, clamped to 1), x the player's lookSensitivity. A look area
// with a turnRate meters its horizontal axis instead (see LookArea): motion becomes degrees of turn,
// reported as -1 or 1 for as many frames as a consumer turning at turnRate needs to turn that far.
// Where several devices feed one axis the larger magnitude wins. Stick and joystick dead zones are
// radial: inside, the value is 0; outside it is rescaled so it rises from 0 at the dead zone's edge to
// 1 at full deflection. A stick's x used for turning has a dead zone of its own along x.
//
// Screen points are pixels with the origin at the bottom left. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.hpp"
#include "platform/data/assets.hpp"
#include "platform/data/registry.hpp"
#include "platform/input/input.hpp"

namespace engine {

class ControlWidget;
class GameObject;

enum class MouseButton { Left, Right, Middle };
enum class PadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };
enum class PadButton { A, B, X, Y, DPadUp, DPadDown, DPadLeft, DPadRight, Start, Back };
enum class MouseLook { Motion, Drag };

struct ControlsSettings {
    MouseLook mouseLook = MouseLook::Motion;
    float mouseLookPerPixel = 0.1f;   // look axis units per pixel of mouse motion
    float padStickDeadZone = 0.2f;    // radial, fraction of full deflection
    float padTriggerThreshold = 0.5f; // trigger travel (0..1) from which it fires
    float padLookPerFrame = 1.0f;     // look axis value per frame at full right-stick deflection
    // The player's look sensitivity (the settings screen; 0.25 .. 3): multiplies mouse and finger look,
    // per-frame values and metered degrees alike. Sticks and turn keys are rates and stay unscaled.
    float lookSensitivity = 1.0f;
    // Metered look areas: degrees of turn per pixel of mouse motion at sensitivity 1.
    float mouseDegreesPerPixel = 0.15f;
    // Draw the widgets on a desktop and let the mouse work them like a finger. Without it they are
    // drawn only where touch is used (a phone, or once a touch has been seen) and the mouse goes past
    // them to the default mapping.
    bool showOnDesktop = false;
};

// What the UI module tells the kit (installed when the UI components are registered; the kit cannot
// see the UI layout itself).
struct ControlsUiHooks {
    // The widget's rect on a screen of the given size; false when it cannot take a touch now (no
    // RectTransform, its canvas does not draw, or a canvas group above it lets touches through).
    bool (*widgetRect)(const ControlWidget& widget, glm::vec2 screen, glm::vec4& rect) = nullptr;
    // The object of the UI button a tap at the point would go to, or null. A touch that a button on
    // another object would take is the button's, not the kit's.
    const GameObject* (*buttonAt)(glm::vec2 point, glm::vec2 screen) = nullptr;
};

class Controls {
public:
    static ControlsSettings& settings();
    static void setUiHooks(const ControlsUiHooks& hooks);

    // Screen size in pixels used for widget rects (the window sets it; 1280 x 720 until then).
    static void setScreenSize(glm::vec2 size);
    static glm::vec2 screenSize();

    // ---- Device events -----------------------------------------------------------------------------
    // Touch: `finger` identifies one finger from down to up (any value but kMouseFinger).
    static void touchDown(uint64_t finger, glm::vec2 point);
    static void touchMove(uint64_t finger, glm::vec2 point);
    static void touchUp(uint64_t finger, glm::vec2 point);
    // Mouse: `delta` is the motion in pixels (y up).
    static void mouseMove(glm::vec2 point, glm::vec2 delta);
    static void mouseButton(MouseButton button, bool down, glm::vec2 point);
    // Keys the kit maps (others are ignored here; Input::pressKey is the game's keyboard).
    static void key(KeyCode key, bool down);
    // Game controllers by a caller's id. Sticks in [-1, 1] with y up; triggers in [0, 1]. A controller
    // is known from its first event; removal lets go of everything it held.
    static void padAxis(int pad, PadAxis axis, float value);
    static void padButton(int pad, PadButton button, bool down);
    static void padRemoved(int pad);
    // Lets go of every key, button, finger and stick (the window lost focus).
    static void releaseAll();

    // Whether a real touch has been seen in this run (the widgets are drawn from then on).
    static bool touchSeen();
    // Active-and-enabled widgets, in the order they were enabled (swap-removed when they leave).
    static const std::vector<ControlWidget*>& widgets();
    // The widget's rect through the UI hook; false when it has none now.
    static bool widgetRect(const ControlWidget& widget, glm::vec4& rect);

    static constexpr uint64_t kMouseFinger = ~uint64_t{0};

    // Frame loop (Input::beginFrame) and Input::reset.
    static void sampleFrame();
    static void resetDevices();

private:
    friend class ControlWidget;
    static void join(ControlWidget& w);
    static void leave(ControlWidget& w);
    static void unlist(ControlWidget& w);
    static void refreshButtons();
};

// Base of the on-screen widgets: a component on a UI object with a RectTransform. It takes touches
// while active and enabled; leaving (deactivated, disabled, destroyed) lets go of its finger at once.
// Names of axes and buttons are read when the widget is enabled.
class ControlWidget : public Component {
public:
    enum class Kind { FireButton, Joystick, LookArea }; // also the order in which they take a touch
    explicit ControlWidget(Kind kind);
    ~ControlWidget() override;
    Kind kind() const { return kind_; }
    // A finger (or the mouse, with showOnDesktop) is on the widget.
    bool touched() const { return finger_ != kNoFinger; }

    void OnEnable() override;
    void OnDisable() override;

    // Widgets of a kind that exist (active or not): the devices go through them (see above).
    static int instanceCount(Kind kind);

protected:
    virtual void press(glm::vec2 point, const glm::vec4& rect) = 0;
    virtual void drag(glm::vec2 point) = 0;
    virtual void lift() = 0;
    virtual void resolveNames() = 0;

private:
    friend class Controls;
    static constexpr uint64_t kNoFinger = ~uint64_t{0} - 1;
    Kind kind_;
    int listIndex_ = -1;
    uint64_t finger_ = kNoFinger;
};

enum class AxisOptions { Both, OnlyHorizontal, OnlyVertical };

// A thumb stick. The knob follows the finger within a circle of radius handleRange x half the rect's
// smaller side, centred on the rect (or, when floating, where the finger landed). Its offset over the
// radius, after the dead zone, is the pair of axes.
class Joystick : public ControlWidget {
public:
    Joystick() : ControlWidget(Kind::Joystick) {}
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    AxisOptions axisOptions = AxisOptions::Both;
    float deadZone = 0.1f;    // fraction of the radius, 0 .. 0.95
    float handleRange = 1.0f; // radius as a fraction of half the rect's smaller side, > 0
    bool floating = false;    // the base centres where the finger lands
    // Look (drawing only).
    std::shared_ptr<Sprite> baseSprite;
    std::shared_ptr<Sprite> knobSprite;
    glm::vec4 baseColor{1.0f, 1.0f, 1.0f, 0.35f};
    glm::vec4 knobColor{1.0f, 1.0f, 1.0f, 0.7f};

    // This frame's axis values (finger or devices), after the dead zone and axisOptions.
    glm::vec2 value() const { return value_; }
    // Where the knob is drawn: offset from the base centre over the radius (length at most 1).
    glm::vec2 knob() const { return knob_; }
    // Base centre of the current touch (screen pixels); only meaningful while touched().
    glm::vec2 touchCentre() const { return centre_; }

    static void reflect(TypeBuilder<Joystick>& t);

protected:
    void press(glm::vec2 point, const glm::vec4& rect) override;
    void drag(glm::vec2 point) override;
    void lift() override;
    void resolveNames() override;

private:
    friend class Controls;
    glm::vec2 centre_{0.0f};
    float radius_ = 1.0f;
    glm::vec2 fingerKnob_{0.0f}; // finger offset over the radius, length at most 1
    glm::vec2 knob_{0.0f};
    glm::vec2 value_{0.0f};
    int hSlot_ = -1, vSlot_ = -1;
};

// A drag area: the finger's movement since the last frame x sensitivity is the pair of look axes.
//
// Metered turning (turnRate > 0), for a consumer that reads only the sign of the horizontal axis and
// turns at a fixed rate while it is non-zero: finger travel (degreesPerPixel) and mouse motion
// (ControlsSettings::mouseDegreesPerPixel), x lookSensitivity, add up to a turn budget in degrees.
// The horizontal axis is the budget's sign (-1 or 1) while more than half a frame's turn is left,
// else 0; each frame that reported it takes turnRate x that frame's deltaTime off the budget. So a
// consumer turning at turnRate turns as far as the motion asked, to within half a frame's turn, at
// any frame rate. turnRate must equal the consumer's rate (the scene sets both). The budget is capped
// at +-360 degrees; motion while the game clock stands still (timeScale 0) is not banked.
// Held turns (the right stick's x, and with keyTurning A/D, the left/right arrows, the d-pad's x and
// the left stick's x) give -1 or 1 at the full rate while held; they win over the budget, which waits.
// The vertical axis stays per frame (sensitivity).
class LookArea : public ControlWidget {
public:
    LookArea() : ControlWidget(Kind::LookArea) {}
    std::string horizontalAxis = "Mouse X";
    std::string verticalAxis = "Mouse Y";
    float sensitivity = 0.1f; // axis units per pixel of drag, >= 0
    bool invertY = false;
    bool movesPointer = true; // the finger's position is also the pointer
    float turnRate = 0.0f;    // degrees per second of the consumer's turn; 0: per-frame values
    // Metered: degrees of turn per pixel of finger travel on a 720-pixel-high screen (travel is
    // measured in 1/720 of the screen's height, so a swipe turns as far on any screen).
    float degreesPerPixel = 0.25f;
    // The move devices' left/right (A/D, the arrows, the d-pad, the left stick's x) turn through this
    // area's horizontal axis instead of moving the joysticks sideways.
    bool keyTurning = false;

    // This frame's look values (finger or devices).
    glm::vec2 value() const { return value_; }
    // Metered: degrees of turn still to report (positive turns right).
    float turnBudget() const { return budget_; }

    static void reflect(TypeBuilder<LookArea>& t);

protected:
    void press(glm::vec2 point, const glm::vec4& rect) override;
    void drag(glm::vec2 point) override;
    void lift() override;
    void resolveNames() override;

private:
    friend class Controls;
    // Settles the last frame's report, banks `degrees` and answers this frame's horizontal value.
    float meter(float degrees, float heldTurn);
    void stopTurning();
    glm::vec2 last_{0.0f};
    glm::vec2 pixels_{0.0f}; // drag since the last frame
    glm::vec2 value_{0.0f};
    float budget_ = 0.0f; // metered: degrees still to turn
    int reported_ = 0;    // metered: the budget's sign reported in the last frame (0: none)
    int hSlot_ = -1, vSlot_ = -1;
};

// Holds a button while a finger is on it (it stays held if the finger slides off, until it lifts).
class FireButton : public ControlWidget {
public:
    FireButton() : ControlWidget(Kind::FireButton) {}
    std::string buttonName = "Fire1";
    std::shared_ptr<Sprite> sprite;
    glm::vec4 color{1.0f, 1.0f, 1.0f, 0.5f};
    glm::vec4 pressedColor{1.0f, 0.6f, 0.3f, 0.8f};

    // Held this frame by a finger or a device.
    bool pressed() const { return pressed_; }

    static void reflect(TypeBuilder<FireButton>& t);

protected:
    void press(glm::vec2 point, const glm::vec4& rect) override;
    void drag(glm::vec2) override {}
    void lift() override;
    void resolveNames() override;

private:
    friend class Controls;
    bool pressed_ = false;
    int slot_ = -1;
};

// Registers Joystick, LookArea and FireButton with their fields (idempotent). Bad values (a dead zone
// outside 0..0.95, a non-positive handle range, a negative sensitivity, turn rate or degrees per pixel,
// an empty name) are refused
// with the file and JSON path.
void registerControlsComponents();

} // namespace engine
