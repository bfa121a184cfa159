#pragma once
// Short messages for the player ("Unlocks at level 3") shown over every screen for a moment, and the
// component that gives a not-yet-pressable button its message.
#include <string>

#include "platform/core/component.hpp"
#include "platform/data/registry.hpp"

namespace engine {

class Toast {
public:
    // Shows `text` for `seconds` of unscaled time (a paused game still shows it), replacing any
    // message on screen. The message ends early when a scene loads: it belongs to its screen.
    static void show(std::string text, double seconds = 2.0);
    // The message on screen now, empty when none; `alpha` (optional) fades it over its last 0.3 s.
    static const std::string& current(float* alpha = nullptr);
    static void clear();
};

// On a button object (or a tap target without a button): a press that cannot reach the button (locked,
// not interactable) shows `message` as a toast instead of doing nothing. An empty message shows nothing.
class TapMessage : public Component {
public:
    std::string message;
    static void reflect(TypeBuilder<TapMessage>& t) { t.field("message", &TapMessage::message); }
};

} // namespace engine
