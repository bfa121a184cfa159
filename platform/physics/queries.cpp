// Ray casts, sphere casts and the character controller's sweeps.
#include <algorithm>
#include <cmath>

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/physics/physics_world.hpp"

namespace engine {

namespace {

// Caps the ray so that an infinite maxDistance still gives a finite end point; the hit distance is
// later scaled by this capped length.
constexpr float kMaxRayLength = 1e6f;

// Nearest hit whose collider's object is on a layer of the mask. Bodies are filtered per collider,
// since the colliders of one body may sit on different layers.
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
    uint32_t mask = 0;
    bool hitTriggers = true;
    Collider* collider = nullptr;

    // Whether a collider's own collision object (not a body's compound) is on the mask.
    static bool onMask(const btCollisionObject* o, uint32_t mask) {
        const auto* c = static_cast<const Collider*>(o->getUserPointer());
        return (mask >> c->gameObject().layer()) & 1u;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const int role = o->getUserIndex2();
        if (role & kRoleNoShape) return false;
        if ((role & kRoleTrigger) && !hitTriggers) return false;
        if (role & kRoleBody) return true;
        return onMask(o, mask);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = PhysicsWorld::colliderOf(r.m_collisionObject, child);
        if (!c || !((mask >> c->gameObject().layer()) & 1u)) return m_closestHitFraction;
        collider = c;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

// Nearest solid that a controller's capsule meets along a sweep. Hits whose surface the capsule is
// leaving or sliding along are ignored, so a controller touching a wall or the floor is never stuck.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    SweepCallback(const btVector3& from, const btVector3& to) : ClosestConvexResultCallback(from, to) {}
    const btCollisionObject* self = nullptr;
    const PhysicsWorld* world = nullptr;
    int layer = 0;
    // Unit direction of travel; addSingleResult compares surface normals with it, so it must be
    // set before the sweep.
    btVector3 dir{0, 0, 0};

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == self) return false;
        const int role = o->getUserIndex2();
        if (role & (kRoleTrigger | kRoleNoShape)) return false;
        // The user index of a collision object holds its layer here, while the second user index
        // holds the role bits.
        return world->layersMeet(layer, o->getUserIndex());
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const btVector3 n = normalInWorldSpace
                                ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // A negative dot product means moving into the surface. Walking along +X over a floor with
        // normal (0, 1, 0) gives 0 and is ignored; falling onto it gives -1 and counts.
        if (n.dot(dir) >= -1e-4f) return m_closestHitFraction;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

// Nearest collider on the mask that a swept sphere meets. Bodies are filtered per collider, as for
// rays; hits on surfaces the sphere leaves or slides along are ignored (a sweep may start touching one).
struct SphereSweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    SphereSweepCallback(const btVector3& from, const btVector3& to) : ClosestConvexResultCallback(from, to) {}
    uint32_t mask = 0;
    bool hitTriggers = true;
    bool staticOnly = false;
    btVector3 dir{0, 0, 0};
    Collider* collider = nullptr;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const int role = o->getUserIndex2();
        if (staticOnly) return role == kRoleStatic && RayCallback::onMask(o, mask);
        if (role & kRoleNoShape) return false;
        if ((role & kRoleTrigger) && !hitTriggers) return false;
        if (role & kRoleBody) return true;
        return RayCallback::onMask(o, mask);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const btVector3 n = normalInWorldSpace
                                ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (n.dot(dir) >= -1e-4f) return m_closestHitFraction;
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = PhysicsWorld::colliderOf(r.m_hitCollisionObject, child);
        if (!c || !((mask >> c->gameObject().layer()) & 1u)) return m_closestHitFraction;
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        collider = c;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

} // namespace

bool PhysicsWorld::sphereCast(const Ray& ray, float radius, RaycastHit* hit, float maxDistance, uint32_t mask,
                              QueryColliders colliders) {
    const float len = std::min(maxDistance, kMaxRayLength);
    const float dirLen = glm::length(ray.direction);
    if (!(len > 0) || !(dirLen > 1e-12f) || !(radius > 0) || !std::isfinite(radius) || !finite(ray.origin) ||
        !finite(ray.direction))
        return false;
    const glm::vec3 dir = ray.direction / dirLen;
    const btVector3 from = toBt(ray.origin), to = toBt(ray.origin + dir * len);
    SphereSweepCallback cb(from, to);
    cb.mask = mask;
    cb.hitTriggers = hitTriggers;
    cb.staticOnly = colliders == QueryColliders::StaticSolids;
    cb.dir = toBt(dir);
    const btSphereShape sphere(radius);
    const btQuaternion upright(0, 0, 0, 1);
    world_->convexSweepTest(&sphere, btTransform(upright, from), btTransform(upright, to), cb, 0);
    if (!cb.hasHit() || !cb.collider) return false;
    if (hit) {
        hit->collider = Ref<Collider>(cb.collider);
        hit->point = toGlm(cb.m_hitPointWorld);
        const glm::vec3 n = toGlm(cb.m_hitNormalWorld);
        hit->normal = glm::length(n) > 0 ? glm::normalize(n) : -dir;
        hit->distance = cb.m_closestHitFraction * len;
    }
    return true;
}

bool PhysicsWorld::raycast(const Ray& ray, RaycastHit* hit, float maxDistance, uint32_t mask) {
    const float len = std::min(maxDistance, kMaxRayLength);
    const float dirLen = glm::length(ray.direction);
    // The negated comparisons also reject NaN, which fails every ordering test. The direction need
    // not have unit length, only a usable one.
    if (!(len > 0) || !(dirLen > 1e-12f) || !finite(ray.origin) || !finite(ray.direction)) return false;
    const glm::vec3 dir = ray.direction / dirLen;
    const btVector3 from = toBt(ray.origin), to = toBt(ray.origin + dir * len);
    RayCallback cb(from, to);
    cb.mask = mask;
    cb.hitTriggers = hitTriggers;
    world_->rayTest(from, to, cb);
    if (!cb.hasHit() || !cb.collider) return false;
    if (hit) {
        hit->collider = Ref<Collider>(cb.collider);
        hit->point = toGlm(cb.m_hitPointWorld);
        const glm::vec3 n = toGlm(cb.m_hitNormalWorld);
        // A zero normal is passed on as it is, because normalizing it would give NaN.
        hit->normal = glm::length(n) > 0 ? glm::normalize(n) : n;
        // The fraction runs along the capped segment, so 0.25 of a 10 unit ray is 2.5, whatever
        // the length of ray.direction.
        hit->distance = cb.m_closestHitFraction * len;
    }
    return true;
}

// ---- Character controller ---------------------------------------------------------------------------

namespace {

struct SweepHit {
    bool hit = false;
    float distance = 0;
    glm::vec3 normal{0.0f};
};

struct MoveResult {
    glm::vec3 pos{0.0f};
    uint32_t flags = CollidedNone;
    bool ground = false;
    glm::vec3 groundNormal{0, 1, 0};
};

const glm::vec3 kUp(0, 1, 0);

// One Move of a controller's capsule from `start` by `d`, in three sweeps: up by the step lift, along
// the ground sliding on what it meets, then down onto the ground.
struct CapsuleMove {
    const PhysicsWorld* world;
    const btCollisionWorld* bullet;
    const btCollisionObject* self;
    const btConvexShape* shape;
    int layer;
    float skin;
    float cosLimit; // of the steepest walkable slope
    glm::vec3 start;
    glm::vec3 d;

