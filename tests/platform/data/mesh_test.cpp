// CPU meshes: the built-in primitives' sizes and facing, glTF write-then-read, refusal of bad files,
// and mesh fields in scene files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/paths.hpp"
#include "platform/data/mesh.hpp"
#include "support/engine_fixture.hpp"
#include "support/gltf_writer.hpp"

using namespace engine;
using testing_support::writeGltfFile;

namespace {

// Each component is checked on its own and without stopping the test, so one failure can show up
// to three differing axes.
void expectVec(const glm::vec3& got, const glm::vec3& want, float tol = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// One primitive with the corners its bounds must have.
struct PrimitiveCase {
    PrimitiveType type;
    glm::vec3 min, max;
    bool closed; // encloses the origin: every face looks away from it
};

} // namespace

// Every primitive goes through the same checks: whole arrays, expected bounds, normals of unit
// length, and then each triangle's area and winding. The flat ones get their facing checked
// separately at the end.
TEST(Mesh, PrimitivesHaveUnitSizesAndFaceOutwards) {
    const PrimitiveCase cases[] = {
        {PrimitiveType::Cube, glm::vec3(-0.5f), glm::vec3(0.5f), true},
        {PrimitiveType::Sphere, glm::vec3(-0.5f), glm::vec3(0.5f), true},
        {PrimitiveType::Capsule, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, true},
        {PrimitiveType::Cylinder, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, true},
        {PrimitiveType::Plane, {-5.0f, 0.0f, -5.0f}, {5.0f, 0.0f, 5.0f}, false},
        {PrimitiveType::Quad, {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(primitiveName(c.type));
        const Mesh m = createPrimitive(c.type);
        std::string why;
        EXPECT_TRUE(m.validate(&why)) << why;
        EXPECT_EQ(m.name, primitiveName(c.type));
        EXPECT_EQ(m.uvs.size(), m.positions.size());
        ASSERT_GT(m.triangleCount(), 0u);
        expectVec(m.bounds.min, c.min, 1e-3f);
        expectVec(m.bounds.max, c.max, 1e-3f);
        for (const auto& n : m.normals)
            EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
        // Three indices make a triangle, so t / 3 in the messages is the triangle's number.
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            const glm::vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
                            cc = m.positions[m.indices[t + 2]];
            // The cross product is as long as twice the triangle's area and points to the side
            // from which its corners run counter-clockwise.
            const glm::vec3 face = glm::cross(b - a, cc - a);
            ASSERT_GT(glm::length(face), 1e-8f) << "triangle " << t / 3 << " has no area";
            // The sum is left unscaled, since only the sign of the dot product counts.
            const glm::vec3 vn =
                m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
            // Counter-clockwise from the front: the winding agrees with the normals.
            ASSERT_GT(glm::dot(face, vn), 0.0f) << "triangle " << t / 3 << " winds against its normals";
            // Seen from the origin inside, the middle of an outward face lies on the side the face
            // looks to, so the dot product is positive. The plane and the quad pass through the
            // origin, where it would be 0, hence the flag.
            if (c.closed) {
                ASSERT_GT(glm::dot(face, (a + b + cc) / 3.0f), 0.0f) << "triangle " << t / 3;
            }
        }
    }
    // The facing of the flat ones is part of their contract.
    expectVec(createPrimitive(PrimitiveType::Plane).normals[0], {0, 1, 0});
    // The quad looks down -Z, so it is seen from the negative side.
    expectVec(createPrimitive(PrimitiveType::Quad).normals[0], {0, 0, -1});
    EXPECT_EQ(createPrimitive(PrimitiveType::Plane).triangleCount(), 200u);
}

TEST(Mesh, SharedPrimitivesAreBuiltOnceAndNamesRoundTrip) {
    // Pointers are compared, not contents: two requests for one type must give the very same mesh,
    // unlike createPrimitive, which returns a mesh by value.
    EXPECT_EQ(primitiveMesh(PrimitiveType::Cube).get(), primitiveMesh(PrimitiveType::Cube).get());
    EXPECT_NE(primitiveMesh(PrimitiveType::Cube).get(), primitiveMesh(PrimitiveType::Sphere).get());
    for (auto t : {PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder,
                   PrimitiveType::Cube, PrimitiveType::Plane, PrimitiveType::Quad})
        EXPECT_EQ(primitiveFromName(primitiveName(t)), t);
    // Names are matched with their case: "Cube" is known, "cube" is not.
    EXPECT_FALSE(primitiveFromName("cube").has_value());
}

TEST(Mesh, BoundsTransformedCoverTheRotatedBox) {
    const Bounds b = createPrimitive(PrimitiveType::Cube).bounds;
    // Each glm call multiplies on the right, so a point is scaled first, then turned, then moved.
    // The cube's half size of 0.5 becomes 1, its corners turn out to about 1.414 along x and z,
    // and the centre ends at x = 10.
    glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0));
    m = glm::rotate(m, glm::radians(45.0f), glm::vec3(0, 1, 0));
    m = glm::scale(m, glm::vec3(2.0f));
    const Bounds w = b.transformed(m);
    const float half = std::sqrt(2.0f); // half diagonal of a 2 x 2 square
    expectVec(w.min, {10 - half, -1, -half});
    expectVec(w.max, {10 + half, 1, half});
    EXPECT_TRUE(Bounds::empty().isEmpty());
    // The turned box spans about 8.59 to 11.41 in x. A small box at 11 reaches from 10.95 to 11.05
    // and lies inside; one at 13 starts at 12.95 and misses.
    EXPECT_TRUE(w.Intersects(Bounds::fromCenterSize({11, 0, 0}, glm::vec3(0.1f))));
    EXPECT_FALSE(w.Intersects(Bounds::fromCenterSize({13, 0, 0}, glm::vec3(0.1f))));
}

