#include "platform/physics/physics_world.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/misuse.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"

// A double-precision Bullet has an 8-byte btScalar and other type layouts, so a mismatch has to
// stop the build here.
static_assert(sizeof(btScalar) == sizeof(float),
              "the physics module needs single-precision Bullet (pkg-config module bullet)");

namespace engine {

namespace {

constexpr int kAllFilter = -1;
// See the constructor. In the 200-zombie combat frame a step cost about 1 ms with 0 (Bullet's default)
// and about 0.2 ms with 1; larger values gained nothing there and slow ray casts, whose candidates are
// these boxes (1 costs a ray about 15% more than 0).
constexpr float kBroadphasePrediction = 1.0f;
// Contact manifolds and collision algorithms come from pools of this many (Bullet's default is 4,096
// of each: 4.4 MB written at start-up, before any body exists). The 200-zombie chase keeps about 110
// pairs and the 2,000-zombie horde bench still allocates nothing per frame; past the pool Bullet takes
// them from the heap.
constexpr int kContactPoolSize = 256;

// Compares the squared distance, so the limit is 0.0001 units: a gap of 0.00005 gives 2.5e-9 and
// counts as the same, a gap of 0.001 gives 1e-6 and does not.
bool nearlySame(const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 d = a - b;
    return glm::dot(d, d) < 1e-8f;
}
// For unit quaternions the dot product is the cosine of half the angle between them, so this
// accepts about 0.16 degrees. The absolute value is needed because q and -q are the same rotation.
bool nearlySame(const glm::quat& a, const glm::quat& b) {
    return std::abs(glm::dot(a, b)) > 1.0f - 1e-6f;
}

// Gives a factor per axis to multiply a velocity by: 0 for a frozen axis, 1 for a free one.
// FreezePositionY with rotation false yields (1, 0, 1).
glm::vec3 freezeMask(RigidbodyConstraints c, bool rotation) {
    using RC = RigidbodyConstraints;
    if (rotation)
        return {hasFlag(c, RC::FreezeRotationX) ? 0.f : 1.f, hasFlag(c, RC::FreezeRotationY) ? 0.f : 1.f,
                hasFlag(c, RC::FreezeRotationZ) ? 0.f : 1.f};
    return {hasFlag(c, RC::FreezePositionX) ? 0.f : 1.f, hasFlag(c, RC::FreezePositionY) ? 0.f : 1.f,
            hasFlag(c, RC::FreezePositionZ) ? 0.f : 1.f};
}

void worldPose(const Transform& t, glm::vec3& p, glm::quat& q) {
    p = t.position();
    q = t.rotation();
}

} // namespace

namespace {
PhysicsWorld* theWorld = nullptr;
std::function<void(PhysicsWorld&)>& pendingSetup() {
    static std::function<void(PhysicsWorld&)> fn;
    return fn;
}
} // namespace

PhysicsWorld& PhysicsWorld::get() {
    if (!theWorld) {
        theWorld = new PhysicsWorld();
        if (auto fn = std::exchange(pendingSetup(), nullptr)) fn(*theWorld);
    }
    return *theWorld;
}

PhysicsWorld* PhysicsWorld::existing() {
    return theWorld;
}

void PhysicsWorld::setup(std::function<void(PhysicsWorld&)> fn) {
    if (theWorld) {
        if (fn) fn(*theWorld);
    } else {
        pendingSetup() = std::move(fn);
    }
}

PhysicsWorld::PhysicsWorld() {
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = kContactPoolSize;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = kContactPoolSize;
    config_ = std::make_unique<btDefaultCollisionConfiguration>(pools);
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                       config_.get());
    // Only active objects get their bounds refreshed each step; static geometry is refreshed when it is
    // placed.
    world_->setForceUpdateAllAabbs(false);
    // A moving proxy's tree box reaches ahead of it by this many half sizes, so a walking zombie
    // leaves its box (and pays for a tree update and an overlap query) every few steps instead of
    // every step. The pair filter and the narrow phase still decide what touches.
    broadphase_->setVelocityPrediction(kBroadphasePrediction);
    filter_.w = this;
    world_->getPairCache()->setOverlapFilterCallback(&filter_);
    world_->setGravity(toBt(gravity_));
    emptyShape_ = std::make_unique<btEmptyShape>();
    current_.reserve(64);
    next_.reserve(64);
    pending_.reserve(64);
}

// ---- Settings ---------------------------------------------------------------------------------------

void PhysicsWorld::setGravity(const glm::vec3& g) {
    gravity_ = g;
    world_->setGravity(toBt(g)); // every body without BT_DISABLE_WORLD_GRAVITY follows
    for (Rigidbody* rb : bodies_)
        if (!rb->isKinematic_ && rb->useGravity_) rb->body_->activate(true);
}

// Bit b of ignore_[a] set means the two layers do not meet. A layer outside 0-31 has no bit and
// meets everything, which also keeps the shift and the array index in range.
bool PhysicsWorld::layersMeet(int a, int b) const {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return true;
    return !((ignore_[a] >> b) & 1u);
}

// Both rows are written because layersMeet reads just the row of its first argument. Ignoring 3
// and 12 sets bit 12 in ignore_[3] and bit 3 in ignore_[12].
void PhysicsWorld::setIgnore(int a, int b, bool ignore, bool refresh) {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return;
    if (ignore) {
        ignore_[a] |= 1u << b;
        ignore_[b] |= 1u << a;
    } else {
        ignore_[a] &= ~(1u << b);
        ignore_[b] &= ~(1u << a);
    }
    // A caller that sets several pairs passes refresh as false and calls refilter once itself,
    // since each refilter takes every object out of the world and puts it back.
    if (refresh) refilter();
}

