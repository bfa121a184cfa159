/*
 * Derives world poses from local values and carries changes down the transform tree. Setters work
 * in local space: a world value is first converted through the parent, then stored and announced
 * through moved() or changed(). Reads go the other way, with refresh() asking the parent for its
 * matrix first, so one read brings stale ancestors up to date. Code that relinks parents has to
 * mark the caches dirty itself, since they depend on the parent.
 */
#include "platform/core/transform.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/game_object.hpp"

namespace engine {

glm::quat quatFromEuler(const glm::vec3& deg) {
    const glm::vec3 r = glm::radians(deg);
    return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
           glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

// Undoes quatFromEuler, so the matrix elements read here hold only for that multiplication order.
glm::vec3 eulerFromQuat(const glm::quat& q) {
    // Rotation matrix of R = Ry * Rx * Rz; glm indexes [column][row].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // Rounding can push the sine just past 1, where asin would give NaN.
    const float sx = std::clamp(-m[2][1], -1.0f, 1.0f);
    float x = std::asin(sx), y, z;
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Near a pitch of 90 or -90 degrees, yaw and roll turn about the same axis, so yaw takes
        // the whole turn: (90, 50, 20) comes back as (90, 30, 0).
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    auto wrap = [](float radians) {
        float d = glm::degrees(radians);
        d = std::fmod(d, 360.0f);
        if (d < 0) d += 360.0f;
        // A tiny negative angle such as -0.0001 would end up just under 360; it becomes 0 instead.
        if (d >= 359.9995f) d = 0.0f;
        return d;
    };
    return {wrap(x), wrap(y), wrap(z)};
}

const std::shared_ptr<LifeToken>& Transform::lifeToken() const {
    return owner_->lifeToken();
}

glm::mat4 Transform::localMatrix() const {
    // Translation x rotation x scale, written out: the rotation's columns scaled, the position last.
    const glm::mat3 r = glm::mat3_cast(localRotation_);
    return glm::mat4(glm::vec4(r[0] * localScale_.x, 0.0f), glm::vec4(r[1] * localScale_.y, 0.0f),
                     glm::vec4(r[2] * localScale_.z, 0.0f), glm::vec4(localPosition_, 1.0f));
}

void Transform::refresh() const {
    if (parent_) {
        const glm::mat4& pw = parent_->localToWorldMatrix();
        world_ = pw * localMatrix();
        worldPosition_ = glm::vec3(world_[3]);
        // Composed from quaternions because world_ also carries scale and is no pure rotation.
        worldRotation_ = parent_->rotation() * localRotation_;
    } else {
        // worldPosition_ stays untouched for a root: position() answers localPosition_ there, and
        // gaining a parent sets dirty_ again.
        world_ = localMatrix();
        worldRotation_ = localRotation_;
    }
    dirty_ = false;
}

const glm::mat4& Transform::worldToLocalMatrix() const {
    if (dirty_) refresh();
    // The inverse has its own flag, so it is computed only when asked for; refresh() leaves that
    // flag set.
    if (inverseDirty_) {
        worldInverse_ = glm::inverse(world_);
        inverseDirty_ = false;
    }
    return worldInverse_;
}

// Needs a parent; setPosition() handles roots itself.
void Transform::setPositionUnderParent(const glm::vec3& world) {
    localPosition_ = glm::vec3(parent_->worldToLocalMatrix() * glm::vec4(world, 1.0f));
    moved();
}

void Transform::setRotation(const glm::quat& world) {
    // With a parent yawed 90 degrees, a world yaw of 120 is stored as a local 30.
    localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * world : world);
    moved();
}

// Multiplies per axis up to the root on each call, ignoring rotations between the levels.
glm::vec3 Transform::lossyScale() const {
    return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

void Transform::changed(TransformChange change) {
    // Flags are set before listeners are told, so a listener reading this transform gets the new
    // pose. Children are marked only afterwards.
    dirty_ = true;
    inverseDirty_ = true;
    ++changeCount_;
    if (!listeners_.empty()) notify(change);
    for (size_t i = 0; i < children_.size(); ++i)
        children_[i]->changed(TransformChange::Moved);
}

void Transform::notify(TransformChange change) {
    ++notifying_;
    for (size_t i = 0; i < listeners_.size(); ++i)
        if (TransformListener* l = listeners_[i]) l->onTransformChanged(*this, change);
    // A listener may move this transform and start a nested round. Only the outermost round
    // compacts the list, as outer loops still hold indexes into it.
    if (--notifying_ == 0 && listenerRemoved_) {
        listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), nullptr), listeners_.end());
        listenerRemoved_ = false;
        updateFanOut();
    }
}

