// glTF 2.0 reading for mesh assets (the writer the tests use is tests/support/gltf_writer.cpp). This is the
// one translation unit that compiles the tinygltf implementation. Images are never decoded and no file
// besides the document is ever opened (no file-system callbacks): meshes need neither, and a document cannot
// make the reader touch other paths. The JSON library and <fstream> come first: tinygltf would otherwise
// include the JSON library with hidden visibility, which clashes with the engine's own use of it.
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/core/log_text.hpp"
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

// The limit is tested on the raw text in readGltf before either JSON parse, so a deeply nested
// document is refused before a tree is built from it.
constexpr int kMaxJsonDepth = 64;

// Puts a little-endian number together byte by byte, so p needs no alignment: 14 00 00 00 (hex)
// gives 20. Each byte is widened to uint32_t before its shift, because a plain int would push a
// high byte such as 0x80 into the sign bit. The caller must have four bytes at p.
uint32_t readU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Images are not used by meshes: accept them undecoded.
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
               void*) {
    // Reporting success lets the load go on; a false here would make the parser refuse a document
    // because of a picture that meshes do not need.
    return true;
}

// Atomic, so loads on several threads can count without a lock. Both counters only go up, so a
// test compares the values before and after a step.
std::atomic<uint64_t> gParses{0};
std::atomic<uint64_t> gFileReads{0};

// The parser's own message, which may quote the document (a whole base64 URI): cut to a few hundred
// characters.
std::string trimmed(std::string s) {
    // Parser messages tend to end in a line break, which would split the one-line error that
    // readGltf builds around this text.
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return cutOutsideText(s);
}

// Bytes a base64 text decodes to (the length only; whitespace is not allowed in a data URI).
uint64_t base64Length(std::string_view b64) {
    // Whole groups of four characters give three bytes each, and then the tail is corrected.
    // "QUJDRA==" has 8 characters: 6 bytes less 2 for the padding is 4. The same data without
    // padding has 6 characters: 3 for the whole group plus 2 * 3 / 4 = 1 for the rest, again 4.
    uint64_t n = b64.size() / 4 * 3;
    if (b64.size() % 4 != 0)
        n += (b64.size() % 4) * 3 / 4;
    else if (b64.ends_with("=="))
        n -= 2;
    else if (b64.ends_with("="))
        n -= 1;
    return n;
}

