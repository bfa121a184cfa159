// Refused content files are remembered with their size, time and bytes: an unchanged file, or one
// rewritten with the same bytes, gets the same refusal; new bytes are read again. The mesh, animation
// and picture loaders use it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/anim/clip.hpp"
#include "platform/core/paths.hpp"
#include "platform/data/refusals.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class Refusals : public testing_support::EngineTest {
protected:
    void put(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }
};

TEST_F(Refusals, KeptWhileTheBytesStayTheSame) {
    const std::string file = (dir() / "a.json").string();
    put(file, "{broken");
    RefusalMemory m;
    EXPECT_FALSE(m.recall(file));
    m.rememberFile(file, "a.json: invalid JSON");
    EXPECT_EQ(m.unchanged(file).value_or(""), "a.json: invalid JSON");
    EXPECT_EQ(m.recall(file).value_or(""), "a.json: invalid JSON");
    // Rewritten with the same bytes (a new time): the same refusal, found by the bytes.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    EXPECT_FALSE(m.unchanged(file));
    EXPECT_EQ(m.recall(file).value_or(""), "a.json: invalid JSON");
    EXPECT_TRUE(m.unchanged(file)); // the new time is taken on
    // New bytes: forgotten, the caller loads again.
    put(file, "{\"fixed\": true}");
    EXPECT_FALSE(m.recall(file));
    EXPECT_FALSE(m.recall(file));
    // A removed file is not remembered.
    m.rememberFile(file, "x");
    fs::remove(file);
    EXPECT_FALSE(m.recall(file));
}

TEST_F(Refusals, AnAnimationClipIsRefusedAlikeEveryTimeUntilMended) {
    const std::string saved = Paths::contentDir();
    Paths::setContentDir((dir() / "content").string());
    put(dir() / "content/anim/walk.anim.json", "{\"name\": ");
    std::string first, again;
    EXPECT_FALSE(AnimationClip::load("anim/walk.anim.json", &first));
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(AnimationClip::load("anim/walk.anim.json", &again));
        EXPECT_EQ(again, first);
    }
    EXPECT_NE(first.find("anim/walk.anim.json"), std::string::npos) << first;
    EXPECT_LT(first.size(), 800u) << first;
    put(dir() / "content/anim/walk.anim.json", R"({"name": "Walk", "length": 1, "tracks": []})");
    std::string err;
    EXPECT_TRUE(AnimationClip::load("anim/walk.anim.json", &err)) << err;
    Paths::setContentDir(saved);
}

} // namespace