void Transform::addListener(TransformListener* listener) {
    if (!listener) return;
    listeners_.push_back(listener);
    fanOut_ = true;
}

void Transform::removeListener(TransformListener* listener) {
    // Removes one entry, so a listener added twice stays registered once.
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return;
    if (notifying_ > 0) {
        *it = nullptr;
        listenerRemoved_ = true;
    } else {
        listeners_.erase(it);
        updateFanOut();
    }
}

void Transform::Rotate(const glm::vec3& degrees, Space space) {
    const glm::quat delta = quatFromEuler(degrees);
    // Multiplying on the right turns about the own axes, on the left about the world axes.
    if (space == Space::Self)
        setLocalRotation(localRotation_ * delta);
    else
        setRotation(delta * rotation());
}

void Transform::Translate(const glm::vec3& delta, Space space) {
    // A Self delta is rotated but not scaled: at a yaw of 90, (0, 0, 1) moves one world unit along
    // +X.
    setPosition(position() + (space == Space::Self ? rotation() * delta : delta));
}

void Transform::LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp) {
    glm::vec3 dir = worldTarget - position();
    if (glm::length(dir) < 1e-6f) return;
    dir = glm::normalize(dir);
    // Build a basis whose +Z is dir.
    glm::vec3 right = glm::cross(worldUp, dir);
    // Looking along worldUp leaves no sideways direction; with the default up, +X is perpendicular
    // to dir.
    if (glm::length(right) < 1e-6f) right = glm::vec3(1, 0, 0);
    right = glm::normalize(right);
    const glm::vec3 up = glm::cross(dir, right);
    setRotation(glm::quat_cast(glm::mat3(right, up, dir)));
}

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
    return glm::vec3(localToWorldMatrix() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(worldToLocalMatrix() * glm::vec4(world, 1.0f));
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

// Marks only this transform and tells nobody; SetParent() reaches the subtree through changed()
// afterwards.
void Transform::detachFromParent() {
    if (!parent_) return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    parent_->updateFanOut();
    parent_ = nullptr;
    dirty_ = inverseDirty_ = true;
}

// Expects a non-null parent and no current one, and does not check for cycles.
void Transform::attachTo(Transform* parent) {
    parent_ = parent;
    parent->children_.push_back(this);
    parent->fanOut_ = true;
    dirty_ = inverseDirty_ = true;
}

bool Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return true;
    // IsChildOf() counts a transform as its own child, so parenting to itself is refused too.
    if (newParent && newParent->IsChildOf(*this)) return false;
    // World values and the active state must be read while the old parent is still linked.
    const glm::vec3 wp = position();
    const glm::quat wr = rotation();
    const glm::vec3 ws = lossyScale();
    const bool wasActive = owner_->activeInHierarchy();
    owner_->reparenting(newParent ? &newParent->gameObject() : nullptr);
    detachFromParent();
    parent_ = newParent;
    if (newParent) {
        newParent->children_.push_back(this);
        newParent->fanOut_ = true;
    }
    dirty_ = inverseDirty_ = true;
    if (worldPositionStays) {
        // Local values that give the old world pose under the new parent (without telling anyone yet).
        localPosition_ = newParent ? glm::vec3(newParent->worldToLocalMatrix() * glm::vec4(wp, 1.0f)) : wp;
        localRotation_ = glm::normalize(newParent ? glm::inverse(newParent->rotation()) * wr : wr);
        const glm::vec3 ps = newParent ? newParent->lossyScale() : glm::vec3(1.0f);
        // A world scale of 6 under a parent scale of 2 becomes 3. A zero parent axis cannot be
        // divided by, so the world scale is kept.
        localScale_ = glm::vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                                ps.z != 0 ? ws.z / ps.z : ws.z);
    }
    // Told only once links and local values are final, so listeners see the finished pose.
    changed(TransformChange::Reparented);
    owner_->hierarchyChanged(wasActive);
    return true;
}

size_t Transform::siblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return static_cast<size_t>(std::find(s.begin(), s.end(), this) - s.begin());
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_)
        t = t->parent_;
    return *t;
}

// An empty path gives this transform itself. Among children with equal names the first wins,
// without backtracking: "a/b" fails if only a second "a" has a "b".
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->gameObject().name == name) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

} // namespace engine
