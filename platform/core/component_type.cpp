/*
 * Keeps one table of component types and answers lookups by C++ type, by registered name and by
 * method name. A type's record is made on its first request through of(), under its demangled
 * name; add() then makes it findable under whatever name it holds at that moment. Method lookups
 * and calls by name climb the base links from the component's own type. The tables have no lock,
 * so no thread may add types while another uses them.
 */
#include "platform/core/component_type.hpp"

#include <cassert>
#include <cstdlib>
#include <cxxabi.h>
#include <unordered_map>

#include "platform/core/log.hpp"

namespace engine {

namespace {
struct Registry {
    // Records are held by pointer, so a rehash never moves them: byName and the references of()
    // hands out stay valid.
    std::unordered_map<std::type_index, std::unique_ptr<ComponentType>> byType;
    std::map<std::string, ComponentType*, std::less<>> byName;
};
Registry& R() {
    static Registry r;
    return r;
}
std::string demangle(const char* name) {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && d ? d : name;
    std::free(d);
    // Keeps what follows the last "::", so engine::Door becomes Door.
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

ComponentType& TypeRegistry::of(std::type_index ti, uint32_t callbacks, const char* fallbackName) {
    auto& slot = R().byType[ti];
    if (!slot) {
        slot = std::make_unique<ComponentType>();
        slot->typeIndex = ti;
        // The lookup above already inserted the empty slot, so the size is one past the id: the
        // first type gets 0, the second 1.
        slot->id = static_cast<uint32_t>(R().byType.size() - 1);
        slot->callbacks = callbacks;
        slot->name = demangle(fallbackName);
    }
    return *slot;
}

const ComponentType* TypeRegistry::find(std::string_view name) {
    auto it = R().byName.find(name);
    return it == R().byName.end() ? nullptr : it->second;
}

void TypeRegistry::add(ComponentType& type) {
    auto& slot = R().byName[type.name];
    assert((!slot || slot == &type) && "two component types registered under one name");
    slot = &type;
    type.registered = true;
}

std::vector<const ComponentType*> TypeRegistry::all() {
    std::vector<const ComponentType*> out;
    for (auto& [n, t] : R().byName)
        out.push_back(t);
    return out;
}

const MethodInfo* ComponentType::findMethod(std::string_view n) const {
    // The nearest type wins, so a method registered on a derived type hides its base's of the same
    // name.
    for (const ComponentType* t = this; t; t = t->base) {
        auto it = t->methods.find(n);
        if (it != t->methods.end()) return &it->second;
    }
    return nullptr;
}

const std::function<bool(Component&, std::string_view)>* ComponentType::findOtherMessage() const {
    for (const ComponentType* t = this; t; t = t->base)
        if (t->otherMessage) return &t->otherMessage;
    return nullptr;
}

bool ComponentType::isOrDerivesFrom(std::string_view typeName) const {
    for (const ComponentType* t = this; t; t = t->base)
        if (t->name == typeName) return true;
    return false;
}

bool callMethod(Component& c, const MethodInfo& m, std::string_view method, const MethodArg& arg,
                bool logMissing) {
    // Kinds must match exactly, with no conversion: an Int passed to a Float method is refused
    // before the call runs.
    if (m.argKind != arg.kind) {
        if (logMissing)
            Debug::LogError(c.type().name + "." + std::string(method) + " takes " +
                            methodArgKindName(m.argKind) + ", called with " + methodArgKindName(arg.kind));
        return false;
    }
    m.call(c, arg);
    return true;
}

bool callMethod(Component& c, std::string_view method, const MethodArg& arg, bool logMissing) {
    const MethodInfo* m = c.type().findMethod(method);
    if (!m) {
        if (logMissing) Debug::LogError(c.type().name + " has no callable method " + std::string(method));
        return false;
    }
    return callMethod(c, *m, method, arg, logMissing);
}

} // namespace engine