// Sizes and counts from the document alone, before the parser decodes any buffer or allocates for
// it: buffer and view lengths under the file cap, data URIs that hold exactly the bytes their
// byteLength says, accessor indices that exist, and vertex and index counts within the budgets.
bool checkDocument(const nlohmann::json& doc, const GltfLimits& limits, std::string& why) {
    // Runs on the plain JSON tree, so it sees claims and not data. Parts that are absent or of the
    // wrong type are mostly passed over here: the parser and the later checks in viewOf and
    // convertMesh deal with them. What it does refuse is a size, count or accessor index that is
    // out of bounds.
    if (!doc.is_object()) {
        why = "the document is not a JSON object";
        return false;
    }
    // Null for a missing key as well as for a value that is not an array, so callers skip their
    // check in both cases.
    auto arrayOf = [&](const char* key) -> const nlohmann::json* {
        const auto it = doc.find(key);
        return it != doc.end() && it->is_array() ? &*it : nullptr;
    };
    // Accepts non-negative whole numbers only; 3.0 is a float in JSON terms and is refused. The
    // library counts unsigned values as integers too, so a value of 2^63 or more turns negative in
    // the int64_t test and is refused as well. `out` is written only on success.
    auto whole = [](const nlohmann::json& j, uint64_t& out) {
        if (!j.is_number_integer() && !j.is_number_unsigned()) return false;
        if (j.is_number_integer() && j.get<int64_t>() < 0) return false;
        out = j.get<uint64_t>();
        return true;
    };
    if (const auto* buffers = arrayOf("buffers"))
        for (size_t i = 0; i < buffers->size(); ++i) {
            const auto& b = (*buffers)[i];
            if (!b.is_object()) continue;
            uint64_t length = 0;
            const auto lenIt = b.find("byteLength");
            if (lenIt == b.end() || !whole(*lenIt, length)) continue; // the parser names it
            // This comes before the URI is looked at, so the limit also holds for a buffer whose
            // bytes lie in the GLB binary chunk.
            if (length > limits.maxFileBytes) {
                why = "buffer " + std::to_string(i) + " claims " + std::to_string(length) +
                      " bytes, more than the file may hold (" + std::to_string(limits.maxFileBytes) + ")";
                return false;
            }
            const auto uri = b.find("uri");
            if (uri == b.end() || !uri->is_string()) continue;
            const std::string& u = uri->get_ref<const std::string&>();
            const size_t comma = u.find(',');
            // Only base64 data URIs can be measured by base64Length. Other forms are left to the
            // parser, which has no file-system callbacks to follow a path with.
            if (!u.starts_with("data:") || comma == std::string::npos ||
                u.substr(0, comma).find(";base64") == std::string::npos)
                continue;
            const uint64_t held = base64Length(std::string_view(u).substr(comma + 1));
            // The match must be exact in both directions. A byteLength of 36 needs 48 base64
            // characters without padding; 47 or 52 characters would be refused before anything is
            // decoded.
            if (held != length) {
                why = "buffer " + std::to_string(i) + ": buffer length mismatch (byteLength " +
                      std::to_string(length) + ", its data holds " + std::to_string(held) + " bytes)";
                return false;
            }
        }
    // Only the size is capped here. Whether a view lies inside its buffer is decided in viewOf,
    // once the decoded buffer's real size is known.
    if (const auto* views = arrayOf("bufferViews"))
        for (size_t i = 0; i < views->size(); ++i) {
            uint64_t length = 0;
            if (!(*views)[i].is_object()) continue;
            const auto it = (*views)[i].find("byteLength");
            if (it != (*views)[i].end() && whole(*it, length) && length > limits.maxFileBytes) {
                why = "buffer view " + std::to_string(i) + " claims " + std::to_string(length) + " bytes";
                return false;
            }
        }
    const nlohmann::json* accessors = arrayOf("accessors");
    // With no accessors array the count is 0, so every accessor index met below is refused. That
    // is also what lets countOf dereference `accessors`: it is called only with an index that
    // accessorOf has accepted.
    const size_t accessorCount = accessors ? accessors->size() : 0;
    // A missing or malformed count adds 0 to the totals instead of failing; viewOf later refuses
    // an accessor whose parsed count is 0.
    auto countOf = [&](size_t a) -> uint64_t {
        uint64_t n = 0;
        const auto& acc = (*accessors)[a];
        if (!acc.is_object()) return 0;
        const auto it = acc.find("count");
        return it != acc.end() && whole(*it, n) ? n : 0;
    };
    const nlohmann::json* meshes = arrayOf("meshes");
    // Not an error at this point: readGltf reports "holds no mesh" after the parse.
    if (!meshes) return true;
    if (meshes->size() > limits.maxMeshes) {
        why = std::to_string(meshes->size()) + " meshes (at most " + std::to_string(limits.maxMeshes) + ")";
        return false;
    }
    // Totals over all primitives of all meshes, counted per use. An accessor of 1000 vertices
    // named by ten primitives counts as 10000, because convertMesh copies the vertices for each
    // primitive. A small file could otherwise grow into a very large set of meshes.
    uint64_t vertices = 0, indices = 0;
    for (size_t mi = 0; mi < meshes->size(); ++mi) {
        const auto& m = (*meshes)[mi];
        if (!m.is_object()) continue;
        const auto prims = m.find("primitives");
        if (prims == m.end() || !prims->is_array()) continue;
        for (size_t pi = 0; pi < prims->size(); ++pi) {
            const auto& p = (*prims)[pi];
            if (!p.is_object()) continue;
            const std::string where =
                "mesh " + std::to_string(mi) + " primitive " + std::to_string(pi) + ": ";
            // Turns a JSON value into an accessor index that is known to exist. On failure it has
            // already filled `why`, so callers just return false. The offending value is cut to 40
            // characters because it can be any JSON, even a large object.
            auto accessorOf = [&](const std::string& what, const nlohmann::json& j, size_t& out) {
                uint64_t a = 0;
                if (!whole(j, a) || a >= accessorCount) {
                    why = where + what + " accessor " + cutOutsideText(j.dump(), 40) + " does not exist";
                    return false;
                }
                out = static_cast<size_t>(a);
                return true;
            };
            size_t a = 0;
            if (const auto attrs = p.find("attributes"); attrs != p.end() && attrs->is_object())
                for (const auto& [name, value] : attrs->items()) {
                    // Every attribute is checked, including ones that convertMesh does not read,
                    // but only POSITION adds to the vertex total. The name comes from the document
                    // too and is therefore cut for the message.
                    if (!accessorOf(cutOutsideText(name, 40), value, a)) return false;
                    if (name == "POSITION") vertices += countOf(a);
                }
            if (const auto idx = p.find("indices"); idx != p.end()) {
                if (!accessorOf("indices", *idx, a)) return false;
                indices += countOf(a);
            }
            // Tested after each primitive and not once at the end. A single count can be close to
            // 2^63, so a sum over many primitives could wrap around to a small number; stopping at
            // the first excess keeps the total from getting that far. The message says "or more"
            // because the rest has not been counted.
            if (vertices > limits.maxVertices) {
                why = "POSITION accessors hold " + std::to_string(vertices) +
                      " elements (vertices) or more, at most " + std::to_string(limits.maxVertices) +
                      " allowed";
                return false;
            }
            if (indices > limits.maxIndices) {
                why = "index accessors hold " + std::to_string(indices) + " elements or more, at most " +
                      std::to_string(limits.maxIndices) + " allowed";
                return false;
            }
        }
    }
    return true;
}

