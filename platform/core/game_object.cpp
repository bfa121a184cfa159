/*
 * Keeps the object tree's derived state in step with its changes: whether each object is active in
 * the hierarchy, which scene it belongs to and which components it owns. Activation, reparenting
 * and new components end in calls to World, which may run user callbacks, so state is written
 * before those calls and read again after them. Lookups by name, path or tag scan the World's
 * objects, and destruction is passed on to World. Component's enable switch follows the same
 * pattern at the end.
 */
#include "platform/core/game_object.hpp"

#include <cassert>

#include "platform/core/log.hpp"
#include "platform/core/misuse.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/world.hpp"

namespace engine {

GameObject::GameObject(std::string n) : name(std::move(n)), transform_(*this) {}

GameObject& GameObject::Create(std::string name, GameObject* parent) {
    return World::createObject(std::move(name), parent, SceneManager::GetActiveScene());
}

void GameObject::setLayer(int layer) {
    if (!refuseUnless(layer >= 0 && layer < LayerMask::kCount, [&] {
            return "Layer " + std::to_string(layer) + " of '" + name + "' is out of range (0 to 31)";
        }))
        return;
    if (layer == layer_) return;
    layer_ = layer;
    if (!transform_.listeners_.empty()) transform_.notify(TransformChange::LayerChanged);
}

GameObject* GameObject::parentObject() const {
    return transform_.parent() ? &transform_.parent()->gameObject() : nullptr;
}

void GameObject::SetActive(bool value) {
    if (destroyed_ || activeSelf_ == value) return;
    activeSelf_ = value;
    const GameObject* p = parentObject();
    // An object is active in the hierarchy only if its own flag and its parent's hierarchy state
    // are both on. Switching on a child of an inactive parent therefore just records the flag, and
    // callbacks wait until the parent is activated.
    const bool hier = value && (!p || p->activeInHierarchy_);
    if (hier != activeInHierarchy_) setHierarchyActive(hier);
}

// Recurses from parent to children. The new state is stored before World is told, so callbacks
// already see it. A dormant object being deactivated is not reported to World.
void GameObject::setHierarchyActive(bool value) {
    activeInHierarchy_ = value;
    if (value)
        World::wake(*this);
    else if (!dormant_)
        World::onObjectDeactivated(*this);
    // Children copied: callbacks may reparent or destroy.
    auto children = transform_.children();
    for (Transform* t : children) {
        GameObject& c = t->gameObject();
        // A child switched off by its own flag is already inactive along with its subtree, so the
        // walk doesn't descend into it.
        if (c.destroyed_ || !c.activeSelf_) continue;
        // A callback above may have changed our state again; follow the current one.
        if (c.activeInHierarchy_ != activeInHierarchy_) c.setHierarchyActive(activeInHierarchy_);
    }
}

// Gives the whole moved subtree the scene of its new parent. An object detached to the root goes
// to the active scene, except that one already in the persistent scene stays there; otherwise
// detaching it would end its survival across scene loads.
void GameObject::reparenting(GameObject* newParent) {
    Scene* target = newParent ? newParent->scene_ : SceneManager::GetActiveScene();
    if (!newParent && scene_ && scene_->isPersistent()) target = scene_;
    std::vector<Transform*> stack{&transform_};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        t->gameObject().scene_ = target;
        for (Transform* c : t->children())
            stack.push_back(c);
    }
}

// The caller passes the hierarchy state from before the move; callbacks run only if the new parent
// changes it. Moving an active object between two active parents triggers nothing.
void GameObject::hierarchyChanged(bool wasActive) {
    const GameObject* p = parentObject();
    const bool now = activeSelf_ && (!p || p->activeInHierarchy_);
    if (now != wasActive) setHierarchyActive(now);
}

void GameObject::addComponentInternal(std::unique_ptr<Component> c, const ComponentType& type) {
    Component& ref = *c;
    // Type lookups (GetComponent<T>) answer by the stored type: it must be the object's own.
    assert(std::type_index(typeid(ref)) == type.typeIndex && "a component stored under another type");
    // The back pointers, type and callbacks must be set, and the component stored in the list,
    // before World hears of it, because waking may run its callbacks. The reference stays valid
    // through push_back since only the owning pointer moves.
    ref.gameObject_ = this;
    ref.transform_ = &transform_;
    ref.type_ = &type;
    ref.callbacks_ = type.callbacks;
    ++type.instances;
    components_.push_back(std::move(c));
    World::registerComponent(ref);
    if (activeInHierarchy_ && !dormant_) World::wake(*this);
}

Component* GameObject::AddComponent(std::string_view typeName) {
    const ComponentType* t = TypeRegistry::find(typeName);
    if (!t || !t->factory) return nullptr;
    auto c = t->factory();
    // Taken before the move, which leaves c empty.
    Component* raw = c.get();
    addComponentInternal(std::move(c), *t);
    return raw;
}

Component* GameObject::GetComponent(std::string_view typeName) const {
    for (auto& c : components_)
        if (c && !c->destroyed_ && c->type().isOrDerivesFrom(typeName)) return c.get();
    return nullptr;
}