    bool walkable(const glm::vec3& n) const { return n.y >= cosLimit - 1e-4f; }
    glm::vec3 horizontal() const { return {d.x, 0.0f, d.z}; }

    // The nearest solid the capsule meets from `from` to `to`.
    SweepHit sweep(const glm::vec3& from, const glm::vec3& to) const {
        SweepHit h;
        const glm::vec3 delta = to - from;
        const float len = glm::length(delta);
        if (len < 1e-6f) return h;
        SweepCallback cb(toBt(from), toBt(to));
        cb.self = self;
        cb.world = world;
        cb.layer = layer;
        cb.dir = toBt(delta / len);
        const btQuaternion upright(0, 0, 0, 1);
        bullet->convexSweepTest(shape, btTransform(upright, toBt(from)), btTransform(upright, toBt(to)), cb,
                                0);
        if (!cb.hasHit()) return h;
        h.hit = true;
        h.distance = cb.m_closestHitFraction * len;
        const glm::vec3 n = toGlm(cb.m_hitNormalWorld);
        h.normal = glm::length(n) > 0 ? glm::normalize(n) : -delta / len;
        return h;
    }

    // Up: the step lift and any upward part of the move, stopped by a ceiling. Returns how far it rose.
    float rise(glm::vec3& p, float lift, MoveResult& r) const {
        const float height = lift + std::max(d.y, 0.0f);
        float risen = height;
        if (height > 0) {
            const SweepHit h = sweep(p, p + kUp * height);
            if (h.hit) {
                risen = std::max(0.0f, h.distance - skin);
                r.flags |= CollidedAbove;
            }
            p += kUp * risen;
        }
        return risen;
    }

