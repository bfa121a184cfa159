// The baked mesh on disk: a second load reads it instead of baking, a changed level bakes anew, and a
// damaged or foreign cache file is never trusted.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <recastnavigation/DetourNavMesh.h>

#include "platform/core/paths.hpp"
#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/nav/nav_mesh_cache.hpp"
#include "platform/nav/navigation.hpp"
#include "support/engine_fixture.hpp"
#include "tests/platform/nav/nav_test_level.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty cache folder of its own under the test directory, so the first load of
// a level has no file to find and bakes. The tests then call relaunch() again and read
// lastBuild(), the bake counter and the log to tell whether the file was used, refused or
// replaced.
class NavCache : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        nav_test::install();
        // The cache folder is static state shared by the whole test program, so the old value has
        // to be read before it is replaced.
        saved_ = NavMeshCache::directory();
        NavMeshCache::setDirectory((dir() / "navcache").string());
    }
    void TearDown() override {
        NavMeshCache::setDirectory(saved_);
        EngineTest::TearDown();
    }
    // A fresh start: the world emptied and the level built again, as on the next launch.
    NavMeshSurface& relaunch(float wallEnd = 6.0f) {
        // References from an earlier relaunch() must not be used after this reset, so tests copy
        // keys and polygon counts out first.
        World::reset();
        NavMeshSurface& s = nav_test::wallLevel(wallEnd);
        // The surface builds or loads its mesh during this frame; before it, lastBuild() has
        // nothing to say about this level.
        frames(1);
        return s;
    }
    std::string saved_;
};

