#pragma once
// Rigid bodies, colliders, triggers, ray casts and the character controller, over Bullet (single
// precision; the Bullet types stay inside platform/physics).
//
// Frame contract:
// - Colliders and bodies join the physics world in OnEnable and leave it in OnDisable; each kind lives
//   in a dense list of its own, so inactive level roots cost nothing.
// - One physics step runs in every fixed step after FixedUpdate (World::Hook::FixedStep): kinematic
//   bodies are pushed from their transforms (or their MovePosition/MoveRotation targets), dynamic
//   bodies are simulated and write their pose back to their transforms after the step.
// - Trigger enter/exit found by the step are delivered right after it (World::Hook::FixedEvents) to the
//   active and enabled components of both objects (and of the object of an attached Rigidbody when it
//   is a parent), exits before enters, in a fixed order. A pair that stops existing because a side was
//   switched off, made non-trigger, deactivated or moved apart is reported as an exit after the next
//   step. A destroyed collider cannot be handed over later, so its exits go to the other side at once,
//   during its destruction.
// - Queries (ray casts, sweeps) see the poses of the last step, plus whatever joined since.
// - An object's layer is read when it joins; a body, its triggers and a controller take up a changed
//   layer in the next step, static colliders in Physics::SyncTransforms (ray casts always read it).
// Which pairs are looked at at all (and so cost anything) is decided once per pair, by layers and by
// what moves; see docs/physics.md.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/component.hpp"
#include "platform/core/ray.hpp"
#include "platform/data/mesh.hpp"
#include "platform/data/registry.hpp"

class btCollisionShape;
class btCollisionObject;
class btRigidBody;
class btCompoundShape;
class btTriangleIndexVertexArray;

namespace engine {

// Owns a Bullet object without the Bullet headers (defined where the types are complete).
struct BulletDelete {
    void operator()(btCollisionShape* p) const;
    void operator()(btCompoundShape* p) const;
    void operator()(btCollisionObject* p) const;
    void operator()(btRigidBody* p) const;
    void operator()(btTriangleIndexVertexArray* p) const;
};
template <class T> using BulletPtr = std::unique_ptr<T, BulletDelete>;

class Rigidbody;
class PhysicsWorld;
class Transform;

// ---- Colliders ------------------------------------------------------------------------------------

// Base of every collider. A collider on an object with a Rigidbody (or below one) moves with that
// body; without one it is static level geometry, placed when it joins (move static geometry through a
// kinematic Rigidbody, or call Physics::SyncTransforms after moving it). Shapes follow the object's
// scale at the time they are built. Field changes through the setters take effect at once.
class Collider : public Component {
public:
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void setIsTrigger(bool value);
    // The joined Rigidbody this collider moves with, or null.
    Rigidbody* attachedRigidbody() const { return body_; }
    // World bounds of the shape; zero-sized at the object's position while the collider is not in
    // the world.
    Bounds bounds() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    static void reflect(TypeBuilder<Collider>& t);

protected:
    // Builds the collision shape for the given world scale, and its offset from the object's origin in
    // the object's (scaled) frame. Null when there is nothing to collide with.
    virtual BulletPtr<btCollisionShape> buildShape(const glm::vec3& scale, glm::vec3& offset) = 0;
    // A shape parameter changed: rebuilds the shape when the collider is in the world.
    void shapeChanged();
    // Solid colliders of this kind may be part of a moving body (mesh colliders may not).
    virtual bool canMove() const { return true; }

private:
    friend class PhysicsWorld;
    friend class Rigidbody;
    friend class CharacterController;
    bool isTrigger_ = false;
    bool joined_ = false;
    Rigidbody* body_ = nullptr;
    int childIndex_ = -1; // in the body's compound shape
    glm::vec3 offset_{0.0f};
    glm::vec3 localPos_{0.0f}; // shape pose relative to the body (attached colliders)
    glm::quat localRot_{1.0f, 0.0f, 0.0f, 0.0f};
    BulletPtr<btCollisionShape> shape_;
    BulletPtr<btCollisionObject> object_; // own object: static, trigger or controller
    size_t listIndex_ = SIZE_MAX;         // in the world's static list
};

class BoxCollider : public Collider {
public:
    const glm::vec3& center() const { return center_; }
    void setCenter(const glm::vec3& c);
    const glm::vec3& size() const { return size_; }
    void setSize(const glm::vec3& s); // each component >= 0
    static void reflect(TypeBuilder<BoxCollider>& t);

protected:
    BulletPtr<btCollisionShape> buildShape(const glm::vec3& scale, glm::vec3& offset) override;

private:
    glm::vec3 center_{0.0f};
    glm::vec3 size_{1.0f};
};

class SphereCollider : public Collider {
public:
    const glm::vec3& center() const { return center_; }
    void setCenter(const glm::vec3& c);
    float radius() const { return radius_; }
    void setRadius(float r);
    static void reflect(TypeBuilder<SphereCollider>& t);

protected:
    BulletPtr<btCollisionShape> buildShape(const glm::vec3& scale, glm::vec3& offset) override;

private:
    glm::vec3 center_{0.0f};
    float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    const glm::vec3& center() const { return center_; }
    void setCenter(const glm::vec3& c);
    float radius() const { return radius_; }
    void setRadius(float r);
    // Total height, hemispheres included; below 2 * radius the capsule is a sphere.
    float height() const { return height_; }
    void setHeight(float h);
    // Axis of the capsule in the object's frame: 0 = X, 1 = Y, 2 = Z.
    int direction() const { return direction_; }
    void setDirection(int axis);
    static void reflect(TypeBuilder<CapsuleCollider>& t);

protected:
    BulletPtr<btCollisionShape> buildShape(const glm::vec3& scale, glm::vec3& offset) override;

private:
    glm::vec3 center_{0.0f};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

// Triangles in the object's frame: three indices per triangle into `vertices`.
struct TriangleList {
    std::vector<glm::vec3> vertices;
    std::vector<uint32_t> indices;
    bool empty() const { return indices.empty(); }
    // Empty when the list is sound, else what is wrong with it.
    std::string problem() const;
};

template <> struct FieldCodec<TriangleList> {
    static const char* kind() { return "{\"vertices\": [[x,y,z]...], \"indices\": [i...]}"; }
    static bool read(const json& j, TriangleList& out, FieldReader& r);
    static json write(const TriangleList& v, FieldWriter& w);
};

// Static triangle geometry (level meshes). Takes its triangles from code (setTriangles, saved with the
// scene) or from `mesh`: a built-in primitive name ("Cube", "Plane", "Quad") or a mesh asset path under
// the content folder, turned into triangles by the mesh source (setMeshSource). A mesh collider never
// moves with a Rigidbody: it is always static geometry (a trigger if asked).
class MeshCollider : public Collider {
public:
    const std::string& mesh() const { return mesh_; }
    void setMesh(const std::string& nameOrPath);
    const TriangleList& triangles() const { return triangles_; }
    // Used instead of `mesh` when not empty. The list must be sound (TriangleList::problem).
    void setTriangles(std::vector<glm::vec3> vertices, std::vector<uint32_t> indices);
    static void reflect(TypeBuilder<MeshCollider>& t);

