// The physics components: field accessors, shapes, registration with field checks.
#include <algorithm>
#include <cmath>

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/data/assets.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/trigger_event.hpp"

namespace engine {

namespace {
// Collider and rigid body fields are kept here and turned into Bullet objects through
// PhysicsWorld. A setter clamps or masks its value, stores it, and then, where the simulation
// depends on it, asks the world to rebuild the collider or reapply the body mode. The buildShape()
// methods read those fields and bake the object's scale into a new Bullet shape, handing the
// centre back as a separate offset. Rigidbody velocities and poses come from the Bullet body while
// joined_ is set, and from saved fields or the transform otherwise. Reflection feeds loaded fields
// through the same setters, and registration adds range checks on the JSON.
float maxAbs(float a, float b) {
    return std::max(std::abs(a), std::abs(b));
}
} // namespace

// Bullet's shape base has a virtual destructor, so this overload serves the boxes, spheres,
// capsules and meshes built below.
void BulletDelete::operator()(btCollisionShape* p) const {
    delete p;
}
// Frees the compound only; Bullet leaves child shapes to their owners.
void BulletDelete::operator()(btCompoundShape* p) const {
    delete p;
}
void BulletDelete::operator()(btCollisionObject* p) const {
    delete p;
}
// Bullet does not take a body out of its dynamics world on deletion, so removal has to come first.
void BulletDelete::operator()(btRigidBody* p) const {
    delete p;
}
// Frees the wrapper only. The vertex and index arrays it points to belong to the MeshCollider.
void BulletDelete::operator()(btTriangleIndexVertexArray* p) const {
    delete p;
}

// ---- Collider ---------------------------------------------------------------------------------------

Collider::~Collider() {
    // Any one of the three is a tie to the world, so a collider that has none of them is destroyed
    // without touching PhysicsWorld.
    if (joined_ || body_ || object_) PhysicsWorld::get().forget(*this);
}

// The equality test spares a rebuild when nothing changes. Unlike shapeChanged(), this asks for
// the rebuild whether or not the collider is joined.
void Collider::setIsTrigger(bool value) {
    if (isTrigger_ == value) return;
    isTrigger_ = value;
    PhysicsWorld::get().rebuild(*this);
}

// Setters call this after storing the field, because buildShape() reads the fields. While the
// collider is not joined, the new value just waits in its field.
void Collider::shapeChanged() {
    if (joined_) PhysicsWorld::get().rebuild(*this);
}

void Collider::OnEnable() {
    PhysicsWorld::get().join(*this);
}
void Collider::OnDisable() {
    PhysicsWorld::get().leave(*this);
}
void Collider::OnDestroy() {
    PhysicsWorld::get().destroyed(*this);
}

// World-space box around the shape. Without a shape, a join or a Bullet object to take the pose
// from, the result is a zero-size box at the transform's position.
Bounds Collider::bounds() const {
    Bounds b = Bounds::fromCenterSize(transform().position(), glm::vec3(0.0f));
    if (!shape_ || !joined_) return b;
    btTransform pose;
    // A collider with its own collision object has its pose there. One that is part of a rigid
    // body has only a local pose, which is applied on top of the body's: an unrotated body at (10,
    // 0, 0) and localPos_ (0, 1, 0) give (10, 1, 0).
    if (object_)
        pose = object_->getWorldTransform();
    else if (body_ && body_->body_)
        pose = body_->body_->getWorldTransform() * toBt(localPos_, localRot_);
    else
        return b;
    btVector3 lo, hi;
    // The box is axis-aligned, so for a rotated shape it encloses the turned shape and can be
    // larger than the shape itself.
    shape_->getAabb(pose, lo, hi);
    b.min = toGlm(lo);
    b.max = toGlm(hi);
    return b;
}

// ---- Primitive colliders ----------------------------------------------------------------------------

void BoxCollider::setCenter(const glm::vec3& c) {
    center_ = c;
    shapeChanged();
}
void BoxCollider::setSize(const glm::vec3& s) {
    // Clamped per component: (-1, 2, 3) is stored as (0, 2, 3).
    size_ = glm::max(s, glm::vec3(0.0f));
    shapeChanged();
}
BulletPtr<btCollisionShape> BoxCollider::buildShape(const glm::vec3& scale, glm::vec3& offset) {
    // Bullet's box is centred on its own origin, so the scaled centre goes back to the caller, who
    // has to place the shape with it.
    offset = center_ * scale;
    // Bullet takes half extents, and abs() keeps them positive under a mirroring scale. Size (2,
    // 1, 4) with scale (-1, 2, 0.5) gives (-2, 2, 2), hence half extents (1, 1, 1).
    const glm::vec3 half = glm::abs(size_ * scale) * 0.5f;
    // A plate with half extents (0.5, 0.01, 0.5) ends up with a margin of 0.01; boxes at least
    // 0.04 in each half extent get 0.04.
    auto* box = new btBoxShape(toBt(half));
    // The margin lies inside the box; thin boxes need a thinner one.
    box->setMargin(std::min(0.04f, std::min(half.x, std::min(half.y, half.z))));
    return BulletPtr<btCollisionShape>(box);
}

void SphereCollider::setCenter(const glm::vec3& c) {
    center_ = c;
    shapeChanged();
}
void SphereCollider::setRadius(float r) {
    radius_ = std::max(r, 0.0f);
    shapeChanged();
}
BulletPtr<btCollisionShape> SphereCollider::buildShape(const glm::vec3& scale, glm::vec3& offset) {
    offset = center_ * scale;
    // A sphere cannot be stretched, so the largest absolute axis scale wins: radius 0.5 with scale
    // (1, -3, 2) gives 1.5. The centre offset above is still scaled per axis.
    const float s = std::max(maxAbs(scale.x, scale.y), std::abs(scale.z));
    return BulletPtr<btCollisionShape>(new btSphereShape(radius_ * s));
}

void CapsuleCollider::setCenter(const glm::vec3& c) {
    center_ = c;
    shapeChanged();
}
void CapsuleCollider::setRadius(float r) {
    radius_ = std::max(r, 0.0f);
    shapeChanged();
}
void CapsuleCollider::setHeight(float h) {
    height_ = std::max(h, 0.0f);
    shapeChanged();
}
void CapsuleCollider::setDirection(int axis) {
    // Out-of-range axes are pulled to the nearest valid one, so 5 becomes 2 (Z). buildShape()
    // relies on the range 0 to 2.
    direction_ = std::clamp(axis, 0, 2);
    shapeChanged();
}
// height_ runs from tip to tip, while Bullet wants the length of the cylinder between the two cap
// centres, hence h - 2 * r. With radius 0.5, height 2, direction 1 and scale (1, 2, 1), r is 0.5,
// h is 4 and the cylinder is 3 long. A height below 2 * r gives a cylinder of 0, which is a sphere
// of radius r.
BulletPtr<btCollisionShape> CapsuleCollider::buildShape(const glm::vec3& scale, glm::vec3& offset) {
    offset = center_ * scale;
    const glm::vec3 s = glm::abs(scale);
    float r, h;
    // The scale along the capsule's axis stretches the height; the larger of the other two scales
    // the radius, since the cross-section has to stay round.
    switch (direction_) {
    case 0:
        r = radius_ * std::max(s.y, s.z), h = height_ * s.x;
        return BulletPtr<btCollisionShape>(new btCapsuleShapeX(r, std::max(0.0f, h - 2 * r)));
    case 2:
        r = radius_ * std::max(s.x, s.y), h = height_ * s.z;
        return BulletPtr<btCollisionShape>(new btCapsuleShapeZ(r, std::max(0.0f, h - 2 * r)));
    // Direction 1, the Y axis, which is the axis of Bullet's plain btCapsuleShape.
    default:
        r = radius_ * std::max(s.x, s.z), h = height_ * s.y;
        return BulletPtr<btCollisionShape>(new btCapsuleShape(r, std::max(0.0f, h - 2 * r)));
    }
}

// ---- Mesh collider ----------------------------------------------------------------------------------

std::string TriangleList::problem() const {
    // The returned text completes the callers' messages, as in "a triangle list with ...", and is
    // empty for a valid list. A list with no indices passes, since 0 % 3 is 0.
    if (indices.size() % 3 != 0) return "a number of indices that is a multiple of 3";
    for (uint32_t i : indices)
        if (i >= vertices.size()) return "indices below the vertex count " + std::to_string(vertices.size());
    // buildShape() stores three floats per vertex and passes the counts to Bullet as int, so both
    // sizes have to fit: at most 715827882 vertices.
    if (vertices.size() > static_cast<size_t>(INT32_MAX) / 3 ||
        indices.size() > static_cast<size_t>(INT32_MAX))
        return "fewer vertices";
    return {};
}

bool FieldCodec<TriangleList>::read(const json& j, TriangleList& out, FieldReader& r) {
    if (!j.is_object()) return r.expected(kind(), j);
    // Filled on the side and moved to out only after every check has passed, so a failed read
    // leaves out as it was.
    TriangleList t;
    bool ok = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        // The key is on the reader's path while its value is read, so each push needs the pop at
        // the end of the loop body.
        r.push(it.key());
        // The read stands before "&& ok" so that it still runs after an earlier key failed, and
        // one pass covers the problems of all keys.
        if (it.key() == "vertices")
            ok = FieldCodec<std::vector<glm::vec3>>::read(it.value(), t.vertices, r) && ok;
        else if (it.key() == "indices")
            ok = FieldCodec<std::vector<uint32_t>>::read(it.value(), t.indices, r) && ok;
        else
            ok = r.expected("only \"vertices\" and \"indices\"", json(it.key()));
        r.pop();
    }
    if (!ok) return false;
    // Runs once both arrays are read, because indices can only be checked against the final vertex
    // count and the keys may come in either order. A key that is absent leaves its array empty.
    if (std::string why = t.problem(); !why.empty()) return r.expected("a triangle list with " + why, j);
    out = std::move(t);
    return true;
}