// A file that cannot be opened gives an empty vector, not an error.
std::vector<char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The stream is a temporary, so the file is flushed and closed when the statement ends, before the
// next load opens it.
void writeAll(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The cache file's layout: the header is 64 bytes, its hash (over the 56 bytes before it and the
// payload) at 56. Crafted files recompute it, as someone editing a file on purpose would.
constexpr size_t kFileHeader = 64;
// The 8 hash bytes fill 56 to 63, the end of the header, and are left out of their own input.
constexpr size_t kHashAt = 56;
// The hash of the first 56 bytes becomes the seed for the payload's hash, so one value covers
// both. Needs a file of at least kFileHeader bytes, or the subtraction wraps, and must run after
// every other edit.
void rehash(std::vector<char>& file) {
    const uint64_t h = navHash64(file.data() + kFileHeader, file.size() - kFileHeader,
                                 navHash64(file.data(), kHashAt, 0x7061796C6F6164ull));
    std::memcpy(file.data() + kHashAt, &h, sizeof h);
}
// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
size_t align4(size_t x) {
    return (x + 3) & ~size_t(3);
}
// Byte offsets of the tile's parts inside a cache file.
struct TileParts {
    // A copy of the tile header, so it can be read without relying on the alignment of the byte
    // buffer.
    dtMeshHeader header;
    size_t polys, details, nodes;
};
// Walks Detour's tile layout in its fixed order: header, vertices, polygons, links, detail meshes,
// detail vertices, detail triangles, tree nodes. Each part is padded to 4 bytes, and its length
// comes from the header's counts; 10 vertices of three floats take 120 bytes. Offsets count from
// the start of the file, not of the payload.
TileParts partsOf(const std::vector<char>& file) {
    TileParts t{};
    std::memcpy(&t.header, file.data() + kFileHeader, sizeof t.header);
    const dtMeshHeader& h = t.header;
    const size_t verts = kFileHeader + align4(sizeof(dtMeshHeader));
    t.polys = verts + align4(12 * size_t(h.vertCount));
    t.details = t.polys + align4(sizeof(dtPoly) * size_t(h.polyCount)) +
                align4(sizeof(dtLink) * size_t(h.maxLinkCount));
    t.nodes = t.details + align4(sizeof(dtPolyDetail) * size_t(h.detailMeshCount)) +
              align4(12 * size_t(h.detailVertCount)) + align4(4 * size_t(h.detailTriCount));
    return t;
}
// Callers spell out T because it sets how many bytes are overwritten. There is no bounds check: at
// + sizeof(T) must lie inside the file.
template <class T> void poke(std::vector<char>& file, size_t at, T v) {
    std::memcpy(file.data() + at, &v, sizeof v);
}
// Counts lines that start with the surface's refusal prefix and also announce a new bake. The name
// 'Level' is part of the match, so a surface with another name is not counted.
size_t refusals(engine::CaptureSink& log) {
    size_t n = 0;
    for (const std::string& line : log.texts())
        n += line.find("NavMeshSurface 'Level': navigation cache ") == 0 &&
             line.find("baking again") != std::string::npos;
    return n;
}

TEST_F(NavCache, SecondLoadUsesTheCacheAndAChangedLevelRebakes) {
    // Bakes are checked as differences from this value, so those made by earlier tests do not
    // matter.
    const uint64_t bakes = NavMeshBuilder::bakeCount();
    NavMeshSurface& first = relaunch();
    ASSERT_EQ(first.lastBuild().source, NavBuildSource::Baked) << first.lastBuild().error;
    const uint64_t key = first.lastBuild().key;
    EXPECT_TRUE(fs::exists(NavMeshCache::pathFor(key)));
    EXPECT_EQ(NavMeshBuilder::bakeCount(), bakes + 1);
    // Copied now, because the next relaunch() empties the world that `first` belongs to.
    const int polygons = first.navMesh()->polygonCount();

    NavMeshSurface& second = relaunch();
    EXPECT_EQ(second.lastBuild().source, NavBuildSource::Cache);
    EXPECT_EQ(second.lastBuild().key, key);
    EXPECT_EQ(NavMeshBuilder::bakeCount(), bakes + 1); // not baked again
    EXPECT_EQ(second.navMesh()->polygonCount(), polygons);

    // The cached mesh is a working mesh: an agent walks round the wall on it.
    GameObject& z = GameObject::Create("Zombie");
    z.transform().setPosition({-5, 0, -5});
    auto& a = z.AddComponent<NavMeshAgent>();
    frames(1);
    a.SetDestination({-5, 0, 5});
    seconds(12);
    EXPECT_LT(
        glm::distance(glm::vec2(z.transform().position().x, z.transform().position().z), glm::vec2(-5, 5)),
        0.5f);

    // The wall moved: a new key, a new bake; the old file stays for the old level.
    NavMeshSurface& changed = relaunch(4.0f);
    EXPECT_EQ(changed.lastBuild().source, NavBuildSource::Baked);
    EXPECT_NE(changed.lastBuild().key, key);
    EXPECT_EQ(NavMeshBuilder::bakeCount(), bakes + 2);

    // Different settings on the same geometry miss too.
    World::reset();
    // Built by hand because relaunch() already runs the frame that bakes, and the radius has to be
    // set before that frame.
    NavMeshSurface& wider = nav_test::wallLevel();
    wider.agentRadius = 0.8f;
    frames(1);
    EXPECT_EQ(wider.lastBuild().source, NavBuildSource::Baked);
    EXPECT_EQ(NavMeshBuilder::bakeCount(), bakes + 3);
}

TEST_F(NavCache, DamagedOrForeignFilesAreRebakedAndReplaced) {
    NavMeshSurface& good = relaunch();
    const uint64_t key = good.lastBuild().key;
    const std::string path = NavMeshCache::pathFor(key);
    const std::vector<char> original = readAll(path);
    ASSERT_GT(original.size(), 40u);
    // Another level's valid file, to plant under this key's name.
    const std::vector<char> foreign = readAll(NavMeshCache::pathFor(relaunch(3.0f).lastBuild().key));

    // Each case replaces the cache file with `bytes`; the load must bake, log one refusal
    // containing `reason`, and leave a good file behind.
    struct Case {
        const char* name;
        std::vector<char> bytes;
        const char* reason; // in the one log line
    };
    // XOR with a non-zero value is certain to change the byte. The hash is left stale, so the
    // cases that expect a header reason also pin the order of checks: magic, version, key,
    // settings and size are judged before the hash.
    auto flip = [&](size_t at) {
        std::vector<char> b = original;
        b[at] ^= 0x5a;
        return b;
    };
    // Valid hash over bad tile data.
    const TileParts parts = partsOf(original);
    // The one-way link case needs a second polygon to point at, and the tree case needs at least
    // one node.
    ASSERT_GE(parts.header.polyCount, 2);
    ASSERT_GT(parts.header.bvNodeCount, 0);
    // Recomputes the hash after the edit, so the file gets past the hash check and only the checks
    // on the tile itself can refuse it.
    auto crafted = [&](auto edit) {
        std::vector<char> b = original;
        edit(b);
        rehash(b);
        return b;
    };
    // In dtPolyDetail the triangle base follows the 4-byte vertex base, which is why the detail
    // case writes at detail0 + 4.
    const size_t poly0 = parts.polys, detail0 = parts.details;
    const size_t neisAt = offsetof(dtPoly, neis), vertsAt = offsetof(dtPoly, verts);
    // The first polygon edge with an internal neighbour.
    int linkedEdge = -1;
    for (int j = 0; j < DT_VERTS_PER_POLYGON && linkedEdge < 0; ++j) {
        unsigned short nei;
        std::memcpy(&nei, original.data() + poly0 + neisAt + 2 * size_t(j), 2);
        // Detour stores 0 for an edge without a neighbour, sets DT_EXT_LINK for a border to
        // another tile, and otherwise stores the neighbour's index plus one.
        if (nei != 0 && !(nei & DT_EXT_LINK)) linkedEdge = j;
    }
    ASSERT_GE(linkedEdge, 0);
    const size_t neiAt = poly0 + neisAt + 2 * size_t(linkedEdge);
    std::vector<char> longer = original;
    longer.push_back(0);
    std::vector<char> foreignUnderKey = foreign;
    std::memcpy(foreignUnderKey.data() + 16, original.data() + 16, 8); // this level's key, old hash
    std::vector<char> foreignRehashed = foreignUnderKey;               // and the settings of another bake
    poke<float>(foreignRehashed, 24, 0.8f);
    rehash(foreignRehashed);
    const Case cases[] = {
        {"empty", {}, "truncated header"},
        {"truncated header", std::vector<char>(original.begin(), original.begin() + 20), "truncated header"},
        {"truncated payload", std::vector<char>(original.begin(), original.end() - 10),
         "size does not match"},
        {"trailing byte", longer, "size does not match"},
        {"bad magic", flip(0), "not a navigation cache file"},
        {"other version", flip(8), "another format version"},
        {"other key", flip(16), "another level"},
        {"other settings", flip(24), "other bake settings"},
        {"size field", flip(48), "size does not match"},
        {"payload byte", flip(original.size() / 2), "hash mismatch"},
        {"last payload byte", flip(original.size() - 1), "hash mismatch"},
        {"another level's file", foreign, "another level"},
        {"another level's payload under this key", foreignUnderKey, "hash mismatch"},
        {"another bake's settings, hash recomputed", foreignRehashed, "other bake settings"},
        {"truncated tile, hash recomputed", crafted([&](std::vector<char>& b) {
             // The size field must follow the cut, or the file would be refused for its size
             // before the tile's own counts are compared with its length.
             b.resize(b.size() - 16);
             poke<uint64_t>(b, 48, b.size() - kFileHeader);
         }),
         "does not match its header"},
        {"detail triangle base far out",
         crafted([&](std::vector<char>& b) { poke<uint32_t>(b, detail0 + 4, 0x3FFFFFF0u); }),
         "detail triangle range out of range"},
        {"polygon vertex index out of range",
         crafted([&](std::vector<char>& b) { poke<uint16_t>(b, poly0 + vertsAt, 0xFFF0); }),
         "polygon vertex index out of range"},
        {"neighbour link out of range",
         crafted([&](std::vector<char>& b) { poke<uint16_t>(b, neiAt, 0x7FFF); }),
         "neighbour link out of range"},
        {"polygon linked to itself", crafted([&](std::vector<char>& b) { poke<uint16_t>(b, neiAt, 1); }),
         "linked to itself"},
        {"one-way link", crafted([&](std::vector<char>& b) {
             // Point the edge at a polygon that does not link back.
             for (int other = 1; other < parts.header.polyCount; ++other) {
                 // Whether any edge of `other` leads back to polygon 0, which is stored as 1.
                 bool back = false;
                 for (int j = 0; j < DT_VERTS_PER_POLYGON; ++j) {
                     unsigned short nei;
                     std::memcpy(
                         &nei,
                         b.data() + parts.polys + sizeof(dtPoly) * size_t(other) + neisAt + 2 * size_t(j), 2);
                     back = back || nei == 1;
                 }
                 if (!back) {
                     // Stored as index plus one, so polygon 3 is written as 4. If every polygon
                     // linked back, the copy would stay unedited and the case would fail by
                     // loading from the cache.
                     poke<uint16_t>(b, neiAt, static_cast<uint16_t>(other + 1));
                     return;
                 }
             }
         }),
         "one-way neighbour link"},
        {"tree leaf out of range", crafted([&](std::vector<char>& b) {
             // A non-negative i marks a leaf and names its polygon, so this makes the first node a
             // leaf past the last polygon.
             poke<int>(b, parts.nodes + offsetof(dtBVNode, i), parts.header.polyCount + 5);
         }),
         "tree leaf out of range"},
        {"vertex not finite", crafted([&](std::vector<char>& b) {
             // NaN makes every ordered comparison false, so a test for "below minimum or above
             // maximum" alone would let it through.
             poke<float>(b, kFileHeader + align4(sizeof(dtMeshHeader)),
                         std::numeric_limits<float>::quiet_NaN());
         }),
         "vertex outside its bounds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path, c.bytes);
        // Cleared before each load so that the counts below cover that load only.
        log->clear();
        const uint64_t bakes = NavMeshBuilder::bakeCount();
        NavMeshSurface& s = relaunch();
        EXPECT_EQ(s.lastBuild().source, NavBuildSource::Baked);
        EXPECT_EQ(NavMeshBuilder::bakeCount(), bakes + 1);
        EXPECT_TRUE(s.navMesh());
        EXPECT_EQ(refusals(*log), 1u);
        bool named = false;
        for (const std::string& line : log->texts())
            named = named || line.find(c.reason) != std::string::npos;
        EXPECT_TRUE(named) << "no line says \"" << c.reason << "\"";
        // Byte for byte equality also requires baking to be repeatable: the same level and
        // settings must give the same file.
        EXPECT_EQ(readAll(path), original); // replaced by a good file
        log->clear();
        // The replacement must load without a complaint, not merely exist.
        EXPECT_EQ(relaunch().lastBuild().source, NavBuildSource::Cache);
        EXPECT_EQ(refusals(*log), 0u);
    }
}

TEST_F(NavCache, AMissingFileOrOneOfAnOlderFormatIsBakedWithoutAWord) {
    NavMeshSurface& s = relaunch();
    EXPECT_EQ(s.lastBuild().source, NavBuildSource::Baked) << s.lastBuild().error;
    EXPECT_EQ(refusals(*log), 0u);
    // The file an earlier release wrote (format 1): replaced, not reported.
    const std::string path = NavMeshCache::pathFor(s.lastBuild().key);
    std::vector<char> old = readAll(path);
    // Only the version field changes and the hash goes stale, so silence here depends on the
    // version being judged first. The flipped version byte in the test above must be reported, so
    // not every other version is passed over quietly.
    poke<uint32_t>(old, 8, 1);
    writeAll(path, old);
    log->clear();
    const uint64_t bakes = NavMeshBuilder::bakeCount();
    EXPECT_EQ(relaunch().lastBuild().source, NavBuildSource::Baked);
    EXPECT_EQ(NavMeshBuilder::bakeCount(), bakes + 1);
    EXPECT_EQ(refusals(*log), 0u);
    EXPECT_EQ(relaunch().lastBuild().source, NavBuildSource::Cache);
}

TEST_F(NavCache, UnwritableCacheFolderStillGivesAMesh) {
    // The cache "folder" is a file: nothing can be written, the bake is used anyway and logged.
    const fs::path blocker = dir() / "blocked";
    // A path below a regular file cannot be created whatever the user's permissions, so this also
    // fails for root.
    std::ofstream(blocker) << "x";
    NavMeshCache::setDirectory((blocker / "sub").string());
    NavMeshSurface& s = relaunch();
    EXPECT_EQ(s.lastBuild().source, NavBuildSource::Baked);
    EXPECT_TRUE(s.navMesh());
    bool logged = false;
    for (const std::string& line : log->texts())
        logged = logged || line.find("NavMeshSurface 'Level': could not write the navigation cache") == 0;
    EXPECT_TRUE(logged);
}

TEST_F(NavCache, CacheOffNeitherReadsNorWrites) {
    World::reset();
    NavMeshSurface& s = nav_test::wallLevel();
    // Must be set before the frame that builds the mesh.
    s.useCache = false;
    frames(1);
    EXPECT_EQ(s.lastBuild().source, NavBuildSource::Baked);
    // The key is filled in even with the cache off, so it can name the file that must not exist.
    EXPECT_FALSE(fs::exists(NavMeshCache::pathFor(s.lastBuild().key)));
}

TEST_F(NavCache, DefaultFolderFollowsXdgCacheHome) {
    NavMeshCache::setDirectory("");
    const std::string testCache = Paths::cacheDir(); // the test program's own cache folder
    // Both overrides have to be empty before the environment variable decides the folder.
    Paths::setCacheDir("");
    const char* old = std::getenv("XDG_CACHE_HOME");
    // Copied because setenv may invalidate the pointer from getenv; afterwards `old` only tells
    // whether the variable was set.
    const std::string keep = old ? old : "";
    ::setenv("XDG_CACHE_HOME", "/tmp/dz-xdg-cache", 1);
    // EXPECT rather than ASSERT, so the environment and cache folder are restored below even when
    // this fails.
    EXPECT_EQ(NavMeshCache::directory(), "/tmp/dz-xdg-cache/deadzone/navmesh");
    if (old)
        ::setenv("XDG_CACHE_HOME", keep.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
    Paths::setCacheDir(testCache);
}

} // namespace
