#pragma once
// Baked navigation meshes on disk, one file per cache key, so a second start loads instead of baking.
//
// File layout (little-endian): magic "DZNAVMSH" (8 bytes), format version (u32), reserved (u32),
// cache key (u64), the six bake settings (f32 each), payload size (u64), hash (u64), then the Detour
// tile data. The hash covers everything before it (so the key and the settings) and the payload. A
// file is used only when its size, magic, version, key, settings and hash all match; anything else is
// refused (and the caller rebakes and overwrites it). The tile data itself is checked by
// NavMesh::fromTileData before Detour sees it. Writes go to a temporary file that is renamed into
// place, so a killed write never leaves a torn cache file under the real name.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/nav/nav_mesh_builder.hpp"

namespace engine {

class NavMeshCache {
public:
    static constexpr uint32_t kFormatVersion = 2;
    // Payloads above this are refused on read (a corrupt size field never allocates gigabytes).
    static constexpr uint64_t kMaxPayload = 256ull << 20;

    // $XDG_CACHE_HOME/deadzone/navmesh, else ~/.cache/deadzone/navmesh; settable for tests. An empty
    // argument returns to the default.
    static std::string directory();
    static void setDirectory(std::string dir);

    static std::string pathFor(uint64_t key);
    // The payload for `key` baked with `settings`, or nothing (missing, unreadable, corrupt, for
    // another key or other settings). When a file exists but is refused, `refused` says why; a file
    // of an older format version is a plain miss.
    static std::optional<std::vector<uint8_t>> load(uint64_t key, const NavBakeSettings& settings,
                                                    std::string* refused = nullptr);
    // False (and the cache left without that entry) when the folder or file cannot be written.
    static bool store(uint64_t key, const NavBakeSettings& settings, const std::vector<uint8_t>& payload);
};

} // namespace engine
