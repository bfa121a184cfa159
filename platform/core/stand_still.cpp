/*
 * Polls the registered cover callbacks and turns their answers into one flag per frame, held in a
 * single shared State. endFrame stores the last answer and beginFrame ORs it with a fresh poll, so
 * a cover that ends during frame 10 is gone by frame 11's endFrame at the latest, and listeners
 * hear only real changes.
 */
#include "platform/core/stand_still.hpp"

#include <algorithm>
#include <vector>

namespace engine {

namespace {

struct Source {
    StandStill::Id id;
    std::function<bool()> covers;
};

struct State {
    std::vector<Source> sources;
    std::vector<std::function<void(bool)>> listeners;
    StandStill::Id nextId = 1;
    bool active = false;
    bool coveredAtFrameEnd = false;
};

State& S() {
    static State s;
    return s;
}

void setActive(bool on) {
    State& s = S();
    if (s.active == on) return;
    // Set before the calls, so a listener that asks active() gets the new state.
    s.active = on;
    for (size_t i = 0; i < s.listeners.size(); ++i)
        s.listeners[i](on);
}

} // namespace

StandStill::Id StandStill::addSource(std::function<bool()> covers) {
    const Id id = S().nextId++;
    S().sources.push_back({id, std::move(covers)});
    return id;
}

void StandStill::removeSource(Id id) {
    auto& v = S().sources;
    v.erase(std::remove_if(v.begin(), v.end(), [id](const Source& s) { return s.id == id; }), v.end());
}

bool StandStill::active() {
    return S().active;
}

bool StandStill::covered() {
    // By index: a source may remove itself while it is asked.
    auto& v = S().sources;
    // The first yes ends the poll; empty callbacks are skipped because calling one would throw.
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].covers && v[i].covers()) return true;
    return false;
}

void StandStill::addListener(std::function<void(bool)> fn) {
    S().listeners.push_back(std::move(fn));
}

bool StandStill::beginFrame() {
    setActive(covered() || S().coveredAtFrameEnd);
    return S().active;
}

void StandStill::endFrame() {
    S().coveredAtFrameEnd = covered();
}

void StandStill::reset() {
    // Left true, this would make the next beginFrame stand still with no cover.
    S().coveredAtFrameEnd = false;
    setActive(false);
}

} // namespace engine
