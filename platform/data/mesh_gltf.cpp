// glTF 2.0 reading for mesh assets (the writer the tests use is tests/support/gltf_writer.cpp). This is the
// one translation unit that compiles the tinygltf implementation. Images are never decoded and no file
// besides the document is ever opened (no file-system callbacks): meshes need neither, and a document cannot
// make the reader touch other paths. The JSON library and <fstream> come first: tinygltf would otherwise
// include the JSON library with hidden visibility, which clashes with the engine's own use of it.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/data/json_file.hpp"
#include "platform/data/mesh.hpp"

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <tiny_gltf.h>

namespace engine {

namespace {

constexpr int kMaxJsonDepth = 64;

uint32_t readU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Images are not used by meshes: accept them undecoded.
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
               void*) {
    return true;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// A checked window onto the elements of one accessor.
struct AccessorView {
    const unsigned char* base = nullptr;
    size_t stride = 0;
    size_t count = 0;
    int componentType = 0;
};

bool viewOf(const tinygltf::Model& model, int index, int wantType, const char* what, size_t maxCount,
            AccessorView& out, std::string& why) {
    if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) {
        why = std::string(what) + " names accessor " + std::to_string(index) + ", which does not exist";
        return false;
    }
    const tinygltf::Accessor& acc = model.accessors[static_cast<size_t>(index)];
    const std::string name = std::string(what) + " (accessor " + std::to_string(index) + ")";
    if (acc.sparse.isSparse) {
        why = name + " is sparse, which mesh assets do not use";
        return false;
    }
    if (acc.type != wantType) {
        why = name + " has the wrong element type";
        return false;
    }
    const int compSize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(acc.componentType));
    const int comps = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(acc.type));
    if (compSize <= 0 || comps <= 0) {
        why = name + " has an unknown component type";
        return false;
    }
    if (acc.count == 0 || acc.count > maxCount) {
        why = name + " has " + std::to_string(acc.count) + " elements (1 to " + std::to_string(maxCount) +
              " allowed)";
        return false;
    }
    if (acc.bufferView < 0 || static_cast<size_t>(acc.bufferView) >= model.bufferViews.size()) {
        why = name + " has no buffer view";
        return false;
    }
    const tinygltf::BufferView& bv = model.bufferViews[static_cast<size_t>(acc.bufferView)];
    if (bv.buffer < 0 || static_cast<size_t>(bv.buffer) >= model.buffers.size()) {
        why = name + ": its buffer view names a buffer that does not exist";
        return false;
    }
    const auto& data = model.buffers[static_cast<size_t>(bv.buffer)].data;
    const uint64_t elem = static_cast<uint64_t>(compSize) * static_cast<uint64_t>(comps);
    const uint64_t stride = bv.byteStride ? static_cast<uint64_t>(bv.byteStride) : elem;
    if (stride < elem || stride > 252) {
        why = name + " has a byte stride of " + std::to_string(bv.byteStride);
        return false;
    }
    if (bv.byteOffset > data.size() || bv.byteLength > data.size() - bv.byteOffset) {
        why = name + ": its buffer view runs past the end of its buffer";
        return false;
    }
    const uint64_t need = stride * (static_cast<uint64_t>(acc.count) - 1) + elem;
    if (acc.byteOffset > bv.byteLength || need > bv.byteLength - acc.byteOffset) {
        why = name + " runs past the end of its buffer view";
        return false;
    }
    out.base = data.data() + bv.byteOffset + acc.byteOffset;
    out.stride = static_cast<size_t>(stride);
    out.count = acc.count;
    out.componentType = acc.componentType;
    return true;
}

template <int N>
bool readFloatVectors(const AccessorView& v, std::vector<glm::vec<N, float>>& out, const char* what,
                      std::string& why) {
    if (v.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) {
        why = std::string(what) + " must be 32-bit floats";
        return false;
    }
    out.resize(v.count);
    for (size_t i = 0; i < v.count; ++i) {
        std::memcpy(&out[i], v.base + i * v.stride, sizeof(float) * N);
        for (int c = 0; c < N; ++c)
            if (!std::isfinite(out[i][c])) {
                why = std::string(what) + " holds a value that is not a finite number";
                return false;
            }
    }
    return true;
}