json FieldCodec<TriangleList>::write(const TriangleList& v, FieldWriter& w) {
    return json{{"vertices", FieldCodec<std::vector<glm::vec3>>::write(v.vertices, w)},
                {"indices", FieldCodec<std::vector<uint32_t>>::write(v.indices, w)}};
}

namespace {
bool defaultMeshSource(const std::string& name, TriangleList& out, std::string& error) {
    if (MeshCollider::primitiveTriangles(name, out)) return true;
    error = "no mesh source for \"" + name + "\" (only the primitives Cube, Plane and Quad are built in)";
    return false;
}
// A function-local static is built on first use, so it is ready however early setMeshSource() is
// called. The reference lets that method replace the stored function.
MeshCollider::MeshSource& meshSource() {
    static MeshCollider::MeshSource s = defaultMeshSource;
    return s;
}
} // namespace

// An empty function restores the built-in primitives. Shapes already built are not touched here;
// the source is asked in buildShape().
void MeshCollider::setMeshSource(MeshSource source) {
    meshSource() = source ? std::move(source) : MeshSource(defaultMeshSource);
}

bool MeshCollider::isPrimitiveName(const std::string& name) {
    return name == "Cube" || name == "Plane" || name == "Quad";
}

bool MeshCollider::primitiveTriangles(const std::string& name, TriangleList& out) {
    // Cleared before the name is looked at, so an unknown name returns false with an empty list.
    out = {};
    if (name == "Cube") {
        // The bits of i choose the corner: bit 0 is x, bit 1 is y, bit 2 is z. Corner 5 (binary
        // 101) is (0.5, -0.5, 0.5).
        for (int i = 0; i < 8; ++i)
            out.vertices.push_back({(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
        // Two triangles for each of the six faces, in the order -Z, +Z, -Y, +Y, -X, +X. In each
        // triangle a, b, c the product (b - a) x (c - a) points out of the cube; keep that winding
        // when editing.
        out.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                       2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        return true;
    }
    if (name == "Plane") { // 10 x 10 in XZ, facing up
        out.vertices = {{-5, 0, -5}, {5, 0, -5}, {-5, 0, 5}, {5, 0, 5}};
        out.indices = {0, 2, 1, 1, 2, 3};
        return true;
    }
    if (name == "Quad") { // 1 x 1 in XY, facing -Z
        out.vertices = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}};
        out.indices = {0, 2, 1, 1, 2, 3};
        return true;
    }
    return false;
}

void MeshCollider::setMesh(const std::string& nameOrPath) {
    mesh_ = nameOrPath;
    shapeChanged();
}

void MeshCollider::setTriangles(std::vector<glm::vec3> vertices, std::vector<uint32_t> indices) {
    TriangleList t{std::move(vertices), std::move(indices)};
    // Checked before anything is stored, so a refused list is logged and the collider keeps its
    // previous triangles and shape.
    if (std::string why = t.problem(); !why.empty()) {
        Debug::LogError("MeshCollider on '" + gameObject().name + "': triangles refused, expected " + why);
        return;
    }
    triangles_ = std::move(t);
    shapeChanged();
}

// Explicit triangles win over the mesh name, which is looked up only when triangles_ is empty.
// Returns null when the source fails, when its list is invalid, or, without a log entry, when
// there is nothing to build from.
BulletPtr<btCollisionShape> MeshCollider::buildShape(const glm::vec3& scale, glm::vec3& offset) {
    offset = glm::vec3(0.0f);
    TriangleList fromSource;
    // Points at whichever list is used, which avoids copying triangles_. fromSource is declared
    // outside the if block so that the pointer stays valid below it.
    const TriangleList* src = &triangles_;
    if (triangles_.empty() && !mesh_.empty()) {
        std::string error;
        // A source can fail outright or succeed with a malformed list. The message prefers the
        // source's own error text and falls back to what problem() reports.
        if (!meshSource()(mesh_, fromSource, error) || !fromSource.problem().empty()) {
            Debug::LogError("MeshCollider on '" + gameObject().name + "': " +
                            (error.empty() ? "mesh \"" + mesh_ + "\": " + fromSource.problem() : error));
            return nullptr;
        }
        src = &fromSource;
    }
    if (src->empty()) return nullptr;
    // Bullet keeps pointers into scaled_ and indices_ rather than copying them, so they are
    // members and have to outlive the shape. Running this again replaces the data under the
    // previous shape, which must not be used afterwards.
    scaled_.resize(src->vertices.size() * 3);
    for (size_t i = 0; i < src->vertices.size(); ++i) {
        // Scale is baked into the vertices, so the offset stays zero and a new scale needs a new
        // shape.
        const glm::vec3 v = src->vertices[i] * scale;
        scaled_[i * 3] = v.x, scaled_[i * 3 + 1] = v.y, scaled_[i * 3 + 2] = v.z;
    }
    // Bullet reads signed ints. The conversion keeps the values, because problem() has bounded
    // each index by the vertex count.
    indices_.assign(src->indices.begin(), src->indices.end());
    // Both strides are three 4-byte elements, 12 bytes: one triangle in the index array, one point
    // in the vertex array.
    meshInterface_ = BulletPtr<btTriangleIndexVertexArray>(new btTriangleIndexVertexArray(
        static_cast<int>(indices_.size() / 3), indices_.data(), 3 * static_cast<int>(sizeof(int)),
        static_cast<int>(src->vertices.size()), scaled_.data(), 3 * static_cast<int>(sizeof(float))));
    // The constructor builds the bounding volume tree over all triangles, so each rebuild of a
    // large mesh costs time. The flag stores the tree's boxes in quantized form, which saves
    // memory.
    return BulletPtr<btCollisionShape>(new btBvhTriangleMeshShape(meshInterface_.get(), true));
}

// ---- Rigidbody --------------------------------------------------------------------------------------

namespace {
// Game code passing a number that is not finite (a division by zero) is told, and nothing changes.
bool sound(const Rigidbody& rb, bool ok, const char* what) {
    // Hands ok back unchanged, so a setter can log and leave in one line.
    if (!ok)
        Debug::LogError("Rigidbody on '" + rb.gameObject().name + "': " + what +
                        " got a value that is not finite; ignored");
    return ok;
}
bool sound(const Rigidbody& rb, float v, const char* what) {
    return sound(rb, std::isfinite(v), what);
}
} // namespace

Rigidbody::~Rigidbody() {
    // OnDisable() leaves the world as well; this covers a body that is still joined when it is
    // destroyed.
    if (joined_) PhysicsWorld::get().leave(*this);
}

void Rigidbody::OnEnable() {
    PhysicsWorld::get().join(*this);
}
void Rigidbody::OnDisable() {
    PhysicsWorld::get().leave(*this);
}

void Rigidbody::setMass(float kg) {
    if (!sound(*this, kg, "setMass")) return;
    // Bullet treats mass 0 as a static body, so zero and negative values become 1e-7 and the body
    // stays movable.
    mass_ = kg > 1e-7f ? kg : 1e-7f;
    PhysicsWorld::get().applyBodyMode(*this);
}
void Rigidbody::setDrag(float v) {
    if (!sound(*this, v, "setDrag")) return;
    // Only stored: unlike the mass, a new drag does not go through applyBodyMode().
    drag_ = std::max(v, 0.0f);
}
void Rigidbody::setAngularDrag(float v) {
    if (!sound(*this, v, "setAngularDrag")) return;
    angularDrag_ = std::max(v, 0.0f);
}
void Rigidbody::setUseGravity(bool v) {
    if (useGravity_ == v) return;
    useGravity_ = v;
    PhysicsWorld::get().applyBodyMode(*this);
}
void Rigidbody::setIsKinematic(bool v) {
    if (isKinematic_ == v) return;
    isKinematic_ = v;
    PhysicsWorld::get().applyBodyMode(*this);
}
void Rigidbody::setConstraints(RigidbodyConstraints c) {
    // Bits outside FreezeAll are dropped.
    constraints_ = c & RigidbodyConstraints::FreezeAll;
    PhysicsWorld::get().applyBodyMode(*this);
    if (joined_) {
        // Sends the current velocity back through its own setter, whose mask removes the newly
        // frozen axes. Moving at (3, 4, 0) when Y is frozen leaves (3, 0, 0). constraints_ has to
        // be stored before this.
        setVelocity(velocity());
        setAngularVelocity(angularVelocity());
    }
}

glm::vec3 Rigidbody::velocity() const {
    return joined_ ? toGlm(body_->getLinearVelocity()) : savedVelocity_;
}
// Frozen axes are multiplied by 0 and the others by 1. Outside the world the result is saved for
// velocity() to report; on a joined kinematic body the call has no effect.
void Rigidbody::setVelocity(const glm::vec3& v) {
    if (!sound(*this, finite(v), "setVelocity")) return;
    const glm::vec3 masked =
        v * glm::vec3(hasFlag(constraints_, RigidbodyConstraints::FreezePositionX) ? 0 : 1,
                      hasFlag(constraints_, RigidbodyConstraints::FreezePositionY) ? 0 : 1,
                      hasFlag(constraints_, RigidbodyConstraints::FreezePositionZ) ? 0 : 1);
    if (!joined_) {
        savedVelocity_ = masked;
        return;
    }
    if (isKinematic_) return;
    body_->setLinearVelocity(toBt(masked));
    // Bullet does not integrate a sleeping body, so without waking it the new velocity would have
    // no visible effect.
    body_->activate(true);
}
glm::vec3 Rigidbody::angularVelocity() const {
    return joined_ ? toGlm(body_->getAngularVelocity()) : savedAngularVelocity_;
}
// Works like setVelocity(), but masks with the rotation flags, which freeze turning about the
// world axes.
void Rigidbody::setAngularVelocity(const glm::vec3& w) {
    if (!sound(*this, finite(w), "setAngularVelocity")) return;
    const glm::vec3 masked =
        w * glm::vec3(hasFlag(constraints_, RigidbodyConstraints::FreezeRotationX) ? 0 : 1,
                      hasFlag(constraints_, RigidbodyConstraints::FreezeRotationY) ? 0 : 1,
                      hasFlag(constraints_, RigidbodyConstraints::FreezeRotationZ) ? 0 : 1);
    if (!joined_) {
        savedAngularVelocity_ = masked;
        return;
    }
    if (isKinematic_) return;
    body_->setAngularVelocity(toBt(masked));
    body_->activate(true);
}

glm::vec3 Rigidbody::position() const {
    // A pending target is reported at once, so position() right after MovePosition(p) returns p
    // although the body has not moved yet.
    if (hasMovePosition_) return movePosition_;
    return joined_ ? toGlm(body_->getWorldTransform().getOrigin()) : transform().position();
}
glm::quat Rigidbody::rotation() const {
    if (hasMoveRotation_) return moveRotation_;
    // Bullet keeps the rotation as a matrix, and the quaternion taken from it is normalized to
    // remove rounding drift.
    return joined_ ? glm::normalize(toGlm(body_->getWorldTransform().getRotation())) : transform().rotation();
}
// Records a target and moves nothing itself. A second call while the first is pending replaces it.
void Rigidbody::MovePosition(const glm::vec3& p) {
    if (!sound(*this, finite(p), "MovePosition")) return;
    movePosition_ = p;
    hasMovePosition_ = true;
}
void Rigidbody::MoveRotation(const glm::quat& q) {
    if (!sound(*this, finite(q), "MoveRotation")) return;
    // Callers may pass a quaternion that is not of unit length; glm turns an all-zero one into the
    // identity.
    moveRotation_ = glm::normalize(q);
    hasMoveRotation_ = true;
}

void Rigidbody::AddForce(const glm::vec3& f, ForceMode mode) {
    // The finite check comes last, so a bad value is logged only when the force would have been
    // applied.
    if (!joined_ || isKinematic_ || !sound(*this, finite(f), "AddForce")) return;
    btRigidBody& b = *body_;
    switch (mode) {
    case ForceMode::Force:
        b.applyCentralForce(toBt(f));
        break;
    case ForceMode::Acceleration:
        // Bullet divides a force by the mass, and multiplying first cancels that. With mass 2 an
        // acceleration of 3 becomes a force of 6, which accelerates the body by 3.
        b.applyCentralForce(toBt(f * mass_));
        break;
    case ForceMode::Impulse:
        // An impulse changes the velocity at once, while a force is collected and acts over the
        // following simulation step.
        b.applyCentralImpulse(toBt(f));
        break;
    case ForceMode::VelocityChange:
        // The same cancelling as for Acceleration: with mass 2 a change of 3 becomes an impulse of
        // 6, and the velocity grows by exactly 3.
        b.applyCentralImpulse(toBt(f * mass_));
        break;
    }
    b.activate(true);
}

// Guards and waking match AddForce(). The torque is given in world axes, and Bullet turns it into
// spin through the body's inertia.
void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) {
    if (!joined_ || isKinematic_ || !sound(*this, finite(torque), "AddTorque")) return;
    btRigidBody& b = *body_;
    switch (mode) {
    case ForceMode::Force:
        b.applyTorque(toBt(torque));
        break;
    case ForceMode::Acceleration:
        b.applyTorque(toBt(torque * mass_));
        break;
    case ForceMode::Impulse:
        b.applyTorqueImpulse(toBt(torque));
        break;
    case ForceMode::VelocityChange:
        b.applyTorqueImpulse(toBt(torque * mass_));
        break;
    }
    b.activate(true);
}

