/*
 * Reads animator controllers from JSON and replaces the names in them with indices that can be
 * used directly. fromJson works in a fixed order: parameters, then state names and clips, then the
 * transitions of states, then those from any state, and last the default state. Conditions look up
 * parameters and transitions look up states, so each lookup needs the earlier step finished. As
 * with clips, problems collect in one DocCheck and a controller is returned only if there were
 * none. Finished controllers are shared through a map that load fills and clearControllerCache
 * empties.
 */
#include "platform/anim/controller.hpp"

#include <map>

#include "platform/anim/doc_check.hpp"
#include "platform/anim/load_cached.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/data/assets.hpp"
#include "platform/data/json_file.hpp"

namespace engine {

using anim_detail::DocCheck;
using anim_detail::PathScope;

namespace {

// Created on first use and returned by reference, so load and clearControllerCache see the same
// map.
std::map<std::string, std::shared_ptr<AnimatorController>>& controllerCache() {
    static std::map<std::string, std::shared_ptr<AnimatorController>> c;
    return c;
}

// Compares against parameterTypeName, so the accepted spellings cannot drift from the names that
// function returns.
bool readParameterType(DocCheck& c, const json& p, AnimatorParameterType& out) {
    auto it = p.find("type");
    if (it == p.end()) return c.fail("missing \"type\"");
    PathScope s(c, "type");
    for (auto t : {AnimatorParameterType::Float, AnimatorParameterType::Int, AnimatorParameterType::Bool,
                   AnimatorParameterType::Trigger})
        if (it->is_string() && *it == parameterTypeName(t)) {
            out = t;
            return true;
        }
    return c.expected("one of Float, Int, Bool, Trigger", *it);
}

// The type is read before the default because it decides how the default is parsed.
bool readParameter(DocCheck& c, const json& j, AnimatorParameter& p) {
    if (!j.is_object()) return c.expected("a parameter object {\"name\", \"type\"[, \"default\"]}", j);
    bool good = c.onlyKeys(j, {"name", "type", "default"});
    good = c.string(j, "name", p.name, true) && good;
    if (good && p.name.empty()) {
        PathScope s(c, "name");
        good = c.expected("a parameter name", j["name"]);
    }
    // Without a type there is no way to tell what "default" should hold, so reading ends here.
    if (!readParameterType(c, j, p.type)) return false;
    switch (p.type) {
    case AnimatorParameterType::Float:
        good = c.number(j, "default", p.defaultFloat) && good;
        break;
    case AnimatorParameterType::Int:
        good = c.integer(j, "default", p.defaultInt) && good;
        break;
    case AnimatorParameterType::Bool:
        good = c.boolean(j, "default", p.defaultBool) && good;
        break;
    case AnimatorParameterType::Trigger:
        // Any "default" on a trigger is an error, even false.
        if (j.contains("default")) {
            PathScope s(c, "default");
            good = c.fail("a trigger has no default (it starts unset)");
        }
        break;
    }
    // Must be computed from the final name, because findParameter compares the hash before the
    // text.
    p.hash = anim_detail::stringHash(p.name);
    return good;
}

// Needs the controller's parameters to be complete, as the type of the named parameter decides
// which keys are legal and which mode is stored.
bool readCondition(DocCheck& c, const json& j, const AnimatorController& ctl, AnimatorCondition& out) {
    if (!j.is_object()) return c.expected("a condition object {\"parameter\", ...}", j);
    std::string name;
    if (!c.string(j, "parameter", name, true)) return false;
    // Parameters that failed to read were not added, so a condition naming one is reported here as
    // well.
    const int index = ctl.findParameter(anim_detail::stringHash(name), name);
    if (index < 0) {
        PathScope s(c, "parameter");
        return c.expected("the name of a parameter of this controller", j["parameter"]);
    }
    // An index is stored, not a name, so the parameter list must not be reordered or shortened
    // afterwards.
    out.parameter = index;
    const AnimatorParameter& p = ctl.parameters[static_cast<size_t>(index)];
    // Greater and Less serve both number types. This flag tells which limit was filled:
    // intThreshold for an int, threshold for a float.
    out.onInt = p.type == AnimatorParameterType::Int;
    switch (p.type) {
    case AnimatorParameterType::Trigger:
        out.mode = AnimatorCondition::Mode::Trigger;
        // A trigger condition has nothing to compare with, so "parameter" is its only key.
        return c.onlyKeys(j, {"parameter"});
    case AnimatorParameterType::Bool: {
        if (!c.onlyKeys(j, {"parameter", "is"})) return false;
        // Only a starting value: "is" has to be given. {"parameter": "grounded", "is": false}
        // becomes IfNot.
        bool is = true;
        if (!c.boolean(j, "is", is, true)) return false;
        out.mode = is ? AnimatorCondition::Mode::If : AnimatorCondition::Mode::IfNot;
        return true;
    }
    case AnimatorParameterType::Float: {
        if (!c.onlyKeys(j, {"parameter", "greater", "less"})) return false;
        const bool g = j.contains("greater"), l = j.contains("less");
        // Equal flags mean that both limits or neither were given. A range such as 1 to 3 takes
        // two conditions, one with "greater" and one with "less".
        if (g == l)
            return c.fail("expected exactly one of \"greater\" or \"less\" for the float \"" + name + "\"");
        out.mode = g ? AnimatorCondition::Mode::Greater : AnimatorCondition::Mode::Less;
        return c.number(j, g ? "greater" : "less", out.threshold, true);
    }
    case AnimatorParameterType::Int: {
        if (!c.onlyKeys(j, {"parameter", "equals", "notEquals", "greater", "less"})) return false;
        const char* found = nullptr;
        int count = 0;
        for (const char* k : {"equals", "notEquals", "greater", "less"})
            if (j.contains(k)) {
                // A later match overwrites an earlier one, which does no harm since found is used
                // only when count is exactly 1.
                found = k;
                ++count;
            }
        if (count != 1)
            return c.fail(
                "expected exactly one of \"equals\", \"notEquals\", \"greater\" or \"less\" for the "
                "int \"" +
                name + "\"");
        const std::string k = found;
        out.mode = k == "equals"      ? AnimatorCondition::Mode::Equals
                   : k == "notEquals" ? AnimatorCondition::Mode::NotEquals
                   : k == "greater"   ? AnimatorCondition::Mode::Greater
                                      : AnimatorCondition::Mode::Less;
        return c.integer(j, found, out.intThreshold, true);
    }
    }
    // Not reached for parameters read from a document, whose type is one of the four cases above.
    return false;
}

// Serves both kinds of transition. The flag selects the legal keys: "canTransitionToSelf" only
// from any state, "exitTime" only from a named one. Reading goes on after most errors so that one
// pass reports more of them.
bool readTransition(DocCheck& c, const json& j, const AnimatorController& ctl, bool anyState,
                    AnimatorTransition& t) {
    if (!j.is_object()) return c.expected("a transition object {\"to\", \"conditions\", ...}", j);
    bool good = anyState ? c.onlyKeys(j, {"to", "conditions", "duration", "offset", "canTransitionToSelf"})
                         : c.onlyKeys(j, {"to", "conditions", "duration", "offset", "exitTime"});
    std::string to;
    if (c.string(j, "to", to, true)) {
        // Works for states further down the file too, because fromJson has stored all the names
        // before any transition is read. The target is kept as an index into states.
        t.to = ctl.findState(to);
        if (t.to < 0) {
            PathScope s(c, "to");
            good = c.expected("the name of a state of this controller", j["to"]);
        }
    } else {
        good = false;
    }
    good = c.number(j, "duration", t.duration) && good;
    if (t.duration < 0) {
        PathScope s(c, "duration");
        good = c.expected("a crossfade of 0 seconds or more", j["duration"]);
    }
    good = c.number(j, "offset", t.offset) && good;
    // The range is half open: 0 and 0.25 pass, 1 does not.
    if (t.offset < 0 || t.offset >= 1) {
        PathScope s(c, "offset");
        good = c.expected("a normalized start time from 0 up to (not including) 1", j["offset"]);
    }
    if (j.contains("exitTime")) {
        // Presence is what counts, so an "exitTime" of 0 still satisfies the check at the end that
        // a transition has something to wait for.
        t.hasExitTime = true;
        good = c.number(j, "exitTime", t.exitTime) && good;
        if (t.exitTime < 0) {
            PathScope s(c, "exitTime");
            good = c.expected("a normalized exit time of 0 or more", j["exitTime"]);
        }
    }
    good = c.boolean(j, "canTransitionToSelf", t.canTransitionToSelf) && good;
    if (auto conds = j.find("conditions"); conds != j.end()) {
        PathScope s(c, "conditions");
        if (!conds->is_array()) {
            good = c.expected("an array of conditions", *conds);
        } else {
            // The vector is sized first and each condition is then filled in place, so indices
            // match the file.
            t.conditions.resize(conds->size());
            for (size_t i = 0; i < conds->size(); ++i) {
                PathScope cs(c, i);
                // readCondition is called before good is looked at, so that a bad condition does
                // not hide the ones after it.
                good = readCondition(c, (*conds)[i], ctl, t.conditions[i]) && good;
            }
        }
    }
    // {"to": "Idle", "exitTime": 1} passes without conditions, while {"to": "Idle"} alone is
    // refused. From any state "exitTime" has already failed the key check, so a condition is the
    // only way through. Testing good first avoids a second message for a transition already
    // reported.
    if (good && t.conditions.empty() && !t.hasExitTime)
        good = c.fail(anyState ? "an Any State transition needs at least one condition"
                               : "a transition needs a condition or an \"exitTime\" (it would fire at once)");
    return good;
}

// Returns nothing because failures stay recorded in c, which fromJson tests at the end. An absent
// key leaves the list empty.
void readTransitions(DocCheck& c, const json& obj, const char* key, const AnimatorController& ctl,
                     bool anyState, std::vector<AnimatorTransition>& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    PathScope s(c, key);
    if (!it->is_array()) {
        c.expected("an array of transitions", *it);
        return;
    }
    out.resize(it->size());
    for (size_t i = 0; i < it->size(); ++i) {
        PathScope ts(c, i);
        // The result can be dropped: a failed transition stays in out, but the controller holding
        // it is never returned.
        readTransition(c, (*it)[i], ctl, anyState, out[i]);
    }
}

} // namespace

// Doubles as the list of spellings that readParameterType accepts, so changing a string here
// changes the file format.
const char* parameterTypeName(AnimatorParameterType type) {
    switch (type) {
    case AnimatorParameterType::Float:
        return "Float";
    case AnimatorParameterType::Int:
        return "Int";
    case AnimatorParameterType::Bool:
        return "Bool";
    case AnimatorParameterType::Trigger:
        return "Trigger";
    }
    return "?";
}

// Comparing the hashes first skips the text comparison for most entries, and comparing the names
// as well keeps two names with the same hash apart. Callers must pass the hash of this same name,
// or nothing is found. Returns -1 when there is no match.
int AnimatorController::findParameter(int hash, std::string_view name) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].hash == hash && parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

