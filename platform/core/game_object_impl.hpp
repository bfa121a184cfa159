/*
 * Component lookups scan components_ in order, skip destroyed entries and match by dynamic_cast,
 * so asking for a base class also finds derived components. The child searches recurse through
 * transform_.children(), the parent search climbs through Transform::parent(), and the FindObject
 * functions apply the same lookup to objects handed over by World::forEachObject. Returned
 * pointers don't own anything; components_ does.
 */
#pragma once
// Template members of GameObject and Component (included by game_object.hpp).
#include "platform/core/component_type.hpp"
#include "platform/core/world.hpp"

namespace engine {

template <class T, class... Args> T& GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    // Taken before the move, because c is null once ownership has been handed over.
    T& ref = *c;
    addComponentInternal(std::move(c), typeOf<T>());
    return ref;
}

template <class T> T* GameObject::GetComponent() const {
    for (auto& c : components_)
        if (!c->destroyed_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T> std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (!c->destroyed_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T> T* GameObject::GetComponentInChildren(bool includeInactive) const {
    // An inactive object ends the search for its whole subtree, not just for itself.
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    // The object itself comes first, then its children depth first: everything below the first
    // child is tried before the second child.
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* child : transform_.children())
        if (auto* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T> std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy_) return out;
    for (T* t : GetComponents<T>())
        out.push_back(t);
    for (Transform* child : transform_.children())
        for (T* t : child->gameObject().GetComponentsInChildren<T>(includeInactive))
            out.push_back(t);
    return out;
}

template <class T> T* GameObject::GetComponentInParent() const {
    // Starts at this object's own transform, so its own component wins over an ancestor's. Active
    // state isn't checked on the way up.
    for (const Transform* t = &transform_; t; t = t->parent())
        if (auto* c = t->gameObject().GetComponent<T>()) return c;
    return nullptr;
}

template <class T> T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}
template <class T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}

template <class T> T* FindObjectOfType() {
    T* found = nullptr;
    World::forEachObject([&](GameObject& go) {
        // The callback can't stop the walk, so testing found keeps a later object from replacing
        // the first match.
        if (found || !go.activeInHierarchy()) return;
        found = go.GetComponent<T>();
    });
    return found;
}

template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    World::forEachObject([&](GameObject& go) {
        if (!includeInactive && !go.activeInHierarchy()) return;
        for (T* t : go.GetComponents<T>())
            out.push_back(t);
    });
    return out;
}

} // namespace engine