bool Rigidbody::IsSleeping() const {
    // A body outside the world or a kinematic one never counts as sleeping.
    return joined_ && !isKinematic_ && !body_->isActive();
}
void Rigidbody::WakeUp() {
    // The true forces activation for kinematic bodies too, which Bullet would otherwise skip, and
    // restarts the body's sleep countdown.
    if (joined_) body_->activate(true);
}

// ---- Character controller ---------------------------------------------------------------------------

void CharacterController::setCenter(const glm::vec3& c) {
    center_ = c;
    shapeChanged();
}
void CharacterController::setRadius(float r) {
    radius_ = std::max(r, 0.0f);
    shapeChanged();
}
void CharacterController::setHeight(float h) {
    height_ = std::max(h, 0.0f);
    shapeChanged();
}
// An upright capsule along Y, with height counted from tip to tip as in CapsuleCollider: radius
// 0.5 and height 1.8 at scale 1 give a cylinder of 0.8. The radius passed to Bullet is at least
// 0.001, so the shape never collapses to a line.
BulletPtr<btCollisionShape> CharacterController::buildShape(const glm::vec3& scale, glm::vec3& offset) {
    offset = center_ * scale;
    const glm::vec3 s = glm::abs(scale);
    const float r = radius_ * std::max(s.x, s.z), h = height_ * s.y;
    return BulletPtr<btCollisionShape>(new btCapsuleShape(std::max(r, 1e-3f), std::max(0.0f, h - 2 * r)));
}
uint32_t CharacterController::Move(const glm::vec3& displacement) {
    return PhysicsWorld::get().move(*this, displacement);
}

