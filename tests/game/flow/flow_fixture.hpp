#pragma once
// Shared set-up of the flow tests: the engine fixture plus the flow's process-wide state put back to a
// fresh run, and ad calls recorded.
#include <string>
#include <vector>

#include "game/flow/activity_indicator.hpp"
#include "game/flow/ad_calls.hpp"
#include "game/flow/dont_destroy_on_load.hpp"
#include "game/flow/screens.hpp"
#include "game/progress/preferences.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/scene_loader.hpp"
#include "support/engine_fixture.hpp"

namespace flow_testing {

class FlowTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        freshRun();
    }
    void TearDown() override {
        game::AdCalls::setRecording(false);
        game::AdCalls::clearRecord();
        EngineTest::TearDown();
    }

    // Statics that live for one process run.
    static void freshRun() {
        game::SelectionHandler::PlayerNumber = 0;
        game::DontDestroyOnLoad::created = false;
        game::ActivityIndicator::resetForTests();
        game::AdCalls::clearRecord();
        game::AdCalls::setRecording(true);
    }

    // Installs the real build list of the content folder.
    void installRealContent() {
        std::string err;
        ASSERT_TRUE(engine::SceneLoader::installBuildList("build.json", err)) << err;
    }

    static std::string activeScene() {
        auto* s = engine::SceneManager::GetActiveScene();
        return s ? s->name() : std::string();
    }

    static std::vector<std::string> adCalls() { return game::AdCalls::recorded(); }
    // Ad calls without the per-GUI-pass splash requests.
    static std::vector<std::string> adCallsWithoutSplash() {
        std::vector<std::string> out;
        for (auto& c : game::AdCalls::recorded())
            if (c != "ShowSplashAd") out.push_back(c);
        return out;
    }
};

} // namespace flow_testing
