#pragma once
// The component registry of the scene files: each type's fields (name -> member, read and written
// through field codecs) and its callable methods. The scene loader, Instantiate, scene saving and bound
// events use it; the method table it fills is the core's (platform/core/component_type.hpp), which
// SendMessage and InvokeRepeating read.
//
//   void MyComponent::reflect(engine::TypeBuilder<MyComponent>& t) {
//       t.field("speed", &MyComponent::speed)          // metres per second
//        .field("target", &MyComponent::target)        // Ref<GameObject>, resolved after load
//        .field("follow", &MyComponent::follow)        // Ref<Transform>, "#player"
//        .method("btn_Play", &MyComponent::btn_Play);  // no, int or string argument
//   }
//   engine::registerType<MyComponent>("MyComponent");
//
// A type registers before its first component is created, and a base before the types that name it
// with base<B>() (both asserted in debug builds).
#include <cassert>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "platform/core/component_type.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/object.hpp"
#include "platform/core/transform.hpp"

namespace engine {

using json = nlohmann::json;

// What the loader offers a field while it is read. Implemented by the scene loader.
class FieldReader {
public:
    virtual ~FieldReader() = default;
    // Records an error "expected <what>" at the current JSON path; returns false for convenience.
    virtual bool expected(const std::string& what, const json& got) = 0;
    // Resolves an object reference ("#id", "#id/Child", "@<instance id>") after every object exists.
    // `assign` gets the object (or null for an explicit null) and returns false with `what` filled when
    // the object does not fit (for example lacks the wanted component).
    virtual void deferReference(const std::string& ref,
                                std::function<bool(GameObject*, std::string& what)> assign) = 0;
    // Checks and records an asset path under the content folder. Returns false (with an error
    // recorded) when the file does not exist.
    virtual bool assetPath(const std::string& path, const char* kind) = 0;
    // Current JSON path, for nested readers.
    virtual void push(const std::string& key) = 0;
    virtual void pop() = 0;
};

// Writes a live component's field values back to JSON (Instantiate of a live object, scene saving).
class FieldWriter {
public:
    virtual ~FieldWriter() = default;
    virtual json reference(const GameObject* target) = 0;
};

struct FieldInfo {
    std::string name;
    std::string kind;
    std::string heading; // the editor group this field opens (the inspector shows it above the field)
    std::function<bool(Component&, const json&, FieldReader&)> read;
    std::function<json(const Component&, FieldWriter&)> write;
};

// The field table of a type (empty until it registers fields). Inherited fields are copied in by
// TypeBuilder::base().
const std::vector<FieldInfo>& fieldsOf(const ComponentType& type);
const FieldInfo* findField(const ComponentType& type, std::string_view name);
std::vector<FieldInfo>& mutableFieldsOf(const ComponentType& type);

// Puts a check in front of a registered field's reader (right after registerType, before any file is
// read). `guard` sees the JSON value first; when it returns false, having recorded its error on the
// reader, the field is not read. Throws std::logic_error when the type has no such field.
void guardFieldReader(const ComponentType& type, std::string_view field,
                      std::function<bool(const json& value, FieldReader& r)> guard);
// The usual guard: a value `ok` refuses is reported as "expected <what>, got <value>" at the field's
// JSON path, the way a value of the wrong kind is.
void checkFieldValue(const ComponentType& type, std::string_view field,
                     std::function<bool(const json& value)> ok, std::string what);

// Bounds of content values with a physical meaning, beyond which a value can only be a mistake (and
// would play wrong: a zombie a light-year away, a clock that never ends). Shared by the game's loads
// and scene-check, which both read through the field codecs.
namespace limits {
constexpr double kCoordinate = 100000; // metres from the origin, each axis
constexpr double kScale = 10000;       // each axis of a local scale (not 0)
constexpr double kSpeed = 1000;        // metres per second
constexpr double kTurnRate = 36000;    // degrees per second
constexpr double kSeconds = 86400;     // a delay, an interval or a clip length
constexpr double kCount = 100000;      // objects or targets: the scene's object budget
} // namespace limits

// A check for checkFieldValue: a number (finite) in lo..hi; lo itself is refused when `loOpen`.
std::function<bool(const json&)> numberWithin(double lo, double hi, bool loOpen = false);
// A position as scene files give it: 3 numbers, each within limits::kCoordinate of 0.
bool isPositionValue(const json& j);
// A local scale: 3 numbers, each non-zero and within limits::kScale of 0.
bool isScaleValue(const json& j);

// ---- Field codecs ---------------------------------------------------------------------------------

// Enums are registered once with their names; fields accept the name or the number.
template <class E> struct EnumNames {
    static const std::vector<std::pair<std::string, int>>& values() {
        static std::vector<std::pair<std::string, int>> v;
        return v;
    }
};
template <class E> void registerEnum(std::vector<std::pair<std::string, int>> values) {
    const_cast<std::vector<std::pair<std::string, int>>&>(EnumNames<E>::values()) = std::move(values);
}

// Asset types provide: static constexpr const char* kAssetKind; static std::shared_ptr<T> load(path).
template <class T, class = void> struct IsAsset : std::false_type {};
template <class T> struct IsAsset<T, std::void_t<decltype(T::kAssetKind)>> : std::true_type {};

template <class T, class Enable = void> struct FieldCodec;

template <> struct FieldCodec<bool> {
    static const char* kind() { return "a boolean"; }
    static bool read(const json& j, bool& out, FieldReader& r) {
        if (!j.is_boolean()) return r.expected(kind(), j);
        out = j.get<bool>();
        return true;
    }
    static json write(const bool& v, FieldWriter&) { return v; }
};

template <class T> struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static const char* kind() { return "an integer"; }
    static bool read(const json& j, T& out, FieldReader& r) {
        if (j.is_number_integer()) {
            const auto v = j.get<long long>();
            if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
                v > static_cast<long long>(std::numeric_limits<T>::max()))
                return r.expected("an integer in range", j);
            out = static_cast<T>(v);
            return true;
        }
        if (j.is_number_unsigned()) {
            const auto v = j.get<unsigned long long>();
            if (v > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
                return r.expected("an integer in range", j);
            out = static_cast<T>(v);
            return true;
        }
        return r.expected(kind(), j);
    }
    static json write(const T& v, FieldWriter&) { return v; }
};