    // Along the ground: slide along what is hit; too steep a slope is a wall.
    void slide(glm::vec3& p, MoveResult& r) const {
        glm::vec3 m = horizontal();
        for (int i = 0; i < 4; ++i) {
            const float len = glm::length(m);
            if (len < 1e-6f) break;
            const SweepHit h = sweep(p, p + m);
            if (!h.hit) {
                p += m;
                break;
            }
            const glm::vec3 dir = m / len;
            const float advance = std::max(0.0f, h.distance - skin);
            p += dir * advance;
            glm::vec3 n = h.normal;
            if (n.y < -0.05f)
                r.flags |= CollidedAbove;
            else if (n.y > 0.05f && walkable(n))
                r.flags |= CollidedBelow;
            else
                r.flags |= CollidedSides;
            glm::vec3 rest = m - dir * advance;
            if (!walkable(n)) {
                n.y = 0;
                if (glm::length(n) < 1e-4f) break;
                n = glm::normalize(n);
            }
            m = rest - n * glm::dot(rest, n);
        }
    }

    // Down: back by what the lift rose, plus any downward part of the move; probes one skin further to
    // find the ground the capsule stands on.
    void land(glm::vec3& p, float lifted, MoveResult& r) const {
        const float drop = lifted + std::max(-d.y, 0.0f);
        const SweepHit h = sweep(p, p - kUp * (drop + skin));
        if (h.hit) {
            p -= kUp * std::max(-skin, std::min(drop, h.distance - skin));
            r.ground = true;
            r.groundNormal = h.normal;
            if (h.normal.y > 0.05f) r.flags |= CollidedBelow;
        } else {
            p -= kUp * drop;
        }
    }

    MoveResult attempt(float lift) const {
        MoveResult r;
        glm::vec3 p = start;
        const float risen = rise(p, lift, r);
        slide(p, r);
        land(p, std::min(lift, risen), r);
        r.pos = p;
        return r;
    }

    // With the step lift when on the ground and moving along it, unless that carries the capsule up a
    // slope it may not climb; then without.
    MoveResult withStep(bool grounded, float stepOffset) const {
        const bool stepping = grounded && stepOffset > 0 && glm::length(horizontal()) > 1e-6f;
        const MoveResult r = attempt(stepping ? stepOffset : 0.0f);
        if (stepping && r.ground && !walkable(r.groundNormal) && r.pos.y > start.y + 1e-4f)
            return attempt(0.0f);
        return r;
    }
};

} // namespace

uint32_t PhysicsWorld::move(CharacterController& cc, const glm::vec3& d) {
    if (!cc.joined_ || !cc.object_ || !cc.shape_) return CollidedNone;
    if (!finite(d)) {
        Debug::LogError("CharacterController on '" + cc.gameObject().name +
                        "': Move got a displacement that is not finite; ignored");
        return cc.flags_;
    }
    if (glm::length(d) < cc.minMoveDistance_) return cc.flags_;
    Transform& t = cc.transform();
    const glm::vec3 start = t.position() + t.rotation() * cc.offset_;
    if (!finite(start)) return cc.flags_;

    const CapsuleMove mover{this,
                            world_.get(),
                            cc.object_.get(),
                            static_cast<const btConvexShape*>(cc.shape_.get()),
                            cc.gameObject().layer(),
                            std::max(cc.skinWidth_, 1e-3f),
                            std::cos(glm::radians(std::clamp(cc.slopeLimit_, 0.0f, 180.0f))),
                            start,
                            d};
    const MoveResult r = mover.withStep(cc.grounded_, cc.stepOffset_);

    t.setPosition(t.position() + (r.pos - start));
    cc.object_->setWorldTransform(btTransform(btQuaternion(0, 0, 0, 1), toBt(r.pos)));
    world_->updateSingleAabb(cc.object_.get());
    cc.flags_ = r.flags;
    cc.grounded_ = (r.flags & CollidedBelow) != 0;
    const float dt = Time::deltaTime();
    cc.velocity_ = dt > 0 ? (r.pos - start) / dt : glm::vec3(0.0f);
    return r.flags;
}

} // namespace engine
