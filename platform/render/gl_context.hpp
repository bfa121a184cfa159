#pragma once
// OpenGL contexts for the renderer: desktop OpenGL 3.3 core, or OpenGL ES 3.0 (the phone path), with
// the same shaders behind a version line chosen at run time.
//
// createGlContext() makes the context for an SDL window: 3.3 core unless ES 3.0 is asked for (or
// DZ_GL=es is set in the environment and the request is Auto), and ES 3.0 when no 3.3 core context
// can be made. GlSurface opens a hidden SDL window with such a context and an off-screen frame to
// draw into and read back (tests, benchmarks, screenshots). Main thread only; needs a display.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

struct SDL_Window;

namespace engine {

enum class GlApi { Auto, Core33, ES30 };

struct GlContextResult {
    void* context = nullptr; // SDL_GLContext; null when none could be made
    bool es = false;         // an OpenGL ES 3.0 context
    std::string description; // "OpenGL 3.3 core" or "OpenGL ES 3.0", the driver and its version
};

// Sets SDL's GL attributes, then makes and makes current a context for `window`. On failure the result
// has no context and `error` says why (every attempt).
GlContextResult createGlContext(SDL_Window* window, GlApi api, std::string* error = nullptr);
// The GL attributes to set before SDL_CreateWindow (depth and stencil sizes, double buffering).
void setGlWindowAttributes();
// The GL errors raised since the last call ("" when none), e.g. "GL_INVALID_OPERATION".
std::string takeGlErrors();
// The first line of every shader on this context: "#version 330 core" or "#version 300 es".
const char* glslVersionLine(bool es);

// An off-screen frame (colour RGBA8 and 24-bit depth) of the current context.
class GlFrame {
public:
    // Null when the frame buffer is incomplete.
    static std::unique_ptr<GlFrame> create(glm::ivec2 size);
    ~GlFrame();
    GlFrame(const GlFrame&) = delete;
    GlFrame& operator=(const GlFrame&) = delete;
    unsigned framebuffer() const { return fbo_; }
    glm::ivec2 size() const { return size_; }
    // RGBA rows, bottom row first (GL order), size().x * size().y * 4 bytes.
    std::vector<uint8_t> readPixels() const;

private:
    GlFrame() = default;
    unsigned fbo_ = 0, color_ = 0, depth_ = 0;
    glm::ivec2 size_{0};
};

// A hidden window with a current context, for drawing without showing anything.
class GlSurface {
public:
    // Null, with the reason, when there is no display or no context of the asked kind.
    static std::unique_ptr<GlSurface> open(GlApi api, glm::ivec2 size, std::string* error = nullptr);
    ~GlSurface();
    GlSurface(const GlSurface&) = delete;
    GlSurface& operator=(const GlSurface&) = delete;
    bool es() const { return es_; }
    const std::string& description() const { return description_; }
    void makeCurrent();
    // Waits until the GPU has finished the submitted work (benchmarks measure submission separately).
    void finish();

private:
    GlSurface() = default;
    SDL_Window* window_ = nullptr;
    void* gl_ = nullptr;
    bool es_ = false;
    bool videoInit_ = false;
    std::string description_;
};

} // namespace engine
