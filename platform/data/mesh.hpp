#pragma once
// CPU triangle meshes shared by the renderer, the physics mesh colliders and the navigation bake.
//
// Conventions (the same as Transform): metres, +X right, +Y up, +Z forward. Triangles are stored as
// glTF stores them (counter-clockwise by the right-hand rule): the face normal cross(b - a, c - a)
// points out of the surface. (A camera shows +X on the right while looking along +Z, so on screen a
// front face runs clockwise: see docs/render.md.) A Mesh is plain data; meshes that are shared (the
// built-in primitives, mesh assets) are handed out as shared_ptr<const Mesh> and never change, so a
// pointer identifies a mesh for batching and caching.
//
// Mesh assets are glTF 2.0 files (.gltf with embedded buffers, or .glb) under the content folder,
// read with size caps: a bad file is refused with a message naming it, never a crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>

#include "platform/data/registry.hpp"

namespace engine {

// Axis-aligned box. An empty box (no point added) has min > max.
struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};

    static Bounds empty();
    static Bounds fromCenterSize(const glm::vec3& center, const glm::vec3& size);
    bool isEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
    glm::vec3 center() const { return (min + max) * 0.5f; }
    glm::vec3 size() const { return max - min; }
    glm::vec3 extents() const { return (max - min) * 0.5f; }
    void Encapsulate(const glm::vec3& p);
    void Encapsulate(const Bounds& b);
    bool Contains(const glm::vec3& p) const;
    bool Intersects(const Bounds& b) const;
    // The box around this box after an affine transform (for culling in world space).
    Bounds transformed(const glm::mat4& m) const;
};

// The skeleton a skinned mesh is bound to: joints by object name (found under the character that shows
// the mesh) and, per joint, the matrix from mesh space to the joint's space in the bind pose.
struct Skin {
    std::vector<std::string> joints;
    std::vector<glm::mat4> inverseBind; // one per joint
    bool empty() const { return joints.empty(); }
};

struct Mesh {
    std::string name;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals; // one per position, unit length
    std::vector<glm::vec2> uvs;     // one per position, or empty; (0,0) is the bottom-left of a texture
    std::vector<glm::vec4> colors;  // one per position (RGBA 0..1, times the material colour), or empty
    std::vector<uint32_t> indices;  // three per triangle, each < positions.size()
    Bounds bounds;                  // of the positions; kept by recalculateBounds()
    // Skinned meshes: four joints (indices into skin.joints) and weights (summing to 1) per position.
    Skin skin;
    std::vector<glm::u8vec4> joints;
    std::vector<glm::vec4> weights;

    bool skinned() const { return !skin.empty() && !joints.empty(); }
    // The box to cull by: `bounds`, or for a skinned mesh one that holds every pose its joints can take
    // (a figure that bends over, lies down or reaches out stays within its height around its centre).
    Bounds poseBounds() const;

    size_t vertexCount() const { return positions.size(); }
    size_t triangleCount() const { return indices.size() / 3; }
    void recalculateBounds();
    // Area-weighted vertex normals from the triangles (shared vertices are smoothed).
    void recalculateNormals();
    // False (with the reason) when the arrays disagree in size, an index is out of range, the index count
    // is not a multiple of 3, or a value is not finite.
    bool validate(std::string* why = nullptr) const;
};

// A skinned vertex in mesh space for the given joint matrices (joint world pose times inverse bind, in
// the space of the object that shows the mesh): the weighted sum the skinning shader computes.
glm::vec3 skinnedPosition(const Mesh& mesh, size_t vertex, const std::vector<glm::mat4>& jointMatrices);