// A checked window onto the elements of one accessor.
struct AccessorView {
    // Points into a buffer of the tinygltf::Model and owns nothing, so a view must not outlive the
    // model or a change to its buffers. Element i starts at base + i * stride, for i below count,
    // and may be unaligned; the readers copy multi-byte values out with memcpy.
    const unsigned char* base = nullptr;
    size_t stride = 0;
    size_t count = 0;
    int componentType = 0;
};

// The gate for all accessor data: it follows accessor, buffer view and buffer, checks each link,
// and fills `out` only when all `count` elements lie inside the buffer. The readers rely on this
// and do no range checks of their own. It checks the element type (VEC3, SCALAR and so on) but
// leaves the component type to the readers, which differ in what they accept.
bool viewOf(const tinygltf::Model& model, int index, int wantType, const char* what, size_t maxCount,
            AccessorView& out, std::string& why) {
    if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) {
        why = std::string(what) + " names accessor " + std::to_string(index) + ", which does not exist";
        return false;
    }
    const tinygltf::Accessor& acc = model.accessors[static_cast<size_t>(index)];
    const std::string name = std::string(what) + " (accessor " + std::to_string(index) + ")";
    // A sparse accessor keeps some of its values in separate index and value views, so reading the
    // base view alone would give wrong data.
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
    // tinygltf returns a negative size for types it does not know. Without this test the cast to
    // uint64_t below would turn it into a huge element size.
    if (compSize <= 0 || comps <= 0) {
        why = name + " has an unknown component type";
        return false;
    }
    // Zero is refused so that count - 1 below cannot wrap. The upper cap comes from the caller (a
    // budget, or the vertex count to match) and bounds the memory that the readers allocate.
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
    // A byteStride of 0 means tightly packed. Otherwise elements may be interleaved with other
    // data, but a stride below the element size would make them overlap; 252 is the largest stride
    // glTF allows.
    const uint64_t stride = bv.byteStride ? static_cast<uint64_t>(bv.byteStride) : elem;
    if (stride < elem || stride > 252) {
        why = name + " has a byte stride of " + std::to_string(bv.byteStride);
        return false;
    }
    // The offset is compared first, and only then subtracted. Written as byteOffset + byteLength >
    // size, the sum of two large values could wrap and pass.
    if (bv.byteOffset > data.size() || bv.byteLength > data.size() - bv.byteOffset) {
        why = name + ": its buffer view runs past the end of its buffer";
        return false;
    }
    // The last element needs only its own bytes, not a full stride. Three VEC3 floats at stride 16
    // need 16 * 2 + 12 = 44 bytes, so an interleaved view that ends right after its last value is
    // accepted. With count and stride already capped, the product stays far from overflow.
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

// N is the number of floats per element and has to match the type that was asked of viewOf, since
// that fixed how many bytes each element has. On failure `out` may be partly filled; convertMesh
// then drops the whole part.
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