bool readIndices(const AccessorView& v, std::vector<uint32_t>& out, std::string& why) {
    out.resize(v.count);
    for (size_t i = 0; i < v.count; ++i) {
        const unsigned char* p = v.base + i * v.stride;
        switch (v.componentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            out[i] = *p;
            break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t s;
            std::memcpy(&s, p, 2);
            out[i] = s;
            break;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
            std::memcpy(&out[i], p, 4);
            break;
        default:
            why = "indices must be unsigned 8, 16 or 32-bit integers";
            return false;
        }
    }
    return true;
}

// One glTF mesh (all its primitives) as a Mesh.
bool convertMesh(const tinygltf::Model& model, const tinygltf::Mesh& gm, size_t& vertexBudget,
                 size_t& indexBudget, Mesh& out, std::string& why) {
    bool anyUv = false;
    for (size_t pi = 0; pi < gm.primitives.size(); ++pi) {
        const tinygltf::Primitive& prim = gm.primitives[pi];
        const std::string where = "primitive " + std::to_string(pi);
        if (prim.mode != -1 && prim.mode != TINYGLTF_MODE_TRIANGLES) {
            why = where + " is not made of triangles (mode " + std::to_string(prim.mode) + ")";
            return false;
        }
        auto pos = prim.attributes.find("POSITION");
        if (pos == prim.attributes.end()) {
            why = where + " has no POSITION attribute";
            return false;
        }
        Mesh part;
        AccessorView v;
        if (!viewOf(model, pos->second, TINYGLTF_TYPE_VEC3, "POSITION", vertexBudget, v, why) ||
            !readFloatVectors<3>(v, part.positions, "POSITION", why)) {
            why = where + ": " + why;
            return false;
        }
        const size_t n = part.positions.size();
        if (auto it = prim.attributes.find("NORMAL"); it != prim.attributes.end()) {
            if (!viewOf(model, it->second, TINYGLTF_TYPE_VEC3, "NORMAL", n, v, why) ||
                !readFloatVectors<3>(v, part.normals, "NORMAL", why)) {
                why = where + ": " + why;
                return false;
            }
        }
        if (auto it = prim.attributes.find("TEXCOORD_0"); it != prim.attributes.end()) {
            if (!viewOf(model, it->second, TINYGLTF_TYPE_VEC2, "TEXCOORD_0", n, v, why) ||
                !readFloatVectors<2>(v, part.uvs, "TEXCOORD_0", why)) {
                why = where + ": " + why;
                return false;
            }
            anyUv = true;
        }
        if ((!part.normals.empty() && part.normals.size() != n) ||
            (!part.uvs.empty() && part.uvs.size() != n)) {
            why = where + ": its attributes differ in length";
            return false;
        }
        if (prim.indices >= 0) {
            if (!viewOf(model, prim.indices, TINYGLTF_TYPE_SCALAR, "indices", indexBudget, v, why) ||
                !readIndices(v, part.indices, why)) {
                why = where + ": " + why;
                return false;
            }
        } else {
            if (n > indexBudget) {
                why = where + ": too many vertices";
                return false;
            }
            part.indices.resize(n);
            for (size_t i = 0; i < n; ++i)
                part.indices[i] = static_cast<uint32_t>(i);
        }
        if (part.indices.size() % 3 != 0) {
            why = where + ": " + std::to_string(part.indices.size()) + " indices do not make whole triangles";
            return false;
        }
        for (uint32_t idx : part.indices)
            if (idx >= n) {
                why = where + ": index " + std::to_string(idx) + " is past its " + std::to_string(n) +
                      " vertices";
                return false;
            }
        if (part.normals.empty()) part.recalculateNormals();
        for (auto& nrm : part.normals) { // unit length expected; values already close are kept bit for bit
            const float len = glm::length(nrm);
            if (std::abs(len - 1.0f) > 1e-4f) nrm = len > 1e-20f ? nrm / len : glm::vec3(0.0f, 1.0f, 0.0f);
        }
        vertexBudget -= n;
        indexBudget -= part.indices.size();
        const uint32_t base = static_cast<uint32_t>(out.positions.size());
        out.positions.insert(out.positions.end(), part.positions.begin(), part.positions.end());
        out.normals.insert(out.normals.end(), part.normals.begin(), part.normals.end());
        if (part.uvs.empty()) part.uvs.assign(n, glm::vec2(0.0f));
        out.uvs.insert(out.uvs.end(), part.uvs.begin(), part.uvs.end());
        for (uint32_t idx : part.indices)
            out.indices.push_back(base + idx);
    }
    if (!anyUv) out.uvs.clear();
    if (out.positions.empty()) {
        why = "it has no primitives";
        return false;
    }
    if (!out.validate(&why)) return false; // whatever slipped through the checks above
    out.recalculateBounds();
    return true;
}

} // namespace

