/*
 * Turns decoded RGBA pictures into OpenGL textures on demand and hands out their names. Entries
 * are keyed by the picture's address, with a weak reference beside the key to tell whether the
 * picture behind that address is still the uploaded one. Lookup and upload happen in get(), while
 * sweep() drops entries whose picture has died.
 */
#include "platform/render/gl_textures.hpp"

#include <epoxy/gl.h>

namespace engine {

namespace {
// Compares control blocks, not pointers. This works even after the old picture has died, because
// the weak reference keeps its control block apart from a new one.
bool sameObject(const std::weak_ptr<Texture>& w, const std::shared_ptr<Texture>& s) {
    return !w.owner_before(s) && !s.owner_before(w);
}
} // namespace

GlTextureCache::~GlTextureCache() {
    clear();
}

unsigned GlTextureCache::get(const std::shared_ptr<Texture>& texture) {
    // Rejected pictures leave before the map is touched, so they add no entry. A 2 by 2 picture
    // needs at least 16 bytes.
    if (!texture || texture->width <= 0 || texture->height <= 0 ||
        texture->rgba.size() < static_cast<size_t>(texture->width) * texture->height * 4)
        return 0;
    Entry& e = entries_[texture.get()];
    // An address reused by a new picture after the old one died must not hit the old upload.
    if (e.name != 0 && !sameObject(e.source, texture)) {
        glDeleteTextures(1, &e.name);
        e.name = 0;
    }
    if (e.name != 0) return e.name;
    // The caller's binding is restored after the upload, so get() can be called in the middle of
    // drawing.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGenTextures(1, &e.name);
    glBindTexture(GL_TEXTURE_2D, e.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture->rgba.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    e.source = texture;
    return e.name;
}

void GlTextureCache::sweep() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.source.expired()) {
            if (it->second.name) glDeleteTextures(1, &it->second.name);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void GlTextureCache::clear() {
    for (auto& [key, e] : entries_)
        if (e.name) glDeleteTextures(1, &e.name);
    entries_.clear();
}

} // namespace engine