namespace {
// Offers the message to each live component in order. A registered method is preferred; the type's
// other-message handler is tried only when there is none, and it receives no argument. The size is
// read again on each turn, so a component appended by a receiver gets the message too.
bool send(GameObject& go, const std::string& method, const MethodArg& arg, bool require) {
    bool found = false;
    // Index loop: a receiver may add components.
    for (size_t i = 0; i < go.components().size(); ++i) {
        Component* c = go.components()[i].get();
        if (!c || !c->alive()) continue;
        const MethodInfo* m = c->type().findMethod(method);
        if (m) {
            found = true;
            callMethod(*c, method, arg);
        } else if (auto* other = c->type().findOtherMessage(); other && (*other)(*c, method)) {
            found = true;
        }
    }
    if (!found && require) Debug::LogError("SendMessage " + method + " has no receiver on '" + go.name + "'");
    return found;
}
} // namespace

bool GameObject::SendMessage(const std::string& method, bool requireReceiver) {
    return send(*this, method, MethodArg::none(), requireReceiver);
}
bool GameObject::SendMessage(const std::string& method, int arg, bool requireReceiver) {
    return send(*this, method, MethodArg::ofInt(arg), requireReceiver);
}
bool GameObject::SendMessage(const std::string& method, const std::string& arg, bool requireReceiver) {
    return send(*this, method, MethodArg::ofString(arg), requireReceiver);
}

// Built from the leaf upwards by prepending: for C under B under A, p goes from "C" to "B/C" to
// "A/B/C".
std::string GameObject::path() const {
    std::string p = name;
    for (const Transform* t = transform_.parent(); t; t = t->parent())
        p = t->gameObject().name + "/" + p;
    return p;
}

namespace {
// Only root objects can match the first name. For "A/B/C" a root named "A" is asked to find "B/C";
// if that fails, found stays null and the next root named "A" is tried. The visit can't be cut
// short from inside, so the found test makes the first match win.
GameObject* findPath(std::string_view path, bool includeInactive) {
    const auto slash = path.find('/');
    const std::string_view rootName = path.substr(0, slash);
    GameObject* found = nullptr;
    World::forEachObject([&](GameObject& go) {
        if (found || go.transform().parent() || go.name != rootName) return;
        if (!includeInactive && !go.activeInHierarchy()) return;
        if (slash == std::string_view::npos) {
            found = &go;
            return;
        }
        Transform* t = go.transform().Find(path.substr(slash + 1));
        if (t && (includeInactive || t->gameObject().activeInHierarchy())) found = &t->gameObject();
    });
    return found;
}
} // namespace

GameObject* GameObject::Find(std::string_view nameOrPath) {
    // A plain name matches an object at any depth, while a name with a slash is read as a path
    // that starts at a root.
    if (nameOrPath.find('/') != std::string_view::npos) return findPath(nameOrPath, false);
    GameObject* found = nullptr;
    World::forEachObject([&](GameObject& go) {
        if (!found && go.activeInHierarchy() && go.name == nameOrPath) found = &go;
    });
    return found;
}

GameObject* GameObject::FindByPathIncludingInactive(std::string_view path) {
    return findPath(path, true);
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    GameObject* found = nullptr;
    World::forEachObject([&](GameObject& go) {
        if (!found && go.activeInHierarchy() && go.tag == tag) found = &go;
    });
    return found;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    World::forEachObject([&](GameObject& go) {
        if (go.activeInHierarchy() && go.tag == tag) out.push_back(&go);
    });
    return out;
}

void Destroy(GameObject* object) {
    if (object) World::destroyLater(*object);
}
void Destroy(Component* component) {
    if (component) World::destroyLater(*component);
}
void DestroyImmediate(GameObject* object) {
    if (object) World::destroyNow(*object);
}
void DestroyImmediate(Component* component) {
    if (component) World::destroyNow(*component);
}

void DontDestroyOnLoad(GameObject& object) {
    // Starts from the root, so calling this on a child keeps its parents and siblings as well.
    // Every object in the tree is given the new scene, since each stores its own scene pointer.
    Transform& root = object.transform().root();
    std::vector<Transform*> stack{&root};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        t->gameObject().scene_ = &SceneManager::persistentScene();
        for (Transform* c : t->children())
            stack.push_back(c);
    }
}

// ---- Component ----

const std::string& Component::name() const {
    return gameObject_->name;
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && gameObject_->activeInHierarchy() && awoken_;
}

void Component::setEnabled(bool value) {
    if (enabled_ == value || destroyed_) return;
    enabled_ = value;
    // Before Awake or under an inactive object only the flag changes, with no callback run here.
    if (!awoken_ || !gameObject_->activeInHierarchy()) return;
    // Like every callback, an exception is logged and does not reach the caller.
    guardCallback(*this, value ? "OnEnable" : "OnDisable", [&] {
        // enabledCalled_ keeps the two callbacks paired: OnEnable is skipped if it is already set,
        // OnDisable if it is not. World is told first in both directions.
        if (value && !enabledCalled_) {
            World::componentEnabled(*this);
            OnEnable();
        } else if (!value && enabledCalled_) {
            World::componentDisabled(*this);
            OnDisable();
        }
    });
}

} // namespace engine