// Each part starts from a fresh quad and breaks one thing, so that the refusal can come from
// nothing else: an index past the vertices, a normal too few, a coordinate that is not a number.
TEST(Mesh, ValidateCatchesBrokenArrays) {
    Mesh m = createPrimitive(PrimitiveType::Quad);
    std::string why;
    m.indices.back() = 99;
    EXPECT_FALSE(m.validate(&why));
    EXPECT_NE(why.find("past the 4 vertices"), std::string::npos) << why;
    m = createPrimitive(PrimitiveType::Quad);
    m.normals.pop_back();
    EXPECT_FALSE(m.validate(&why));
    m = createPrimitive(PrimitiveType::Quad);
    m.positions[0].x = std::nanf("");
    EXPECT_FALSE(m.validate(&why));
}

// Fixture for tests that go through real files: names are resolved inside the test's own
// directory, and bytes are written and read back unchanged.
class MeshFiles : public testing_support::EngineTest {
protected:
    std::string file(const std::string& name) const { return (dir() / name).string(); }
    std::string writeBytes(const std::string& name, const std::string& bytes) const {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is handed on.
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name);
    }
    static std::string slurp(const std::string& path) {
        // Binary mode keeps line endings and zero bytes as they are. A file that cannot be opened
        // reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Three meshes in one file, written as text and as binary glTF, must come back in the same order
// with the same arrays.
TEST_F(MeshFiles, WriteThenReadGivesTheSameMeshes) {
    Mesh body = createPrimitive(PrimitiveType::Capsule);
    body.name = "Body";
    Mesh head = createPrimitive(PrimitiveType::Sphere);
    head.name = "Head";
    for (auto& p : head.positions)
        p += glm::vec3(0, 1.5f, 0);
    // The positions were moved by hand, so the bounds still describe the sphere at the origin
    // until they are computed again. The comparison below would otherwise use the old ones.
    head.recalculateBounds();
    Mesh noUv = createPrimitive(PrimitiveType::Cube);
    noUv.name = "Crate";
    // A mesh may go without texture coordinates; they must come back empty, not filled in.
    noUv.uvs.clear();
    for (const char* ext : {".gltf", ".glb"}) {
        SCOPED_TRACE(ext);
        const std::string path = file(std::string("zombie") + ext);
        std::string err;
        ASSERT_TRUE(writeGltfFile(path, {body, head, noUv}, err)) << err;
        // Nothing is left under the temporary name once the write has succeeded.
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
        std::vector<Mesh> back;
        ASSERT_TRUE(readGltfFile(path, "zombie", back, err)) << err;
        ASSERT_EQ(back.size(), 3u);
        const Mesh* want[] = {&body, &head, &noUv};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(back[i].name, want[i]->name);
            // The arrays are compared exactly, as the file must carry the floats without loss;
            // only the bounds get a tolerance.
            EXPECT_EQ(back[i].positions, want[i]->positions);
            EXPECT_EQ(back[i].normals, want[i]->normals);
            EXPECT_EQ(back[i].uvs, want[i]->uvs);
            EXPECT_EQ(back[i].indices, want[i]->indices);
            expectVec(back[i].bounds.min, want[i]->bounds.min);
            expectVec(back[i].bounds.max, want[i]->bounds.max);
        }
    }
    // The binary form opens with its four-letter mark, while the text form carries its buffer
    // inside itself as base64, so neither needs a second file.
    EXPECT_EQ(slurp(file("zombie.glb")).substr(0, 4), "glTF");
    EXPECT_EQ(slurp(file("zombie.gltf")).find("data:application/octet-stream;base64,") != std::string::npos,
              true);
}