Transform* RaycastHit::transform() const {
    // Null when the ray hit nothing, so callers have to test the result.
    return collider ? &collider->transform() : nullptr;
}

// ---- Constraint names -------------------------------------------------------------------------------

namespace {
const std::vector<std::pair<const char*, RigidbodyConstraints>>& constraintNames() {
    using RC = RigidbodyConstraints;
    // Shared by reading and writing, so a name added here works in both directions. The axis names
    // come in X, Y, Z order, which is also the order write() lists them in.
    static const std::vector<std::pair<const char*, RC>> names = {
        {"None", RC::None},
        {"FreezeAll", RC::FreezeAll},
        {"FreezePosition", RC::FreezePosition},
        {"FreezeRotation", RC::FreezeRotation},
        {"FreezePositionX", RC::FreezePositionX},
        {"FreezePositionY", RC::FreezePositionY},
        {"FreezePositionZ", RC::FreezePositionZ},
        {"FreezeRotationX", RC::FreezeRotationX},
        {"FreezeRotationY", RC::FreezeRotationY},
        {"FreezeRotationZ", RC::FreezeRotationZ},
    };
    return names;
}
// Names match whole and case-sensitively; out is left alone when nothing matches.
bool constraintByName(const json& j, RigidbodyConstraints& out) {
    if (!j.is_string()) return false;
    for (auto& [n, v] : constraintNames())
        if (j.get<std::string>() == n) {
            out = v;
            return true;
        }
    return false;
}
} // namespace

