/*
 * Keeps a table of fields per component type and turns JSON into object references and events and
 * back. Checks are layered onto a field by wrapping its read function, so the field must be in the
 * table before guardFieldReader or checkFieldValue is called. The reference codecs do not look
 * objects up while reading; they hand a callback to the FieldReader, and the value it fills must
 * stay at its address until the callback runs. Event runs its stored calls first and then its
 * listeners, with invoking_ and cleared_ coordinating changes made by running handlers.
 */
#include "platform/data/registry.hpp"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "platform/core/log.hpp"
#include "platform/core/world.hpp"

namespace engine {

// The number stands alone unless a text was given. With given X, value 7 and names A and B, the
// line reads: type "X" (7) is none of A B, then the meaning. dump supplies the quotes and escapes.
void warnUnnamedValue(const char* type, int value, const std::vector<std::pair<std::string, int>>& names,
                      const char* meaning, const std::string& given) {
    std::string list;
    for (const auto& [n, v] : names)
        list += (list.empty() ? "" : " ") + n;
    const std::string what =
        given.empty() ? std::to_string(value) : json(given).dump() + " (" + std::to_string(value) + ")";
    Debug::LogWarning(std::string(type) + " " + what + " is none of " + list + ": " + meaning);
}

namespace {
// The number after `stem` in `text`: decimal digits only, no sign and no leading zero.
std::optional<long long> numberAfterStem(std::string_view text, std::string_view stem) {
    if (text.size() <= stem.size() || text.substr(0, stem.size()) != stem) return std::nullopt;
    const std::string_view digits = text.substr(stem.size());
    // Ten digits can spell any int and keep n well inside long long, so the arithmetic cannot
    // overflow. A lone 0 passes, 05 does not.
    if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    long long n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}
} // namespace

// Gives a value to a name made of stem and number even if the list lacks it, continuing the
// numbering of the list. The first listed name of that form fixes the offset: with stem Slot and
// Slot1 mapped to 0, the offset is -1 and Slot5 gives 4. With no such name the number itself is
// the value.
std::optional<int> numberedEnumValue(const std::string& text, const char* stem,
                                     const std::vector<std::pair<std::string, int>>& names) {
    const auto n = numberAfterStem(text, stem);
    if (!n) return std::nullopt;
    long long offset = 0;
    for (const auto& [name, value] : names)
        if (auto first = numberAfterStem(name, stem)) {
            offset = static_cast<long long>(value) - *first;
            break;
        }
    const long long v = *n + offset;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(v);
}

namespace {
// Keyed by the address of the type, so a ComponentType must stay in place once its fields are
// registered. The function-local static is built on first use, which lets registration run during
// static initialization.
std::unordered_map<const ComponentType*, std::vector<FieldInfo>>& fieldTables() {
    static std::unordered_map<const ComponentType*, std::vector<FieldInfo>> t;
    return t;
}
} // namespace

// operator[] adds an empty table for a type that has none, so this lookup can change the map.
// References handed out earlier stay valid when it grows.
const std::vector<FieldInfo>& fieldsOf(const ComponentType& type) {
    return fieldTables()[&type];
}

std::vector<FieldInfo>& mutableFieldsOf(const ComponentType& type) {
    return fieldTables()[&type];
}

// The guard runs before the reader already in place, which is skipped when the guard returns
// false. A second guard on the same field wraps the first and is asked first. An unknown field
// name throws, so a misspelling does not pass silently.
void guardFieldReader(const ComponentType& type, std::string_view field,
                      std::function<bool(const json&, FieldReader&)> guard) {
    for (FieldInfo& f : mutableFieldsOf(type))
        if (f.name == field) {
            f.read = [inner = std::move(f.read), guard = std::move(guard)](Component& c, const json& j,
                                                                           FieldReader& r) {
                return guard(j, r) && inner(c, j, r);
            };
            return;
        }
    throw std::logic_error(type.name + ": no field " + std::string(field) + " to check");
}

void checkFieldValue(const ComponentType& type, std::string_view field, std::function<bool(const json&)> ok,
                     std::string what) {
    guardFieldReader(type, field,
                     [ok = std::move(ok), what = std::move(what)](const json& j, FieldReader& r) {
                         return ok(j) || r.expected(what, j);
                     });
}

// The upper bound is inclusive, the lower one only when loOpen is false: for 0 to 1 with loOpen
// set, 1 passes and 0 does not. Bounds are captured by value because the returned function
// outlives this call.
std::function<bool(const json&)> numberWithin(double lo, double hi, bool loOpen) {
    return [=](const json& j) {
        if (!j.is_number()) return false;
        const double v = j.get<double>();
        return std::isfinite(v) && (loOpen ? v > lo : v >= lo) && v <= hi;
    };
}

namespace {
template <class Ok> bool threeNumbers(const json& j, Ok ok) {
    if (!j.is_array() || j.size() != 3) return false;
    for (const json& e : j)
        if (!e.is_number() || !std::isfinite(e.get<double>()) || !ok(e.get<double>())) return false;
    return true;
}
} // namespace

bool isPositionValue(const json& j) {
    return threeNumbers(j, [](double v) { return std::abs(v) <= limits::kCoordinate; });
}

// Zero is refused on each axis, while negative factors pass within the limit.
bool isScaleValue(const json& j) {
    return threeNumbers(j, [](double v) { return v != 0 && std::abs(v) <= limits::kScale; });
}

const FieldInfo* findField(const ComponentType& type, std::string_view name) {
    for (auto& f : fieldsOf(type))
        if (f.name == name) return &f;
    return nullptr;
}

const GameObject* ownerOf(const Component* c) {
    return c ? &c->gameObject() : nullptr;
}

void Event::AddListener(std::function<void()> fn) {
    if (cleared_ && invoking_ == 0) {
        listeners_.clear();
        cleared_ = false;
    }
    listeners_.push_back(std::move(fn));
}

// While handlers run the list is only marked, because clearing it would destroy the function being
// executed. The outermost Invoke does the erasing when it ends.
void Event::RemoveAllListeners() {
    if (invoking_ > 0)
        cleared_ = true;
    else
        listeners_.clear();
}

void Event::Invoke() const {
    // Frames' memory stays put while handlers run, even if one of them loads a scene at once.
    World::MemoryHold hold;
    // Counts nested runs, since a handler may invoke the same event again; only the run that
    // brings it back to 0 edits the list.
    ++invoking_;
    for (size_t i = 0; i < calls.size(); ++i) {
        const PersistentCall& call = calls[i];
        GameObject* target = call.target.get();
        if (!target) {
            Debug::LogWarning("Event target of " + call.component + "." + call.method + " no longer exists");
            continue;
        }
        Component* c = target->GetComponent(call.component);
        if (!c) {
            Debug::LogWarning("Event target '" + target->name + "' has no " + call.component);
            continue;
        }
        callMethod(*c, call.method, call.arg);
    }
    // Listeners added meanwhile wait for the next Invoke.
    const size_t n = listeners_.size();
    for (size_t i = 0; i < n && !cleared_; ++i)
        listeners_[i]();
    if (--invoking_ == 0 && cleared_) {
        auto& self = const_cast<Event&>(*this);
        // Drops the n listeners counted before the loop and keeps those appended during it: with n
        // at 3 and 4 in the list, added is 1 and the first 3 go.
        const size_t added = self.listeners_.size() - n;
        self.listeners_.erase(self.listeners_.begin(),
                              self.listeners_.end() - static_cast<std::ptrdiff_t>(added));
        cleared_ = false;
    }
}

bool FieldCodec<Ref<GameObject>>::read(const json& j, Ref<GameObject>& out, FieldReader& r) {
    if (j.is_null()) {
        out.reset();
        return true;
    }
    if (!j.is_string() && !(j.is_object() && j.contains("$uid") && j["$uid"].is_number_unsigned()))
        return r.expected(kind(), j);
    // Both forms become one text for the resolver: a string passes as it is, and a $uid of 7
    // becomes @7.
    const std::string ref =
        j.is_string() ? j.get<std::string>() : "@" + std::to_string(j["$uid"].get<uint64_t>());
    r.deferReference(ref, [&out](GameObject* go, std::string&) {
        out = Ref<GameObject>(go);
        return true;
    });
    return true;
}

json FieldCodec<Ref<GameObject>>::write(const Ref<GameObject>& v, FieldWriter& w) {
    return w.reference(v.get());
}

bool FieldCodec<Event>::read(const json& j, Event& out, FieldReader& r) {
    if (!j.is_array()) return r.expected(kind(), j);
    out.calls.clear();
    // Sized once before the loop because the callbacks below keep references to elements; a later
    // resize would leave them dangling.
    out.calls.resize(j.size());
    bool ok = true;
    for (size_t i = 0; i < j.size(); ++i) {
        // Each push needs its pop on every way out of the iteration, the early continues included,
        // or later errors would carry the wrong path.
        r.push(std::to_string(i));
        const json& e = j[i];
        PersistentCall& call = out.calls[i];
        if (!e.is_object() || !e.contains("target") || !e.contains("component") || !e.contains("method") ||
            !e["component"].is_string() || !e["method"].is_string()) {
            ok = r.expected("{\"target\": \"#id\", \"component\": type, \"method\": name}", e) && ok;
            r.pop();
            continue;
        }
        for (auto it = e.begin(); it != e.end(); ++it)
            if (it.key() != "target" && it.key() != "component" && it.key() != "method" &&
                it.key() != "arg") {
                r.push(it.key());
                ok = r.expected("no key other than target, component, method and arg", it.key());
                r.pop();
            }
        call.component = e["component"].get<std::string>();
        call.method = e["method"].get<std::string>();
        const ComponentType* type = TypeRegistry::find(call.component);
        if (!type) {
            r.push("component");
            ok = r.expected("a registered component type", e["component"]);
            r.pop();
            r.pop();
            continue;
        }
        const MethodInfo* m = type->findMethod(call.method);
        if (!m) {
            r.push("method");
            ok = r.expected("a callable method of " + call.component, e["method"]);
            r.pop();
            r.pop();
            continue;
        }
        if (e.contains("arg")) {
            const json& a = e["arg"];
            // The range is tested on the long long, so 3000000000 falls through to the error
            // instead of being cut down to an int.
            if (a.is_number_integer() && a.get<long long>() >= std::numeric_limits<int>::min() &&
                a.get<long long>() <= std::numeric_limits<int>::max())
                call.arg = MethodArg::ofInt(static_cast<int>(a.get<long long>()));
            else if (a.is_string())
                call.arg = MethodArg::ofString(a.get<std::string>());
            else {
                r.push("arg");
                ok = r.expected("an integer or a string", a);
                r.pop();
            }
        }
        // With no arg in the entry, call.arg keeps its default kind, and on a mismatch null is
        // reported as the value found.
        if (call.arg.kind != m->argKind) {
            r.push("arg");
            ok = r.expected(std::string(methodArgKindName(m->argKind)) + " for " + call.component + "." +
                                call.method,
                            e.contains("arg") ? e["arg"] : json(nullptr));
            r.pop();
        }
        r.push("target");
        const json& t = e["target"];
        const bool byUid = t.is_object() && t.contains("$uid") && t["$uid"].is_number_unsigned();
        if (!t.is_string() && !byUid)
            ok = r.expected("an object reference \"#id\"", t) && ok;
        else
            r.deferReference(byUid ? "@" + std::to_string(t["$uid"].get<uint64_t>()) : t.get<std::string>(),
                             [&call, type](GameObject* go, std::string& what) {
                                 // Runs when the reference is resolved and can still refuse the
                                 // entry: the object must exist and carry the named component,
                                 // otherwise target stays unset.
                                 if (!go) {
                                     what = "an existing object";
                                     return false;
                                 }
                                 if (!go->GetComponent(type->name)) {
                                     what = "an object with a " + type->name + " component";
                                     return false;
                                 }
                                 call.target = Ref<GameObject>(go);
                                 return true;
                             });
        r.pop();
        r.pop();
    }
    return ok;
}

json FieldCodec<Event>::write(const Event& v, FieldWriter& w) {
    json a = json::array();
    for (auto& c : v.calls) {
        json e = {{"target", w.reference(c.target.get())}, {"component", c.component}, {"method", c.method}};
        // Only the Int and String kinds write arg; for others the key is left out, which read
        // accepts as no argument.
        if (c.arg.kind == MethodArg::Kind::Int) e["arg"] = c.arg.i;
        if (c.arg.kind == MethodArg::Kind::String) e["arg"] = c.arg.s;
        a.push_back(e);
    }
    return a;
}

bool FieldCodec<Ref<Transform>>::read(const json& j, Ref<Transform>& out, FieldReader& r) {
    if (j.is_null()) {
        out.reset();
        return true;
    }
    if (!j.is_string() && !(j.is_object() && j.contains("$uid") && j["$uid"].is_number_unsigned()))
        return r.expected(kind(), j);
    const std::string ref =
        j.is_string() ? j.get<std::string>() : "@" + std::to_string(j["$uid"].get<uint64_t>());
    // A Transform is referred to through its object, so the callback steps from the object to its
    // transform. A null object leaves the reference empty and still counts as success.
    r.deferReference(ref, [&out](GameObject* go, std::string&) {
        out = go ? Ref<Transform>(&go->transform()) : Ref<Transform>();
        return true;
    });
    return true;
}

json FieldCodec<Ref<Transform>>::write(const Ref<Transform>& v, FieldWriter& w) {
    return w.reference(v ? &v->gameObject() : nullptr);
}

} // namespace engine
