/*
 * Turns a named call or message into the bound onRaised calls: Raise and Message filter on
 * eventName, and both end in Fire, which applies once and keeps the count.
 */
#include "platform/data/event_relay.hpp"

namespace engine {

void EventRelay::Raise(const std::string& name) {
    if (!eventName.empty() && name != eventName) return;
    Fire();
}

void EventRelay::Fire() {
    if (once && raisedCount > 0) return;
    // Counted before Invoke, so a bound call that comes back here already finds a once relay
    // spent.
    ++raisedCount;
    onRaised.Invoke();
}

bool EventRelay::Message(std::string_view name) {
    if (eventName.empty() || name != eventName) return false;
    Fire();
    return true;
}

void EventRelay::reflect(TypeBuilder<EventRelay>& t) {
    t.field("eventName", &EventRelay::eventName)
        .field("once", &EventRelay::once)
        .field("onRaised", &EventRelay::onRaised)
        .field("raisedCount", &EventRelay::raisedCount)
        .method("Raise", &EventRelay::Raise)
        .method("Fire", &EventRelay::Fire)
        .otherMessages(&EventRelay::Message);
}

void registerEventComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    registerType<EventRelay>("EventRelay");
}

} // namespace engine