bool FieldCodec<RigidbodyConstraints>::read(const json& j, RigidbodyConstraints& out, FieldReader& r) {
    const uint32_t all = static_cast<uint32_t>(RigidbodyConstraints::FreezeAll);
    if (j.is_number_integer()) {
        const long long v = j.get<long long>();
        // The sign is tested first, because the cast would turn a negative number into a huge one.
        // 126 covers bits 1 to 6, so both 1 and 128 are refused.
        if (v < 0 || (static_cast<unsigned long long>(v) & ~static_cast<unsigned long long>(all)) != 0)
            return r.expected("a constraint bit mask within FreezeAll (126)", j);
        out = static_cast<RigidbodyConstraints>(v);
        return true;
    }
    RigidbodyConstraints c = RigidbodyConstraints::None;
    if (constraintByName(j, c)) {
        out = c;
        return true;
    }
    if (j.is_array()) {
        // Names are combined with OR, so duplicates and overlaps do no harm, and an empty array
        // means None. out is written only after the last name has matched.
        RigidbodyConstraints sum = RigidbodyConstraints::None;
        for (size_t i = 0; i < j.size(); ++i) {
            if (!constraintByName(j[i], c)) {
                // Puts the element's index on the path, so the message points at the bad entry and
                // not just at the array.
                r.push(std::to_string(i));
                r.expected("a constraint name (FreezePositionX .. FreezeRotationZ, FreezePosition, "
                           "FreezeRotation, FreezeAll, None)",
                           j[i]);
                r.pop();
                return false;
            }
            sum = sum | c;
        }
        out = sum;
        return true;
    }
    return r.expected(std::string(kind()) + " (FreezePositionX .. FreezeRotationZ, FreezePosition, "
                                            "FreezeRotation, FreezeAll, None)",
                      j);
}