void PhysicsWorld::resetSettings() {
    std::fill(std::begin(ignore_), std::end(ignore_), 0u);
    hitTriggers = true;
    setGravity({0.0f, -9.81f, 0.0f});
    // Objects still in the world carry the old matrix in their broadphase bits.
    if (world_->getNumCollisionObjects() > 0) refilter();
}

void PhysicsWorld::refilter() {
    // Pairs the matrix now forbids are dropped; objects are then added again so that pairs it now
    // allows are found (the broadphase looks for new pairs only when a proxy moves or is created).
    struct Remover : btOverlapCallback {
        const PhysicsWorld* w;
        bool processOverlap(btBroadphasePair& pair) override {
            return !w->pairAllowed(static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject),
                                   static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject));
        }
    } remover;
    remover.w = this;
    world_->getPairCache()->processAllOverlappingPairs(&remover, dispatcher_.get());
    std::vector<btCollisionObject*> objects;
    const auto& all = world_->getCollisionObjectArray();
    for (int i = 0; i < all.size(); ++i)
        objects.push_back(all[i]);
    for (btCollisionObject* o : objects) {
        if (btRigidBody* b = btRigidBody::upcast(o)) {
            world_->removeRigidBody(b);
            world_->addRigidBody(b, filterGroup(*b), filterMask(*b));
        } else {
            world_->removeCollisionObject(o);
            world_->addCollisionObject(o, filterGroup(*o), filterMask(*o));
        }
    }
}

size_t PhysicsWorld::pairCount() const {
    return static_cast<size_t>(world_->getPairCache()->getNumOverlappingPairs());
}

// ---- Who meets whom ---------------------------------------------------------------------------------

// The collision matrix as Bullet's group and mask bits of each proxy: an object's group is its layer's
// bit, its mask the layers that layer meets. Most pairs the matrix forbids (zombie with zombie, say)
// are refused on the two proxies the broadphase already holds, before the object is looked at. Bit 0
// stays in every mask: Bullet's query callbacks that keep its default filter belong to group 1.
int PhysicsWorld::filterGroup(const btCollisionObject& o) const {
    const int layer = o.getUserIndex();
    if (layer < 0 || layer >= 32) return kAllFilter;
    return static_cast<int>(1u << layer);
}

int PhysicsWorld::filterMask(const btCollisionObject& o) const {
    const int layer = o.getUserIndex();
    if (layer < 0 || layer >= 32) return kAllFilter;
    return static_cast<int>(~ignore_[layer] | 1u);
}

bool PhysicsWorld::Filter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
    return w->pairAllowed(static_cast<const btCollisionObject*>(p0->m_clientObject),
                          static_cast<const btCollisionObject*>(p1->m_clientObject));
}

// A pair is looked at only when
// - the layers meet in the collision matrix, and neither side is a body without solid colliders;
// - the two are not parts of the same body;
// - at least one side moves (a body or a controller): static geometry never pairs with itself;
// - with a trigger on either side, the other side is not static solid geometry (a trigger notices what
//   moves, never the level it stands in);
// - with two solid sides, at least one is a dynamic body (kinematic bodies and controllers are not
//   pushed by static geometry nor by each other; the controller sweeps against solids by itself).
// So agent-moved zombies (kinematic capsules) pay for no pair with the ground or with each other.
bool PhysicsWorld::pairAllowed(const btCollisionObject* a, const btCollisionObject* b) const {
    // The second user index holds the role bits. The first holds the layer and the third the
    // serial of the body the object belongs to, 0 when it has none.
    const int ra = a->getUserIndex2(), rb = b->getUserIndex2();
    if ((ra | rb) & kRoleNoShape) return false;
    // A trigger carries the serial of its body, so it is not reported against that body's own
    // solids or other triggers. The test for 0 keeps unattached objects from counting as one body.
    if (a->getUserIndex3() != 0 && a->getUserIndex3() == b->getUserIndex3()) return false;
    if (!layersMeet(a->getUserIndex(), b->getUserIndex())) return false;
    constexpr int moving = kRoleKinematic | kRoleDynamic;
    const bool movA = ra & moving, movB = rb & moving;
    if (!movA && !movB) return false;
    const bool trigA = ra & kRoleTrigger, trigB = rb & kRoleTrigger;
    if (trigA || trigB) {
        // A static trigger against a static wall was refused above; here a moving trigger against
        // the wall is refused too, while a static trigger against a kinematic body passes because
        // the body moves. Two triggers pass as long as one of them moves.
        if (trigA && !trigB && !movB) return false;
        if (trigB && !trigA && !movA) return false;
        return true;
    }
    // A kinematic capsule on static ground has no dynamic side and is refused; a dynamic crate on
    // the same ground is accepted.
    return ((ra | rb) & kRoleDynamic) != 0;
}

// Maps one side of a contact to its collider. An object of its own points straight at it; for a
// body, the contact's child index selects the shape in the compound, whose user pointer was set by
// buildShape. Null means the index names no child, or the body has no solid collider.
Collider* PhysicsWorld::colliderOf(const btCollisionObject* o, int child) {
    if (!(o->getUserIndex2() & kRoleBody)) return static_cast<Collider*>(o->getUserPointer());
    const auto* shape = o->getCollisionShape();
    if (!shape->isCompound()) return nullptr;
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    if (child < 0 || child >= compound->getNumChildShapes()) return nullptr;
    return static_cast<Collider*>(compound->getChildShape(child)->getUserPointer());
}

