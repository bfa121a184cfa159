/*
 * Groups the enabled renderers by mesh and material and resolves the joints of skinned meshes.
 * Renderers enter and leave a shared list, and a change of mesh, material or membership only sets
 * a dirty flag; the regrouping waits until batches() is next called. Joint lookups are cached per
 * renderer and repeated while a joint is missing. The batches hold raw mesh and renderer pointers,
 * so whatever changes either must mark them dirty.
 */
#include "platform/render/mesh_renderer.hpp"

#include "platform/core/game_object.hpp"

namespace engine {

namespace {
struct RendererLists {
    std::vector<MeshRenderer*> all;
    std::vector<RenderBatch> live;  // what batches() hands out
    std::vector<RenderBatch> spare; // emptied batches, kept for their capacity
    bool dirty = false;
};

RendererLists& L() {
    static RendererLists l;
    return l;
}
} // namespace

void MeshFilter::setMesh(MeshRef mesh) {
    // The source is compared too, so a reference that differs only there is still stored.
    if (mesh == mesh_ && mesh.source == mesh_.source) return;
    mesh_ = std::move(mesh);
    MeshRenderer::markBatchesDirty();
}

void MeshFilter::OnDestroy() {
    // The batches may still point at this filter's mesh, so they must be regrouped before they are
    // read again.
    MeshRenderer::markBatchesDirty();
}

void MeshFilter::reflect(TypeBuilder<MeshFilter>& t) {
    t.property<MeshRef>(
        "mesh", [](const MeshFilter& f) { return f.mesh(); },
        [](MeshFilter& f, MeshRef m) { f.setMesh(std::move(m)); });
}

void MeshRenderer::setMaterial(const Material& m) {
    // Setting an equal material leaves the groups alone, so code may set the same colour each
    // frame without causing a rebuild.
    if (m == material_) return;
    material_ = m;
    markBatchesDirty();
}

const Mesh* MeshRenderer::mesh() const {
    const MeshFilter* f = gameObject().GetComponent<MeshFilter>();
    return f ? f->sharedMesh() : nullptr;
}

Bounds MeshRenderer::worldBounds() const {
    const Mesh* m = mesh();
    if (!m) return Bounds::empty();
    return m->poseBounds().transformed(transform().localToWorldMatrix());
}

namespace {
// Depth first, testing an object before its children, so when names repeat the first match in that
// order wins.
GameObject* findByName(Transform& t, const std::string& name) {
    if (t.gameObject().name == name) return &t.gameObject();
    for (Transform* c : t.children())
        if (GameObject* g = findByName(*c, name)) return g;
    return nullptr;
}
} // namespace

const std::vector<Ref<GameObject>>& MeshRenderer::skinJoints() const {
    const Mesh* m = mesh();
    // The cached list counts only for the same mesh and only once complete. A null mesh passes
    // here too after its first call, with an empty list.
    if (m == jointsFor_ && jointsFound_) return joints_;
    // Looked for again until every joint is there (a figure built in code may add its joints after
    // the renderer); the list keeps its capacity, so a search allocates only the first time.
    jointsFor_ = m;
    jointsFound_ = true;
    if (!m || !m->skinned()) {
        joints_.clear();
        return joints_;
    }
    // Starting at the parent lets the search find joints that are siblings of this object, not
    // just its children.
    Transform* root = transform().parent() ? transform().parent() : &const_cast<Transform&>(transform());
    joints_.resize(m->skin.joints.size());
    for (size_t j = 0; j < joints_.size(); ++j) {
        joints_[j] = findByName(*root, m->skin.joints[j]);
        // One missing joint keeps the flag false, so the next call searches for the whole list
        // again.
        jointsFound_ = jointsFound_ && joints_[j];
    }
    return joints_;
}

const std::vector<MeshRenderer*>& MeshRenderer::all() {
    return L().all;
}

void MeshRenderer::markBatchesDirty() {
    L().dirty = true;
}

const std::vector<RenderBatch>& MeshRenderer::batches() {
    RendererLists& l = L();
    if (!l.dirty) return l.live;
    l.dirty = false;
    // Rebuilt in place: the vectors keep their capacity, so regrouping the same renderers again
    // allocates nothing. A handful of batches makes the linear key search cheap.
    for (auto& b : l.live)
        b.renderers.clear();
    size_t count = 0;
    for (MeshRenderer* r : l.all) {
        const Mesh* mesh = r->mesh();
        if (!mesh) continue;
        size_t i = 0;
        // Only the first count entries belong to this rebuild. Those beyond still carry keys from
        // the previous one and must not be matched.
        while (i < count && !(l.live[i].mesh == mesh && l.live[i].material == r->material_))
            ++i;
        if (i == count) {
            if (count == l.live.size()) {
                if (l.spare.empty()) {
                    l.live.emplace_back();
                } else {
                    // A spare batch brings its renderers vector along, already emptied but with
                    // its capacity. Its old mesh and material are overwritten below.
                    l.live.push_back(std::move(l.spare.back()));
                    l.spare.pop_back();
                }
            }
            l.live[i].mesh = mesh;
            l.live[i].material = r->material_;
            ++count;
        }
        l.live[i].renderers.push_back(r);
    }
    // Batches left over go to the spares: if three were live and one is needed now, two move
    // across and the caller sees one.
    while (l.live.size() > count) {
        l.spare.push_back(std::move(l.live.back()));
        l.live.pop_back();
    }
    return l.live;
}

void MeshRenderer::OnEnable() {
    listIndex_ = L().all.size();
    L().all.push_back(this);
    markBatchesDirty();
    skinJoints(); // found now, so the frame that first draws it finds nothing and allocates nothing
}

void MeshRenderer::OnDisable() {
    auto& all = L().all;
    if (listIndex_ < all.size() && all[listIndex_] == this) {
        // The last renderer takes the freed slot and must learn its new index, or its own removal
        // would fail the check above.
        all[listIndex_] = all.back();
        all[listIndex_]->listIndex_ = listIndex_;
        all.pop_back();
    }
    markBatchesDirty();
}

void MeshRenderer::reflect(TypeBuilder<MeshRenderer>& t) {
    t.property<glm::vec4>(
         "color", [](const MeshRenderer& r) { return r.color(); },
         [](MeshRenderer& r, glm::vec4 c) { r.setColor(c); })
        .property<Surface>(
            "surface", [](const MeshRenderer& r) { return r.material().surface; },
            [](MeshRenderer& r, Surface s) { r.setSurface(s); })
        .field("castShadows", &MeshRenderer::castShadows)
        .field("receiveShadows", &MeshRenderer::receiveShadows)
        .field("showThroughOccluders", &MeshRenderer::showThroughOccluders)
        .field("occludedColor", &MeshRenderer::occludedColor)
        .field("alpha", &MeshRenderer::alpha);
}

} // namespace engine
