// Test entry point: keeps the console quiet (tests read the capture sink) and points the user data
// folder at a temporary directory so no test touches the real store.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/core/paths.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    auto dir = std::filesystem::temp_directory_path() / ("dz-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    engine::Paths::setUserDataDir(dir.string());
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
}