// ---- Colliders --------------------------------------------------------------------------------------

Rigidbody* PhysicsWorld::findBody(const Collider& c) const {
    // Starts at the collider's own object and goes up, so the nearest body wins. Bodies that are
    // not joined are passed over, which lets leave(Rigidbody) clear joined_ and then look for the
    // next body further up.
    for (const Transform* t = &c.transform(); t; t = t->parent()) {
        Rigidbody* rb = t->gameObject().GetComponent<Rigidbody>();
        if (rb && rb->joined_) return rb;
    }
    return nullptr;
}

// The scale is baked in here, so a later change of scale shows only after a rebuild. The user
// pointer is what colliderOf reads back from a compound's child.
void PhysicsWorld::buildShape(Collider& c) {
    c.offset_ = glm::vec3(0.0f);
    c.shape_ = c.buildShape(c.transform().lossyScale(), c.offset_);
    if (c.shape_) c.shape_->setUserPointer(&c);
}

void PhysicsWorld::join(Collider& c) {
    if (c.joined_) return;
    c.joined_ = true;
    buildShape(c);
    if (!c.shape_) return; // nothing to collide with; stays joined so a later rebuild finds it
    // Tested before any body lookup, so a controller keeps an object of its own even below a
    // Rigidbody. Its role is kinematic, which makes it count as moving for triggers.
    if (auto* cc = dynamic_cast<CharacterController*>(&c)) {
        makeOwnObject(c, kRoleController | kRoleKinematic | (c.isTrigger_ ? kRoleTrigger : 0), 0);
        cc->controllerIndex_ = controllers_.size();
        controllers_.push_back(cc);
        return;
    }
    // A collider that cannot move, such as a mesh, skips the lookup and becomes static even below
    // a body.
    Rigidbody* rb = c.canMove() ? findBody(c) : nullptr;
    if (rb)
        attach(c, *rb, true);
    else
        makeStatic(c);
}

void PhysicsWorld::leave(Collider& c) {
    if (!c.joined_) return;
    c.joined_ = false;
    // Removes by moving the last entry into the gap and correcting that entry's index. The leaving
    // controller's own index is cleared last, because it may itself be the last entry.
    if (auto* cc = dynamic_cast<CharacterController*>(&c); cc && cc->controllerIndex_ != SIZE_MAX) {
        const size_t i = cc->controllerIndex_;
        controllers_[i] = controllers_.back();
        controllers_[i]->controllerIndex_ = i;
        controllers_.pop_back();
        cc->controllerIndex_ = SIZE_MAX;
    }
    if (c.body_)
        detach(c);
    else if (c.object_)
        removeOwnObject(c);
    // Freed last: until the detach or removal above, the Bullet object or the body's compound
    // still refers to this shape.
    c.shape_.reset();
}

// Leaves the touching pairs in current_ alone, so a trigger that still overlaps in the next step
// reports neither an exit nor an enter.
void PhysicsWorld::rebuild(Collider& c) {
    if (!c.joined_) return;
    leave(c);
    join(c);
}