TEST_F(MeshFiles, WriterRefusesMeshesThatAreNotWhole) {
    Mesh m = createPrimitive(PrimitiveType::Quad);
    // One index short, the last triangle is incomplete.
    m.indices.pop_back();
    std::string err;
    EXPECT_FALSE(writeGltfFile(file("bad.gltf"), m, err));
    EXPECT_NE(err.find("multiple of 3"), std::string::npos) << err;
    // A mesh with nothing in it is refused as well, and the refused quad leaves no file behind.
    EXPECT_FALSE(writeGltfFile(file("none.gltf"), Mesh{}, err));
    EXPECT_FALSE(std::filesystem::exists(file("bad.gltf")));
}

namespace {

// A minimal glTF document around one triangle whose accessor and buffer fields can be broken.
std::string triangleDoc(const std::string& accessorExtra = "", const std::string& primitiveExtra = "",
                        const std::string& bufferUri = "", int byteLength = 36, int count = 3) {
    // Three vec3 floats (0,0,0) (1,0,0) (0,1,0) in base64.
    const std::string data = "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA";
    // An empty bufferUri stands for the embedded triangle; anything else replaces the whole
    // address.
    const std::string uri = bufferUri.empty() ? "data:application/octet-stream;base64," + data : bufferUri;
    // The byteLength argument sets only the view's length, while the buffer stays at 36 bytes (3
    // vertices of 3 floats of 4 bytes). accessorExtra goes in after the built-in fields, so a
    // "type" given there repeats the key, and the case using it counts on the later one being
    // taken.
    return R"({"asset": {"version": "2.0"},
      "buffers": [{"byteLength": 36, "uri": ")" +
           uri + R"("}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )" +
           std::to_string(byteLength) + R"(}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "type": "VEC3", "count": )" +
           std::to_string(count) + accessorExtra + R"(}],
      "meshes": [{"name": "Tri", "primitives": [{"attributes": {"POSITION": 0})" +
           primitiveExtra + "}]}]}";
}

} // namespace

// The document gives neither indices nor normals nor texture coordinates. The reader numbers the
// vertices in order, works out the normals from the winding, and leaves the coordinates empty.
TEST_F(MeshFiles, ReadsAMinimalDocumentAndComputesNormals) {
    const std::string doc = triangleDoc();
    std::vector<Mesh> out;
    std::string err;
    ASSERT_TRUE(readGltf(doc.data(), doc.size(), "tri.gltf", out, err)) << err;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, "Tri");
    EXPECT_EQ(out[0].indices, (std::vector<uint32_t>{0, 1, 2}));
    expectVec(out[0].normals[0], {0, 0, 1}); // counter-clockwise in XY faces +Z
    EXPECT_TRUE(out[0].uvs.empty());
}

// Each case is a file with one fault, and the reader must name that fault, not merely fail.
// Documents are broken through triangleDoc's arguments, binary files by changing bytes of a good
// one.
TEST_F(MeshFiles, BadFilesAreRefusedWithAReason) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    std::string glb;
    {
        Mesh m = createPrimitive(PrimitiveType::Cube);
        std::string err;
        ASSERT_TRUE(writeGltfFile(file("cube.glb"), m, err)) << err;
        // A good binary file, from which the broken ones below are made.
        glb = slurp(file("cube.glb"));
    }
    // The last 8 bytes go, but the header still states the full length.
    std::string glbShort = glb.substr(0, glb.size() - 8);
    std::string glbV1 = glb;
    // Byte 4 is the lowest byte of the version, which is stored little-endian, so this turns 2
    // into 1.
    glbV1[4] = 1;
    std::string glbHugeJson = glb;
    // Bytes 12 to 15 hold the first chunk's length. All ones make it 4294967295, far past the end
    // of the file and enough to wrap a 32-bit sum of offset and length.
    std::memset(&glbHugeJson[12], 0xff, 4);
    std::string deep =
        R"({"asset": {"version": "2.0"}, "extras": )" + std::string(500, '[') + std::string(500, ']') + "}";
    // The sizes are chosen against the 36-byte buffer: a view of 48 bytes overruns it, and 4
    // vertices of 12 bytes need 48 from a view of 36. The huge count and offset would overflow
    // 32-bit arithmetic: 2000000000 times 12 is 24000000000.
    const Case cases[] = {
        {"empty", "", "empty file"},
        {"not json", "hello", "unreadable glTF"},
        {"truncated json", triangleDoc().substr(0, 80), "unreadable glTF"},
        {"deep nesting", deep, "nested deeper"},
        {"no meshes", R"({"asset": {"version": "2.0"}})", "holds no mesh"},
        {"view past buffer", triangleDoc("", "", "", 48), "past the end of its buffer"},
        {"accessor past view", triangleDoc("", "", "", 36, 4), "past the end of its buffer view"},
        {"huge count", triangleDoc("", "", "", 36, 2000000000), "elements"},
        {"offset past view", triangleDoc(R"(, "byteOffset": 4000000000)"), "past the end of its buffer view"},
        {"wrong type", triangleDoc(R"(, "type": "VEC2")"), "wrong element type"},
        {"sparse",
         triangleDoc(R"(, "sparse": {"count": 1, "indices": {"bufferView": 0, "componentType": 5125},
                               "values": {"bufferView": 0}})"),
         "sparse"},
        {"bad index accessor", triangleDoc("", R"(, "indices": 7)"), "indices accessor"},
        {"lines", triangleDoc("", R"(, "mode": 1)"), "not made of triangles"},
        {"external buffer", triangleDoc("", "", "../../secret.bin"), "unreadable glTF"},
        {"glb truncated", glbShort, "length field"},
        {"glb version 1", glbV1, "version 1"},
        {"glb huge json chunk", glbHugeJson, "no valid JSON chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Mesh> out;
        std::string err;
        EXPECT_FALSE(readGltf(c.bytes.data(), c.bytes.size(), "bad.gltf", out, err));
        // A refused file hands over no meshes at all, not even those read before the fault was
        // met.
        EXPECT_TRUE(out.empty());
        // A search from the back that may only start at 0 is a test for a prefix: the message
        // opens with the name the caller gave.
        EXPECT_EQ(err.rfind("bad.gltf: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
    // Out-of-range indices in a real buffer.
    {
        // The file itself is good, and a limit alone gets it refused: first 4 vertices where 3 are
        // allowed, then a size above 100 bytes.
        Mesh m = createPrimitive(PrimitiveType::Quad);
        std::string err;
        ASSERT_TRUE(writeGltfFile(file("quad.gltf"), m, err));
        std::vector<Mesh> out;
        GltfLimits tight;
        tight.maxVertices = 3;
        EXPECT_FALSE(readGltfFile(file("quad.gltf"), "quad.gltf", out, err, tight));
        EXPECT_NE(err.find("elements"), std::string::npos) << err;
        // Back to the default limits, so that the vertex cap cannot be what refuses the file the
        // second time.
        tight = {};
        tight.maxFileBytes = 100;
        EXPECT_FALSE(readGltfFile(file("quad.gltf"), "quad.gltf", out, err, tight));
        EXPECT_NE(err.find("larger than 100 bytes"), std::string::npos) << err;
    }
    std::vector<Mesh> out;
    std::string err;
    EXPECT_FALSE(readGltfFile(file("missing.glb"), "missing.glb", out, err));
    EXPECT_EQ(err, "missing.glb: file not found");
}

TEST_F(MeshFiles, AssetsAreCachedByContentPathAndMeshRefsNameThem) {
    // The content directory is shared by the whole process, so the old one is kept here and put
    // back in the last line.
    const std::string saved = Paths::contentDir();
    std::filesystem::create_directories(dir() / "content/models");
    Paths::setContentDir((dir() / "content").string());
    Mesh a = createPrimitive(PrimitiveType::Cube);
    a.name = "Box";
    Mesh b = createPrimitive(PrimitiveType::Cylinder);
    b.name = "Pipe";
    std::string err;
    ASSERT_TRUE(writeGltfFile((dir() / "content/models/props.glb").string(), {a, b}, err)) << err;

    auto asset = MeshAsset::load("models/props.glb", err);
    ASSERT_TRUE(asset) << err;
    // The second load must give the same asset, not an equal copy read from the file again.
    EXPECT_EQ(asset, MeshAsset::load("models/props.glb"));
    EXPECT_EQ(asset->meshes.size(), 2u);
    EXPECT_EQ(asset->find("Pipe")->triangleCount(), b.triangleCount());

    // A reference without a "#" takes the file's first mesh, one with "#Pipe" the mesh of that
    // name. Both point into the cached asset and make no copy.
    MeshRef first = MeshRef::fromSource("models/props.glb", err);
    MeshRef pipe = MeshRef::fromSource("models/props.glb#Pipe", err);
    EXPECT_EQ(first.get(), asset->meshes[0].get());
    EXPECT_EQ(pipe.get(), asset->meshes[1].get());
    // A bare primitive name is a source too and leads to the shared built-in mesh.
    EXPECT_EQ(MeshRef::fromSource("Cube", err).get(), primitiveMesh(PrimitiveType::Cube).get());
    EXPECT_FALSE(MeshRef::fromSource("models/props.glb#Nope", err));
    EXPECT_EQ(err, "models/props.glb: no mesh named \"Nope\"");
    // A path that climbs out of the content directory gives no asset.
    EXPECT_FALSE(MeshAsset::load("../props.glb", err));
    Paths::setContentDir(saved);
}

TEST(Mesh, ComputedNormalsOfHugeTrianglesStayFinite) {
    // Found by the glTF fuzz target: a cross product of large coordinates overflowed a float.
    Mesh m;
    // The two edges of 3e38 multiply to 9e76, while a float ends near 3.4e38. The product would
    // become infinite, and scaling it to unit length would give NaN. The fourth vertex is used by
    // no index.
    m.positions = {{0, 0, 0}, {3e38f, 0, 0}, {0, 3e38f, 0}, {1, 1, 1}};
    m.indices = {0, 1, 2};
    m.recalculateNormals();
    // Normals that are not finite would fail here, before the directions are compared.
    EXPECT_TRUE(m.validate());
    expectVec(m.normals[0], {0, 0, 1});
    expectVec(m.normals[3], {0, 1, 0}); // in no triangle: a default, not NaN
}

// Either outcome passes, as long as it is complete: valid meshes with unit normals, or no mesh and
// a message that opens with the file's name.
TEST(Mesh, FuzzRegressionFilesAreReadWholeOrRefused) {
    // Inputs the glTF fuzz target once tripped on: each reads into valid meshes or is refused with a
    // reason, never half a mesh.
    for (const char* name : {"regress_overflowing_normals.glb"}) {
        SCOPED_TRACE(name);
        std::vector<Mesh> out;
        std::string err;
        const std::string path = std::string(DZ_TEST_FIXTURES) + "/meshes/" + name;
        if (readGltfFile(path, name, out, err)) {
            ASSERT_FALSE(out.empty());
            for (const auto& m : out) {
                std::string why;
                EXPECT_TRUE(m.validate(&why)) << why;
                // The length is checked as well as validity, since a normal of zero length is
                // finite but points nowhere.
                for (const auto& n : m.normals)
                    EXPECT_NEAR(glm::length(n), 1.0f, 1e-3f);
            }
        } else {
            EXPECT_TRUE(out.empty());
            EXPECT_EQ(err.rfind(std::string(name) + ": ", 0), 0u) << err;
        }
    }
}

namespace {

// A glTF document with one buffer of `bytes` zero bytes embedded as base64 (`claimed` in byteLength),
// one POSITION accessor of `count` elements, and the primitive naming accessor `position`.
std::string bigDoc(size_t bytes, size_t claimed, size_t count, int position) {
    // Four letters A are three zero bytes in base64. The text therefore grows by a third
    // (3,150,000 bytes make 4,200,000 letters), and `bytes` must be a multiple of 3, or the
    // remainder is dropped.
    std::string b64;
    b64.reserve(bytes / 3 * 4 + 4);
    for (size_t i = 0; i < bytes / 3; ++i)
        b64 += "AAAA";
    // Only the buffer states `claimed`; the view keeps the true size, so a document can announce
    // one length and carry another. A vertex takes 12 bytes, which is why 262,500 of them go with
    // 3,150,000 bytes.
    return R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": )" + std::to_string(claimed) +
           R"(, "uri": "data:application/octet-stream;base64,)" + b64 +
           R"("}], "bufferViews": [{"buffer": 0, "byteLength": )" + std::to_string(bytes) +
           R"(}], "accessors": [{"bufferView": 0, "componentType": 5126, "count": )" + std::to_string(count) +
           R"(, "type": "VEC3"}], "meshes": [{"name": "Body", "primitives": [{"attributes": {"POSITION": )" +
           std::to_string(position) + "}}]}]}";
}

} // namespace

// For each broken file, fifty references in a row must cost one read and one parse and give one
// and the same message. Writing the same bytes again may cost another read but no parse, and a
// mended file must load without the cache being cleared.
TEST_F(MeshFiles, ARefusedFileIsReadAndParsedOnceWhateverTheReferences) {
    const std::string saved = Paths::contentDir();
    std::filesystem::create_directories(dir() / "content/meshes");
    Paths::setContentDir((dir() / "content").string());
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // The reasons come from different stages: text that is no document, an accessor number that is
    // not there, more vertices than allowed, and a buffer whose stated length is not that of its
    // data. The last case claims 2 to the power of 40 bytes but carries 12,000, so the claim must
    // be turned down before it is believed.
    const Case cases[] = {
        {"broken 16 KB document", "{\"asset\": " + std::string(16 << 10, ' '), "unreadable glTF"},
        {"4.2 MB, POSITION naming accessor 99999", bigDoc(3'150'000, 3'150'000, 262'500, 99999),
         "POSITION accessor 99999 does not exist"},
        {"33.6 MB claiming 2,100,000 vertices", bigDoc(25'200'000, 25'200'000, 2'100'000, 0),
         "POSITION accessors hold 2100000 elements (vertices) or more, at most 2097152 allowed"},
        {"buffer byteLength unlike its data", bigDoc(12'000, 12'100, 1000, 0), "buffer length mismatch"},
        {"buffer larger than a file may be", bigDoc(12'000, size_t(1) << 40, 1000, 0),
         "more than the file may hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one path, so what is remembered of the previous file has to go first.
        clearMeshCache();
        writeBytes("content/meshes/characters.gltf", c.bytes);
        // Both counters keep running across cases and tests, so only their growth from here means
        // anything.
        const uint64_t reads = gltfFileReadCount(), parses = gltfParseCount();
        std::string first;
        for (int i = 0; i < 50; ++i) {
            std::string err;
            // Odd turns name a mesh in the file, even turns the file as a whole. Both must end in
            // the same refusal, so the message names the file without the "#Body".
            EXPECT_FALSE(
                MeshRef::fromSource(i % 2 ? "meshes/characters.gltf#Body" : "meshes/characters.gltf", err));
            if (i == 0) first = err;
            EXPECT_EQ(err, first); // the same refusal every time
        }
        EXPECT_EQ(gltfFileReadCount(), reads + 1);
        EXPECT_EQ(gltfParseCount(), parses + 1);
        EXPECT_EQ(first.rfind("meshes/characters.gltf: ", 0), 0u) << first;
        EXPECT_NE(first.find(c.reason), std::string::npos) << first;
        // One of the documents is over 33 MB long, and its message must not carry much of it
        // along.
        EXPECT_LT(first.size(), 600u) << "the outside text is cut";

        // The same bytes written again (a new modification time): read once more, not parsed.
        writeBytes("content/meshes/characters.gltf", c.bytes);
        std::string err;
        EXPECT_FALSE(MeshAsset::load("meshes/characters.gltf", err));
        // The second call follows at once, with the file unchanged in between, so it must be
        // answered from memory.
        EXPECT_FALSE(MeshAsset::load("meshes/characters.gltf", err));
        EXPECT_EQ(err, first);
        // No new parse although the file was rewritten: the refusal is remembered for the
        // contents, not only for the file's time.
        EXPECT_EQ(gltfParseCount(), parses + 1);
        // One read for the fifty references and at most one for the rewritten file; none at all
        // for the latter is accepted too.
        EXPECT_LE(gltfFileReadCount(), reads + 2);
    }
    // A mended file is read at the next reference.
    Mesh body = createPrimitive(PrimitiveType::Cube);
    body.name = "Body";
    std::string err;
    // The good file takes the same path, and the cache is not cleared: the remembered refusal has
    // to give way because the file has changed.
    ASSERT_TRUE(writeGltfFile((dir() / "content/meshes/characters.gltf").string(), body, err)) << err;
    EXPECT_TRUE(MeshRef::fromSource("meshes/characters.gltf#Body", err)) << err;
    Paths::setContentDir(saved);
}

namespace {

// Takes three bytes at a time as one 24-bit number and writes it as four letters of 6 bits each. A
// lone last byte of 255 gives "/w==": the top six bits are 63, the next six 48, and two signs pad
// the group to four.
std::string base64(const std::string& in) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        // The cast to an unsigned byte matters where char is signed: a byte of 255 would otherwise
        // widen to -1 and, shifted into place, overwrite the bits of its neighbours.
        uint32_t v = static_cast<uint8_t>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
        if (i + 2 < in.size()) v |= static_cast<uint8_t>(in[i + 2]);
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += i + 1 < in.size() ? abc[(v >> 6) & 63] : '=';
        out += i + 2 < in.size() ? abc[v & 63] : '=';
    }
    return out;
}

// A skinned triangle: positions, byte colours, joints (the third vertex on `lastJoint`) and weights, a
// skin of the nodes "Hip" and "Knee" with inverse bind matrices (the knee's a lift by -1 in y).
// `attributes` replaces the primitive's attribute list, `skin` the mesh node's skin index.
std::string skinnedDoc(int lastJoint = 1, const std::string& attributes = "", int skin = 0,
                       const std::string& skinJoints = "[0, 1]") {
    // Everything goes into one buffer, back to back: 36 bytes of positions, 12 each of colours,
    // joints and weights, then 128 of matrices, 200 in all. The views below state the offsets 0,
    // 36, 48, 60 and 72 as plain numbers, so a change of order or size here must be made there
    // too.
    std::string bin;
    auto put = [&](const void* p, size_t n) { bin.append(static_cast<const char*>(p), n); };
    const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    put(pos, sizeof(pos));
    const uint8_t colors[12] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128};
    put(colors, 12);
    // Each vertex has four joint slots. The first hangs on joint 0, the second on 0 and 1, the
    // third on `lastJoint` alone; with 2 it names a joint that a skin of two does not have.
    const uint8_t joints[12] = {0, 0, 0, 0, 0, 1, 0, 0, static_cast<uint8_t>(lastJoint), 0, 0, 0};
    put(joints, 12);
    // Each vertex's weights add up to 255, which reads as 1; the second vertex splits it into 128
    // and 127.
    const uint8_t weights[12] = {255, 0, 0, 0, 128, 127, 0, 0, 255, 0, 0, 0};
    put(weights, 12);
    glm::mat4 ibm[2] = {glm::mat4(1.0f), glm::mat4(1.0f)};
    // The first index picks the matrix, then come column and row, so this is the knee's shift in
    // y. It undoes the knee node's translation of +1. Both glm and glTF store matrices by column,
    // so the bytes are written as they lie.
    ibm[1][3][1] = -1.0f;
    put(ibm, sizeof(ibm));
    const std::string attrs =
        attributes.empty() ? R"({"POSITION": 0, "COLOR_0": 1, "JOINTS_0": 2, "WEIGHTS_0": 3})" : attributes;
    // The buffer's length is taken from the data, so it is right for every argument. The nodes are
    // Hip (0), Knee (1) and Leg (2), the last one carrying the mesh.
    return R"({"asset": {"version": "2.0"},
      "buffers": [{"byteLength": )" +
           std::to_string(bin.size()) + R"(, "uri": "data:application/octet-stream;base64,)" + base64(bin) +
           R"("}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 12},
                      {"buffer": 0, "byteOffset": 48, "byteLength": 12}, {"buffer": 0, "byteOffset": 60, "byteLength": 12},
                      {"buffer": 0, "byteOffset": 72, "byteLength": 128}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "type": "VEC3", "count": 3},
                    {"bufferView": 1, "componentType": 5121, "normalized": true, "type": "VEC4", "count": 3},
                    {"bufferView": 2, "componentType": 5121, "type": "VEC4", "count": 3},
                    {"bufferView": 3, "componentType": 5121, "normalized": true, "type": "VEC4", "count": 3},
                    {"bufferView": 4, "componentType": 5126, "type": "MAT4", "count": 2}],
      "nodes": [{"name": "Hip", "children": [1]}, {"name": "Knee", "translation": [0, 1, 0]},
                {"name": "Leg", "mesh": 0, "skin": )" +
           std::to_string(skin) + R"(}],
      "skins": [{"joints": )" +
           skinJoints + R"(, "inverseBindMatrices": 4}],
      "meshes": [{"name": "Leg", "primitives": [{"attributes": )" +
           attrs + "}]}]}";
}

} // namespace

// The good document is read first and its skin tried out on the CPU; then one thing at a time is
// broken, and each time no mesh may come back.
TEST_F(MeshFiles, SkinsJointsWeightsAndColoursAreReadWholeOrRefused) {
    {
        const std::string doc = skinnedDoc();
        std::vector<Mesh> out;
        std::string err;
        ASSERT_TRUE(readGltf(doc.data(), doc.size(), "leg.gltf", out, err)) << err;
        ASSERT_EQ(out.size(), 1u);
        const Mesh& m = out[0];
        EXPECT_TRUE(m.skinned());
        // The skin keeps its joints by node name, in the order the skin lists them, which is the
        // order the vertices' joint numbers count in.
        EXPECT_EQ(m.skin.joints, (std::vector<std::string>{"Hip", "Knee"}));
        EXPECT_EQ(m.skin.inverseBind[1][3][1], -1.0f);
        ASSERT_EQ(m.colors.size(), 3u);
        // Colour bytes are scaled to the range 0 to 1, so 255 becomes exactly 1, while joint
        // numbers stay whole.
        EXPECT_EQ(m.colors[1], glm::vec4(0, 1, 0, 1));
        EXPECT_NEAR(m.colors[2].a, 128.0f / 255.0f, 1e-6f);
        EXPECT_EQ(m.joints[1], glm::u8vec4(0, 1, 0, 0));
        EXPECT_NEAR(m.weights[1].x + m.weights[1].y, 1.0f, 1e-6f);
        // The CPU reference: the knee turned a quarter about z swings the third vertex (all on the knee)
        // about the knee's bind position (0, 1, 0); the first (all on the hip) stays.
        const glm::mat4 knee = glm::translate(glm::mat4(1.0f), glm::vec3(0, 1, 0)) *
                               glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1));
        // A joint's matrix first takes the vertex into the joint's own space by the inverse bind,
        // then into the pose. The hip is not moved, so the identity serves.
        const std::vector<glm::mat4> joints{glm::mat4(1.0f), knee * m.skin.inverseBind[1]};
        expectVec(skinnedPosition(m, 0, joints), {0, 0, 0});
        expectVec(skinnedPosition(m, 2, joints), {0, 1, 0});
        // On the knee alone, (1, 0, 0) drops to (1, -1, 0), turns to (1, 1, 0) and is lifted to
        // (1, 2, 0); on the hip it stays. The knee's share is 127 of 255, which puts y at about
        // 0.996.
        expectVec(skinnedPosition(m, 1, joints),
                  glm::mix(glm::vec3(1, 0, 0), glm::vec3(1, 2, 0), 127.0f / 255.0f));
    }
    struct Case {
        const char* name;
        std::string doc;
        const char* reason;
    };
    // The rules tried here: joints, weights and a skin come together or not at all, and every
    // number must name something that exists. The document has three nodes, so node 9 is out of
    // range, and two matrices are too few for three joints.
    const Case cases[] = {
        {"a joint past the skin's", skinnedDoc(2), "JOINTS_0 names joint 2 of a skin of 2"},
        {"joints without weights", skinnedDoc(1, R"({"POSITION": 0, "JOINTS_0": 2})"), "all three"},
        {"weights and joints without a skin", skinnedDoc(1, "", -1), "all three"},
        {"a skin that is not there", skinnedDoc(1, "", 3), "skin 3, which does not exist"},
        {"a skin joint that is not a node", skinnedDoc(1, "", 0, "[0, 9]"), "names node 9"},
        {"fewer inverse bind matrices than joints", skinnedDoc(1, "", 0, "[0, 1, 2]"), "inverseBindMatrices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Mesh> out;
        std::string err;
        EXPECT_FALSE(readGltf(c.doc.data(), c.doc.size(), "leg.gltf", out, err));
        EXPECT_TRUE(out.empty());
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
}
