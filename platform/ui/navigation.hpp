#pragma once
// Taps, keyboard and controller navigation over the UI model, all under one rule: a press reaches a
// button only when a tap at its centre would (object active, button enabled and interactable, canvas
// groups and canvas letting it through, nothing drawn on top). A press that reaches a button that
// cannot act shows its TapMessage as a toast. Every press that acts, or is refused with a message,
// is reported to the feedback hook (the game plays its click sounds there).
//
// Focus: arrows or the stick move it to the nearest reachable button in that direction; Enter or the
// A button presses it; Escape or the B button presses the top-most reachable button whose FocusHint
// says `back`. When the focus is gone (covered, hidden, another screen) the next move or press first
// puts it on the screen's default button (FocusHint `defaultFocus`, else the top-left one) without
// acting. Buttons marked FocusHint `noFocus` never take the focus.
//
// Screen sizes and points are pixels, origin bottom-left. Main thread only.
#include <functional>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/data/registry.hpp"
#include "platform/ui/ui.hpp"

namespace engine {

// Marks a button's role for keyboard navigation.
class FocusHint : public Component {
public:
    bool defaultFocus = false; // focused first on its screen
    bool back = false;         // pressed by Escape / B
    // Never takes the focus (taps and, with `back`, Escape still press it): the buttons shown while
    // the game is played, where the arrows, Space and the controller's stick and A are the game's.
    bool noFocus = false;
    // Pressed by Tab or the controller's Y: the screen's second action (the game's mission briefing).
    bool info = false;
    static void reflect(TypeBuilder<FocusHint>& t) {
        t.field("defaultFocus", &FocusHint::defaultFocus)
            .field("back", &FocusHint::back)
            .field("noFocus", &FocusHint::noFocus)
            .field("info", &FocusHint::info);
    }
};

class UiNavigation {
public:
    enum class Direction { Up, Down, Left, Right };
    enum class Outcome { Pressed, Refused, Nothing };

    struct Target {
        Button* button;
        Rect rect; // on the screen
    };
    // The buttons a player can reach now, in drawing order (the last is top-most): reachable by a
    // tap at their centre, and either pressable or carrying a TapMessage, and not faded out
    // entirely by a canvas group.
    static void reachable(glm::vec2 screen, std::vector<Target>& out);

    // A tap at a point: the tap rule plus TapMessage and feedback.
    static Outcome tapAt(glm::vec2 point, glm::vec2 screen);
    // A press of this button as a tap at its centre would make it (Nothing when something else is on
    // top or it is not on screen).
    static Outcome pressAsTap(Button& button, glm::vec2 screen);

    static void move(Direction d, glm::vec2 screen);
    // Puts the focus on the screen's default button when it has none that is reachable (the window
    // calls this every frame while keys or a controller are in use, so the ring shows at once).
    static void placeFocus(glm::vec2 screen);
    static Outcome submit(glm::vec2 screen); // Enter / A
    static Outcome back(glm::vec2 screen);   // Escape / B
    static Outcome info(glm::vec2 screen);   // Tab / Y: the top-most reachable FocusHint `info`

    // The focused button while it is still reachable, else null.
    static Button* focused(glm::vec2 screen);
    // The focused button as last set (no reachability check; for drawing every frame).
    static Button* focusedUnchecked();
    static void setFocus(Button* b);
    static void clearFocus();

    // Called with Pressed or Refused after each tap or key press that reached a button.
    static void setFeedback(std::function<void(Outcome)> feedback);
};

} // namespace engine
