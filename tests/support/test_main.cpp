// Test entry point: keeps the console quiet (tests read the capture sink) and points the user data,
// cache and navigation cache folders at a temporary directory so no test touches the real store or
// cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/core/paths.hpp"
#include "platform/nav/nav_mesh_cache.hpp"
#include "support/temp_folder.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const auto dir = testing_support::makeTempFolder("dz-test-");
    engine::Paths::setUserDataDir(dir.string());
    engine::Paths::setCacheDir((dir / "cache").string());
    engine::NavMeshCache::setDirectory((dir / "navmesh").string());
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
}