// Writes a single name when one matches exactly, otherwise a list with whole groups first.
// FreezeRotation plus FreezePositionY becomes ["FreezeRotation", "FreezePositionY"]. read()
// accepts both forms.
json FieldCodec<RigidbodyConstraints>::write(const RigidbodyConstraints& v, FieldWriter&) {
    for (auto& [n, c] : constraintNames())
        if (c == v) return n;
    json list = json::array();
    using RC = RigidbodyConstraints;
    RigidbodyConstraints left = v;
    for (RC group : {RC::FreezePosition, RC::FreezeRotation})
        if ((left & group) == group) {
            list.push_back(group == RC::FreezePosition ? "FreezePosition" : "FreezeRotation");
            // A group's bits are removed once it is listed, so its axes are not named again below.
            left = static_cast<RC>(static_cast<uint32_t>(left) & ~static_cast<uint32_t>(group));
        }
    // The length test selects the single-axis names, which have 15 characters; the group names
    // have 14, FreezeAll 9 and None 4. A new 15-character name in the table would be picked up
    // here too.
    for (auto& [n, c] : constraintNames())
        if (std::string(n).size() == std::string("FreezePositionX").size() && hasFlag(left, c))
            list.push_back(n);
    return list;
}

// ---- Registration -----------------------------------------------------------------------------------

