/*
 * Builds, checks and shares triangle meshes, together with the boxes that enclose them. Built-in
 * shapes are generated from revolved profiles, disks and quads, then kept one per type. Meshes
 * from glTF files go through a cache keyed by path and a memory of refused files, so a bad file is
 * not parsed again while its bytes stay the same. A scene's mesh field is resolved by trying the
 * built-in names first and then a file path with an optional mesh name after '#'.
 */
#include "platform/data/mesh.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/data/assets.hpp"
#include "platform/data/refusals.hpp"

namespace engine {

// ---- Bounds ---------------------------------------------------------------------------------------

Bounds Bounds::empty() {
    // Inverted infinities: the first point encapsulated becomes both min and max, with no special
    // case for it.
    const float inf = std::numeric_limits<float>::infinity();
    return {glm::vec3(inf), glm::vec3(-inf)};
}

Bounds Bounds::fromCenterSize(const glm::vec3& center, const glm::vec3& size) {
    return {center - size * 0.5f, center + size * 0.5f};
}

void Bounds::Encapsulate(const glm::vec3& p) {
    min = glm::min(min, p);
    max = glm::max(max, p);
}

void Bounds::Encapsulate(const Bounds& b) {
    // An empty box encloses nothing, so joining it must leave this one as it is.
    if (b.isEmpty()) return;
    min = glm::min(min, b.min);
    max = glm::max(max, b.max);
}

// The faces count as inside, so a box of zero thickness still contains the points on it.
bool Bounds::Contains(const glm::vec3& p) const {
    return p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x && p.y <= max.y && p.z <= max.z;
}

// Boxes that merely touch count as intersecting; a gap on one axis is enough to separate them.
bool Bounds::Intersects(const Bounds& b) const {
    return min.x <= b.max.x && max.x >= b.min.x && min.y <= b.max.y && max.y >= b.min.y && min.z <= b.max.z &&
           max.z >= b.min.z;
}

Bounds Bounds::transformed(const glm::mat4& m) const {
    // The infinities of an empty box would turn into NaN in the arithmetic below.
    if (isEmpty()) return *this;
    // Centre and extents: the new extents are the absolute matrix applied to the old ones.
    const glm::vec3 c = glm::vec3(m * glm::vec4(center(), 1.0f));
    const glm::vec3 e = extents();
    glm::vec3 ne(0.0f);
    // glm indexes by column first, so m[0][row] is the x column. A quarter turn about Y takes
    // extents (1, 2, 3) to (3, 2, 1). At other angles the result encloses the turned box but is
    // larger than it: extents of 1 on x and z become about 1.41 at 45 degrees.
    for (int row = 0; row < 3; ++row)
        ne[row] = std::abs(m[0][row]) * e.x + std::abs(m[1][row]) * e.y + std::abs(m[2][row]) * e.z;
    return {c - ne, c + ne};
}

// ---- Mesh -----------------------------------------------------------------------------------------

void Mesh::recalculateBounds() {
    bounds = Bounds::empty();
    for (const auto& p : positions)
        bounds.Encapsulate(p);
    // Without vertices the mesh gets a default-constructed box in place of the inverted
    // infinities.
    if (positions.empty()) bounds = {};
}

// Gives smooth normals: each vertex takes the weighted average of the triangles that index it.
// Vertices doubled at a seam or a hard edge are summed separately, and existing normals are
// overwritten.
void Mesh::recalculateNormals() {
    // Summed in double precision: cross products of large coordinates would overflow a float.
    std::vector<glm::dvec3> sums(positions.size(), glm::dvec3(0.0));
    // Comparing t + 2 leaves out one or two trailing indices and avoids unsigned underflow when
    // the list is empty.
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        // Triangles with an index out of range are skipped, so this can run on a mesh that
        // validate() has not accepted.
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        // The cross product's length is twice the area: larger faces weigh more.
        const glm::dvec3 pa(positions[a]);
        const glm::dvec3 n = glm::cross(glm::dvec3(positions[b]) - pa, glm::dvec3(positions[c]) - pa);
        sums[a] += n;
        sums[b] += n;
        sums[c] += n;
    }
    normals.resize(positions.size());
    for (size_t i = 0; i < sums.size(); ++i) {
        const double len = glm::length(sums[i]);
        // The sum is zero for an unused vertex or when opposite faces cancel, and not finite when
        // a position is not. Both cases end up as straight up, so each normal written is finite
        // and non-zero.
        const glm::vec3 n = len > 1e-30 && std::isfinite(len) ? glm::vec3(sums[i] / len) : glm::vec3(0.0f);
        normals[i] = std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z) && n != glm::vec3(0.0f)
                         ? n
                         : glm::vec3(0.0f, 1.0f, 0.0f);
    }
}

