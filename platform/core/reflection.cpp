/*
 * Keeps the component types known at run time and uses them to find and call methods by name.
 * TypeRegistry::of creates a type's entry, and add makes it visible to find and all. Event data is
 * checked against these entries when it is read: component and method names at once, the target
 * object later in a deferred callback. Event::Invoke looks the component up again for each call
 * and goes through callMethod, which compares argument kinds before it calls.
 */
#include "platform/core/reflection.hpp"

#include <cxxabi.h>
#include <limits>
#include <unordered_map>

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"

namespace engine {

namespace {
// `byType` owns the entries and `byName` points at them. The unique_ptr keeps a ComponentType at
// its address when the hash map grows, so pointers handed out by find and all stay valid.
struct Registry {
    std::unordered_map<std::type_index, std::unique_ptr<ComponentType>> byType;
    std::map<std::string, ComponentType*, std::less<>> byName;
};
Registry& R() {
    static Registry r;
    return r;
}
// Falls back to the raw name when demangling fails, then keeps what follows the last "::", so
// engine::Door becomes Door.
std::string demangle(const char* name) {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && d ? d : name;
    std::free(d);
    const auto colon = out.rfind("::");
    return colon == std::string::npos ? out : out.substr(colon + 2);
}
} // namespace

const char* methodArgKindName(MethodArg::Kind kind) {
    switch (kind) {
    case MethodArg::Kind::None:
        return "no argument";
    case MethodArg::Kind::Int:
        return "an int argument";
    case MethodArg::Kind::String:
        return "a string argument";
    case MethodArg::Kind::Float:
        return "a float argument";
    case MethodArg::Kind::Bool:
        return "a bool argument";
    }
    return "?";
}

// Callbacks and name are taken from the first call for a type; later calls return the same entry
// and ignore both arguments.
ComponentType& TypeRegistry::of(std::type_index ti, uint32_t callbacks, const char* fallbackName) {
    auto& slot = R().byType[ti];
    if (!slot) {
        slot = std::make_unique<ComponentType>();
        slot->typeIndex = ti;
        slot->callbacks = callbacks;
        slot->name = demangle(fallbackName);
    }
    return *slot;
}

const ComponentType* TypeRegistry::find(std::string_view name) {
    auto it = R().byName.find(name);
    return it == R().byName.end() ? nullptr : it->second;
}

// Keyed by the name at the time of the call; a second type with the same name replaces the first
// in lookups.
void TypeRegistry::add(ComponentType& type) {
    R().byName[type.name] = &type;
}

std::vector<const ComponentType*> TypeRegistry::all() {
    std::vector<const ComponentType*> out;
    for (auto& [n, t] : R().byName)
        out.push_back(t);
    return out;
}

const FieldInfo* ComponentType::findField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

// Walks from the derived type towards its bases, so a method redeclared in a derived type hides
// the base's.
const MethodInfo* ComponentType::findMethod(std::string_view n) const {
    for (const ComponentType* t = this; t; t = t->base) {
        auto it = t->methods.find(n);
        if (it != t->methods.end()) return &it->second;
    }
    return nullptr;
}

bool ComponentType::isOrDerivesFrom(std::string_view typeName) const {
    for (const ComponentType* t = this; t; t = t->base)
        if (t->name == typeName) return true;
    return false;
}

const GameObject* ownerOf(const Component* c) {
    return c ? &c->gameObject() : nullptr;
}

// The kinds must match exactly, with no conversion: an Int argument for a Float method is refused.
// False means that nothing was called; `logMissing` only decides whether the reason is logged.
bool callMethod(Component& c, std::string_view method, const MethodArg& arg, bool logMissing) {
    const MethodInfo* m = c.type().findMethod(method);
    if (!m) {
        if (logMissing) Debug::LogError(c.type().name + " has no callable method " + std::string(method));
        return false;
    }
    if (m->argKind != arg.kind) {
        if (logMissing)
            Debug::LogError(c.type().name + "." + std::string(method) + " takes " +
                            methodArgKindName(m->argKind) + ", called with " + methodArgKindName(arg.kind));
        return false;
    }
    m->call(c, arg);
    return true;
}

void Event::Invoke() const {
    // Copies: a handler may rebind the event or destroy its owner.
    const auto calls_ = calls;
    for (const auto& call : calls_) {
        GameObject* target = call.target.get();
        // A lost target or component skips this call only; the remaining calls and the listeners
        // still run.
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
    const auto listeners = listeners_;
    for (auto& fn : listeners)
        fn();
}

bool FieldCodec<Ref<GameObject>>::read(const json& j, Ref<GameObject>& out, FieldReader& r) {
    if (j.is_null()) {
        out.reset();
        return true;
    }
    if (!j.is_string() && !(j.is_object() && j.contains("$uid") && j["$uid"].is_number_unsigned()))
        return r.expected(kind(), j);
    // Both forms become one string for the lookup: {"$uid": 7} turns into "@7", while a string is
    // passed on unchanged.
    const std::string ref =
        j.is_string() ? j.get<std::string>() : "@" + std::to_string(j["$uid"].get<uint64_t>());
    // The callback holds a reference to `out`, so the field must stay at its address until
    // references are resolved. A null `go` is stored as an empty reference and isn't an error
    // here, unlike an event's target.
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
    // Sized up front because the deferred callbacks below hold references to elements, which
    // growing the vector would leave dangling. A rejected entry keeps its slot, so indices match
    // the JSON array.
    out.calls.resize(j.size());
    bool ok = true;
    for (size_t i = 0; i < j.size(); ++i) {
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
            // Two pops, one for the key and one for the entry's index pushed at the top of the
            // loop; without both, later errors would be reported under the wrong path.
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
            // The range is checked before the cast to int: 3 becomes an Int argument, while
            // 3000000000 and 2.5 are reported.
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
                                 // On failure `what` carries the expectation for the error
                                 // message. `target` is set only once the object is known to have
                                 // the component.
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
        // Only the two kinds that read accepts are written; for a method without an argument the
        // key is left out.
        if (c.arg.kind == MethodArg::Kind::Int) e["arg"] = c.arg.i;
        if (c.arg.kind == MethodArg::Kind::String) e["arg"] = c.arg.s;
        a.push_back(e);
    }
    return a;
}

} // namespace engine
