#pragma once
// Assets referenced from scene files by a path under the content folder. Each kind is loaded once
// and shared. Paths are relative, with '/' separators, and may not leave the content folder.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/data/registry.hpp"
#include "platform/image/texture.hpp"

namespace engine {

// True for a relative path without "..", empty segments, backslashes or control characters.
bool isSafeContentPath(const std::string& path);

// A picture used by UI images. The pixels are decoded on first use.
struct Sprite {
    static constexpr const char* kAssetKind = "sprite";
    std::string path;
    std::shared_ptr<Texture> texture() const;
    static std::shared_ptr<Sprite> load(const std::string& path);

private:
    mutable std::shared_ptr<Texture> texture_;
};

struct Font {
    static constexpr const char* kAssetKind = "font";
    std::string path;
    static std::shared_ptr<Font> load(const std::string& path);
};

// A prefab file: one root object description, instantiated through the scene loader.
struct Prefab {
    static constexpr const char* kAssetKind = "prefab";
    std::string path;
    nlohmann::json root;
    // Null (with the reason logged) when the file is missing or is not valid JSON.
    static std::shared_ptr<Prefab> load(const std::string& path);
};

// Texture fields in scene files name a picture file; it is decoded when the scene loads.
template <> struct FieldCodec<std::shared_ptr<Texture>> {
    static const char* kind() { return "a picture path or null"; }
    static bool read(const json& j, std::shared_ptr<Texture>& out, FieldReader& r);
    static json write(const std::shared_ptr<Texture>& v, FieldWriter&);
};

// Drops every cached asset (tests that rewrite content files).
void clearAssetCache();

} // namespace engine