template <class T> struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static const char* kind() { return "a number"; }
    static bool read(const json& j, T& out, FieldReader& r) {
        if (!j.is_number()) return r.expected(kind(), j);
        out = j.get<T>();
        if (!std::isfinite(out)) return r.expected("a finite number", j);
        return true;
    }
    static json write(const T& v, FieldWriter&) { return v; }
};

template <> struct FieldCodec<std::string> {
    static const char* kind() { return "a string"; }
    static bool read(const json& j, std::string& out, FieldReader& r) {
        if (!j.is_string()) return r.expected(kind(), j);
        out = j.get<std::string>();
        return true;
    }
    static json write(const std::string& v, FieldWriter&) { return v; }
};

// Numbers beyond the float range (1e39) would be read as infinities: refused like any other non-number.
template <int N> bool readFloats(const json& j, float* out, FieldReader& r, const char* kind) {
    if (!j.is_array() || j.size() != N) return r.expected(kind, j);
    for (int i = 0; i < N; ++i) {
        if (!j[i].is_number()) return r.expected(kind, j);
        out[i] = j[i].get<float>();
        if (!std::isfinite(out[i])) return r.expected(std::string(kind) + " (each a finite float)", j);
    }
    return true;
}

template <> struct FieldCodec<glm::vec2> {
    static const char* kind() { return "an array of 2 numbers"; }
    static bool read(const json& j, glm::vec2& out, FieldReader& r) {
        return readFloats<2>(j, &out.x, r, kind());
    }
    static json write(const glm::vec2& v, FieldWriter&) { return json::array({v.x, v.y}); }
};
template <> struct FieldCodec<glm::vec3> {
    static const char* kind() { return "an array of 3 numbers"; }
    static bool read(const json& j, glm::vec3& out, FieldReader& r) {
        return readFloats<3>(j, &out.x, r, kind());
    }
    static json write(const glm::vec3& v, FieldWriter&) { return json::array({v.x, v.y, v.z}); }
};
template <> struct FieldCodec<glm::vec4> {
    static const char* kind() { return "an array of 4 numbers"; }
    static bool read(const json& j, glm::vec4& out, FieldReader& r) {
        return readFloats<4>(j, &out.x, r, kind());
    }
    static json write(const glm::vec4& v, FieldWriter&) { return json::array({v.x, v.y, v.z, v.w}); }
};