    // Turns a mesh name or asset path into triangles; false with `error` when it cannot. The default
    // knows the built-in primitives only.
    using MeshSource =
        std::function<bool(const std::string& nameOrPath, TriangleList& out, std::string& error)>;
    static void setMeshSource(MeshSource source);
    static bool isPrimitiveName(const std::string& name);
    static bool primitiveTriangles(const std::string& name, TriangleList& out);

protected:
    BulletPtr<btCollisionShape> buildShape(const glm::vec3& scale, glm::vec3& offset) override;
    bool canMove() const override { return false; }

private:
    std::string mesh_;
    TriangleList triangles_;
    std::vector<float> scaled_; // vertices in world scale, referenced by the Bullet mesh
    std::vector<int> indices_;
    BulletPtr<btTriangleIndexVertexArray> meshInterface_;
};

// ---- Rigid bodies ---------------------------------------------------------------------------------

enum class RigidbodyConstraints : uint32_t {
    None = 0,
    FreezePositionX = 1u << 1,
    FreezePositionY = 1u << 2,
    FreezePositionZ = 1u << 3,
    FreezeRotationX = 1u << 4,
    FreezeRotationY = 1u << 5,
    FreezeRotationZ = 1u << 6,
    FreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
    FreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
    FreezeAll = FreezePosition | FreezeRotation,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr bool hasFlag(RigidbodyConstraints c, RigidbodyConstraints flag) {
    return (static_cast<uint32_t>(c) & static_cast<uint32_t>(flag)) != 0;
}

// Scene files take a name ("FreezeAll"), a list of names (["FreezePositionY", "FreezeRotation"]) or
// the bit mask as a number.
template <> struct FieldCodec<RigidbodyConstraints> {
    static const char* kind() { return "a constraint name, a list of them, or their bit mask"; }
    static bool read(const json& j, RigidbodyConstraints& out, FieldReader& r);
    static json write(const RigidbodyConstraints& v, FieldWriter& w);
};

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

// A body moved by physics (dynamic) or by the game (kinematic). Its colliders are the colliders on its
// object and below it that have no nearer Rigidbody. The body's origin is its object's origin.
// Can be added at run time (AddComponent<Rigidbody>()): the object's colliders become its shape.
class Rigidbody : public Component {
public:
    ~Rigidbody() override;