// Returns the lowest matching index, which the duplicate check in fromJson relies on, or -1 if
// there is none.
int AnimatorController::findState(std::string_view name) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

// Carries on after most errors to report them together, so later steps may see a partly filled
// controller. On failure error gets the collected text and the result is null.
std::shared_ptr<AnimatorController>
AnimatorController::fromJson(const nlohmann::json& doc, const std::string& displayName, std::string& error) {
    DocCheck c(displayName);
    auto ctl = std::make_shared<AnimatorController>();
    ctl->path = displayName;
    if (!doc.is_object()) {
        c.expected("a controller object {\"parameters\", \"states\", ...}", doc);
        error = c.text();
        return nullptr;
    }
    c.onlyKeys(doc, {"parameters", "defaultState", "states", "anyStateTransitions"});

    if (auto params = doc.find("parameters"); params != doc.end()) {
        PathScope s(c, "parameters");
        if (!params->is_array()) {
            c.expected("an array of parameters", *params);
        } else {
            for (size_t i = 0; i < params->size(); ++i) {
                PathScope ps(c, i);
                AnimatorParameter p;
                if (!readParameter(c, (*params)[i], p)) continue;
                // The parameter is not in the list yet, so any match is an earlier one with the
                // same name.
                if (ctl->findParameter(p.hash, p.name) >= 0) {
                    PathScope ns(c, "name");
                    c.expected("a parameter name not used before", (*params)[i]["name"]);
                    continue;
                }
                ctl->parameters.push_back(std::move(p));
            }
        }
    }

    // States first (names only, so transitions may point forward), then their transitions.
    auto states = doc.find("states");
    if (states == doc.end()) {
        c.fail("missing \"states\"");
    } else if (!states->is_array() || states->empty()) {
        PathScope s(c, "states");
        c.expected("a non-empty array of states", *states);
    } else {
        PathScope s(c, "states");
        // Sized once, before the loop, so the reference st stays valid and state i matches entry i
        // of the file.
        ctl->states.resize(states->size());
        for (size_t i = 0; i < states->size(); ++i) {
            PathScope ss(c, i);
            const json& j = (*states)[i];
            AnimatorState& st = ctl->states[i];
            if (!j.is_object()) {
                c.expected("a state object {\"name\", \"clip\", ...}", j);
                continue;
            }
            c.onlyKeys(j, {"name", "clip", "speed", "transitions"});
            if (c.string(j, "name", st.name, true)) {
                // The name is already stored in slot i, so a unique name finds i itself and a
                // repeated one finds a lower index. With Idle, Run, Idle the third lookup gives 0,
                // which is below 2, and is refused.
                if (st.name.empty() || ctl->findState(st.name) < static_cast<int>(i)) {
                    PathScope ns(c, "name");
                    c.expected("a state name, not empty and not used before", j["name"]);
                }
            }
            if (c.number(j, "speed", st.speed) && st.speed < 0) {
                PathScope sp(c, "speed");
                c.expected("a speed of 0 or more", j["speed"]);
            }
            // A missing or null clip is allowed and leaves the state without one.
            if (auto clip = j.find("clip"); clip != j.end() && !clip->is_null()) {
                PathScope cs(c, "clip");
                if (!clip->is_string()) {
                    c.expected("a path to an animation clip or null", *clip);
                } else {
                    std::string err;
                    // Goes through the clip cache, so states naming the same file can share one
                    // clip.
                    st.clip = AnimationClip::load(clip->get<std::string>(), &err);
                    if (!st.clip) { // the clip's own messages name its file and JSON path
                        const size_t nl = err.find('\n');
                        c.fail(err.substr(0, nl));
                        // The guard matters: without a line break nl is npos, nl + 1 wraps to 0,
                        // and the whole message would be added a second time.
                        if (nl != std::string::npos) c.addRaw(err.substr(nl + 1));
                    }
                }
            }
        }
        for (size_t i = 0; i < states->size(); ++i) {
            // An entry that is not an object was reported in the first pass and has no transitions
            // to read.
            if (!(*states)[i].is_object()) continue;
            PathScope ss(c, i);
            readTransitions(c, (*states)[i], "transitions", *ctl, false, ctl->states[i].transitions);
        }
    }
    // Has to come after the state names are stored, or each "to" would fail its lookup.
    readTransitions(c, doc, "anyStateTransitions", *ctl, true, ctl->anyStateTransitions);

    if (auto def = doc.find("defaultState"); def != doc.end()) {
        PathScope s(c, "defaultState");
        // A value that is not a string becomes -1 and so shares the error for an unknown name. If
        // the key is absent, defaultState keeps its initial value.
        ctl->defaultState = def->is_string() ? ctl->findState(def->get<std::string>()) : -1;
        if (ctl->defaultState < 0) c.expected("the name of a state of this controller", *def);
    }
    if (!c.ok()) {
        error = c.text();
        return nullptr;
    }
    return ctl;
}