// Rotations are written as Euler angles in degrees.
template <> struct FieldCodec<glm::quat> {
    static const char* kind() { return "an array of 3 Euler angles in degrees"; }
    static bool read(const json& j, glm::quat& out, FieldReader& r) {
        glm::vec3 e;
        if (!readFloats<3>(j, &e.x, r, kind())) return false;
        out = quatFromEuler(e);
        return true;
    }
    static json write(const glm::quat& q, FieldWriter&) {
        auto e = eulerFromQuat(q);
        return json::array({e.x, e.y, e.z});
    }
};

template <class E> struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static const char* kind() { return "an enum name or number"; }
    static bool read(const json& j, E& out, FieldReader& r) {
        const auto& names = EnumNames<E>::values();
        if (j.is_number_integer()) {
            const long long wide = j.get<long long>();
            if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
                return r.expected(expectedNames(), j);
            const int v = static_cast<int>(wide);
            if (!names.empty()) {
                bool known = false;
                for (auto& [n, value] : names)
                    known = known || value == v;
                if (!known) return r.expected(expectedNames(), j);
            }
            out = static_cast<E>(v);
            return true;
        }
        if (j.is_string()) {
            for (auto& [n, value] : names)
                if (n == j.get<std::string>()) {
                    out = static_cast<E>(value);
                    return true;
                }
        }
        return r.expected(expectedNames(), j);
    }
    static json write(const E& v, FieldWriter&) {
        for (auto& [n, value] : EnumNames<E>::values())
            if (value == static_cast<int>(v)) return n;
        return static_cast<int>(v);
    }
    static std::string expectedNames() {
        std::string s = "one of";
        for (auto& [n, value] : EnumNames<E>::values())
            s += " " + n;
        return EnumNames<E>::values().empty() ? std::string(kind()) : s + " (or its number)";
    }
};

// Enums whose numbers outside the names have a meaning of their own: a scene file may give any 32-bit
// integer for them (or a name), and the number is kept as it stands. A specialization of OpenEnum says
// what the value is and what a number without a name does; a FieldCodec specialization deriving from
// OpenEnumCodec makes the enum open:
//   template <> struct OpenEnum<Mode> { static constexpr const char* type = "mode", *meaning = "..."; };
//   template <> struct FieldCodec<Mode> : OpenEnumCodec<Mode> {};
// When the names are numbered ("Mission1".."Mission6"), OpenEnum may also give that stem as `numbered`:
// a name of the stem with a number outside the names ("Mission7") then continues the numbering (one past
// Mission6) and is taken like that number, with the same warning; any other unknown name stays refused.
template <class E> struct OpenEnum;

// Logged (as a warning, once per read) when a scene gives an open enum a number without a name:
// "<type> <n> is none of <names>: <meaning>", or "<type> "<given>" (<n>) is none of ..." for a numbered
// name past the names. scene-check shows it without refusing the file.
void warnUnnamedValue(const char* type, int value, const std::vector<std::pair<std::string, int>>& names,
                      const char* meaning, const std::string& given = "");

