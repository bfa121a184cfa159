/*
 * Works out the data, cache and content folders on demand: a folder given to the setter wins, then
 * an environment variable, then a fallback. The data and content folders are remembered from the
 * first call, while the cache folder is looked up again on each call. The strings have no lock, so
 * setters must not run while another thread asks.
 */
#include "platform/core/paths.hpp"

#include <cstdlib>
#include <filesystem>

namespace engine {

namespace {
std::string& userDir() {
    static std::string d;
    return d;
}
std::string& cacheRoot() {
    static std::string d;
    return d;
}
std::string& contentRoot() {
    static std::string d;
    return d;
}
constexpr const char* kAppFolder = "deadzone";
} // namespace

std::string Paths::userDataDir() {
    auto& d = userDir();
    // Empty means not chosen yet, so setting an empty folder brings the default back.
    if (d.empty()) {
        std::filesystem::path base;
        if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
            base = xdg;
        else if (const char* home = std::getenv("HOME"); home && *home)
            base = std::filesystem::path(home) / ".local/share";
        else
            base = std::filesystem::temp_directory_path();
        d = (base / kAppFolder).string();
    }
    // Runs on every call, for a set folder too, so one deleted during the run is made again. A
    // failure is ignored and the path returned all the same.
    std::error_code ec;
    std::filesystem::create_directories(d, ec);
    return d;
}

void Paths::setUserDataDir(std::string dir) {
    userDir() = std::move(dir);
}

std::string Paths::cacheDir() {
    // A set folder is used as it is, without the app folder added.
    if (!cacheRoot().empty()) return cacheRoot();
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".cache";
    else
        base = std::filesystem::temp_directory_path();
    return (base / kAppFolder).string();
}

void Paths::setCacheDir(std::string dir) {
    cacheRoot() = std::move(dir);
}

std::string Paths::contentDir() {
    auto& d = contentRoot();
    if (d.empty()) {
        if (const char* env = std::getenv("DZ_CONTENT_DIR"); env && *env)
            d = env;
        else
            d = std::string(DZ_SOURCE_DIR) + "/content";
    }
    return d;
}

void Paths::setContentDir(std::string dir) {
    contentRoot() = std::move(dir);
}

std::string Paths::content(const std::string& relative) {
    // std::filesystem's `/` on these paths, without parsing both into components (a scene load joins
    // a path for every asset it names).
    if (!relative.empty() && relative.front() == '/') return relative;
    const std::string dir = contentDir();
    if (dir.empty()) return relative;
    // Both "/c" and "/c/" joined with "a.png" give "/c/a.png".
    return dir.back() == '/' ? dir + relative : dir + "/" + relative;
}

} // namespace engine