void PhysicsWorld::makeOwnObject(Collider& c, int role, int serial) {
    c.object_ = BulletPtr<btCollisionObject>(new btCollisionObject());
    btCollisionObject& o = *c.object_;
    o.setCollisionShape(c.shape_.get());
    o.setUserPointer(&c);
    o.setUserIndex(c.gameObject().layer());
    o.setUserIndex2(role);
    o.setUserIndex3(serial);
    int flags = 0;
    if (role & kRoleTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    flags |=
        (role & kRoleStatic) ? btCollisionObject::CF_STATIC_OBJECT : btCollisionObject::CF_KINEMATIC_OBJECT;
    o.setCollisionFlags(flags);
    if (role & kRoleStatic)
        o.forceActivationState(ISLAND_SLEEPING);
    else
        o.forceActivationState(DISABLE_DEACTIVATION);
    if (c.body_) {
        const btTransform body = c.body_->body_->getWorldTransform();
        o.setWorldTransform(body * toBt(c.localPos_, c.localRot_));
    } else {
        glm::vec3 p;
        glm::quat q;
        worldPose(c.transform(), p, q);
        if (role & kRoleController) q = glm::quat(1, 0, 0, 0); // always upright
        o.setWorldTransform(toBt(p + c.transform().rotation() * c.offset_, q));
    }
    world_->addCollisionObject(&o, filterGroup(o), filterMask(o));
}

void PhysicsWorld::removeOwnObject(Collider& c) {
    if (!c.object_) return;
    // The world holds a raw pointer, so the object is taken out before it is freed.
    world_->removeCollisionObject(c.object_.get());
    c.object_.reset();
    // Only static colliders have a place in statics_; attached triggers and controllers keep
    // SIZE_MAX and skip this.
    if (c.listIndex_ != SIZE_MAX) {
        const size_t i = c.listIndex_;
        statics_[i] = statics_.back();
        statics_[i]->listIndex_ = i;
        statics_.pop_back();
        c.listIndex_ = SIZE_MAX;
    }
}

// Serial 0 marks the object as belonging to no body. The shape must exist already.
void PhysicsWorld::makeStatic(Collider& c) {
    makeOwnObject(c, kRoleStatic | (c.isTrigger_ ? kRoleTrigger : 0), 0);
    c.listIndex_ = statics_.size();
    statics_.push_back(&c);
}

// Moves a static collider or a controller to its transform. Attached colliders are left out, since
// they follow the body's pose.
void PhysicsWorld::placeOwn(Collider& c) {
    if (!c.object_ || c.body_) return;
    glm::vec3 p;
    glm::quat q;
    worldPose(c.transform(), p, q);
    // A pose that is not finite is not passed on to Bullet; the object stays where it was.
    if (!finite(p) || !finite(q)) return;
    // The centre is computed before the rotation is reset for controllers, so an off-centre
    // capsule still swings round with its object.
    const glm::vec3 centre = p + q * c.offset_;
    if (c.object_->getUserIndex2() & kRoleController) q = glm::quat(1, 0, 0, 0);
    c.object_->setWorldTransform(toBt(centre, q));
    // Needed for static objects, which sleep: the step does not refresh their bounds, and pairs
    // and ray candidates are found by those bounds.
    world_->updateSingleAabb(c.object_.get());
}

void PhysicsWorld::attach(Collider& c, Rigidbody& rb, bool rebuildBody) {
    c.body_ = &rb;
    rb.colliders_.push_back(&c);
    // Pose of the shape relative to the body's origin, fixed from now on.
    glm::vec3 bp, cp;
    glm::quat bq, cq;
    worldPose(rb.transform(), bp, bq);
    worldPose(c.transform(), cp, cq);
    // Expresses the shape's pose in the body's frame. With the body at (10, 0, 0) turned 90
    // degrees about Y and a collider without offset at (10, 0, -2), the difference (0, 0, -2)
    // turned back gives a local position of (2, 0, 0).
    const glm::quat inv = glm::inverse(bq);
    c.localRot_ = glm::normalize(inv * cq);
    c.localPos_ = inv * (cp + cq * c.offset_ - bp);
    // A trigger stays out of the compound and gets its own object, moved along by
    // placeAttachedTriggers. Passing the body's serial keeps it from pairing with the body's other
    // parts.
    if (c.isTrigger_) {
        makeOwnObject(c, kRoleTrigger | (rb.isKinematic_ ? kRoleKinematic : kRoleDynamic), rb.serial_);
        if (c.object_) c.object_->setUserIndex(c.gameObject().layer());
    } else if (rebuildBody) {
        // Skipped when join(Rigidbody) attaches several colliders in a row and rebuilds once at
        // the end.
        rebuildCompound(rb);
    }
}

void PhysicsWorld::detach(Collider& c) {
    Rigidbody* rb = c.body_;
    if (!rb) return;
    auto& list = rb->colliders_;
    // The collider must be off the list before rebuildCompound runs, or its shape would go into
    // the new compound.
    list.erase(std::remove(list.begin(), list.end(), &c), list.end());
    c.body_ = nullptr;
    if (c.object_)
        removeOwnObject(c);
    else
        rebuildCompound(*rb);
    c.childIndex_ = -1;
}

// In a body's list only triggers own an object, so solid colliders are passed over; they move with
// the compound.
void PhysicsWorld::placeAttachedTriggers(Rigidbody& rb, const btTransform& bodyPose) {
    for (Collider* c : rb.colliders_)
        if (c->object_) c->object_->setWorldTransform(bodyPose * toBt(c->localPos_, c->localRot_));
}

// ---- Bodies -----------------------------------------------------------------------------------------

void PhysicsWorld::join(Rigidbody& rb) {
    if (rb.joined_) return;
    // Set before the collider loop below, because findBody sees joined bodies only.
    rb.joined_ = true;
    rb.serial_ = nextSerial_++;
    // Starts over at 1, because 0 means no body in the pair filter.
    if (nextSerial_ == INT32_MAX) nextSerial_ = 1;
    glm::vec3 p;
    glm::quat q;
    worldPose(rb.transform(), p, q);
    // Records the starting pose as already synchronised, so the first syncIn does not take it for
    // a move made by code.
    rb.syncedPosition_ = p;
    rb.syncedRotation_ = q;
    // There is no motion state: syncIn and syncOut copy the poses. The empty shape is a
    // placeholder until rebuildCompound runs.
    btRigidBody::btRigidBodyConstructionInfo info(rb.mass_, nullptr, emptyShape_.get());
    info.m_startWorldTransform = toBt(p, q);
    info.m_linearDamping = 0; // drag is applied by the step
    info.m_angularDamping = 0;
    rb.body_ = BulletPtr<btRigidBody>(new btRigidBody(info));
    rb.body_->setUserPointer(&rb);
    rb.body_->setSleepingThresholds(0.1f, 0.1f);
    rb.listIndex_ = bodies_.size();
    bodies_.push_back(&rb);

    // Colliders already in the world that now move with this body.
    for (Collider* c : rb.gameObject().GetComponentsInChildren<Collider>(false)) {
        // Colliders that have not joined find the body by themselves when they do. Mesh colliders
        // and controllers keep their own objects.
        if (!c->joined_ || !c->shape_ || !c->canMove() || dynamic_cast<CharacterController*>(c)) continue;
        // A collider with a nearer joined body stays with it. One that belonged to a body further
        // up is taken from there, which rebuilds that body's compound.
        if (c->body_ == &rb || findBody(*c) != &rb) continue;
        if (c->body_)
            detach(*c);
        else
            removeOwnObject(*c);
        attach(*c, rb, false);
    }
    rebuildCompound(rb); // adds the body to the world
    // Restored after the rebuild, because setModeFlags clears the velocity of a kinematic body.
    // The saved values come from the last leave, so a body switched off and on again carries on
    // moving, except along frozen axes.
    rb.body_->setLinearVelocity(toBt(rb.savedVelocity_ * freezeMask(rb.constraints_, false)));
    rb.body_->setAngularVelocity(toBt(rb.savedAngularVelocity_ * freezeMask(rb.constraints_, true)));
}

void PhysicsWorld::leave(Rigidbody& rb) {
    if (!rb.joined_) return;
    // Read before the body is taken apart, for the next join to restore.
    rb.savedVelocity_ = toGlm(rb.body_->getLinearVelocity());
    rb.savedAngularVelocity_ = toGlm(rb.body_->getAngularVelocity());
    removeBody(rb);
    // Cleared before the colliders look for a new owner, or findBody would return this body again.
    rb.joined_ = false;
    const size_t i = rb.listIndex_;
    bodies_[i] = bodies_.back();
    bodies_[i]->listIndex_ = i;
    bodies_.pop_back();
    rb.listIndex_ = SIZE_MAX;
    // Its colliders stay in the world: static again, or with a body further up.
    std::vector<Collider*> colliders;
    // The list is swapped out because attach and makeStatic change the colliders' ties while the
    // loops run. The first loop removes old trigger objects and clears the links; the second then
    // gives each collider its new place, with makeOwnObject reading body_ afresh.
    colliders.swap(rb.colliders_);
    for (Collider* c : colliders) {
        if (c->object_) {
            world_->removeCollisionObject(c->object_.get());
            c->object_.reset();
        }
        c->body_ = nullptr;
        c->childIndex_ = -1;
    }
    for (Collider* c : colliders) {
        if (Rigidbody* other = findBody(*c))
            attach(*c, *other, true);
        else
            makeStatic(*c);
    }
    // The body goes before the compound it points to. The child shapes belong to the colliders and
    // live on.
    rb.body_.reset();
    rb.compound_.reset();
}

void PhysicsWorld::addBody(Rigidbody& rb) {
    world_->addRigidBody(rb.body_.get(), filterGroup(*rb.body_), filterMask(*rb.body_));
}

// A body without a broadphase handle is not in the world, as when join builds a new one, and is
// left as it is.
void PhysicsWorld::removeBody(Rigidbody& rb) {
    if (rb.body_ && rb.body_->getBroadphaseHandle()) world_->removeRigidBody(rb.body_.get());
}

// Builds a fresh compound from the solid colliders, with the body out of the world meanwhile.
// Colliders listed as box, trigger, sphere get child indices 0, -1 and 1, matching the order in
// which shapes are added.
void PhysicsWorld::rebuildCompound(Rigidbody& rb) {
    removeBody(rb);
    BulletPtr<btCompoundShape> compound(new btCompoundShape(false));
    int n = 0;
    for (Collider* c : rb.colliders_) {
        c->childIndex_ = -1;
        if (c->isTrigger_ || !c->shape_) continue;
        compound->addChildShape(toBt(c->localPos_, c->localRot_), c->shape_.get());
        c->childIndex_ = n++;
    }
    if (n > 0) {
        // The body is pointed at the new shape before the assignment frees the old compound.
        rb.body_->setCollisionShape(compound.get());
        rb.compound_ = std::move(compound);
    } else {
        rb.body_->setCollisionShape(emptyShape_.get());
        rb.compound_.reset();
    }
    // Comes after the shape is chosen, because the inertia and the kRoleNoShape bit depend on
    // compound_, and before the body is added, because the pair filter reads the role.
    setModeFlags(rb);
    addBody(rb);
}

void PhysicsWorld::setModeFlags(Rigidbody& rb) {
    btRigidBody& b = *rb.body_;
    const int flags = b.getCollisionFlags() &
                      ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (rb.isKinematic_) {
        b.setMassProps(0, btVector3(0, 0, 0));
        b.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        b.forceActivationState(DISABLE_DEACTIVATION);
        b.setLinearVelocity(btVector3(0, 0, 0));
        b.setAngularVelocity(btVector3(0, 0, 0));
        b.setInterpolationWorldTransform(b.getWorldTransform());
    } else {
        btVector3 inertia(0, 0, 0);
        if (rb.compound_)
            rb.compound_->calculateLocalInertia(rb.mass_, inertia);
        else
            inertia.setValue(0.1f * rb.mass_, 0.1f * rb.mass_, 0.1f * rb.mass_);
        b.setMassProps(rb.mass_, inertia);
        b.setCollisionFlags(flags);
        b.forceActivationState(ACTIVE_TAG);
        b.setDeactivationTime(0);
    }
    b.updateInertiaTensor();
    if (rb.useGravity_ && !rb.isKinematic_) {
        b.setFlags(b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        b.setGravity(toBt(gravity_));
    } else {
        b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.setGravity(btVector3(0, 0, 0));
    }
    b.setLinearFactor(toBt(freezeMask(rb.constraints_, false)));
    b.setAngularFactor(toBt(freezeMask(rb.constraints_, true)));
    b.setDamping(0, 0);
    const int role =
        kRoleBody | (rb.isKinematic_ ? kRoleKinematic : kRoleDynamic) | (rb.compound_ ? 0 : kRoleNoShape);
    b.setUserIndex(rb.gameObject().layer());
    b.setUserIndex2(role);
    b.setUserIndex3(rb.serial_);
    // Triggers moving with the body move the same way; re-adding them refilters their pairs.
    const int triggerRole = kRoleTrigger | (rb.isKinematic_ ? kRoleKinematic : kRoleDynamic);
    for (Collider* c : rb.colliders_)
        if (c->object_ && c->object_->getUserIndex2() != triggerRole) {
            world_->removeCollisionObject(c->object_.get());
            c->object_->setUserIndex2(triggerRole);
            world_->addCollisionObject(c->object_.get(), filterGroup(*c->object_), filterMask(*c->object_));
        }
}

// For changes that leave the shapes alone; the compound is kept. Re-adding the body makes Bullet
// file it under the new mode and look for its pairs again.
void PhysicsWorld::applyBodyMode(Rigidbody& rb) {
    if (!rb.joined_) return;
    removeBody(rb);
    setModeFlags(rb);
    addBody(rb);
}

// ---- The step ---------------------------------------------------------------------------------------

void PhysicsWorld::refreshLayer(btCollisionObject& o, int layer) {
    if (o.getUserIndex() == layer) return;
    o.setUserIndex(layer);
    // Out and in again: the pairs the old layer allowed are dropped (a trigger pair reports its exit
    // after the step) and the new layer's pairs are looked for.
    if (btRigidBody* b = btRigidBody::upcast(&o)) {
        world_->removeRigidBody(b);
        world_->addRigidBody(b, filterGroup(*b), filterMask(*b));
    } else {
        world_->removeCollisionObject(&o);
        world_->addCollisionObject(&o, filterGroup(o), filterMask(o));
    }
}

void PhysicsWorld::syncIn(Rigidbody& rb, float dt) {
    btRigidBody& b = *rb.body_;
    refreshLayer(b, rb.gameObject().layer());
    for (Collider* c : rb.colliders_)
        if (c->object_) refreshLayer(*c->object_, c->gameObject().layer());
    glm::vec3 p;
    glm::quat q;
    worldPose(rb.transform(), p, q);
    const bool sound = finite(p) && finite(q);
    if (!sound && !rb.badPoseLogged_)
        Debug::LogError("Rigidbody on '" + rb.gameObject().name +
                        "': its transform is not finite; the body keeps its last pose");
    // Remembers the bad pose, so one message is logged per spell; the next finite pose arms it
    // again.
    rb.badPoseLogged_ = !sound;
    if (rb.isKinematic_) {
        // Travels from its last pose to the target during the step: Bullet derives the velocity that
        // pushes dynamic bodies from the two poses. A part of the target that is not finite stays.
        const btTransform& last = b.getWorldTransform();
        glm::vec3 tp = rb.hasMovePosition_ ? rb.movePosition_ : p;
        glm::quat tq = rb.hasMoveRotation_ ? rb.moveRotation_ : q;
        if (!finite(tp)) tp = toGlm(last.getOrigin());
        if (!finite(tq)) tq = toGlm(last.getRotation());
        const btTransform pose = toBt(tp, tq);
        // The interpolation pose is left at the last step's value on purpose here: overwriting it
        // would make the derived velocity zero, and dynamic bodies would not be pushed.
        b.setWorldTransform(pose);
        placeAttachedTriggers(rb, pose);
        return;
    }
    bool placed = false;
    // The transform is compared with the pose last exchanged with physics, so poses written by
    // syncOut do not count as moves. A pose that is not finite is ignored.
    if (sound && (!nearlySame(p, rb.syncedPosition_) || !nearlySame(q, rb.syncedRotation_))) {
        // Moved by code since the last step: teleport, keeping the velocity.
        b.setWorldTransform(toBt(p, q));
        b.setInterpolationWorldTransform(b.getWorldTransform());
        rb.syncedPosition_ = p;
        rb.syncedRotation_ = q;
        b.activate(true);
        placed = true;
    }
    // Runs after the teleport and overrides it. The half without a target comes from the body's
    // current pose: a transform turned by code plus a MovePosition gives the new rotation at the
    // target position.
    if (rb.hasMovePosition_ || rb.hasMoveRotation_) {
        const glm::vec3 tp =
            rb.hasMovePosition_ ? rb.movePosition_ : toGlm(b.getWorldTransform().getOrigin());
        const glm::quat tq =
            rb.hasMoveRotation_ ? rb.moveRotation_ : toGlm(b.getWorldTransform().getRotation());
        b.setWorldTransform(toBt(tp, tq));
        b.setInterpolationWorldTransform(b.getWorldTransform());
        b.activate(true);
        placed = true;
    }
    if (b.isActive()) {
        const glm::vec3 lin = toGlm(b.getLinearVelocity()) * freezeMask(rb.constraints_, false);
        const glm::vec3 ang = toGlm(b.getAngularVelocity()) * freezeMask(rb.constraints_, true);
        // Dividing instead of subtracting means drag cannot reverse the motion: with drag 2 and dt
        // 0.02, a speed of 10 becomes 10 / 1.04, about 9.62.
        b.setLinearVelocity(toBt(lin / (1.0f + rb.drag_ * dt)));
        b.setAngularVelocity(toBt(ang / (1.0f + rb.angularDrag_ * dt)));
    }
    if (placed) {
        placeAttachedTriggers(rb, b.getWorldTransform());
        world_->updateSingleAabb(&b);
    }
}

void PhysicsWorld::syncOut(Rigidbody& rb) {
    btRigidBody& b = *rb.body_;
    Transform& t = rb.transform();
    // A kinematic transform leads the body, so it is written only where a move target was asked
    // for.
    if (rb.isKinematic_) {
        if (rb.hasMovePosition_) t.setPosition(rb.movePosition_);
        if (rb.hasMoveRotation_) t.setRotation(rb.moveRotation_);
    } else if (b.isActive() || rb.hasMovePosition_ || rb.hasMoveRotation_) {
        // A sleeping body without a move target does not get here, so its transform is not
        // rewritten each step.
        const btTransform& pose = b.getWorldTransform();
        const glm::vec3 p = toGlm(pose.getOrigin());
        const glm::quat q = glm::normalize(toGlm(pose.getRotation()));
        t.setPosition(p);
        t.setRotation(q);
        // Without this, the next syncIn would take the pose just written for a teleport and wake
        // the body.
        rb.syncedPosition_ = p;
        rb.syncedRotation_ = q;
        placeAttachedTriggers(rb, pose);
    }
    // A target lasts for one step; position() and rotation() report the body's pose again
    // afterwards.
    rb.hasMovePosition_ = rb.hasMoveRotation_ = false;
}

void PhysicsWorld::step(float dt) {
    // With no time passing there is no step, and move targets stay waiting for the next one.
    if (dt <= 0) return;
    for (size_t i = 0; i < bodies_.size(); ++i)
        syncIn(*bodies_[i], dt);
    for (size_t i = 0; i < controllers_.size(); ++i) {
        CharacterController& cc = *controllers_[i];
        if (cc.object_) refreshLayer(*cc.object_, cc.gameObject().layer());
        placeOwn(cc);
    }
    // Zero substeps makes Bullet take exactly one step of dt, without saving up time or
    // interpolating; the fixed-step hook already sets the pace.
    world_->stepSimulation(dt, 0, dt);
    for (size_t i = 0; i < bodies_.size(); ++i)
        syncOut(*bodies_[i]);
    collectTriggers();
}

// Leaves pending move targets in place and runs no simulation, so trigger changes caused by the
// new poses show up after the next step.
void PhysicsWorld::syncTransforms() {
    for (Collider* c : statics_) {
        refreshLayer(*c->object_, c->gameObject().layer());
        placeOwn(*c);
    }
    for (CharacterController* cc : controllers_) {
        if (cc->object_) refreshLayer(*cc->object_, cc->gameObject().layer());
        placeOwn(*cc);
    }
    for (Rigidbody* rb : bodies_) {
        refreshLayer(*rb->body_, rb->gameObject().layer());
        for (Collider* c : rb->colliders_)
            if (c->object_) refreshLayer(*c->object_, c->gameObject().layer());
        glm::vec3 p;
        glm::quat q;
        worldPose(rb->transform(), p, q);
        if (!finite(p) || !finite(q)) continue;
        btRigidBody& b = *rb->body_;
        b.setWorldTransform(toBt(p, q));
        // A kinematic body keeps its old interpolation pose, so the next step still sees this move
        // as travel. A dynamic body is teleported, and its synced pose is updated so syncIn does
        // not repeat that.
        if (!rb->isKinematic_) {
            b.setInterpolationWorldTransform(b.getWorldTransform());
            rb->syncedPosition_ = p;
            rb->syncedRotation_ = q;
        }
        placeAttachedTriggers(*rb, b.getWorldTransform());
        world_->updateSingleAabb(&b);
        for (Collider* c : rb->colliders_)
            if (c->object_) world_->updateSingleAabb(c->object_.get());
    }
}

// ---- Triggers ---------------------------------------------------------------------------------------

void PhysicsWorld::collectTriggers() {
    next_.clear();
    // Bullet keeps a contact manifold for a pair whose bounds overlap, so the manifolds include
    // pairs that are near but not touching.
    const int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const btCollisionObject* a = m->getBody0();
        const btCollisionObject* b = m->getBody1();
        const int ra = a->getUserIndex2(), rb = b->getUserIndex2();
        if (!((ra | rb) & kRoleTrigger)) continue;
        const bool compound = (ra | rb) & kRoleBody;
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            // A positive distance is a gap between the shapes; zero or less is contact.
            if (pt.getDistance() > 0) continue;
            Collider* ca = colliderOf(a, pt.m_index0);
            Collider* cb = colliderOf(b, pt.m_index1);
            if (!ca || !cb || ca == cb) continue;
            const uint64_t ia = ca->instanceId(), ib = cb->instanceId();
            // The lower instance id goes first, so a pair looks the same whichever order Bullet
            // reports, and events are sorted by id and not by address.
            next_.push_back(ia < ib ? Pair{ia, ib, ca, cb} : Pair{ib, ia, cb, ca});
            // Without a body on either side, all contacts of the manifold are between the same two
            // colliders, so one is enough. With a body, another contact may belong to another
            // child shape.
            if (!compound) break;
        }
    }
    // Several contacts can yield the same pair, and unique removes only neighbouring duplicates,
    // so the sort is required. The merges below rely on the order too.
    std::sort(next_.begin(), next_.end());
    next_.erase(std::unique(next_.begin(), next_.end()), next_.end());

    // Exits first, then enters, each in pair order.
    size_t i = 0, j = 0;
    // Walks both sorted lists together. With current_ holding 1-2 and 3-4 and next_ holding 3-4
    // and 5-6, this pass queues the exit of 1-2 and the pass below queues the enter of 5-6; 3-4 is
    // in both and stays silent.
    while (i < current_.size() || j < next_.size()) {
        if (j == next_.size() || (i < current_.size() && current_[i] < next_[j]))
            pending_.push_back(makeEvent(false, current_[i].a, current_[i].b)), ++i;
        else if (i == current_.size() || next_[j] < current_[i])
            ++j;
        else
            ++i, ++j;
    }
    i = j = 0;
    while (j < next_.size()) {
        if (i < current_.size() && current_[i] < next_[j])
            ++i;
        else if (i < current_.size() && current_[i] == next_[j])
            ++i, ++j;
        else
            pending_.push_back(makeEvent(true, next_[j].a, next_[j].b)), ++j;
    }
    current_.swap(next_);
}

