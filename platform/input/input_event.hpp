#pragma once
// Raises bound calls when a named input starts being used: an axis leaving its rest ("Vertical" from
// the joystick, "Mouse X" from the look area) or a button being held ("Fire1"). The scene binds
// onUsed like a button's onClick (see platform/data/event_relay.hpp). Checked once per frame in
// Update; the call goes out on the first frame of each use (the frame the input goes from rest to
// used), so holding the joystick raises it once, and letting go and pushing again raises it again.
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/roster.hpp"
#include "platform/data/registry.hpp"

namespace engine {

class InputEvent : public Component {
public:
    std::string axis;       // axis name; empty: no axis watched
    std::string button;     // button name; empty: no button watched
    float threshold = 0.0f; // an axis counts as used when its magnitude exceeds this, 0..1
    bool once = false;      // raise only for the first use
    Event onUsed;
    int usedCount = 0; // times onUsed was invoked

    void Update() override;
    void OnDisable() override { inUse_ = false; }
    // Whether the watched input is in use this frame.
    bool inUse() const;

    static void reflect(TypeBuilder<InputEvent>& t);

private:
    bool inUse_ = false;

    Roster<InputEvent>::Entry rosterEntry_{this}; // listed while it lives
};

// Registers InputEvent (idempotent).
void registerInputEvents();

} // namespace engine
