#pragma once
// Scene objects: name, tag, layer, active flag, one Transform and an ordered list of components.
// Objects are created through GameObject::Create (or the scene loader / Instantiate) and destroyed with
// Destroy (end of frame) or DestroyImmediate. Code holds Ref<GameObject> to keep a checked reference.
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/object.hpp"
#include "platform/core/transform.hpp"

namespace engine {

class Scene;
struct ComponentType;

class GameObject : public Object {
public:
    // Creates an active object at the root of the active scene (or under `parent`).
    static GameObject& Create(std::string name = "GameObject", GameObject* parent = nullptr);

    std::string name;
    std::string tag = "Untagged";

    int layer() const { return layer_; }
    void setLayer(int layer);
    bool CompareTag(std::string_view t) const { return tag == t; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Activation runs Awake (first time), OnEnable / OnDisable on this object and its children whose
    // hierarchy state changes, parents before children.
    void SetActive(bool value);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    GameObject* parentObject() const;
    Scene* scene() const { return scene_; }
    bool isPendingDestroy() const { return pendingDestroy_; }

    template <class T, class... Args> T& AddComponent(Args&&... args);
    // Adds a component of a registered type by its type name; null when unknown.
    Component* AddComponent(std::string_view typeName);
    template <class T> T* GetComponent() const;
    template <class T> std::vector<T*> GetComponents() const;
    // Calls fn(T&) for each live component that is a T, in order, without building a list (for the
    // per-frame passes).
    template <class T, class Fn> void forEachComponent(Fn&& fn) const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;
    // First component whose registered type (or one of its registered bases) has this name.
    Component* GetComponent(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Calls the registered method `method` on every component that has one (an optional int or string
    // argument). Returns whether any receiver was found; logs an error for none only when required.
    bool SendMessage(const std::string& method, bool requireReceiver = false);
    bool SendMessage(const std::string& method, int arg, bool requireReceiver = false);
    bool SendMessage(const std::string& method, const std::string& arg, bool requireReceiver = false);

    // '/'-separated path of names from the root.
    std::string path() const;

    // Finding. Only active objects are found; searches every loaded scene in creation order.
    static GameObject* Find(std::string_view nameOrPath);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
    // Finds an object by path including inactive ones (used by the headless script).
    static GameObject* FindByPathIncludingInactive(std::string_view path);

private:
    friend class World;
    friend class Transform;
    friend void DontDestroyOnLoad(GameObject& object);
    explicit GameObject(std::string n);
    void addComponentInternal(std::unique_ptr<Component> c, const ComponentType& type);
    void reparenting(GameObject* newParent);
    void hierarchyChanged(bool wasActiveInHierarchy);
    void setHierarchyActive(bool value);

    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    Scene* scene_ = nullptr;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool pendingDestroy_ = false;
    bool destroyed_ = false;
    bool dormant_ = false; // created in a batch that has not ended: no callbacks yet
    uint64_t activationEpoch_ = 0;
};

// Destruction. Destroy takes effect at the end of the frame; DestroyImmediate at once (callbacks run
// before the call returns). Destroying an object destroys its children and components.
void Destroy(GameObject* object);
void Destroy(Component* component);
void DestroyImmediate(GameObject* object);
void DestroyImmediate(Component* component);
// Moves the object's root into the persistent scene that survives scene loads.
void DontDestroyOnLoad(GameObject& object);

// First active object's component of this type in the loaded scenes (enabled or not).
template <class T> T* FindObjectOfType();
template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false);

} // namespace engine

#include "platform/core/game_object_impl.hpp"
