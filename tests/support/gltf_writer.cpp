// The tests' glTF writer, over the tinygltf implementation compiled into the platform library (the
// JSON library and <fstream> come first, as there).
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/data/json_file.hpp"
#include "support/gltf_writer.hpp"

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <tiny_gltf.h>

namespace testing_support {

namespace {

// Appends the bytes to the model's single buffer and returns the index of the new view. Buffer 0
// must already exist. For a mesh of 3 vertices with uvs and 3 indices, positions start at byte 0,
// normals at 36, uvs at 72 and indices at 96, 108 bytes in all.
int addView(tinygltf::Model& model, const void* data, size_t bytes, int target) {
    auto& buf = model.buffers[0].data;
    // glTF wants accessor data aligned to its component size. The floats and 32-bit indices
    // written here keep the length a multiple of 4 anyway; the padding matters once a shorter type
    // is added.
    while (buf.size() % 4)
        buf.push_back(0);
    tinygltf::BufferView bv;
    bv.buffer = 0;
    // Taken after the padding and before the insert, so it is where this view's data begins.
    bv.byteOffset = buf.size();
    bv.byteLength = bytes;
    bv.target = target;
    const auto* p = static_cast<const unsigned char*>(data);
    buf.insert(buf.end(), p, p + bytes);
    model.bufferViews.push_back(bv);
    return static_cast<int>(model.bufferViews.size() - 1);
}

// Describes a whole view as `count` tightly packed elements: the byte offset and stride keep their
// defaults. Returns an index, which stays valid when later calls grow the accessor list.
int addAccessor(tinygltf::Model& model, int view, int componentType, int type, size_t count) {
    tinygltf::Accessor acc;
    acc.bufferView = view;
    acc.componentType = componentType;
    acc.type = type;
    acc.count = count;
    model.accessors.push_back(acc);
    return static_cast<int>(model.accessors.size() - 1);
}

} // namespace

bool writeGltfFile(const std::string& filePath, const std::vector<engine::Mesh>& meshes, std::string& error) {
    if (meshes.empty()) {
        error = filePath + ": no mesh to write";
        return false;
    }
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "deadzone mesh writer";
    // All meshes share this buffer, which addView expects at index 0.
    model.buffers.emplace_back();
    tinygltf::Scene scene;
    for (size_t i = 0; i < meshes.size(); ++i) {
        const engine::Mesh& m = meshes[i];
        std::string why;
        // Checked before any data of this mesh is copied. A mesh that passes validate but has no
        // positions or indices leaves `why` empty and is reported as "no triangles".
        if (!m.validate(&why) || m.positions.empty() || m.indices.empty()) {
            error = filePath + ": mesh \"" + m.name + "\": " + (why.empty() ? "no triangles" : why);
            return false;
        }
        tinygltf::Primitive prim;
        prim.mode = TINYGLTF_MODE_TRIANGLES;
        const size_t n = m.positions.size();
        const int posView =
            addView(model, m.positions.data(), n * sizeof(glm::vec3), TINYGLTF_TARGET_ARRAY_BUFFER);
        const int pos = addAccessor(model, posView, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, n);
        // POSITION must carry its bounds.
        engine::Bounds b = engine::Bounds::empty();
        for (const auto& p : m.positions)
            b.Encapsulate(p);
        model.accessors[static_cast<size_t>(pos)].minValues = {b.min.x, b.min.y, b.min.z};
        model.accessors[static_cast<size_t>(pos)].maxValues = {b.max.x, b.max.y, b.max.z};
        prim.attributes["POSITION"] = pos;
        // Normals are always written, n of them, so there must be one for each position.
        const int nrmView =
            addView(model, m.normals.data(), n * sizeof(glm::vec3), TINYGLTF_TARGET_ARRAY_BUFFER);
        prim.attributes["NORMAL"] =
            addAccessor(model, nrmView, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, n);
        // Texture coordinates are optional in glTF, so a mesh without them simply lacks the
        // attribute.
        if (!m.uvs.empty()) {
            const int uvView =
                addView(model, m.uvs.data(), n * sizeof(glm::vec2), TINYGLTF_TARGET_ARRAY_BUFFER);
            prim.attributes["TEXCOORD_0"] =
                addAccessor(model, uvView, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, n);
        }
        const int idxView = addView(model, m.indices.data(), m.indices.size() * sizeof(uint32_t),
                                    TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        prim.indices = addAccessor(model, idxView, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR,
                                   m.indices.size());
        tinygltf::Mesh gm;
        gm.name = m.name;
        gm.primitives.push_back(std::move(prim));
        model.meshes.push_back(std::move(gm));
        tinygltf::Node node;
        node.name = m.name;
        // One mesh and one node are added per pass, so i is the index of both.
        node.mesh = static_cast<int>(i);
        model.nodes.push_back(std::move(node));
        scene.nodes.push_back(static_cast<int>(i));
    }
    model.scenes.push_back(std::move(scene));
    model.defaultScene = 0;

    const bool binary = filePath.size() >= 4 && filePath.ends_with(".glb");
    std::ostringstream text;
    tinygltf::TinyGLTF writer;
    bool ok = false;
    try {
        // The document is built in memory first, so a failure here leaves the disk untouched. The
        // last two arguments are pretty-printing, for JSON only, and binary output.
        ok = writer.WriteGltfSceneToStream(&model, text, !binary, binary);
    } catch (const std::exception& e) {
        error = filePath + ": " + e.what();
        return false;
    }
    if (!ok) {
        error = filePath + ": the glTF writer failed";
        return false;
    }
    // Beside the target, so the rename stays within one file system.
    const std::string tmp = filePath + ".tmp";
    {
        // The enclosing block closes the stream before the rename below.
        std::ofstream outFile(tmp, std::ios::binary | std::ios::trunc);
        const std::string bytes = text.str();
        // The flush brings out a late write error, such as a full disk, while it can still be
        // reported; the destructor would swallow it.
        if (!outFile || !outFile.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) ||
            !outFile.flush()) {
            error = filePath + ": cannot write";
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, filePath, ec);
    if (ec) {
        error = filePath + ": cannot write (" + ec.message() + ")";
        // This call overwrites `ec`, so the message is composed first.
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

bool writeGltfFile(const std::string& filePath, const engine::Mesh& mesh, std::string& error) {
    return writeGltfFile(filePath, std::vector<engine::Mesh>{mesh}, error);
}

} // namespace testing_support
