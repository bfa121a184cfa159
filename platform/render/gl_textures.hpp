#pragma once
// OpenGL copies of decoded pictures for the windowed renderer. A picture is uploaded on first use and
// kept while the Texture it came from lives: the cache holds it weakly and frees the GL texture once
// the picture is gone (sweep()). A different Texture object (a RawImage given a new picture) is a new
// entry, so it is uploaded afresh. Needs a current OpenGL context; main thread only.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/image/texture.hpp"

namespace engine {

class GlTextureCache {
public:
    GlTextureCache() = default;
    ~GlTextureCache(); // frees every GL texture (the context must still be current)
    GlTextureCache(const GlTextureCache&) = delete;
    GlTextureCache& operator=(const GlTextureCache&) = delete;

    // The GL texture name for the picture, uploading it if needed; 0 for null or empty pictures.
    unsigned get(const std::shared_ptr<Texture>& texture);
    // Frees the GL textures of pictures that no longer exist.
    void sweep();
    size_t size() const { return entries_.size(); }
    void clear();

private:
    struct Entry {
        std::weak_ptr<Texture> source;
        unsigned name = 0;
    };
    std::unordered_map<const Texture*, Entry> entries_;
};

} // namespace engine