bool readGltf(const void* data, size_t size, const std::string& displayName, std::vector<Mesh>& out,
              std::string& error, const GltfLimits& limits) {
    out.clear();
    auto fail = [&](const std::string& why) {
        error = displayName + ": " + why;
        out.clear();
        return false;
    };
    if (size > limits.maxFileBytes || size > std::numeric_limits<unsigned int>::max())
        return fail("larger than " + std::to_string(limits.maxFileBytes) + " bytes");
    const auto* bytes = static_cast<const unsigned char*>(data);
    const bool binary = size >= 4 && std::memcmp(bytes, "glTF", 4) == 0;
    if (binary) {
        // The container is checked here before the parser sees it.
        if (size < 20) return fail("not a glTF binary file (too short)");
        const uint32_t version = readU32(bytes + 4), length = readU32(bytes + 8);
        const uint32_t jsonLength = readU32(bytes + 12), jsonKind = readU32(bytes + 16);
        if (version != 2) return fail("glTF binary version " + std::to_string(version) + ", expected 2");
        if (length != size) return fail("glTF binary length field does not match the file size");
        if (jsonKind != 0x4E4F534Au || jsonLength == 0 || jsonLength > size - 20)
            return fail("glTF binary has no valid JSON chunk");
        if (jsonNestedDeeperThan(reinterpret_cast<const char*>(bytes + 20), jsonLength, kMaxJsonDepth))
            return fail("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    } else {
        if (size == 0) return fail("empty file");
        if (jsonNestedDeeperThan(reinterpret_cast<const char*>(bytes), size, kMaxJsonDepth))
            return fail("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }

    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&skipImage, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    bool ok = false;
    try {
        ok = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes, static_cast<unsigned int>(size),
                                                  "")
                    : loader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(bytes),
                                                 static_cast<unsigned int>(size), "");
    } catch (const std::exception& e) {
        return fail(std::string("unreadable glTF: ") + e.what());
    }
    if (!ok) return fail("unreadable glTF: " + (err.empty() ? std::string("no reason given") : trimmed(err)));
    if (model.meshes.empty()) return fail("holds no mesh");
    if (model.meshes.size() > limits.maxMeshes)
        return fail(std::to_string(model.meshes.size()) + " meshes (at most " +
                    std::to_string(limits.maxMeshes) + ")");

    size_t vertexBudget = std::min<size_t>(limits.maxVertices, std::numeric_limits<uint32_t>::max());
    size_t indexBudget = limits.maxIndices;
    out.reserve(model.meshes.size());
    for (size_t mi = 0; mi < model.meshes.size(); ++mi) {
        const tinygltf::Mesh& gm = model.meshes[mi];
        Mesh m;
        m.name = gm.name.empty() ? "mesh" + std::to_string(mi) : gm.name;
        std::string why;
        if (!convertMesh(model, gm, vertexBudget, indexBudget, m, why))
            return fail("mesh " + std::to_string(mi) + " \"" + m.name + "\": " + why);
        out.push_back(std::move(m));
    }
    return true;
}

bool readGltfFile(const std::string& filePath, const std::string& displayName, std::vector<Mesh>& out,
                  std::string& error, const GltfLimits& limits) {
    out.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(filePath, ec)) {
        error = displayName + ": file not found";
        return false;
    }
    const auto size = std::filesystem::file_size(filePath, ec);
    if (ec) {
        error = displayName + ": unreadable (" + ec.message() + ")";
        return false;
    }
    if (size > limits.maxFileBytes) {
        error = displayName + ": larger than " + std::to_string(limits.maxFileBytes) + " bytes";
        return false;
    }
    std::ifstream in(filePath, std::ios::binary);
    std::vector<char> bytes(static_cast<size_t>(size));
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        error = displayName + ": unreadable";
        return false;
    }
    return readGltf(bytes.data(), bytes.size(), displayName, out, error, limits);
}

} // namespace engine
