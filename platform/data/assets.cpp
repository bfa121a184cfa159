/*
 * Hands out shared assets by content path, keeping each kind in its own static map so that equal
 * paths give the same object. Sprites and fonts are created without touching the disk, and a
 * sprite decodes its picture when texture() is first called. Prefabs and texture fields read their
 * file at once and keep a map entry only on success. Texture fields also remember refused pictures
 * until clearAssetCache.
 */
#include "platform/data/assets.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/core/log.hpp"
#include "platform/core/log_text.hpp"
#include "platform/core/paths.hpp"
#include "platform/data/json_file.hpp"
#include "platform/data/mesh.hpp"
#include "platform/data/refusals.hpp"

namespace engine {

namespace {
// One map per asset type, so a sprite and a font may share a path without clashing.
template <class T> std::map<std::string, std::shared_ptr<T>>& cache() {
    static std::map<std::string, std::shared_ptr<T>> c;
    return c;
}
std::map<std::string, std::shared_ptr<Texture>>& textureCache() {
    static std::map<std::string, std::shared_ptr<Texture>> c;
    return c;
}
RefusalMemory& textureRefusals() {
    static RefusalMemory m;
    return m;
}
} // namespace

bool isSafeContentPath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    for (char ch : path)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == '\\' || ch == 0x7f) return false;
    size_t start = 0;
    while (start <= path.size()) {
        // min turns npos into the path's length for the last segment. "ui/a.png" has length 8:
        // segments 0..2 and 3..8, then start is 9 and the loop ends.
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string seg = path.substr(start, end - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        start = end + 1;
    }
    return true;
}

std::shared_ptr<Texture> Sprite::texture() const {
    if (!texture_) {
        std::string err;
        texture_ = loadTextureFile(Paths::content(path), &err);
        if (!texture_) {
            Debug::LogError("Sprite " + escapeForLog(path) + ": " + escapeForLog(err));
            texture_ = std::make_shared<Texture>();
            texture_->source = path;
        }
    }
    return texture_;
}

std::shared_ptr<Sprite> Sprite::load(const std::string& path) {
    auto& c = cache<Sprite>()[path];
    if (!c) {
        c = std::make_shared<Sprite>();
        c->path = path;
    }
    return c;
}

std::shared_ptr<Font> Font::load(const std::string& path) {
    auto& c = cache<Font>()[path];
    if (!c) {
        c = std::make_shared<Font>();
        c->path = path;
    }
    return c;
}

std::shared_ptr<Prefab> Prefab::load(const std::string& path) {
    auto& c = cache<Prefab>()[path];
    if (!c) {
        std::string error;
        auto doc = readJsonFile(Paths::content(path), path, error);
        if (!doc) {
            Debug::LogError(escapeForLog(error)); // names the file, may quote its bytes
            // operator[] has already put a null entry in the map. Erasing it ends the life of the
            // reference c, so nothing may use c after this.
            cache<Prefab>().erase(path);
            return nullptr;
        }
        auto p = std::make_shared<Prefab>();
        p->path = path;
        p->root = std::move(*doc);
        c = p;
    }
    return c;
}

bool FieldCodec<std::shared_ptr<Texture>>::read(const json& j, std::shared_ptr<Texture>& out,
                                                FieldReader& r) {
    if (j.is_null()) {
        out.reset();
        return true;
    }
    if (!j.is_string()) return r.expected("a path to a picture", j);
    const std::string path = j.get<std::string>();
    if (!r.assetPath(path, "picture")) return false;
    auto& cached = textureCache()[path];
    if (!cached) {
        // A refused picture is remembered with its bytes: later references get the same refusal.
        const std::string file = Paths::content(path);
        std::string err;
        if (auto refused = textureRefusals().recall(file))
            err = *refused;
        else if (!(cached = loadTextureFile(file, &err)))
            textureRefusals().rememberFile(file, err);
        if (!cached) {
            // Removes the null entry made by operator[]; the reference cached is dead from here
            // on.
            textureCache().erase(path);
            return r.expected("a readable PNG or JPEG picture (" + cutOutsideText(err) + ")", j);
        }
        // Keeps the content path, not the resolved file, because write() puts source back into the
        // scene.
        cached->source = path;
    }
    out = cached;
    return true;
}

json FieldCodec<std::shared_ptr<Texture>>::write(const std::shared_ptr<Texture>& v, FieldWriter&) {
    return v ? json(v->source) : json(nullptr);
}

// Assets still held elsewhere stay alive, but the next load of the same path makes a new object.
void clearAssetCache() {
    cache<Sprite>().clear();
    cache<Font>().clear();
    cache<Prefab>().clear();
    textureCache().clear();
    textureRefusals().clear();
    clearMeshCache();
}

} // namespace engine