// Stops at the first broken rule and writes its reason to why, which may be null and is left alone
// on success. A mesh with no data at all passes.
bool Mesh::validate(std::string* why) const {
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    if (normals.size() != positions.size())
        return fail(std::to_string(normals.size()) + " normals for " + std::to_string(positions.size()) +
                    " positions");
    // Texture coordinates are optional: none at all, or one per vertex. Colours follow the same
    // rule below.
    if (!uvs.empty() && uvs.size() != positions.size())
        return fail(std::to_string(uvs.size()) + " texture coordinates for " +
                    std::to_string(positions.size()) + " positions");
    if (indices.size() % 3 != 0)
        return fail("index count " + std::to_string(indices.size()) + " is not a multiple of 3");
    if (positions.size() > std::numeric_limits<uint32_t>::max()) return fail("too many vertices");
    // With 4 vertices the highest index accepted is 3.
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= positions.size())
            return fail("index " + std::to_string(i) + " is " + std::to_string(indices[i]) + ", past the " +
                        std::to_string(positions.size()) + " vertices");
    auto finite3 = [](const glm::vec3& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    for (const auto& p : positions)
        if (!finite3(p)) return fail("a position is not a finite number");
    for (const auto& n : normals)
        if (!finite3(n)) return fail("a normal is not a finite number");
    for (const auto& uv : uvs)
        if (!std::isfinite(uv.x) || !std::isfinite(uv.y))
            return fail("a texture coordinate is not a finite number");
    if (!colors.empty() && colors.size() != positions.size())
        return fail(std::to_string(colors.size()) + " colours for " + std::to_string(positions.size()) +
                    " positions");
    // Either joints or a skin being present brings in the whole set of rules, since each is of use
    // only with the other.
    if (!joints.empty() || !skin.empty()) {
        if (joints.size() != positions.size() || weights.size() != positions.size())
            return fail(std::to_string(joints.size()) + " joint sets and " + std::to_string(weights.size()) +
                        " weight sets for " + std::to_string(positions.size()) + " positions");
        if (skin.inverseBind.size() != skin.joints.size())
            return fail(std::to_string(skin.inverseBind.size()) + " inverse bind matrices for " +
                        std::to_string(skin.joints.size()) + " joints");
        // All four slots are checked, even those of zero weight, because skinnedPosition looks up
        // the matrix before it multiplies by the weight.
        for (const auto& j : joints)
            for (int c = 0; c < 4; ++c)
                if (j[c] >= skin.joints.size())
                    return fail("a vertex names joint " + std::to_string(j[c]) + " of " +
                                std::to_string(skin.joints.size()));
    }
    return true;
}

Bounds Mesh::poseBounds() const {
    // A skinned mesh can move outside its rest box, so only that case is widened.
    if (!skinned() || bounds.isEmpty()) return bounds;
    const glm::vec3 size = bounds.size();
    // The longest side is the allowance around the centre on x and z, and a quarter of it is added
    // below and above. A box 1 x 2 x 0.5 standing on y = 0 at the origin has reach 2: x and z run
    // -2..2 and y runs -0.5..2.5.
    const float reach = std::max({size.x, size.y, size.z});
    const glm::vec3 c = bounds.center();
    Bounds b;
    b.min = glm::vec3(c.x - reach, bounds.min.y - reach * 0.25f, c.z - reach);
    b.max = glm::vec3(c.x + reach, bounds.max.y + reach * 0.25f, c.z + reach);
    return b;
}

// The mesh must have joints and weights for this vertex, and jointMatrices needs an entry for each
// joint the vertex names; nothing is checked here.
glm::vec3 skinnedPosition(const Mesh& mesh, size_t vertex, const std::vector<glm::mat4>& jointMatrices) {
    const glm::vec4 p(mesh.positions[vertex], 1.0f);
    const glm::u8vec4 j = mesh.joints[vertex];
    const glm::vec4 w = mesh.weights[vertex];
    const float sum = w.x + w.y + w.z + w.w;
    glm::vec4 out(0.0f);
    for (int c = 0; c < 4; ++c)
        out += w[c] * (jointMatrices[j[c]] * p);
    // Dividing by the sum makes up for weights that do not add to 1: with 0.5 and 0.25 the blend
    // is divided by 0.75. When the weights are all zero the divisor is 1 and the result is the
    // origin.
    return glm::vec3(out) / (sum > 0.0f ? sum : 1.0f);
}

