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
// acting.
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
    static void reflect(TypeBuilder<FocusHint>& t) {
        t.field("defaultFocus", &FocusHint::defaultFocus).field("back", &FocusHint::back);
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
    static Outcome submit(glm::vec2 screen); // Enter / A
    static Outcome back(glm::vec2 screen);   // Escape / B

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