// The value of `text` as "<stem><decimal number>" in the numbering of `names` (the first name of that
// form fixes where the numbers start); nothing when it is not of that form, has a leading zero or leaves
// the 32-bit range.
std::optional<int> numberedEnumValue(const std::string& text, const char* stem,
                                     const std::vector<std::pair<std::string, int>>& names);

template <class E> struct OpenEnumCodec {
    static const char* kind() { return "an enum name or any integer"; }
    static bool read(const json& j, E& out, FieldReader& r) {
        const auto& names = EnumNames<E>::values();
        if (j.is_number_integer()) {
            const long long wide = j.get<long long>();
            if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
                return r.expected(expectedNames(), j);
            const int v = static_cast<int>(wide);
            bool known = false;
            for (const auto& [n, value] : names)
                known = known || value == v;
            if (!known) warnUnnamedValue(OpenEnum<E>::type, v, names, OpenEnum<E>::meaning);
            out = static_cast<E>(v);
            return true;
        }
        if (j.is_string()) {
            const std::string& text = j.get_ref<const std::string&>();
            for (const auto& [n, value] : names)
                if (n == text) {
                    out = static_cast<E>(value);
                    return true;
                }
            if constexpr (requires { OpenEnum<E>::numbered; })
                if (auto v = numberedEnumValue(text, OpenEnum<E>::numbered, names)) {
                    warnUnnamedValue(OpenEnum<E>::type, *v, names, OpenEnum<E>::meaning, text);
                    out = static_cast<E>(*v);
                    return true;
                }
        }
        return r.expected(expectedNames(), j);
    }
    static json write(const E& v, FieldWriter&) {
        for (const auto& [n, value] : EnumNames<E>::values())
            if (value == static_cast<int>(v)) return n;
        return static_cast<int>(v);
    }
    static std::string expectedNames() {
        std::string s = "one of";
        for (const auto& [n, value] : EnumNames<E>::values())
            s += " " + n;
        if constexpr (requires { OpenEnum<E>::numbered; })
            s += ", " + std::string(OpenEnum<E>::numbered) + "<number>";
        return s + " or any 32-bit integer";
    }
};

template <> struct FieldCodec<Ref<GameObject>> {
    static const char* kind() { return "an object reference \"#id\" or null"; }
    static bool read(const json& j, Ref<GameObject>& out, FieldReader& r);
    static json write(const Ref<GameObject>& v, FieldWriter& w);
};

const GameObject* ownerOf(const Component* c);

template <class T> struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static const char* kind() { return "a component reference \"#id\" or null"; }
    static bool read(const json& j, Ref<T>& out, FieldReader& r);
    static json write(const Ref<T>& v, FieldWriter& w) { return w.reference(v ? ownerOf(v.get()) : nullptr); }
};

// A transform field names its object ("#player"); the reference is to that object's Transform.
template <> struct FieldCodec<Ref<Transform>> {
    static const char* kind() { return "a transform reference \"#id\" or null"; }
    static bool read(const json& j, Ref<Transform>& out, FieldReader& r);
    static json write(const Ref<Transform>& v, FieldWriter& w);
};

template <class A> struct FieldCodec<std::shared_ptr<A>, std::enable_if_t<IsAsset<A>::value>> {
    static const char* kind() { return "an asset path or null"; }
    static bool read(const json& j, std::shared_ptr<A>& out, FieldReader& r) {
        if (j.is_null()) {
            out.reset();
            return true;
        }
        if (!j.is_string()) return r.expected(std::string("a path to a ") + A::kAssetKind, j);
        const std::string path = j.get<std::string>();
        if (!r.assetPath(path, A::kAssetKind)) return false;
        out = A::load(path);
        if (!out) return r.expected(std::string("a readable ") + A::kAssetKind, j);
        return true;
    }
    static json write(const std::shared_ptr<A>& v, FieldWriter&) { return v ? json(v->path) : json(nullptr); }
};