void Collider::reflect(TypeBuilder<Collider>& t) {
    // Loading goes through the setter, so a changed value triggers the same rebuild as a call from
    // game code.
    t.property<bool>(
        "isTrigger", [](const Collider& c) { return c.isTrigger(); },
        [](Collider& c, bool v) { c.setIsTrigger(v); });
}

void BoxCollider::reflect(TypeBuilder<BoxCollider>& t) {
    // base<Collider>() brings in isTrigger, so only the box's own fields are listed.
    t.base<Collider>()
        .property<glm::vec3>(
            "center", [](const BoxCollider& c) { return c.center(); },
            [](BoxCollider& c, glm::vec3 v) { c.setCenter(v); }) // metres, object frame
        .property<glm::vec3>(
            "size", [](const BoxCollider& c) { return c.size(); },
            [](BoxCollider& c, glm::vec3 v) { c.setSize(v); });
}

void SphereCollider::reflect(TypeBuilder<SphereCollider>& t) {
    t.base<Collider>()
        .property<glm::vec3>(
            "center", [](const SphereCollider& c) { return c.center(); },
            [](SphereCollider& c, glm::vec3 v) { c.setCenter(v); })
        .property<float>(
            "radius", [](const SphereCollider& c) { return c.radius(); },
            [](SphereCollider& c, float v) { c.setRadius(v); }); // metres
}

void CapsuleCollider::reflect(TypeBuilder<CapsuleCollider>& t) {
    t.base<Collider>()
        .property<glm::vec3>(
            "center", [](const CapsuleCollider& c) { return c.center(); },
            [](CapsuleCollider& c, glm::vec3 v) { c.setCenter(v); })
        .property<float>(
            "radius", [](const CapsuleCollider& c) { return c.radius(); },
            [](CapsuleCollider& c, float v) { c.setRadius(v); })
        .property<float>(
            "height", [](const CapsuleCollider& c) { return c.height(); },
            [](CapsuleCollider& c, float v) { c.setHeight(v); })
        .property<int>(
            "direction", [](const CapsuleCollider& c) { return c.direction(); },
            [](CapsuleCollider& c, int v) { c.setDirection(v); }); // 0 X, 1 Y, 2 Z
}

void MeshCollider::reflect(TypeBuilder<MeshCollider>& t) {
    // Both sources can be set in the data; buildShape() then uses the triangles and ignores the
    // mesh name.
    t.base<Collider>()
        .property<std::string>(
            "mesh", [](const MeshCollider& c) { return c.mesh(); },
            [](MeshCollider& c, std::string v) { c.setMesh(v); })
        .property<TriangleList>(
            "triangles", [](const MeshCollider& c) { return c.triangles(); },
            [](MeshCollider& c, TriangleList v) {
                // Vertices and indices travel as one property because setTriangles() has to check
                // them against each other.
                c.setTriangles(std::move(v.vertices), std::move(v.indices));
            });
}

void Rigidbody::reflect(TypeBuilder<Rigidbody>& t) {
    // Only configuration is registered as fields; velocities and pending move targets are not.
    t.property<float>(
         "mass", [](const Rigidbody& r) { return r.mass(); },
         [](Rigidbody& r, float v) { r.setMass(v); }) // kg
        .property<float>(
            "drag", [](const Rigidbody& r) { return r.drag(); },
            [](Rigidbody& r, float v) { r.setDrag(v); }) // 1/s
        .property<float>(
            "angularDrag", [](const Rigidbody& r) { return r.angularDrag(); },
            [](Rigidbody& r, float v) { r.setAngularDrag(v); })
        .property<bool>(
            "useGravity", [](const Rigidbody& r) { return r.useGravity(); },
            [](Rigidbody& r, bool v) { r.setUseGravity(v); })
        .property<bool>(
            "isKinematic", [](const Rigidbody& r) { return r.isKinematic(); },
            [](Rigidbody& r, bool v) { r.setIsKinematic(v); })
        .property<RigidbodyConstraints>(
            "constraints", [](const Rigidbody& r) { return r.constraints(); },
            [](Rigidbody& r, RigidbodyConstraints v) { r.setConstraints(v); })
        .method("WakeUp", &Rigidbody::WakeUp);
}

