/*
 * Polls the watched axis and button each frame and raises onUsed only when they go from unused to
 * used.
 */
#include "platform/input/input_event.hpp"

#include <cmath>

#include "platform/input/input.hpp"

namespace engine {

bool InputEvent::inUse() const {
    if (!axis.empty() && std::fabs(Input::GetAxis(axis)) > threshold) return true;
    return !button.empty() && Input::GetButton(button);
}

void InputEvent::Update() {
    const bool now = inUse();
    const bool began = now && !inUse_;
    // Stored before the early return, so releases and uses that raise nothing are tracked too.
    inUse_ = now;
    // usedCount doubles as the latch for once: at 0 the next use still raises.
    if (!began || (once && usedCount > 0)) return;
    ++usedCount;
    onUsed.Invoke();
}

void InputEvent::reflect(TypeBuilder<InputEvent>& t) {
    t.field("axis", &InputEvent::axis)
        .field("button", &InputEvent::button)
        .field("threshold", &InputEvent::threshold)
        .field("once", &InputEvent::once)
        .field("onUsed", &InputEvent::onUsed)
        .field("usedCount", &InputEvent::usedCount);
}

void registerInputEvents() {
    static bool done = false;
    if (done) return;
    done = true;
    registerType<InputEvent>("InputEvent");
}

} // namespace engine