// Colours and weights: 32-bit floats, or unsigned 8 or 16-bit integers normalized to 0..1. A VEC3
// colour gets an alpha of 1.
bool readUnitVectors(const AccessorView& v, int components, std::vector<glm::vec4>& out, const char* what,
                     std::string& why) {
    // Starting from all ones is what gives a three-component colour its alpha of 1: the loop
    // writes only the first `components` entries.
    out.assign(v.count, glm::vec4(1.0f));
    for (size_t i = 0; i < v.count; ++i) {
        const unsigned char* p = v.base + i * v.stride;
        for (int c = 0; c < components; ++c) {
            float x = 0;
            switch (v.componentType) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT:
                std::memcpy(&x, p + 4 * c, 4);
                if (!std::isfinite(x)) {
                    why = std::string(what) + " holds a value that is not a finite number";
                    return false;
                }
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                // Dividing by the largest value maps the ends exactly: 255 gives 1.0 and 0 gives
                // 0.0, while 51 gives 0.2. The 16-bit case does the same with 65535.
                x = static_cast<float>(p[c]) / 255.0f;
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t u;
                std::memcpy(&u, p + 2 * c, 2);
                x = static_cast<float>(u) / 65535.0f;
                break;
            }
            default:
                why = std::string(what) + " must be floats or unsigned 8 or 16-bit integers";
                return false;
            }
            out[i][c] = x;
        }
    }
    return true;
}

// Joint indices: unsigned 8 or 16-bit integers, each below `jointCount`.
bool readJoints(const AccessorView& v, size_t jointCount, std::vector<glm::u8vec4>& out, std::string& why) {
    out.resize(v.count);
    for (size_t i = 0; i < v.count; ++i) {
        const unsigned char* p = v.base + i * v.stride;
        for (int c = 0; c < 4; ++c) {
            uint32_t j = 0;
            if (v.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
                j = p[c];
            } else if (v.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
                uint16_t u;
                std::memcpy(&u, p + 2 * c, 2);
                j = u;
            } else {
                why = "JOINTS_0 must be unsigned 8 or 16-bit integers";
                return false;
            }
            // The second test guards the narrowing below, where 256 would become joint 0. readSkin
            // allows at most 256 joints, so the highest valid index, 255, still fits in a byte.
            if (j >= jointCount || j > 255) {
                why = "JOINTS_0 names joint " + std::to_string(j) + " of a skin of " +
                      std::to_string(jointCount);
                return false;
            }
            out[i][c] = static_cast<uint8_t>(j);
        }
    }
    return true;
}

// The skin of the first node that shows mesh `meshIndex` with one: joint names and inverse bind
// matrices (identity when the skin gives none).
bool readSkin(const tinygltf::Model& model, int meshIndex, Skin& out, std::string& why) {
    // glTF ties a skin to the node and not to the mesh, so the nodes are searched for one that
    // shows this mesh. The first node with a skin decides and later ones are not looked at. If
    // none is found the result is an empty skin and still a success: the mesh is a rigid one.
    out = {};
    for (const tinygltf::Node& node : model.nodes) {
        if (node.mesh != meshIndex || node.skin < 0) continue;
        if (static_cast<size_t>(node.skin) >= model.skins.size()) {
            why = "its node names skin " + std::to_string(node.skin) + ", which does not exist";
            return false;
        }
        const tinygltf::Skin& skin = model.skins[static_cast<size_t>(node.skin)];
        // The upper limit follows from Mesh::joints, which stores each joint index in 8 bits.
        if (skin.joints.empty() || skin.joints.size() > 256) {
            why = "its skin has " + std::to_string(skin.joints.size()) + " joints (1 to 256 allowed)";
            return false;
        }
        for (int j : skin.joints) {
            if (j < 0 || static_cast<size_t>(j) >= model.nodes.size()) {
                why = "its skin names node " + std::to_string(j) + ", which does not exist";
                return false;
            }
            // Joints are kept by node name in the skin's own order. JOINTS_0 values and
            // inverseBind use that same order, so it must not be sorted or stripped of duplicates.
            out.joints.push_back(model.nodes[static_cast<size_t>(j)].name);
        }
        out.inverseBind.assign(out.joints.size(), glm::mat4(1.0f));
        if (skin.inverseBindMatrices >= 0) {
            AccessorView v;
            if (!viewOf(model, skin.inverseBindMatrices, TINYGLTF_TYPE_MAT4, "inverseBindMatrices",
                        out.joints.size(), v, why))
                return false;
            // viewOf has already refused more matrices than joints; this catches fewer, which
            // would leave identity matrices on the last joints.
            if (v.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || v.count != out.joints.size()) {
                why = "inverseBindMatrices must be one float matrix per joint";
                return false;
            }
            for (size_t i = 0; i < v.count; ++i) {
                // glTF stores matrices column by column, as glm does, so the 64 bytes can be
                // copied without a transpose. In the check below, c / 4 is the column and c % 4
                // the row.
                std::memcpy(&out.inverseBind[i], v.base + i * v.stride, sizeof(glm::mat4));
                for (int c = 0; c < 16; ++c)
                    if (!std::isfinite(out.inverseBind[i][c / 4][c % 4])) {
                        why = "inverseBindMatrices hold a value that is not a finite number";
                        return false;
                    }
            }
        }
        return true;
    }
    return true;
}