    float mass() const { return mass_; } // kilograms, > 0
    void setMass(float kg);
    // Drag slows the body each step: velocity *= 1 / (1 + drag * dt).
    float drag() const { return drag_; }
    void setDrag(float perSecond);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float perSecond);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool value);
    // A kinematic body follows its transform (or MovePosition/MoveRotation) and is not moved by
    // forces or contacts; it pushes dynamic bodies.
    bool isKinematic() const { return isKinematic_; }
    void setIsKinematic(bool value);
    RigidbodyConstraints constraints() const { return constraints_; }
    void setConstraints(RigidbodyConstraints c);

    // Metres per second; frozen axes read and write 0.
    glm::vec3 velocity() const;
    void setVelocity(const glm::vec3& v);
    // Radians per second about the world axes.
    glm::vec3 angularVelocity() const;
    void setAngularVelocity(const glm::vec3& w);

    // The body's pose: the pending MovePosition/MoveRotation target when one is waiting for the next
    // step (so moves made on frames without a step add up), else the pose of the last step.
    glm::vec3 position() const;
    glm::quat rotation() const;
    // Physics moves, applied in the next step: a kinematic body travels there during the step (and
    // pushes what is in the way); a dynamic body is placed there and simulated from there.
    void MovePosition(const glm::vec3& worldPosition);
    void MoveRotation(const glm::quat& worldRotation);
    // Applied in the next step (Force, Acceleration) or at once (Impulse, VelocityChange); no effect on
    // kinematic bodies.
    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    bool IsSleeping() const;
    void WakeUp();

    void OnEnable() override;
    void OnDisable() override;
    static void reflect(TypeBuilder<Rigidbody>& t);

private:
    friend class PhysicsWorld;
    friend class Collider;
    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
    bool joined_ = false;
    int serial_ = 0;
    bool hasMovePosition_ = false, hasMoveRotation_ = false;
    glm::vec3 movePosition_{0.0f};
    glm::quat moveRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 syncedPosition_{0.0f}; // pose last written to or read from the transform
    glm::quat syncedRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 savedVelocity_{0.0f}, savedAngularVelocity_{0.0f}; // while not in the world
    bool badPoseLogged_ = false; // a transform pose that is not finite was reported
    BulletPtr<btRigidBody> body_;
    BulletPtr<btCompoundShape> compound_;
    std::vector<Collider*> colliders_; // attached, solid and trigger
    size_t listIndex_ = SIZE_MAX;
};

// ---- Character controller -------------------------------------------------------------------------

enum CollisionFlags : uint32_t { CollidedNone = 0, CollidedSides = 1, CollidedAbove = 2, CollidedBelow = 4 };

// An upright capsule moved by Move() with collision against solid geometry (not triggers), sliding
// along walls, climbing steps up to stepOffset and slopes up to slopeLimit. Not moved by the physics
// step; it takes part in trigger contacts and dynamic bodies bump into it.
class CharacterController : public Collider {
public:
    const glm::vec3& center() const { return center_; }
    void setCenter(const glm::vec3& c);
    float radius() const { return radius_; }
    void setRadius(float r);
    float height() const { return height_; }
    void setHeight(float h);
    float slopeLimit() const { return slopeLimit_; } // degrees from level, 0..180
    void setSlopeLimit(float degrees) { slopeLimit_ = degrees; }
    float stepOffset() const { return stepOffset_; } // metres
    void setStepOffset(float metres) { stepOffset_ = metres; }
    float skinWidth() const { return skinWidth_; } // gap kept to surfaces, metres
    void setSkinWidth(float metres) { skinWidth_ = metres; }
    float minMoveDistance() const { return minMoveDistance_; }
    void setMinMoveDistance(float metres) { minMoveDistance_ = metres; }

