/*
 * Filters a trigger's enter and exit callbacks by tag and forwards them to the wired events, with
 * enterCount deciding whether a once trigger has already fired.
 */
#include "platform/physics/trigger_event.hpp"

#include "platform/physics/physics.hpp"

namespace engine {

bool TriggerEvent::matches(Collider& other) const {
    return tagFilter.empty() || other.gameObject().CompareTag(tagFilter);
}

void TriggerEvent::OnTriggerEnter(Collider& other) {
    if (!matches(other)) return;
    if (once && enterCount > 0) return;
    // Counted before the event is raised, so a bound call that causes another entry already finds
    // once used up.
    ++enterCount;
    onEnter.Invoke();
}

void TriggerEvent::OnTriggerExit(Collider& other) {
    if (matches(other)) onExit.Invoke();
}

void TriggerEvent::reflect(TypeBuilder<TriggerEvent>& t) {
    t.field("tagFilter", &TriggerEvent::tagFilter)
        .field("once", &TriggerEvent::once)
        .field("onEnter", &TriggerEvent::onEnter)
        .field("onExit", &TriggerEvent::onExit)
        .field("enterCount", &TriggerEvent::enterCount);
}

} // namespace engine
