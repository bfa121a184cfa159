#pragma once
// The Bullet side of the physics module (internal to platform/physics): one collision world, the
// dense lists of bodies, static colliders and controllers, the pair filter, the step with its
// transform sync, and the trigger pair bookkeeping.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "platform/core/object.hpp"
#include "platform/physics/physics.hpp"

namespace engine {

class GameObject;

// What a Bullet collision object stands for, kept in its user index 2. The user index holds the layer
// and the user index 3 the serial of the body it moves with (0 for none).
enum PhysicsRole : int {
    kRoleStatic = 1,
    kRoleKinematic = 2,
    kRoleDynamic = 4,
    kRoleTrigger = 8,
    kRoleBody = 16,       // a Rigidbody's compound (user pointer: the Rigidbody)
    kRoleController = 32, // a CharacterController (user pointer: the Collider)
    kRoleNoShape = 64,    // a body without solid colliders: meets nothing
};

inline btVector3 toBt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
inline glm::vec3 toGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion toBt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline glm::quat toGlm(const btQuaternion& q) {
    return glm::quat(q.w(), q.x(), q.y(), q.z());
}
inline btTransform toBt(const glm::vec3& p, const glm::quat& q) {
    return btTransform(toBt(q), toBt(p));
}

// Numbers that are not finite never reach Bullet: one such pose would drop the object from the
// simulation for good.
inline bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool finite(const glm::quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) &&
           glm::dot(q, q) > 1e-12f;
}

class PhysicsWorld {
public:
    // Created on first use and never destroyed (components may outlive every other static at exit).
    // A run that never meets a collider or asks a query (the menus) never makes one.
    static PhysicsWorld& get();
    // The world if it has been made, else null (the frame's physics phases skip a world not made).
    static PhysicsWorld* existing();
    // Runs once on the world when it is made (settings loaded before it); replaces an earlier one.
    // Given a world that exists, runs at once.
    static void setup(std::function<void(PhysicsWorld&)> fn);

    btDiscreteDynamicsWorld& bt() { return *world_; }

    // Membership (OnEnable / OnDisable / OnDestroy of the components).
    void join(Collider& c);
    void leave(Collider& c);
    void destroyed(Collider& c);
    // Drops every trace of a collider without telling anyone (its destructor, outside the callbacks).
    void forget(Collider& c);
    void join(Rigidbody& rb);
    void leave(Rigidbody& rb);
    // A collider's shape or trigger flag changed while in the world.
    void rebuild(Collider& c);
    // A body's kinematic flag, mass, gravity flag or constraints changed while in the world.
    void applyBodyMode(Rigidbody& rb);

    uint32_t move(CharacterController& cc, const glm::vec3& displacement);
    bool raycast(const Ray& ray, RaycastHit* hit, float maxDistance, uint32_t mask);
    bool sphereCast(const Ray& ray, float radius, RaycastHit* hit, float maxDistance, uint32_t mask,
                    QueryColliders colliders);

    // Settings.
    glm::vec3 gravity() const { return gravity_; }
    void setGravity(const glm::vec3& g);
    bool hitTriggers = true;
    bool layersMeet(int a, int b) const;
    void setIgnore(int a, int b, bool ignore, bool refresh = true);
    void resetSettings();
    // Drops pairs the filter no longer allows (after a change of the collision matrix).
    void refilter();

    bool pairAllowed(const btCollisionObject* a, const btCollisionObject* b) const;
    // Bullet's broadphase group and mask bits of an object from its layer (the collision matrix).
    int filterGroup(const btCollisionObject& o) const;
    int filterMask(const btCollisionObject& o) const;
    // The collider behind a collision object; `child` picks a compound child for bodies.
    static Collider* colliderOf(const btCollisionObject* o, int child);

    void step(float dt);
    void deliver();
    void syncTransforms();
    void clearEvents();

    size_t objectCount() const { return static_cast<size_t>(world_->getNumCollisionObjects()); }
    size_t pairCount() const;
    size_t triggerPairs() const { return current_.size(); }

private:
    PhysicsWorld();

    struct Pair {
        uint64_t ia, ib; // instance ids, ia < ib
        Collider* a;
        Collider* b;
        bool operator<(const Pair& o) const { return ia != o.ia ? ia < o.ia : ib < o.ib; }
        bool operator==(const Pair& o) const { return ia == o.ia && ib == o.ib; }
    };
    struct Event {
        bool enter;
        bool done;
        Collider* a;
        Collider* b;
        Ref<GameObject> bodyA, bodyB; // the attached body's object when it is not the collider's
    };

    Rigidbody* findBody(const Collider& c) const;
    void buildShape(Collider& c);
    void attach(Collider& c, Rigidbody& rb, bool rebuildBody);
    void detach(Collider& c);
    void makeOwnObject(Collider& c, int role, int serial);
    void removeOwnObject(Collider& c);
    void makeStatic(Collider& c);
    void placeOwn(Collider& c);
    void placeAttachedTriggers(Rigidbody& rb, const btTransform& bodyPose);
    void rebuildCompound(Rigidbody& rb);
    void setModeFlags(Rigidbody& rb);
    void addBody(Rigidbody& rb);
    void removeBody(Rigidbody& rb);
    void syncIn(Rigidbody& rb, float dt);
    // Takes up a layer the object moved to since it joined: its pairs are found again under it.
    void refreshLayer(btCollisionObject& o, int layer);
    void syncOut(Rigidbody& rb);
    void collectTriggers();
    Event makeEvent(bool enter, Collider* a, Collider* b) const;
    void send(const Event& e, bool fromA, bool atDestruction);
    void call(GameObject& go, Collider& other, bool enter);
    static bool reachable(const Collider& c, bool atDestruction);

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    std::unique_ptr<btEmptyShape> emptyShape_;
    struct Filter : btOverlapFilterCallback {
        const PhysicsWorld* w = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
    } filter_;

    glm::vec3 gravity_{0.0f, -9.81f, 0.0f};
    uint32_t ignore_[32] = {}; // bit j of row i: layers i and j never meet

    std::vector<Rigidbody*> bodies_;
    std::vector<Collider*> statics_;
    std::vector<CharacterController*> controllers_;
    int nextSerial_ = 1;

    std::vector<Pair> current_, next_;
    std::vector<Event> pending_;
};

} // namespace engine