// ---- Primitives -----------------------------------------------------------------------------------

namespace {

constexpr float kPi = 3.14159265358979323846f;

// One point of a profile revolved around Y: radius, height, and the profile normal (radial, vertical).
struct ProfilePoint {
    // v is the texture coordinate along the profile, the same for the whole ring made from this
    // point.
    float radius, y, nRadial, nY, v;
};

// Revolves the profile (bottom to top) around the Y axis with `segments` slices. The seam vertex is
// doubled so texture coordinates run 0..1 around.
void lathe(Mesh& m, const std::vector<ProfilePoint>& profile, int segments) {
    // Indices are offset by the vertices already present, so several parts can be appended to one
    // mesh.
    const uint32_t base = static_cast<uint32_t>(m.positions.size());
    const int ring = segments + 1;
    for (const auto& p : profile)
        for (int j = 0; j <= segments; ++j) {
            const float u = static_cast<float>(j) / segments;
            const float th = u * 2.0f * kPi;
            const float c = std::cos(th), s = std::sin(th);
            m.positions.emplace_back(p.radius * c, p.y, p.radius * s);
            // The profile normal may have any length but must not be zero in both parts, or
            // normalize would divide by zero.
            m.normals.push_back(glm::normalize(glm::vec3(p.nRadial * c, p.nY, p.nRadial * s)));
            m.uvs.emplace_back(u, p.v);
        }
    for (size_t i = 0; i + 1 < profile.size(); ++i)
        for (int j = 0; j < segments; ++j) {
            // Rings are stored one after another. With 24 segments a ring has 25 vertices, so i =
            // 2, j = 3 gives a = 53, b = 54, d = 78 and c = 79.
            const uint32_t a = base + static_cast<uint32_t>(i * ring + j);
            const uint32_t b = a + 1, d = a + ring, c = d + 1;
            // (a, c, b) and (a, d, c) wind counter-clockwise seen from outside; at a pole one of them has
            // no area and is left out.
            if (profile[i].radius > 1e-6f) m.indices.insert(m.indices.end(), {a, c, b});
            // The threshold is needed because the cosine at a pole comes out as a tiny non-zero
            // float.
            if (profile[i + 1].radius > 1e-6f) m.indices.insert(m.indices.end(), {a, d, c});
        }
}

// A flat disk at height y facing up (+Y) or down.
void cap(Mesh& m, float radius, float y, bool up, int segments) {
    // The disk has vertices of its own instead of using the wall's rim, because the two need
    // different normals for a sharp edge.
    const uint32_t centre = static_cast<uint32_t>(m.positions.size());
    const glm::vec3 n(0.0f, up ? 1.0f : -1.0f, 0.0f);
    m.positions.emplace_back(0.0f, y, 0.0f);
    m.normals.push_back(n);
    m.uvs.emplace_back(0.5f, 0.5f);
    for (int j = 0; j <= segments; ++j) {
        const float th = static_cast<float>(j) / segments * 2.0f * kPi;
        const float c = std::cos(th), s = std::sin(th);
        m.positions.emplace_back(radius * c, y, radius * s);
        m.normals.push_back(n);
        m.uvs.emplace_back(0.5f + 0.5f * c, 0.5f + 0.5f * s);
    }
    for (int j = 0; j < segments; ++j) {
        // r1 needs no wrap-around: the rim has segments + 1 points and the last repeats the place
        // of the first.
        const uint32_t r0 = centre + 1 + static_cast<uint32_t>(j), r1 = r0 + 1;
        // The angle runs from +X towards +Z, which is clockwise seen from above, so the upward
        // disk swaps the two rim vertices.
        if (up)
            m.indices.insert(m.indices.end(), {centre, r1, r0});
        else
            m.indices.insert(m.indices.end(), {centre, r0, r1});
    }
}

// Half a sphere of `radius` centred at height `centreY` as profile points, bottom to top: the lower half
// runs from the pole up to the equator, the upper half from the equator up to the pole.
std::vector<ProfilePoint> hemisphere(float radius, float centreY, bool top, int rings, float v0, float v1) {
    std::vector<ProfilePoint> out;
    // Both ends are included, giving rings + 1 points.
    for (int i = 0; i <= rings; ++i) {
        const float t = static_cast<float>(i) / rings;                    // 0..1 bottom to top of this half
        const float phi = top ? t * 0.5f * kPi : (t - 1.0f) * 0.5f * kPi; // latitude
        const float cr = std::cos(phi), sy = std::sin(phi);
        // Cosine and sine of the latitude are both the direction from the centre and the unit
        // normal, so they serve twice.
        out.push_back({radius * cr, centreY + radius * sy, cr, sy, v0 + (v1 - v0) * t});
    }
    return out;
}

// u and v are the full sides of the face, since the corners lie at half of each from the centre.
// The four vertices belong to this face alone, which keeps it flat shaded.
void addQuadFace(Mesh& m, const glm::vec3& centre, const glm::vec3& u, const glm::vec3& v,
                 const glm::vec3& n) {
    const uint32_t base = static_cast<uint32_t>(m.positions.size());
    const std::array<glm::vec2, 4> corners{glm::vec2(-0.5f, -0.5f), glm::vec2(0.5f, -0.5f),
                                           glm::vec2(0.5f, 0.5f), glm::vec2(-0.5f, 0.5f)};
    for (const auto& c : corners) {
        m.positions.push_back(centre + u * c.x + v * c.y);
        m.normals.push_back(n);
        m.uvs.push_back(c + glm::vec2(0.5f));
    }
    // u x v = n, so (0, 1, 2) and (0, 2, 3) wind counter-clockwise seen from the front.
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Six faces with their own corners make 24 vertices and 36 indices.
Mesh makeCube() {
    Mesh m;
    const glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    for (const glm::vec3& n : {X, -X, Z, -Z}) // side faces: v up, u = v x n
        addQuadFace(m, n * 0.5f, glm::cross(Y, n), Y, n);
    // The side rule fails here, as Y x Y is zero, so top and bottom use Z as v and derive u from
    // it.
    addQuadFace(m, Y * 0.5f, glm::cross(Z, Y), Z, Y);
    addQuadFace(m, -Y * 0.5f, glm::cross(Z, -Y), Z, -Y);
    return m;
}

// A 10 x 10 square centred on the origin, with 11 x 11 = 121 vertices and 200 triangles.
Mesh makePlane() {
    Mesh m;
    constexpr int cells = 10;
    constexpr float size = 10.0f;
    for (int k = 0; k <= cells; ++k)
        for (int i = 0; i <= cells; ++i) {
            const float fx = static_cast<float>(i) / cells, fz = static_cast<float>(k) / cells;
            m.positions.emplace_back(-size / 2 + size * fx, 0.0f, -size / 2 + size * fz);
            m.normals.emplace_back(0.0f, 1.0f, 0.0f);
            m.uvs.emplace_back(fx, fz);
        }
    for (int k = 0; k < cells; ++k)
        for (int i = 0; i < cells; ++i) {
            // A row holds 11 vertices, so k = 1, i = 2 gives a = 13, ex = 14, ez = 24 and exz =
            // 25.
            const uint32_t a = static_cast<uint32_t>(k * (cells + 1) + i);
            const uint32_t ex = a + 1, ez = a + cells + 1, exz = ez + 1;
            // Z x X = +Y: (a, ez, ex) faces up.
            m.indices.insert(m.indices.end(), {a, ez, ex, ex, ez, exz});
        }
    return m;
}

Mesh makeQuad() {
    Mesh m;
    // The front looks along -Z.
    const glm::vec3 n(0, 0, -1);
    // u x v = -Z with v = +Y: u = Y x -Z = -X.
    addQuadFace(m, glm::vec3(0.0f), glm::cross(glm::vec3(0, 1, 0), n), glm::vec3(0, 1, 0), n);
    // Texture coordinates left to right as seen from the front.
    for (auto& uv : m.uvs)
        uv.x = 1.0f - uv.x;
    return m;
}

// Slices around the axis, and below it bands from pole to pole. Each hemisphere takes half of
// kRings, so that number has to stay even.
constexpr int kSegments = 24;
constexpr int kRings = 16;

Mesh makeSphere() {
    Mesh m;
    auto profile = hemisphere(0.5f, 0.0f, false, kRings / 2, 0.0f, 0.5f);
    auto upper = hemisphere(0.5f, 0.0f, true, kRings / 2, 0.5f, 1.0f);
    // The lower half already ends on the equator. Skipping the upper half's first point avoids a
    // doubled ring and a band of no height, leaving 9 + 8 = 17 rings.
    profile.insert(profile.end(), upper.begin() + 1, upper.end());
    lathe(m, profile, kSegments);
    return m;
}

Mesh makeCapsule() {
    Mesh m;
    // Hemispheres of radius 0.5 centred at y = -0.5 and +0.5; the equator rings are shared with the
    // cylinder between them (their normals are horizontal on both sides).
    auto profile = hemisphere(0.5f, -0.5f, false, kRings / 2, 0.0f, 0.25f);
    auto upper = hemisphere(0.5f, 0.5f, true, kRings / 2, 0.75f, 1.0f);
    // Both equators stay in, as they lie at different heights: lathe joins y = -0.5 to y = +0.5
    // into the wall, where v goes from 0.25 to 0.75. The whole shape spans y -1 to 1.
    profile.insert(profile.end(), upper.begin(), upper.end());
    lathe(m, profile, kSegments);
    return m;
}

Mesh makeCylinder() {
    Mesh m;
    // Two profile points with horizontal normals are enough for a straight wall of height 2; lathe
    // leaves the ends open for the caps.
    lathe(m, {{0.5f, -1.0f, 1.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 1.0f, 0.0f, 1.0f}}, kSegments);
    cap(m, 0.5f, 1.0f, true, kSegments);
    cap(m, 0.5f, -1.0f, false, kSegments);
    return m;
}

// Converted to and from PrimitiveType by position, so the order must follow the enum's values. The
// spellings are also what scene files contain.
constexpr std::array<const char*, 6> kPrimitiveNames{"Sphere", "Capsule", "Cylinder",
                                                     "Cube",   "Plane",   "Quad"};

} // namespace

const char* primitiveName(PrimitiveType type) {
    return kPrimitiveNames[static_cast<size_t>(type)];
}

// The match is exact, including case. No match is not an error here: callers go on to treat the
// text as a file.
std::optional<PrimitiveType> primitiveFromName(std::string_view name) {
    for (size_t i = 0; i < kPrimitiveNames.size(); ++i)
        if (name == kPrimitiveNames[i]) return static_cast<PrimitiveType>(i);
    return std::nullopt;
}

// Returns a new mesh that the caller may change; primitiveMesh gives the shared one.
Mesh createPrimitive(PrimitiveType type) {
    Mesh m;
    switch (type) {
    case PrimitiveType::Sphere:
        m = makeSphere();
        break;
    case PrimitiveType::Capsule:
        m = makeCapsule();
        break;
    case PrimitiveType::Cylinder:
        m = makeCylinder();
        break;
    case PrimitiveType::Cube:
        m = makeCube();
        break;
    case PrimitiveType::Plane:
        m = makePlane();
        break;
    case PrimitiveType::Quad:
        m = makeQuad();
        break;
    }
    m.name = primitiveName(type);
    m.recalculateBounds();
    return m;
}

// Built on first request and kept from then on; clearMeshCache does not drop these.
std::shared_ptr<const Mesh> primitiveMesh(PrimitiveType type) {
    static std::array<std::shared_ptr<const Mesh>, kPrimitiveNames.size()> shared;
    auto& slot = shared[static_cast<size_t>(type)];
    if (!slot) slot = std::make_shared<const Mesh>(createPrimitive(type));
    return slot;
}

// ---- Mesh assets ----------------------------------------------------------------------------------

namespace {
// Holds loaded files only; failures are kept apart in meshRefusals.
std::map<std::string, std::shared_ptr<MeshAsset>, std::less<>>& meshCache() {
    static std::map<std::string, std::shared_ptr<MeshAsset>, std::less<>> c;
    return c;
}
RefusalMemory& meshRefusals() {
    static RefusalMemory m;
    return m;
}
} // namespace

// With repeated names the first mesh in file order wins; null when none matches.
std::shared_ptr<const Mesh> MeshAsset::find(std::string_view name) const {
    for (const auto& m : meshes)
        if (m->name == name) return m;
    return nullptr;
}

// Goes from the cheapest test to the dearest: cache, path check, unchanged refused file, same
// refused bytes, then parsing. error is not written on a cache hit.
std::shared_ptr<MeshAsset> MeshAsset::load(const std::string& path, std::string& error) {
    if (auto it = meshCache().find(path); it != meshCache().end()) return it->second;
    if (!isSafeContentPath(path)) {
        error = path + ": not a relative path inside the content folder";
        return nullptr;
    }
    // A refused file is remembered with its bytes: every later reference gets the same refusal at
    // once (without a read while the file is unchanged, without a parse while its bytes are).
    const std::string file = Paths::content(path);
    if (auto refused = meshRefusals().unchanged(file)) {
        error = *refused;
        return nullptr;
    }
    std::string bytes;
    if (!readGltfFileBytes(file, path, bytes, error)) return nullptr; // missing: nothing to remember
    // Catches a file that was rewritten with the same content: it had to be read again, but the
    // parse is spared.
    if (auto refused = meshRefusals().sameBytes(file, bytes)) {
        error = *refused;
        return nullptr;
    }
    std::vector<Mesh> read;
    // A file that parses but has no mesh is refused too, so a loaded asset holds at least one.
    // fromSource depends on that when it takes the front mesh.
    if (!readGltf(bytes.data(), bytes.size(), path, read, error) || read.empty()) {
        if (read.empty() && error.empty()) error = path + ": holds no mesh";
        meshRefusals().remember(file, bytes, error);
        return nullptr;
    }
    auto asset = std::make_shared<MeshAsset>();
    asset->path = path;
    // Each mesh gets its own shared pointer, so one that is still held outlives the cache and its
    // asset.
    for (auto& m : read)
        asset->meshes.push_back(std::make_shared<const Mesh>(std::move(m)));
    // Stored only once complete, so a failed load leaves no entry behind.
    meshCache()[path] = asset;
    return asset;
}

// For callers with no use for the reason: it goes to the log, on each failed call.
std::shared_ptr<MeshAsset> MeshAsset::load(const std::string& path) {
    std::string error;
    auto asset = load(path, error);
    if (!asset) Debug::LogError(error);
    return asset;
}

// The refusals go as well, so a file that was refused is read and parsed afresh.
void clearMeshCache() {
    meshCache().clear();
    meshRefusals().clear();
}

// ---- MeshRef --------------------------------------------------------------------------------------

MeshRef MeshRef::primitive(PrimitiveType type) {
    // The bare name is kept as the source, which fromSource turns back into the same shared mesh.
    return {primitiveMesh(type), primitiveName(type)};
}

MeshRef MeshRef::fromSource(const std::string& source, std::string& error) {
    // An empty source is a valid empty reference. The result looks like a failure, but error is
    // not written.
    if (source.empty()) return {};
    // Built-in names take precedence over files of the same name.
    if (auto p = primitiveFromName(source)) return primitive(*p);
    // The first '#' splits the source: "props/door.glb#Frame" gives the file "props/door.glb" and
    // the mesh "Frame". Without one, substr takes the whole text as the file.
    const size_t hash = source.find('#');
    const std::string file = source.substr(0, hash);
    auto asset = MeshAsset::load(file, error);
    if (!asset) return {};
    if (hash == std::string::npos) return {asset->meshes.front(), source};
    const std::string name = source.substr(hash + 1);
    // The full source is kept, including the part after '#', so the reference still names this
    // mesh and not the file's first.
    if (auto m = asset->find(name)) return {m, source};
    error = file + ": no mesh named \"" + name + "\"";
    return {};
}

bool FieldCodec<MeshRef>::read(const json& j, MeshRef& out, FieldReader& r) {
    if (j.is_null()) {
        out = {};
        return true;
    }
    if (!j.is_string()) return r.expected(kind(), j);
    const std::string source = j.get<std::string>();
    if (auto p = primitiveFromName(source)) {
        out = MeshRef::primitive(*p);
        return true;
    }
    // Cut before the extension is tested, so that a mesh name after '#' does not hide it.
    const std::string file = source.substr(0, source.find('#'));
    const bool gltf = file.size() > 5 && (file.ends_with(".gltf") || file.ends_with(".glb"));
    if (!gltf) {
        std::string names;
        // Listed from the table, so the message keeps up with the shapes that exist.
        for (const char* n : kPrimitiveNames)
            names += std::string(names.empty() ? "" : ", ") + n;
        return r.expected("a primitive (" + names + ") or a .gltf/.glb mesh asset path", j);
    }
    if (!r.assetPath(file, "mesh")) return false;
    std::string error;
    MeshRef ref = MeshRef::fromSource(source, error);
    if (!ref) return r.expected("a readable mesh (" + error + ")", j);
    // Assigned only on success: a refused value leaves out as it was.
    out = std::move(ref);
    return true;
}

} // namespace engine
