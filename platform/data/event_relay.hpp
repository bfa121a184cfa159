#pragma once
// Scene-wired happenings: the general way scene data binds "when X happens, call method M (with an
// optional int or string argument) on object T". The bound calls are an Event field (the same codec
// as a button's onClick: [{"target": "#id", "component": type, "method": name, "arg": ...}]); what
// raises them is one of:
// - a button's onClick (platform/ui);
// - a trigger entry or exit with a tag (TriggerEvent, platform/physics);
// - an input starting to be used (InputEvent, platform/input);
// - a component's own event field, such as a target's onDeath (game components);
// - an animation clip event or any SendMessage: an event with function "Raise" and a string argument
//   reaches the EventRelay components of the animated object, and the relays whose eventName matches
//   raise their calls. "Fire" (no argument) raises a relay whatever its name. A message named by a
//   relay's eventName (SendMessage("Action", ...), a clip event with that function) raises it too,
//   whatever its argument; a relay with an empty eventName answers only "Raise" and "Fire", so the
//   other messages sent to its object do not raise it.
#include <string>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/data/registry.hpp"

namespace engine {

class EventRelay : public Component {
public:
    std::string eventName; // the name Raise must carry; empty accepts every name
    bool once = false;     // raise only the first time
    Event onRaised;
    int raisedCount = 0; // times onRaised was invoked

    // Raises onRaised when `name` matches eventName (and `once` allows it).
    void Raise(const std::string& name);
    // Raises onRaised (when `once` allows it).
    void Fire();
    // A message of another name: raises onRaised when it is eventName (not empty). True when it was.
    bool Message(std::string_view name);

    static void reflect(TypeBuilder<EventRelay>& t);
};

// Registers EventRelay (idempotent).
void registerEventComponents();

} // namespace engine
