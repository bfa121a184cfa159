// The shipped content with its character meshes replaced by a broken glTF: scene-check and the game
// each refuse it with the reason, once per file rather than once per reference (the soldier, zombie
// and survivor prefabs name it dozens of times).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "support/run_command.hpp"

namespace fs = std::filesystem;

namespace {

// One embedded buffer of `bytes` zero bytes, a POSITION accessor of `count` elements and a primitive
// naming accessor `position`.
std::string bigDoc(size_t bytes, size_t count, int position) {
    // Three zero bytes encode to the four characters AAAA, so 3,150,000 bytes give 4,200,000
    // characters. Pass a multiple of 3, otherwise the division drops the remainder and the data is
    // shorter than the stated byteLength.
    std::string b64;
    b64.reserve(bytes / 3 * 4);
    for (size_t i = 0; i < bytes / 3; ++i)
        b64 += "AAAA";
    return R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": )" + std::to_string(bytes) +
           R"(, "uri": "data:application/octet-stream;base64,)" + b64 +
           R"("}], "bufferViews": [{"buffer": 0, "byteLength": )" + std::to_string(bytes) +
           R"(}], "accessors": [{"bufferView": 0, "componentType": 5126, "count": )" + std::to_string(count) +
           R"(, "type": "VEC3"}], "meshes": [{"name": "Body", "primitives": [{"attributes": {"POSITION": )" +
           std::to_string(position) + "}}]}]}";
}

// Counts matches that do not overlap, so "aa" occurs twice in "aaaa". The part must not be empty,
// or the search would never advance.
size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

TEST(BrokenMeshRun, SceneCheckAndTheGameRefuseTheFileWithItsReason) {
    // The process id keeps runs at the same time apart; a folder left under the same id is cleared
    // first.
    const fs::path root = fs::temp_directory_path() / ("dz-brokenmesh-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    // Works on a copy, because the mesh file is overwritten below.
    fs::copy(fs::path(DZ_SOURCE_DIR) / "content", root / "content", fs::copy_options::recursive);
    fs::create_directories(root / "data");
    struct Case {
        const char* name;
        std::string doc;
        const char* reason;
    };
    // A VEC3 of floats takes 12 bytes, and 262,500 × 12 = 3,150,000 and 2,100,000 × 12 =
    // 25,200,000, so both accessors fit their buffers exactly. That leaves one reason to refuse
    // each file: the index 99999 where only accessor 0 exists, or the number of vertices.
    const Case cases[] = {
        {"4.2 MB, POSITION naming accessor 99999", bigDoc(3'150'000, 262'500, 99999),
         "POSITION accessor 99999 does not exist"},
        {"33.6 MB claiming 2,100,000 vertices", bigDoc(25'200'000, 2'100'000, 0),
         "POSITION accessors hold 2100000 elements (vertices) or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before the commands read it.
        std::ofstream(root / "content/meshes/characters.gltf", std::ios::binary | std::ios::trunc) << c.doc;
        const auto [checkStatus, checkOut] = testing_support::runCommand(
            std::string(DZ_BINARY_DIR) + "/apps/scene-check/scene-check --content " +
            (root / "content").string() + " 2>&1");
        EXPECT_EQ(checkStatus, 1) << checkOut.substr(0, 4000);
        EXPECT_GE(countOf(checkOut, c.reason), 1u) << checkOut.substr(0, 4000);
        // Even the smaller document has over 4 million characters, so output quoting it whole
        // would break this limit.
        EXPECT_LT(checkOut.size(), 200'000u) << "no parser text quoting the file";

        const auto [gameStatus, gameOut] = testing_support::runCommand(
            std::string(DZ_BINARY_DIR) +
            "/apps/game/deadzone --headless --fast --no-autoplay --seconds 1 --start-scene GamePlay "
            "--content " +
            (root / "content").string() + " --data-dir " + (root / "data").string() + " 2>&1");
        // The game reports the refusal with exit status 2, scene-check with 1.
        EXPECT_EQ(gameStatus, 2) << gameOut.substr(0, 4000);
        EXPECT_GE(countOf(gameOut, c.reason), 1u) << gameOut.substr(0, 4000);
        EXPECT_LT(gameOut.size(), 200'000u);
    }
    // Reached after failed checks too, since EXPECT macros do not leave the test.
    fs::remove_all(root);
}

} // namespace