// The body's object is noted now, since the collider may have changed bodies by the time of
// delivery. It stays empty when the body sits on the collider's own object, which would otherwise
// be told twice.
PhysicsWorld::Event PhysicsWorld::makeEvent(bool enter, Collider* a, Collider* b) const {
    Event e{enter, false, a, b, {}, {}};
    if (a->body_ && &a->body_->gameObject() != &a->gameObject())
        e.bodyA = Ref<GameObject>(&a->body_->gameObject());
    if (b->body_ && &b->body_->gameObject() != &b->gameObject())
        e.bodyB = Ref<GameObject>(&b->body_->gameObject());
    return e;
}

// Whether the components on a collider's side can be told. During a destruction, a collider that is
// switched on but has left the world belongs to an object being torn down in the same pass.
bool PhysicsWorld::reachable(const Collider& c, bool atDestruction) {
    if (!c.alive() || !c.gameObject().alive() || !c.gameObject().activeInHierarchy()) return false;
    return !(atDestruction && c.enabled() && !c.joined_);
}

void PhysicsWorld::call(GameObject& go, Collider& other, bool enter) {
    if (!go.alive() || !go.activeInHierarchy()) return;
    const size_t n = go.components().size(); // components added by a handler wait for the next event
    for (size_t i = 0; i < n && i < go.components().size(); ++i) {
        Component* c = go.components()[i].get();
        if (!c || !c->isActiveAndEnabled() || !other.alive()) continue;
        guardCallback(*c, enter ? "OnTriggerEnter" : "OnTriggerExit", [&] {
            if (enter)
                c->OnTriggerEnter(other);
            else
                c->OnTriggerExit(other);
        });
    }
}