bool readIndices(const AccessorView& v, std::vector<uint32_t>& out, std::string& why) {
    // Widens every accepted index type to 32 bits. Values are not compared with the vertex count
    // here, since that count is known only to convertMesh.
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
    // Each primitive is read into its own `part`, checked there and then appended to `out`. The
    // caller must have set out.skin first, because it decides whether joints and weights are
    // required. The budgets are shared by all meshes of the file and shrink with each primitive.
    bool anyUv = false, anyColor = false;
    for (size_t pi = 0; pi < gm.primitives.size(); ++pi) {
        const tinygltf::Primitive& prim = gm.primitives[pi];
        const std::string where = "primitive " + std::to_string(pi);
        // tinygltf uses -1 for a mode that was not set, and glTF's default is triangles.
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
        // The remaining vertex budget is the cap, so an oversized primitive is refused before its
        // positions are allocated. Once the budget is 0, any further primitive fails, as an
        // accessor needs at least one element.
        if (!viewOf(model, pos->second, TINYGLTF_TYPE_VEC3, "POSITION", vertexBudget, v, why) ||
            !readFloatVectors<3>(v, part.positions, "POSITION", why)) {
            why = where + ": " + why;
            return false;
        }
        const size_t n = part.positions.size();
        // For this and the other optional attributes, `n` as the cap refuses arrays longer than
        // the positions; shorter ones are caught by the length comparison further down.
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
        if (auto it = prim.attributes.find("COLOR_0"); it != prim.attributes.end()) {
            const int type =
                model.accessors.size() > static_cast<size_t>(std::max(it->second, 0)) &&
                        model.accessors[static_cast<size_t>(it->second)].type == TINYGLTF_TYPE_VEC3
                    ? TINYGLTF_TYPE_VEC3
                    : TINYGLTF_TYPE_VEC4;
            if (!viewOf(model, it->second, type, "COLOR_0", n, v, why) ||
                !readUnitVectors(v, type == TINYGLTF_TYPE_VEC3 ? 3 : 4, part.colors, "COLOR_0", why)) {
                why = where + ": " + why;
                return false;
            }
            anyColor = true;
        }
        const auto joints = prim.attributes.find("JOINTS_0"), weights = prim.attributes.find("WEIGHTS_0");
        // The first comparison wants joints and weights together, the second wants them exactly
        // when there is a skin. So within a mesh either all primitives are skinned or none is, and
        // the joined joint and weight arrays stay in step with the positions without padding.
        if ((joints != prim.attributes.end()) != (weights != prim.attributes.end()) ||
            (joints != prim.attributes.end()) != !out.skin.empty()) {
            why = where + ": a skinned mesh needs JOINTS_0, WEIGHTS_0 and a skin, all three";
            return false;
        }
        if (joints != prim.attributes.end()) {
            // The order matters: `v` is reused, so the joints must be read out before the view for
            // the weights overwrites it.
            if (!viewOf(model, joints->second, TINYGLTF_TYPE_VEC4, "JOINTS_0", n, v, why) ||
                !readJoints(v, out.skin.joints.size(), part.joints, why) ||
                !viewOf(model, weights->second, TINYGLTF_TYPE_VEC4, "WEIGHTS_0", n, v, why) ||
                !readUnitVectors(v, 4, part.weights, "WEIGHTS_0", why)) {
                why = where + ": " + why;
                return false;
            }
        }
        if ((!part.normals.empty() && part.normals.size() != n) ||
            (!part.uvs.empty() && part.uvs.size() != n) ||
            (!part.colors.empty() && part.colors.size() != n) || part.joints.size() != part.weights.size() ||
            (!part.joints.empty() && part.joints.size() != n)) {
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
            // Without indices each vertex is used once, in order, so n vertices cost n indices.
            // The budget has to be tested here because viewOf is not called for them.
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
        // Checked against this primitive's own vertices, before the joining. With 8 vertices here
        // and more in the next primitive, an index of 9 would otherwise land on the next one's
        // second vertex and look valid in the joined mesh.
        for (uint32_t idx : part.indices)
            if (idx >= n) {
                why = where + ": index " + std::to_string(idx) + " is past its " + std::to_string(n) +
                      " vertices";
                return false;
            }
        // Done after the index checks, as it works from the triangles, and before the joining, so
        // computed normals are not smoothed across primitives.
        if (part.normals.empty()) part.recalculateNormals();
        for (auto& nrm : part.normals) { // unit length expected; values already close are kept bit for bit
            const float len = glm::length(nrm);
            // A normal of (0, 2, 0) has length 2 and becomes (0, 1, 0); one of length 1.00005 is
            // left alone. A zero normal has no direction to scale and becomes +Y, which avoids a
            // division by zero.
            if (std::abs(len - 1.0f) > 1e-4f) nrm = len > 1e-20f ? nrm / len : glm::vec3(0.0f, 1.0f, 0.0f);
        }
        // Neither subtraction can wrap: both counts were held to the remaining budgets above.
        vertexBudget -= n;
        indexBudget -= part.indices.size();
        // Taken before the positions are appended, so it is the place of this primitive's first
        // vertex. If 8 vertices are already there, the part's index 2 becomes 10.
        const uint32_t base = static_cast<uint32_t>(out.positions.size());
        out.positions.insert(out.positions.end(), part.positions.begin(), part.positions.end());
        out.normals.insert(out.normals.end(), part.normals.begin(), part.normals.end());
        // Primitives without texture coordinates or colours get neutral values, so the arrays keep
        // one entry per position. If 4 vertices have coordinates and the next 3 have none, the
        // mesh ends with 7, the last three being (0, 0). White leaves the material colour
        // unchanged.
        if (part.uvs.empty()) part.uvs.assign(n, glm::vec2(0.0f));
        out.uvs.insert(out.uvs.end(), part.uvs.begin(), part.uvs.end());
        if (part.colors.empty()) part.colors.assign(n, glm::vec4(1.0f));
        out.colors.insert(out.colors.end(), part.colors.begin(), part.colors.end());
        out.joints.insert(out.joints.end(), part.joints.begin(), part.joints.end());
        out.weights.insert(out.weights.end(), part.weights.begin(), part.weights.end());
        for (uint32_t idx : part.indices)
            out.indices.push_back(base + idx);
    }
    // When no primitive had the attribute, the array holds nothing but filler; an empty one is how
    // Mesh says that it is absent.
    if (!anyUv) out.uvs.clear();
    if (!anyColor) out.colors.clear();
    // Each accepted primitive brings at least one vertex, so no positions means no primitives.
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
    // Counted before any check, so refused documents count as well.
    ++gParses;
    out.clear();
    // All or nothing: a failure in a later mesh also removes the ones already converted, so
    // callers do not see part of a file.
    auto fail = [&](const std::string& why) {
        error = displayName + ": " + why;
        out.clear();
        return false;
    };
    // The parser takes the length as unsigned int, so a larger size would be cut short by the
    // casts below, whatever the limits allow.
    if (size > limits.maxFileBytes || size > std::numeric_limits<unsigned int>::max())
        return fail("larger than " + std::to_string(limits.maxFileBytes) + " bytes");
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The content decides between the two forms, not the file extension. The size test comes
    // first, so data shorter than four bytes is not read.
    const bool binary = size >= 4 && std::memcmp(bytes, "glTF", 4) == 0;
    if (binary) {
        // The container is checked here before the parser sees it.
        if (size < 20) return fail("not a glTF binary file (too short)");
        // The fixed start of a GLB file takes 20 bytes: 12 for magic, version and total length,
        // then 8 for the length and kind of the first chunk. The JSON text follows at byte 20.
        const uint32_t version = readU32(bytes + 4), length = readU32(bytes + 8);
        const uint32_t jsonLength = readU32(bytes + 12), jsonKind = readU32(bytes + 16);
        if (version != 2) return fail("glTF binary version " + std::to_string(version) + ", expected 2");
        if (length != size) return fail("glTF binary length field does not match the file size");
        // The size is known to be at least 20 here, so size - 20 cannot wrap, and a JSON chunk
        // that passes lies wholly inside the data.
        if (jsonKind != 0x4E4F534Au || jsonLength == 0 || jsonLength > size - 20)
            return fail("glTF binary has no valid JSON chunk");
        if (jsonNestedDeeperThan(reinterpret_cast<const char*>(bytes + 20), jsonLength, kMaxJsonDepth))
            return fail("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    } else {
        if (size == 0) return fail("empty file");
        if (jsonNestedDeeperThan(reinterpret_cast<const char*>(bytes), size, kMaxJsonDepth))
            return fail("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }

    {
        const char* text = reinterpret_cast<const char*>(binary ? bytes + 20 : bytes);
        const size_t length = binary ? readU32(bytes + 12) : size;
        // Parsed once here just for checkDocument, with exceptions off. Text that is not valid
        // JSON gives a discarded value and falls through to the loader, whose message then
        // explains the error. The tree is freed at the end of this block, before the loader builds
        // its own.
        const auto doc = nlohmann::json::parse(text, text + length, nullptr, false);
        std::string why;
        if (!doc.is_discarded() && !checkDocument(doc, limits, why)) return fail(why);
    }

    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&skipImage, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    bool ok = false;
    // Both loaders normally report through `err`; an exception thrown on the way is turned into
    // the same kind of refusal, so it does not reach the caller.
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

    // Capped to the 32-bit range whatever the limits say, because convertMesh stores vertex
    // numbers as uint32_t. The budget covers the whole file, so each mesh alone stays within it
    // too.
    size_t vertexBudget = std::min<size_t>(limits.maxVertices, std::numeric_limits<uint32_t>::max());
    size_t indexBudget = limits.maxIndices;
    out.reserve(model.meshes.size());
    for (size_t mi = 0; mi < model.meshes.size(); ++mi) {
        const tinygltf::Mesh& gm = model.meshes[mi];
        Mesh m;
        // Unnamed meshes get a name from their position, such as "mesh2" for the third, so that
        // they can still be looked up and named in errors.
        m.name = gm.name.empty() ? "mesh" + std::to_string(mi) : gm.name;
        std::string why;
        // The skin has to come first: convertMesh checks joint indices against m.skin and demands
        // joints and weights by it.
        if (!readSkin(model, static_cast<int>(mi), m.skin, why) ||
            !convertMesh(model, gm, vertexBudget, indexBudget, m, why))
            return fail("mesh " + std::to_string(mi) + " \"" + m.name + "\": " + why);
        out.push_back(std::move(m));
    }
    return true;
}

bool readGltfFileBytes(const std::string& filePath, const std::string& displayName, std::string& bytes,
                       std::string& error, const GltfLimits& limits) {
    std::error_code ec;
    // With an error code instead of exceptions, a missing path, a directory and a failed lookup
    // all come back as false and share this message.
    if (!std::filesystem::is_regular_file(filePath, ec)) {
        error = displayName + ": file not found";
        return false;
    }
    const auto size = std::filesystem::file_size(filePath, ec);
    if (ec) {
        error = displayName + ": unreadable (" + ec.message() + ")";
        return false;
    }
    // The size comes from the file system: an oversized file is never opened.
    if (size > limits.maxFileBytes) {
        error = displayName + ": larger than " + std::to_string(limits.maxFileBytes) + " bytes";
        return false;
    }
    // Counted before the open is tried, so a file that then fails to open or read is included,
    // while one refused for its size is not.
    ++gFileReads;
    std::ifstream in(filePath, std::ios::binary);
    bytes.resize(static_cast<size_t>(size));
    // Asks for exactly the size seen above, so a file that has become shorter since then fails
    // here instead of leaving zero bytes at the end. An empty file succeeds with no bytes, and
    // readGltf then refuses it as empty.
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        error = displayName + ": unreadable";
        return false;
    }
    return true;
}

bool readGltfFile(const std::string& filePath, const std::string& displayName, std::vector<Mesh>& out,
                  std::string& error, const GltfLimits& limits) {
    // Cleared here as well, because a failed file read returns before readGltf gets to clear it.
    out.clear();
    std::string bytes;
    if (!readGltfFileBytes(filePath, displayName, bytes, error, limits)) return false;
    return readGltf(bytes.data(), bytes.size(), displayName, out, error, limits);
}

uint64_t gltfParseCount() {
    return gParses.load();
}

uint64_t gltfFileReadCount() {
    return gFileReads.load();
}

} // namespace engine