// Built-in shapes, in unit sizes: Cube 1 x 1 x 1 centred on the origin; Plane 10 x 10 on XZ facing +Y
// (10 x 10 cells); Quad 1 x 1 on XY facing -Z (towards a camera that looks along +Z); Sphere of
// radius 0.5; Capsule along Y, height 2 and radius 0.5; Cylinder along Y, height 2 and radius 0.5.
enum class PrimitiveType { Sphere, Capsule, Cylinder, Cube, Plane, Quad };
// "Sphere", "Capsule", "Cylinder", "Cube", "Plane", "Quad".
const char* primitiveName(PrimitiveType type);
std::optional<PrimitiveType> primitiveFromName(std::string_view name);
Mesh createPrimitive(PrimitiveType type);
// The shared copy of a primitive, built on first use.
std::shared_ptr<const Mesh> primitiveMesh(PrimitiveType type);

// ---- glTF 2.0 -------------------------------------------------------------------------------------

struct GltfLimits {
    size_t maxFileBytes = 64u << 20;
    size_t maxMeshes = 1024;
    size_t maxVertices = 1u << 21;       // over all meshes of the file
    size_t maxIndices = 3u * (1u << 21); // over all meshes of the file
};

// Reads every mesh of a glTF document (the primitives of one glTF mesh are joined into one Mesh; node
// transforms are not applied: each mesh stays in its own space). Only triangle primitives with float
// positions, optional float normals and texture coordinates (TEXCOORD_0) and optional unsigned
// indices are accepted; buffers must be embedded (a data URI or the GLB binary chunk): nothing outside
// the file is read. Missing normals are computed, missing indices are taken in order.
// On failure returns false and sets `error` to "<displayName>: <why>".
bool readGltf(const void* data, size_t size, const std::string& displayName, std::vector<Mesh>& out,
              std::string& error, const GltfLimits& limits = {});
bool readGltfFile(const std::string& filePath, const std::string& displayName, std::vector<Mesh>& out,
                  std::string& error, const GltfLimits& limits = {});
// The file's bytes, after the size check against limits.maxFileBytes from the file system.
bool readGltfFileBytes(const std::string& filePath, const std::string& displayName, std::string& bytes,
                       std::string& error, const GltfLimits& limits = {});
// Calls of readGltf and files opened by readGltfFileBytes in this process (tests count them).
uint64_t gltfParseCount();
uint64_t gltfFileReadCount();

// The meshes of one glTF file under the content folder, loaded once and shared.
struct MeshAsset {
    static constexpr const char* kAssetKind = "mesh";
    std::string path;
    std::vector<std::shared_ptr<const Mesh>> meshes; // file order; never empty

    // The first mesh of that name; null when there is none.
    std::shared_ptr<const Mesh> find(std::string_view name) const;
    // Null (with the reason in `error`, or logged) when the file is missing or refused.
    static std::shared_ptr<MeshAsset> load(const std::string& path, std::string& error);
    static std::shared_ptr<MeshAsset> load(const std::string& path);
};

// Drops the cached mesh assets (tests that rewrite content files; clearAssetCache calls it).
void clearMeshCache();

// The mesh field of components (MeshFilter, mesh colliders). In scene files it is null, a primitive
// name ("Cube"), a mesh asset path ("models/crate.glb": the file's first mesh) or a path and a mesh
// name ("models/zombie.gltf#Head").
struct MeshRef {
    std::shared_ptr<const Mesh> mesh; // null for none
    std::string source;               // as written in scene files; empty for none

    static MeshRef primitive(PrimitiveType type);
    // Null mesh (and `error` set) when the source names no readable mesh.
    static MeshRef fromSource(const std::string& source, std::string& error);
    const Mesh* get() const { return mesh.get(); }
    explicit operator bool() const { return mesh != nullptr; }
    bool operator==(const MeshRef& o) const { return mesh == o.mesh; }
};

template <> struct FieldCodec<MeshRef> {
    static const char* kind() { return "a primitive name, a mesh asset path (\"file.glb#mesh\") or null"; }
    static bool read(const json& j, MeshRef& out, FieldReader& r);
    static json write(const MeshRef& v, FieldWriter&) {
        return v.source.empty() ? json(nullptr) : json(v.source);
    }
};

} // namespace engine
