#pragma once
// Position, rotation and scale of a GameObject relative to its parent, with the world values derived.
// Conventions: +X right, +Y up, +Z forward; Euler angles in degrees, applied Z, then X, then Y
// (roll, pitch, yaw), so yaw never tilts the horizon. Every GameObject owns exactly one Transform.
//
// The local-to-world matrix, the world position and the world rotation are cached: a change marks the
// transform and its subtree dirty, and a read recomputes only what is dirty (up the parent chain). Each
// change also bumps changeCount() of every transform whose world pose it affects and tells their listeners,
// so a physics body or a renderer syncs only what moved.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class GameObject;
struct LifeToken;

enum class Space { Self, World };

class Transform;

// What changed: Moved (the world pose of this transform changed: its own local values or an ancestor's,
// or the parent change of an ancestor), Reparented (this transform's own parent changed), LayerChanged
// (its object's layer).
enum class TransformChange { Moved, Reparented, LayerChanged };

// Told synchronously, on the main thread, at the moment of the change. A listener must not add or remove
// listeners of other transforms from the callback; removing itself is allowed.
struct TransformListener {
    virtual ~TransformListener() = default;
    virtual void onTransformChanged(Transform& transform, TransformChange change) = 0;
};

glm::quat quatFromEuler(const glm::vec3& degrees);
// Angles in [0, 360).
glm::vec3 eulerFromQuat(const glm::quat& q);

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}

    GameObject& gameObject() const { return *owner_; }
    // A transform lives and dies with its object; Ref<Transform> tests false once the object is gone.
    const std::shared_ptr<LifeToken>& lifeToken() const;

    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    void setLocalPosition(const glm::vec3& p) {
        localPosition_ = p;
        moved();
    }
    void setLocalRotation(const glm::quat& q) {
        localRotation_ = glm::normalize(q);
        moved();
    }
    void setLocalScale(const glm::vec3& s) {
        localScale_ = s;
        moved();
    }
    glm::vec3 localEulerAngles() const { return eulerFromQuat(localRotation_); }
    void setLocalEulerAngles(const glm::vec3& deg) { setLocalRotation(quatFromEuler(deg)); }

    // Valid until the next change of this transform or an ancestor (copy it to keep it).
    const glm::vec3& position() const {
        if (!parent_) return localPosition_;
        if (dirty_) refresh();
        return worldPosition_;
    }
    void setPosition(const glm::vec3& world) {
        if (parent_) return setPositionUnderParent(world);
        localPosition_ = world;
        moved();
    }
    glm::quat rotation() const {
        if (!parent_) return localRotation_;
        if (dirty_) refresh();
        return worldRotation_;
    }
    void setRotation(const glm::quat& world);
    glm::vec3 eulerAngles() const { return eulerFromQuat(rotation()); }
    void setEulerAngles(const glm::vec3& deg) { setRotation(quatFromEuler(deg)); }
    glm::vec3 lossyScale() const;

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }

    // Rotates by Euler angles about the own axes (Self) or the world axes (World).
    void Rotate(const glm::vec3& degrees, Space space = Space::Self);
    void Translate(const glm::vec3& delta, Space space = Space::Self);
    void LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp = glm::vec3(0, 1, 0));

    glm::mat4 localMatrix() const;
    // Cached; valid until the next change of this transform or an ancestor.
    const glm::mat4& localToWorldMatrix() const {
        if (dirty_) refresh();
        return world_;
    }
    const glm::mat4& worldToLocalMatrix() const;
    glm::vec3 TransformPoint(const glm::vec3& local) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
    glm::vec3 TransformDirection(const glm::vec3& local) const { return rotation() * local; }

    Transform* parent() const { return parent_; }
    // Keeps the world pose when worldPositionStays is true. Refuses cycles (returns false).
    bool SetParent(Transform* newParent, bool worldPositionStays = true);
    size_t childCount() const { return children_.size(); }
    Transform* GetChild(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
    const std::vector<Transform*>& children() const { return children_; }
    size_t siblingIndex() const;
    Transform& root();
    // Child by name, or a path of names separated by '/'. Inactive children are found too.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& other) const;

    // Bumped each time this transform's world pose changes (its own change, an ancestor's, or a parent
    // change of it or an ancestor). Compare with a remembered value to see whether anything moved.
    uint64_t changeCount() const { return changeCount_; }
    // A listener is told of every change until removed (adding one twice tells it twice). The caller
    // removes it before either side is destroyed.
    void addListener(TransformListener* listener);
    void removeListener(TransformListener* listener);

private:
    friend class GameObject;
    friend class World;
    void detachFromParent();
    void attachTo(Transform* parent);
    void refresh() const;
    void moved() {
        if (!fanOut_) { // a leaf nobody listens to: only its own state
            dirty_ = inverseDirty_ = true;
            ++changeCount_;
        } else {
            changed(TransformChange::Moved);
        }
    }
    void updateFanOut() { fanOut_ = !children_.empty() || !listeners_.empty(); }
    void setPositionUnderParent(const glm::vec3& world);
    // Marks this transform and its subtree dirty, bumps their counters and tells their listeners (this
    // one `change`, the ones below Moved).
    void changed(TransformChange change);
    void notify(TransformChange change);

    // What a position read or write of a root touches comes first, within 32 bytes.
    Transform* parent_ = nullptr;
    uint64_t changeCount_ = 0;
    glm::vec3 localPosition_{0.0f};
    mutable bool dirty_ = true;
    mutable bool inverseDirty_ = true;
    bool fanOut_ = false;   // has children or listeners: a change must walk further than this transform
    uint8_t notifying_ = 0; // > 0 while listeners are told: removal only clears the slot
    bool listenerRemoved_ = false;
    GameObject* owner_;
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    std::vector<Transform*> children_;
    std::vector<TransformListener*> listeners_;
    mutable glm::quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    mutable glm::vec3 worldPosition_{0.0f}; // world_'s translation, for position() of a child
    mutable glm::mat4 world_{1.0f};
    mutable glm::mat4 worldInverse_{1.0f};
};

} // namespace engine