void CharacterController::reflect(TypeBuilder<CharacterController>& t) {
    t.base<Collider>()
        .property<glm::vec3>(
            "center", [](const CharacterController& c) { return c.center(); },
            [](CharacterController& c, glm::vec3 v) { c.setCenter(v); })
        .property<float>(
            "radius", [](const CharacterController& c) { return c.radius(); },
            [](CharacterController& c, float v) { c.setRadius(v); })
        .property<float>(
            "height", [](const CharacterController& c) { return c.height(); },
            [](CharacterController& c, float v) { c.setHeight(v); })
        .property<float>(
            "slopeLimit", [](const CharacterController& c) { return c.slopeLimit(); },
            [](CharacterController& c, float v) { c.setSlopeLimit(v); }) // degrees
        .property<float>(
            "stepOffset", [](const CharacterController& c) { return c.stepOffset(); },
            [](CharacterController& c, float v) { c.setStepOffset(v); }) // metres
        .property<float>(
            "skinWidth", [](const CharacterController& c) { return c.skinWidth(); },
            [](CharacterController& c, float v) { c.setSkinWidth(v); })
        .property<float>(
            "minMoveDistance", [](const CharacterController& c) { return c.minMoveDistance(); },
            [](CharacterController& c, float v) { c.setMinMoveDistance(v); });
}

namespace {

// Builds a range test with both ends included, or with lo excluded when loOpen is set: numberIn(0,
// kBig, true) refuses 0 and accepts 0.001. The bounds are captured by value because the test
// outlives this call.
std::function<bool(const json&)> numberIn(double lo, double hi, bool loOpen = false) {
    return [=](const json& j) {
        if (!j.is_number()) return false;
        const double v = j.get<double>();
        return (loOpen ? v > lo : v >= lo) && v <= hi;
    };
}

bool nonNegativeVec3(const json& j) {
    if (!j.is_array() || j.size() != 3) return false;
    for (auto& e : j)
        if (!e.is_number() || e.get<double>() < 0) return false;
    return true;
}

// A mesh field names a primitive or an existing asset file.
void checkMeshField(ComponentType& type) {
    guardFieldReader(type, "mesh", [](const json& j, FieldReader& r) {
        if (!j.is_string())
            return r.expected("a primitive name (Cube, Plane, Quad) or a mesh path inside the content folder",
                              j);
        const std::string s = j.get<std::string>();
        // An empty string is accepted and means no mesh. The asset lookup runs only for names that
        // are neither empty nor a primitive.
        return s.empty() || MeshCollider::isPrimitiveName(s) || r.assetPath(s, "mesh");
    });
}

// Ceiling for fields without a natural upper limit, far inside the range of a float.
constexpr double kBig = 1e9;

} // namespace

void registerPhysicsComponents() {
    // Repeated calls return at once, so several start-up paths may call this without registering a
    // type twice.
    static bool done = false;
    if (done) return;
    done = true;
    registerType<Collider>("Collider");
    ComponentType& box = registerType<BoxCollider>("BoxCollider");
    // These checks look at the JSON value and refuse it with the given text, whereas the setters
    // clamp quietly: a radius of -1 in the data is an error, while setRadius(-1) stores 0.
    checkFieldValue(box, "size", nonNegativeVec3, "an array of 3 numbers >= 0");
    ComponentType& sphere = registerType<SphereCollider>("SphereCollider");
    checkFieldValue(sphere, "radius", numberIn(0, kBig), "a radius >= 0");
    ComponentType& capsule = registerType<CapsuleCollider>("CapsuleCollider");
    checkFieldValue(capsule, "radius", numberIn(0, kBig), "a radius >= 0");
    checkFieldValue(capsule, "height", numberIn(0, kBig), "a height >= 0");
    checkFieldValue(capsule, "direction", numberIn(0, 2), "an axis 0 (X), 1 (Y) or 2 (Z)");
    ComponentType& mesh = registerType<MeshCollider>("MeshCollider");
    checkMeshField(mesh);
    ComponentType& rb = registerType<Rigidbody>("Rigidbody");
    // The lower end is open here, so a mass of 0 in the data is refused rather than raised to the
    // floor in setMass().
    checkFieldValue(rb, "mass", numberIn(0, kBig, true), "a mass > 0 (kilograms)");
    checkFieldValue(rb, "drag", numberIn(0, kBig), "a drag >= 0");
    checkFieldValue(rb, "angularDrag", numberIn(0, kBig), "an angular drag >= 0");
    ComponentType& cc = registerType<CharacterController>("CharacterController");
    checkFieldValue(cc, "radius", numberIn(0, kBig), "a radius >= 0");
    checkFieldValue(cc, "height", numberIn(0, kBig), "a height >= 0");
    checkFieldValue(cc, "slopeLimit", numberIn(0, 180), "a slope limit of 0 to 180 degrees");
    checkFieldValue(cc, "stepOffset", numberIn(0, kBig), "a step offset >= 0");
    checkFieldValue(cc, "skinWidth", numberIn(0, kBig, true), "a skin width > 0");
    checkFieldValue(cc, "minMoveDistance", numberIn(0, kBig), "a minimum move distance >= 0");
    registerType<TriggerEvent>("TriggerEvent");
}

} // namespace engine
