#pragma once
// What the core knows of a component type: its name, which per-frame callbacks it overrides, its factory
// and its table of methods callable by name (SendMessage, InvokeRepeating, bound events). The field
// tables and their codecs live with the scene files (platform/data/registry.hpp), which also fills this
// method table when a type registers.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/core/component.hpp"

namespace engine {

struct MethodArg {
    enum class Kind { None, Int, String, Float, Bool };
    Kind kind = Kind::None;
    int i = 0;
    float f = 0;
    bool b = false;
    std::string s;
    static MethodArg none() { return {}; }
    static MethodArg ofInt(int v) {
        MethodArg a;
        a.kind = Kind::Int;
        a.i = v;
        return a;
    }
    static MethodArg ofString(std::string v) {
        MethodArg a;
        a.kind = Kind::String;
        a.s = std::move(v);
        return a;
    }
};
const char* methodArgKindName(MethodArg::Kind kind);

struct MethodInfo {
    MethodArg::Kind argKind = MethodArg::Kind::None;
    std::function<void(Component&, const MethodArg&)> call;
};

struct ComponentType {
    std::string name;
    std::type_index typeIndex{typeid(void)};
    uint32_t id = 0; // dense, in the order the types were first used: indexes per-type answer tables
    uint32_t callbacks = 0;
    const ComponentType* base = nullptr;
    std::function<std::unique_ptr<Component>()> factory; // empty for abstract or unregistered types
    std::map<std::string, MethodInfo, std::less<>> methods;
    // Answers a message (SendMessage) naming none of the methods, whatever its argument; true when this
    // component took it. Empty: such messages pass the type by.
    std::function<bool(Component&, std::string_view method)> otherMessage;
    // Set once the type has registered under its name; before that `name` is the demangled C++ name.
    bool registered = false;
    // Slot runners calling this type's callbacks directly, by CallbackPhase (null: through the virtual
    // call). Used only for components whose dynamic type is exactly this one.
    CallbackRunners::Run runners[4] = {};
    // Components of this type created so far (a type must register before its first instance).
    mutable uint64_t instances = 0;

    // Searches the type and then its registered bases.
    const MethodInfo* findMethod(std::string_view n) const;
    // The type's handler of other messages, or its nearest registered base's (null: none).
    const std::function<bool(Component&, std::string_view)>* findOtherMessage() const;
    bool isOrDerivesFrom(std::string_view typeName) const;
};

// Types by C++ type and by registered name.
class TypeRegistry {
public:
    static ComponentType& of(std::type_index ti, uint32_t callbacks, const char* fallbackName);
    static const ComponentType* find(std::string_view name);
    // Makes the type findable by its name. Asserts when another type already holds the name.
    static void add(ComponentType& type);
    static std::vector<const ComponentType*> all();
};

template <class T> ComponentType& typeOf() {
    static ComponentType& t = [&]() -> ComponentType& {
        ComponentType& type = TypeRegistry::of(typeid(T), callbackMaskOf<T>(), typeid(T).name());
        type.runners[0] = CallbackRunners::runnerOf<T, CallbackPhase::Update>();
        type.runners[1] = CallbackRunners::runnerOf<T, CallbackPhase::FixedUpdate>();
        type.runners[2] = CallbackRunners::runnerOf<T, CallbackPhase::LateUpdate>();
        type.runners[3] = CallbackRunners::runnerOf<T, CallbackPhase::OnGUI>();
        return type;
    }();
    return t;
}

// Calls a registered method by name with a matching argument; false (and an error line naming
// component and method) when the component has no such method or the argument kind differs.
bool callMethod(Component& c, std::string_view method, const MethodArg& arg, bool logMissing = true);
// The same for a method already looked up (repeating calls resolve their method once).
bool callMethod(Component& c, const MethodInfo& m, std::string_view method, const MethodArg& arg,
                bool logMissing = true);

} // namespace engine