    // Moves by `displacement` (world metres) as far as solid geometry allows and writes the
    // transform. Returns where it touched. Does nothing while the controller is not in the world.
    uint32_t Move(const glm::vec3& displacement);
    // Touched ground below during the last Move.
    bool isGrounded() const { return grounded_; }
    uint32_t collisionFlags() const { return flags_; }
    // Displacement of the last Move over the frame's duration.
    const glm::vec3& velocity() const { return velocity_; }
    static void reflect(TypeBuilder<CharacterController>& t);

protected:
    BulletPtr<btCollisionShape> buildShape(const glm::vec3& scale, glm::vec3& offset) override;

private:
    friend class PhysicsWorld;
    glm::vec3 center_{0.0f};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    float slopeLimit_ = 45.0f;
    float stepOffset_ = 0.3f;
    float skinWidth_ = 0.08f;
    float minMoveDistance_ = 0.001f;
    bool grounded_ = false;
    uint32_t flags_ = CollidedNone;
    glm::vec3 velocity_{0.0f};
    size_t controllerIndex_ = SIZE_MAX;
};

// ---- Queries and settings -------------------------------------------------------------------------

struct RaycastHit {
    Ref<Collider> collider;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    // The hit collider's transform, or null once it is gone.
    Transform* transform() const;
    Rigidbody* rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
};

// Which colliders a query meets.
enum class QueryColliders {
    All,          // as a ray cast: every collider on the mask; triggers unless queriesHitTriggers is off
    StaticSolids, // level geometry only: colliders without a rigid body or controller, never triggers
};

class Physics {
public:
    static constexpr int kDefaultRaycastLayers = ~(1 << 2); // every layer but "Ignore Raycast"
    static constexpr int kAllLayers = ~0;

    // Nearest collider that the ray meets within maxDistance whose object's layer is in layerMask.
    // Triggers are hit unless queriesHitTriggers is off. A ray starting inside a shape does not hit it.
    static bool Raycast(const Ray& ray, RaycastHit& hit,
                        float maxDistance = std::numeric_limits<float>::infinity(),
                        int layerMask = kDefaultRaycastLayers);
    static bool Raycast(const Ray& ray, float maxDistance = std::numeric_limits<float>::infinity(),
                        int layerMask = kDefaultRaycastLayers);

    // A sphere of `radius` metres swept from ray.origin along ray.direction: the first collider on
    // layerMask (and of the `colliders` kind) that it touches within maxDistance of travel. hit.distance
    // is how far the sphere's centre travelled until the touch, hit.point the contact point and
    // hit.normal the surface's normal there. A surface the sphere touches at the start and moves away
    // from (or along) is not hit, so a sweep can start against a wall.
    static bool SphereCast(const Ray& ray, float radius, RaycastHit& hit,
                           float maxDistance = std::numeric_limits<float>::infinity(),
                           int layerMask = kDefaultRaycastLayers,
                           QueryColliders colliders = QueryColliders::All);

    // Metres per second squared; every body that uses gravity follows a change at once.
    static glm::vec3 gravity();
    static void setGravity(const glm::vec3& g);
    static bool queriesHitTriggers();
    static void setQueriesHitTriggers(bool value);
    // The collision matrix: whether objects on the two layers ever meet (contacts and triggers).
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);

    // Re-places every static collider from its transform and takes up changed layers (after moving
    // level geometry, or changing its layer, by hand).
    static void SyncTransforms();

    // Reads a physics settings file (content-relative):
    //   {"gravity": [0, -9.81, 0], "queriesHitTriggers": true,
    //    "ignoreLayerCollisions": [["Enemy", "Enemy"], ["Player", 12]]}
    // Layer names are those of the build list, so install it first. A missing file leaves the
    // defaults; a bad one is refused with "<file>: <JSON path>: <what was expected>" and changes
    // nothing.
    static bool loadSettings(const std::string& relativePath, std::string& error);
    // The same checks without applying anything (scene-check).
    static bool checkSettings(const std::string& relativePath, std::string& error);
    // Default settings, no pending trigger events (tests; the world itself empties with its objects).
    static void resetForTests();
    // Registers the components and puts the physics step and the trigger events in the frame's fixed
    // phase; called once by the engine start-up (later calls do nothing).
    static void install();

    // Counters for tests and benchmarks: objects in the Bullet world, pairs the broadphase keeps, and
    // trigger pairs currently touching.
    // Whether the Bullet world has been made: it is made on first use (a collider, a body, a query, a
    // setting read or changed), so a run without physics never makes it.
    static bool worldMade();
    static size_t worldObjectCount();
    static size_t broadphasePairCount();
    static size_t triggerPairCount();
};

// Registers the physics component types (idempotent).
void registerPhysicsComponents();

} // namespace engine