std::shared_ptr<AnimatorController> AnimatorController::load(const std::string& path, std::string* error) {
    return anim_detail::loadCached(path, error, controllerCache());
}

// Follows the clip codec: null clears the field, a string is loaded, and a failed load leaves out
// null and puts the first line of the reason in the field's error.
bool FieldCodec<std::shared_ptr<AnimatorController>>::read(const json& j,
                                                           std::shared_ptr<AnimatorController>& out,
                                                           FieldReader& r) {
    if (j.is_null()) {
        out.reset();
        return true;
    }
    if (!j.is_string()) return r.expected("a path to an animator controller", j);
    const std::string path = j.get<std::string>();
    if (!r.assetPath(path, AnimatorController::kAssetKind)) return false;
    std::string err;
    out = AnimatorController::load(path, &err);
    if (!out) return r.expected("a valid animator controller (" + err.substr(0, err.find('\n')) + ")", j);
    return true;
}

namespace anim_detail {
// Controllers still held elsewhere live on. Cached ones hold their clips through their states, so
// emptying the clip cache alone would leave them with the old clips.
void clearControllerCache() {
    controllerCache().clear();
}

int stringHash(std::string_view s) {
    uint32_t h = 2166136261u; // FNV-1a
    // Reading bytes as unsigned keeps those from 0x80 up from being sign-extended, which would
    // alter the upper bits of the hash. The multiplication wraps at 32 bits, as the algorithm
    // intends.
    for (unsigned char ch : s) {
        h ^= ch;
        h *= 16777619u;
    }
    // Hashes from 2^31 up turn negative: "a" hashes to 3826002220, which is returned as
    // -468965076. A negative hash is therefore an ordinary value, not an error mark like the -1 of
    // findParameter.
    return static_cast<int>(h);
}
} // namespace anim_detail

} // namespace engine
