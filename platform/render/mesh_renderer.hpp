#pragma once
// Meshes in the world: a MeshFilter names the mesh (a built-in primitive or a mesh asset), a
// MeshRenderer on the same object draws it with a material.
//
// The renderer walks MeshRenderer::batches(): the active-and-enabled renderers that have a mesh,
// grouped by mesh and material, so one instanced draw covers a group (200 zombies of one mesh and
// colour are one batch). Groups are rebuilt only when a renderer joins or leaves (OnEnable/OnDisable)
// or its mesh or material changes, never per frame; culling reads worldBounds() per renderer.
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.hpp"
#include "platform/data/mesh.hpp"
#include "platform/data/registry.hpp"
#include "platform/render/surface_textures.hpp"

namespace engine {

class MeshFilter : public Component {
public:
    const MeshRef& mesh() const { return mesh_; }
    const Mesh* sharedMesh() const { return mesh_.get(); }
    void setMesh(MeshRef mesh);
    void setMesh(PrimitiveType primitive) { setMesh(MeshRef::primitive(primitive)); }
    void OnDestroy() override;
    static void reflect(TypeBuilder<MeshFilter>& t);

private:
    MeshRef mesh_;
};

// What a surface looks like: a colour and a painted surface (a texture of the renderer's set, laid out
// on the mesh by its kind; None is the flat colour). The colour tints the texture. Two renderers with
// equal materials share a batch.
struct Material {
    glm::vec4 color{1.0f}; // RGBA 0..1
    Surface surface = Surface::None;
    bool operator==(const Material&) const = default;
};

class MeshRenderer;

struct RenderBatch {
    const Mesh* mesh = nullptr;
    Material material;
    std::vector<MeshRenderer*> renderers; // in all() order
};

class MeshRenderer : public Component {
public:
    bool castShadows = true;
    bool receiveShadows = true;
    // Where something opaque stands between the camera and this renderer, its hidden part is drawn
    // over the occluder in occludedColor (flat, blended by its alpha), so the object (the player's
    // character) stays readable behind others. Opaque materials only.
    bool showThroughOccluders = false;
    glm::vec4 occludedColor{0.35f, 0.85f, 1.0f, 0.8f}; // RGBA 0..1
    // This object's opacity, times its material's alpha (a fade out, say). Below 1 it is drawn with
    // the see-through objects and casts no shadow; at 0 it is not drawn. Read every frame, so changing
    // it does not regroup the batches.
    float alpha = 1.0f;

    const Material& material() const { return material_; }
    void setMaterial(const Material& m);
    glm::vec4 color() const { return material_.color; }
    void setColor(const glm::vec4& c) { setMaterial(Material{c, material_.surface}); }
    void setSurface(Surface s) { setMaterial(Material{material_.color, s}); }

    // The mesh of the MeshFilter on the same object; null when there is none.
    const Mesh* mesh() const;
    // The mesh's bounds through the object's world transform (empty without a mesh).
    Bounds worldBounds() const;

    // A skinned mesh's joints, one per joint of its skin: the objects of those names under the character
    // (this object's parent, or this object when it has none), found when the renderer is enabled and
    // kept once all are there. A joint not found is null (it stays in its bind pose) and is looked for
    // again on the next call.
    const std::vector<Ref<GameObject>>& skinJoints() const;

    // Active-and-enabled renderers, in no particular order (removal swaps the last one in).
    static const std::vector<MeshRenderer*>& all();
    // all() with a mesh, grouped by mesh and material; groups in the order their first member joined.
    static const std::vector<RenderBatch>& batches();

    void OnEnable() override;
    void OnDisable() override;
    static void reflect(TypeBuilder<MeshRenderer>& t);

private:
    friend class MeshFilter;
    static void markBatchesDirty();
    Material material_;
    size_t listIndex_ = 0;
    mutable const Mesh* jointsFor_ = nullptr;
    mutable bool jointsFound_ = false;
    mutable std::vector<Ref<GameObject>> joints_;
};

} // namespace engine
