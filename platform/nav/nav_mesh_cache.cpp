/*
 * Stores and reloads baked tiles as files named after their cache key. Both directions share one
 * 40-byte header layout and one payload seed, so load and store must change together, along with
 * kFormatVersion. Loading tests the cheap things first and treats any mismatch as a miss. Storing
 * writes a complete temporary file before renaming it.
 */
#include "platform/nav/nav_mesh_cache.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/nav/nav_mesh_builder.hpp"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'D', 'Z', 'N', 'A', 'V', 'M', 'S', 'H'};
// Gives 40 bytes: magic at 0, version at 8, reserved at 12, key at 16, payload size at 24, hash at
// 32. The offsets in load and store are written by hand to match.
constexpr size_t kHeaderSize = 8 + 4 + 4 + 8 + 8 + 8;
constexpr uint64_t kPayloadSeed = 0x7061796C6F6164ull;

std::string& dirOverride() {
    static std::string d;
    return d;
}

template <class T> void put(char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}
// Goes through memcpy because a char buffer promises no alignment for wider types.
template <class T> T get(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

// An override wins, then XDG_CACHE_HOME, then HOME, then the temporary folder. A variable that is
// set but empty counts as unset.
std::string NavMeshCache::directory() {
    if (!dirOverride().empty()) return dirOverride();
    fs::path base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".cache";
    else
        base = fs::temp_directory_path();
    return (base / "deadzone" / "navmesh").string();
}

void NavMeshCache::setDirectory(std::string dir) {
    dirOverride() = std::move(dir);
}

// Pads the key to 16 hex digits, so 0x2a gives 000000000000002a.navmesh.
std::string NavMeshCache::pathFor(uint64_t key) {
    char name[40];
    std::snprintf(name, sizeof name, "%016llx.navmesh", static_cast<unsigned long long>(key));
    return (fs::path(directory()) / name).string();
}

std::optional<std::vector<uint8_t>> NavMeshCache::load(uint64_t key) {
    const std::string path = pathFor(key);
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // The lower bound is tested first because the sizes are unsigned and the subtraction would
    // wrap for a short file.
    if (ec || size < kHeaderSize || size - kHeaderSize > kMaxPayload) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    char header[kHeaderSize];
    if (!in.read(header, kHeaderSize)) return std::nullopt;
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return std::nullopt;
    if (get<uint32_t>(header + 8) != kFormatVersion) return std::nullopt;
    if (get<uint64_t>(header + 16) != key) return std::nullopt;
    const auto payloadSize = get<uint64_t>(header + 24);
    // The size must match exactly: a 1040-byte file has to declare 1000. This also bounds the
    // allocation below by the real file size.
    if (payloadSize != size - kHeaderSize || payloadSize == 0) return std::nullopt;
    std::vector<uint8_t> payload(static_cast<size_t>(payloadSize));
    if (!in.read(reinterpret_cast<char*>(payload.data()), static_cast<std::streamsize>(payloadSize)))
        return std::nullopt;
    if (navHash64(payload.data(), payload.size(), kPayloadSeed) != get<uint64_t>(header + 32))
        return std::nullopt;
    return payload;
}

bool NavMeshCache::store(uint64_t key, const std::vector<uint8_t>& payload) {
    std::error_code ec;
    fs::create_directories(directory(), ec);
    const std::string path = pathFor(key);
    // The process id keeps two processes that bake the same level from writing to one temporary
    // file.
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    char header[kHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    put<uint32_t>(header + 8, kFormatVersion);
    put<uint64_t>(header + 16, key);
    put<uint64_t>(header + 24, payload.size());
    put<uint64_t>(header + 32, navHash64(payload.data(), payload.size(), kPayloadSeed));
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(header, sizeof header);
        out.write(reinterpret_cast<const char*>(payload.data()),
                  static_cast<std::streamsize>(payload.size()));
        // Pushes buffered bytes out now, so a full disk shows in the stream state before the
        // rename.
        out.flush();
        if (!out) {
            out.close();
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

} // namespace engine
