#pragma once
// Scene-wired trigger events: raises onEnter / onExit when a collider whose object carries
// `tagFilter` (any tag when empty) enters or leaves a trigger on this object. The events' bound calls
// name a registered method on a target object, with an optional argument, as button clicks do.
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/roster.hpp"
#include "platform/data/registry.hpp"

namespace engine {

class TriggerEvent : public Component {
public:
    std::string tagFilter; // e.g. "Player"; empty accepts every collider
    bool once = false;     // raise onEnter only for the first matching entry
    Event onEnter;
    Event onExit;
    int enterCount = 0; // matching entries so far

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    static void reflect(TypeBuilder<TriggerEvent>& t);

private:
    bool matches(Collider& other) const;

    Roster<TriggerEvent>::Entry rosterEntry_{this}; // listed while it lives
};

} // namespace engine