template <class X> struct FieldCodec<std::vector<X>> {
    static const char* kind() { return "an array"; }
    static bool read(const json& j, std::vector<X>& out, FieldReader& r) {
        if (!j.is_array()) return r.expected(std::string("an array of ") + FieldCodec<X>::kind(), j);
        out.clear();
        out.resize(j.size());
        bool ok = true;
        for (size_t i = 0; i < j.size(); ++i) {
            r.push(std::to_string(i));
            ok = readElement(j[i], out, i, r) && ok;
            r.pop();
        }
        return ok;
    }
    static json write(const std::vector<X>& v, FieldWriter& w) {
        json a = json::array();
        for (auto& x : v)
            a.push_back(FieldCodec<X>::write(x, w));
        return a;
    }

private:
    // References resolve later: keep the element slot by index, since the vector may not move again.
    static bool readElement(const json& j, std::vector<X>& out, size_t i, FieldReader& r) {
        return FieldCodec<X>::read(j, out[i], r);
    }
};

// ---- Registration ---------------------------------------------------------------------------------

template <class T> class TypeBuilder {
public:
    explicit TypeBuilder(ComponentType& t) : type_(t) {}

    template <class M> TypeBuilder& field(const std::string& name, M T::*member) {
        FieldInfo f;
        f.name = name;
        f.kind = FieldCodec<M>::kind();
        f.read = [member](Component& c, const json& j, FieldReader& r) {
            return FieldCodec<M>::read(j, static_cast<T&>(c).*member, r);
        };
        f.write = [member](const Component& c, FieldWriter& w) {
            return FieldCodec<M>::write(static_cast<const T&>(c).*member, w);
        };
        replaceOrAdd(std::move(f));
        return *this;
    }
    // A field with custom accessors (for example the `enabled` flag).
    template <class M>
    TypeBuilder& property(const std::string& name, std::function<M(const T&)> get,
                          std::function<void(T&, M)> set) {
        FieldInfo f;
        f.name = name;
        f.kind = FieldCodec<M>::kind();
        f.read = [set](Component& c, const json& j, FieldReader& r) {
            M v{};
            if (!FieldCodec<M>::read(j, v, r)) return false;
            set(static_cast<T&>(c), v);
            return true;
        };
        f.write = [get](const Component& c, FieldWriter& w) {
            return FieldCodec<M>::write(get(static_cast<const T&>(c)), w);
        };
        replaceOrAdd(std::move(f));
        return *this;
    }

    template <class C> TypeBuilder& method(const std::string& name, void (C::*fn)()) {
        type_.methods[name] = {MethodArg::Kind::None,
                               [fn](Component& c, const MethodArg&) { (static_cast<T&>(c).*fn)(); }};
        return *this;
    }
    template <class C> TypeBuilder& method(const std::string& name, void (C::*fn)(int)) {
        type_.methods[name] = {MethodArg::Kind::Int,
                               [fn](Component& c, const MethodArg& a) { (static_cast<T&>(c).*fn)(a.i); }};
        return *this;
    }
    template <class C> TypeBuilder& method(const std::string& name, void (C::*fn)(std::string)) {
        type_.methods[name] = {MethodArg::Kind::String,
                               [fn](Component& c, const MethodArg& a) { (static_cast<T&>(c).*fn)(a.s); }};
        return *this;
    }
    template <class C> TypeBuilder& method(const std::string& name, void (C::*fn)(const std::string&)) {
        type_.methods[name] = {MethodArg::Kind::String,
                               [fn](Component& c, const MethodArg& a) { (static_cast<T&>(c).*fn)(a.s); }};
        return *this;
    }
    // Answers messages that name none of the registered methods: `fn` gets the message's name (its
    // argument is ignored) and says whether the component took it.
    template <class C> TypeBuilder& otherMessages(bool (C::*fn)(std::string_view)) {
        type_.otherMessage = [fn](Component& c, std::string_view name) {
            return (static_cast<T&>(c).*fn)(name);
        };
        return *this;
    }
    // The editor heading of the group that the next field opens (fields after it belong to it too).
    TypeBuilder& heading(std::string text) {
        heading_ = std::move(text);
        return *this;
    }
    // Inherits the registered fields and methods of a base class (which must be registered first).
    template <class B> TypeBuilder& base() {
        static_assert(std::is_base_of_v<B, T>);
        const ComponentType& b = typeOf<B>();
        assert(b.registered && "a base type registers before the types that derive from it");
        type_.base = &b;
        for (auto& f : fieldsOf(b))
            replaceOrAdd(f);
        return *this;
    }

private:
    void replaceOrAdd(FieldInfo f) {
        // "type" names the component itself in scene files; a field of that name could never be set.
        if (f.name == "type") throw std::logic_error(type_.name + ": a field may not be called \"type\"");
        if (!heading_.empty()) f.heading = std::move(heading_);
        heading_.clear();
        auto& fields = mutableFieldsOf(type_);
        for (auto& existing : fields)
            if (existing.name == f.name) {
                existing = std::move(f);
                return;
            }
        fields.push_back(std::move(f));
    }
    ComponentType& type_;
    std::string heading_;
};

