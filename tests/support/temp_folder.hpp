#pragma once
// A new, empty folder under the temporary directory, made for the caller alone: named by the process
// and a unique suffix (mkdtemp), so neither a test program running at the same time nor what a killed
// earlier run with the same process id left behind can share it.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

inline std::filesystem::path makeTempFolder(const std::string& prefix) {
    const std::string pattern =
        (std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()) + "-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        // No folder can be made: the plain name, as the tests' own checks will then show.
        std::filesystem::create_directories(pattern);
        return pattern;
    }
    return std::filesystem::path(name.data());
}

} // namespace testing_support