// Tells one side about the other: first the collider's own object, then the object of its body if
// that is a different one. The second call is checked afresh, because a handler in the first may
// have destroyed the collider.
void PhysicsWorld::send(const Event& e, bool fromA, bool atDestruction) {
    Collider* self = fromA ? e.a : e.b;
    Collider* other = fromA ? e.b : e.a;
    const Ref<GameObject>& body = fromA ? e.bodyA : e.bodyB;
    if (!other->alive() || !reachable(*self, atDestruction)) return;
    call(self->gameObject(), *other, e.enter);
    if (GameObject* bo = body.get(); bo && self->alive()) call(*bo, *other, e.enter);
}

void PhysicsWorld::deliver() {
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (pending_[i].done) continue;
        // Marked before sending, so that destroyed(), when a handler triggers it, does not send
        // the same exit again.
        pending_[i].done = true;
        const Event e = pending_[i]; // the list may be marked by a destruction inside a handler
        send(e, true, false);
        send(e, false, false);
    }
    pending_.clear();
}

void PhysicsWorld::destroyed(Collider& c) {
    // Leaving first clears joined_, which is how reachable tells a collider under destruction.
    leave(c);
    // Enters not yet delivered are dropped with their pair (the other side never heard of it);
    // exits waiting, and pairs still touching, go to the other side now.
    std::vector<Event> now;
    for (Event& e : pending_) {
        if (e.done || (e.a != &c && e.b != &c)) continue;
        e.done = true;
        if (e.enter) {
            const Collider* other = e.a == &c ? e.b : e.a;
            // The pair is dropped along with its undelivered enter; otherwise the loop over
            // current_ below would send an exit for an enter nobody received.
            current_.erase(std::remove_if(current_.begin(), current_.end(),
                                          [&](const Pair& p) {
                                              return (p.a == &c && p.b == other) ||
                                                     (p.b == &c && p.a == other);
                                          }),
                           current_.end());
        } else {
            now.push_back(e);
        }
    }
    for (const Pair& p : current_)
        if (p.a == &c || p.b == &c) now.push_back(makeEvent(false, p.a, p.b));
    // Removed before anything is sent, since a handler may destroy further colliders and change
    // current_; the loop below reads the local copy.
    current_.erase(std::remove_if(current_.begin(), current_.end(),
                                  [&](const Pair& p) { return p.a == &c || p.b == &c; }),
                   current_.end());
    // Picks the side that is not being destroyed: when c is e.a, fromA is false and e.b is told.
    for (const Event& e : now)
        send(e, e.a != &c, true);
}

// Takes the collider out like destroyed(), but tells nobody: waiting events are marked done and
// touching pairs are dropped.
void PhysicsWorld::forget(Collider& c) {
    leave(c);
    for (Event& e : pending_)
        if (e.a == &c || e.b == &c) e.done = true;
    current_.erase(std::remove_if(current_.begin(), current_.end(),
                                  [&](const Pair& p) { return p.a == &c || p.b == &c; }),
                   current_.end());
}

// Because the touching pairs are forgotten too, colliders that still overlap are reported as
// entering again after the next step.
void PhysicsWorld::clearEvents() {
    pending_.clear();
    current_.clear();
    next_.clear();
}

} // namespace engine
