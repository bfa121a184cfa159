// Every shipped scene survives a save and reload unchanged: each field kind of every component type
// the content uses writes back what it reads.
#include <gtest/gtest.h>

#include "game/register.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/scene_loader.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

class ContentRoundTrip : public testing_support::EngineTest {
protected:
    // Builds the document into the world without waking anything (no Awake, so nothing adds objects),
    // saves it, and removes it again.
    nlohmann::json buildAndSave(const std::function<bool(std::string&)>& build) {
        std::string err;
        World::beginBatch();
        const bool ok = build(err);
        EXPECT_TRUE(ok) << err;
        nlohmann::json saved =
            ok ? SceneLoader::saveScene(*SceneManager::GetActiveScene()) : nlohmann::json();
        World::abortBatch();
        World::reset();
        game::registerComponents();
        return saved;
    }
};

TEST_F(ContentRoundTrip, EveryShippedSceneSavesAndReloadsUnchanged) {
    std::string err;
    ASSERT_TRUE(SceneLoader::installBuildList("build.json", err)) << err;
    nlohmann::json files = nlohmann::json::parse(R"([
        "scenes/privacy_policy.json", "scenes/splash.json", "scenes/main_menu.json",
        "scenes/character_selection.json", "scenes/level_selection.json", "scenes/loading.json",
        "scenes/gameplay.json"])");
    for (const auto& f : files) {
        const std::string file = f.get<std::string>();
        SCOPED_TRACE(file);
        const nlohmann::json first =
            buildAndSave([&](std::string& e) { return SceneLoader::loadSceneFile(file, e); });
        ASSERT_FALSE(first.is_null());
        const nlohmann::json second =
            buildAndSave([&](std::string& e) { return SceneLoader::loadScene(first, "saved " + file, e); });
        EXPECT_GT(first["objects"].size(), 0u);
        EXPECT_EQ(first, second) << "first:\n" << first.dump(1).substr(0, 2000);
    }
}

} // namespace