// Registers T under `name`: its factory, and whatever T::reflect adds (when T declares it).
template <class T> ComponentType& registerType(const std::string& name) {
    ComponentType& t = typeOf<T>();
    // Components created before their type registered carry the C++ name and no fields.
    assert((t.registered || t.instances == 0) && "a component type registers before its first instance");
    assert((!t.registered || t.name == name) && "a component type registers under one name");
    t.name = name;
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
        t.factory = [] { return std::unique_ptr<Component>(new T()); };
    TypeBuilder<T> b(t);
    b.property("enabled", std::function<bool(const T&)>([](const T& c) { return c.enabled(); }),
               std::function<void(T&, bool)>([](T& c, bool v) { c.setEnabled(v); }));
    if constexpr (requires { T::reflect(b); }) T::reflect(b);
    TypeRegistry::add(t);
    return t;
}

// A list of calls bound in the scene file (button onClick and similar), plus listeners added in code.
struct PersistentCall {
    Ref<GameObject> target;
    std::string component; // registered type name
    std::string method;
    MethodArg arg;
};

class Event {
public:
    std::vector<PersistentCall> calls;
    // Listeners may be added or removed while the event runs: one added runs from the next Invoke, and
    // RemoveAllListeners takes effect when the running Invoke ends (the rest of that walk is skipped).
    void AddListener(std::function<void()> fn);
    void RemoveAllListeners();
    // Calls the bound methods in order, then the listeners, without copying either list. A bound target
    // that no longer exists or lacks the component is skipped with a log line. A handler may destroy
    // objects (memory stays until the end of the frame) but must not edit `calls` of the event that is
    // calling it.
    void Invoke() const;
    size_t listenerCount() const { return cleared_ ? 0 : listeners_.size(); }

private:
    // A deque keeps running listeners in place while others are appended.
    std::deque<std::function<void()>> listeners_;
    mutable int invoking_ = 0;
    mutable bool cleared_ = false;
};

template <> struct FieldCodec<Event> {
    static const char* kind() { return "an array of {target, component, method[, arg]}"; }
    static bool read(const json& j, Event& out, FieldReader& r);
    static json write(const Event& v, FieldWriter& w);
};

template <class T>
bool FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>>::read(const json& j, Ref<T>& out,
                                                                                 FieldReader& r) {
    if (j.is_null()) {
        out.reset();
        return true;
    }
    if (!j.is_string() && !(j.is_object() && j.contains("$uid"))) return r.expected(kind(), j);
    const std::string ref =
        j.is_string() ? j.get<std::string>() : "@" + std::to_string(j["$uid"].get<uint64_t>());
    r.deferReference(ref, [&out](GameObject* go, std::string& what) {
        if (!go) {
            out.reset();
            return true;
        }
        T* c = go->GetComponent<T>();
        if (!c) {
            what = "an object with a " + typeOf<T>().name + " component";
            return false;
        }
        out = Ref<T>(c);
        return true;
    });
    return true;
}

} // namespace engine
