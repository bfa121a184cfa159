#pragma once
// Fixture for tests that drive the real engine headless: a clean world, every component type
// registered, a fresh store file in a temporary folder, log capture, and helpers to step time.
// The engine's tests link platform alone; the game's test programs link game_support.cpp, which adds
// the game's component types and state (programSetUp / programTearDown below).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "platform/engine.hpp"
#include "platform/net/web_request.hpp"
#include "platform/store/key_value_store.hpp"
#include "support/temp_folder.hpp"

namespace testing_support {

// Set by tests that open windows or GL contexts through the system's libraries: the GL driver, X and
// D-Bus keep allocations to the end of the process, so the sanitizer's leak check at exit is left out
// for such processes (see the leak hook in the platform test program).
inline bool systemGraphicsUsed = false;

// Defined once per test program: platform_support.cpp (nothing to add) or game_support.cpp.
void programSetUp();
void programTearDown();

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A data folder of this test process: never the player's own, and never shared with a test
        // run in another checkout at the same time.
        struct ProcessData {
            std::filesystem::path path = makeTempFolder("deadzone-test-");
            ~ProcessData() {
                std::error_code ec;
                std::filesystem::remove_all(path, ec);
            }
        };
        static const ProcessData processData;
        engine::Paths::setUserDataDir(processData.path.string());
        httpDefaults_ = engine::Http::defaultSettings();
        engine::Engine::initHeadless();
        engine::Engine::resetForTests();
        programSetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path(engine::Paths::userDataDir()) /
               (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        engine::KeyValueStore::ResetDefaultForTests((dir_ / "progress.db").string());
        programTearDown();
    }
    void TearDown() override {
        engine::Engine::resetForTests();
        engine::KeyValueStore::ResetDefaultForTests();
        programTearDown();
        engine::Http::setDefaultSettings(httpDefaults_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Every download fails at once by its size cap: for tests of the shipped content, whose feed
    // addresses name a port that a feed server on this machine may be serving.
    static void refuseDownloads() {
        engine::HttpSettings refused = engine::Http::defaultSettings();
        refused.maxDocumentBytes = 1;
        refused.maxPictureBytes = 1;
        engine::Http::setDefaultSettings(refused);
    }

    // Frames of 1/60 s of real time.
    void frames(int n, double dt = 1.0 / 60.0) { engine::World::stepFrames(n, dt); }
    void seconds(double s, double dt = 1.0 / 60.0) { engine::World::advance(s, dt); }
    std::string storePath() const { return (dir_ / "progress.db").string(); }
    const std::filesystem::path& dir() const { return dir_; }

    engine::ScopedCapture log;

private:
    std::filesystem::path dir_;
    engine::HttpSettings httpDefaults_;
};

} // namespace testing_support
