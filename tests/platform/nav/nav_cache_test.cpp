// The baked mesh on disk: a second load reads it instead of baking, a changed level bakes anew, and a
// damaged or foreign cache file is never trusted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/nav/nav_mesh_cache.hpp"
#include "platform/nav/navigation.hpp"
#include "support/engine_fixture.hpp"
#include "tests/platform/nav/nav_test_level.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class NavCache : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        nav_test::install();
        saved_ = NavMeshCache::directory();
        NavMeshCache::setDirectory((dir() / "navcache").string());
    }
    void TearDown() override {
        NavMeshCache::setDirectory(saved_);
        EngineTest::TearDown();
    }
    // A fresh start: the world emptied and the level built again, as on the next launch.
    NavMeshSurface& relaunch(float wallEnd = 6.0f) {
        World::reset();
        NavMeshSurface& s = nav_test::wallLevel(wallEnd);
        frames(1);
        return s;
    }
    std::string saved_;
};

std::vector<char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeAll(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(NavCache, SecondLoadUsesTheCacheAndAChangedLevelRebakes) {
    const uint64_t bakes = NavMeshBuilder::bakeCount();
    NavMeshSurface& first = relaunch();
    ASSERT_EQ(first.lastBuild().source, NavBuildSource::Baked) << first.lastBuild().error;
    const uint64_t key = first.lastBuild().key;
    EXPECT_TRUE(fs::exists(NavMeshCache::pathFor(key)));
    EXPECT_EQ(NavMeshBuilder::bakeCount(), bakes + 1);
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

    struct Case {
        const char* name;
        std::vector<char> bytes;
    };
    auto flip = [&](size_t at) {
        std::vector<char> b = original;
        b[at] ^= 0x5a;
        return b;
    };
    std::vector<char> longer = original;
    longer.push_back(0);
    const Case cases[] = {
        {"empty", {}},
        {"truncated header", std::vector<char>(original.begin(), original.begin() + 20)},
        {"truncated payload", std::vector<char>(original.begin(), original.end() - 10)},
        {"trailing byte", longer},
        {"bad magic", flip(0)},
        {"other version", flip(8)},
        {"other key", flip(16)},
        {"size field", flip(24)},
        {"payload byte", flip(original.size() / 2)},
        {"last payload byte", flip(original.size() - 1)},
        {"another level's file", foreign},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path, c.bytes);
        const uint64_t bakes = NavMeshBuilder::bakeCount();
        NavMeshSurface& s = relaunch();
        EXPECT_EQ(s.lastBuild().source, NavBuildSource::Baked);
        EXPECT_EQ(NavMeshBuilder::bakeCount(), bakes + 1);
        EXPECT_TRUE(s.navMesh());
        EXPECT_EQ(readAll(path), original); // replaced by a good file
        EXPECT_EQ(relaunch().lastBuild().source, NavBuildSource::Cache);
    }
}

TEST_F(NavCache, UnwritableCacheFolderStillGivesAMesh) {
    // The cache "folder" is a file: nothing can be written, the bake is used anyway and logged.
    const fs::path blocker = dir() / "blocked";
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
    s.useCache = false;
    frames(1);
    EXPECT_EQ(s.lastBuild().source, NavBuildSource::Baked);
    EXPECT_FALSE(fs::exists(NavMeshCache::pathFor(s.lastBuild().key)));
}

TEST_F(NavCache, DefaultFolderFollowsXdgCacheHome) {
    NavMeshCache::setDirectory("");
    const char* old = std::getenv("XDG_CACHE_HOME");
    const std::string keep = old ? old : "";
    ::setenv("XDG_CACHE_HOME", "/tmp/dz-xdg-cache", 1);
    EXPECT_EQ(NavMeshCache::directory(), "/tmp/dz-xdg-cache/deadzone/navmesh");
    if (old)
        ::setenv("XDG_CACHE_HOME", keep.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

} // namespace
