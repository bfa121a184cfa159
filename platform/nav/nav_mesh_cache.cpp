/*
 * Keeps baked tiles in files named after their cache key. Storing fills a fixed header, hashes it
 * together with the payload, writes both to a temporary file and renames that into place. Loading
 * repeats the same layout in reverse and runs the cheap checks on size and header before it
 * allocates and hashes the payload. Both sides share the offsets and helpers below, so a change to
 * the layout has to be made there and needs a new format version.
 */
#include "platform/nav/nav_mesh_cache.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/core/paths.hpp"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'D', 'Z', 'N', 'A', 'V', 'M', 'S', 'H'};
// Byte offsets: version at 8, reserved at 12, key at 16, settings at 24, size at 48, hash at 56,
// payload from 64.
constexpr size_t kSettingsAt = 24;
constexpr size_t kSizeAt = kSettingsAt + 6 * 4;
constexpr size_t kHashAt = kSizeAt + 8;
constexpr size_t kHeaderSize = kHashAt + 8;
constexpr uint64_t kPayloadSeed = 0x7061796C6F6164ull;

// Written as raw floats and compared byte for byte on load, so the order here is part of the file
// format.
void putSettings(char* p, const NavBakeSettings& s) {
    const float v[6] = {s.agentRadius,   s.agentHeight, s.agentMaxClimb,
                        s.agentMaxSlope, s.cellSize,    s.cellHeight};
    std::memcpy(p, v, sizeof v);
}

// Covers the header up to the hash (magic, version, key, settings, size) and the payload.
uint64_t fileHash(const char* header, const uint8_t* payload, size_t size) {
    return navHash64(payload, size, navHash64(header, kHashAt, kPayloadSeed));
}

// An empty string means that no override is set.
std::string& dirOverride() {
    static std::string d;
    return d;
}

template <class T> void put(char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}
template <class T> T get(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

std::string NavMeshCache::directory() {
    if (!dirOverride().empty()) return dirOverride();
    return (fs::path(Paths::cacheDir()) / "navmesh").string();
}

void NavMeshCache::setDirectory(std::string dir) {
    dirOverride() = std::move(dir);
}

// The key is padded to 16 hex digits, so 0x1A becomes 000000000000001a.navmesh.
std::string NavMeshCache::pathFor(uint64_t key) {
    char name[40];
    std::snprintf(name, sizeof name, "%016llx.navmesh", static_cast<unsigned long long>(key));
    return (fs::path(directory()) / name).string();
}

// A miss comes back in two ways: through refuse, which gives the reason, or as a bare nullopt that
// leaves the caller's string untouched. The second is for a file that is absent or of an older
// version.
std::optional<std::vector<uint8_t>> NavMeshCache::load(uint64_t key, const NavBakeSettings& settings,
                                                       std::string* refused) {
    const std::string path = pathFor(key);
    auto refuse = [&](const char* why) -> std::optional<std::vector<uint8_t>> {
        if (refused) *refused = why;
        return std::nullopt;
    };
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    const auto size = fs::file_size(path, ec);
    if (ec) return refuse("unreadable");
    // This has to come before the subtraction below, which is unsigned and would wrap for a file
    // shorter than the header.
    if (size < kHeaderSize) return refuse("truncated header");
    if (size - kHeaderSize > kMaxPayload) return refuse("payload too large");
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse("unreadable");
    char header[kHeaderSize];
    if (!in.read(header, kHeaderSize)) return refuse("unreadable");
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return refuse("not a navigation cache file");
    // A file of an older format is what an update leaves behind: replaced without a word.
    if (const uint32_t version = get<uint32_t>(header + 8); version != kFormatVersion)
        return version < kFormatVersion ? std::nullopt : refuse("another format version");
    if (get<uint64_t>(header + 16) != key) return refuse("made for another level");
    char want[24];
    putSettings(want, settings);
    if (std::memcmp(header + kSettingsAt, want, sizeof want) != 0)
        return refuse("made with other bake settings");
    const auto payloadSize = get<uint64_t>(header + kSizeAt);
    // The stored size must equal what the file really holds after the header. That was already
    // limited to kMaxPayload, so the allocation below is bounded too.
    if (payloadSize != size - kHeaderSize || payloadSize == 0) return refuse("size does not match the file");
    std::vector<uint8_t> payload(static_cast<size_t>(payloadSize));
    if (!in.read(reinterpret_cast<char*>(payload.data()), static_cast<std::streamsize>(payloadSize)))
        return refuse("unreadable");
    if (fileHash(header, payload.data(), payload.size()) != get<uint64_t>(header + kHashAt))
        return refuse("hash mismatch");
    return payload;
}

bool NavMeshCache::store(uint64_t key, const NavBakeSettings& settings, const std::vector<uint8_t>& payload) {
    std::error_code ec;
    // An error here is not looked at, because opening the temporary file then fails and reports
    // it.
    fs::create_directories(directory(), ec);
    const std::string path = pathFor(key);
    // The process id keeps two processes that store the same key from writing into one temporary
    // file.
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    // Zeroed because the reserved bytes are covered by the hash as well.
    char header[kHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    put<uint32_t>(header + 8, kFormatVersion);
    put<uint64_t>(header + 16, key);
    putSettings(header + kSettingsAt, settings);
    put<uint64_t>(header + kSizeAt, payload.size());
    // Has to be the last header field set, since the hash covers all the others.
    put<uint64_t>(header + kHashAt, fileHash(header, payload.data(), payload.size()));
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(header, sizeof header);
        out.write(reinterpret_cast<const char*>(payload.data()),
                  static_cast<std::streamsize>(payload.size()));
        // Pushes buffered bytes out so that a full disk shows up in the stream state before the
        // rename.
        out.flush();
        if (!out) {
            out.close();
            fs::remove(tmp, ec);
            return false;
        }
    }
    // The stream is closed by now, and the temporary file sits in the same folder, so the rename
    // replaces an older entry in one step.
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

} // namespace engine
