#pragma once
// Draws ImGui's draw lists with OpenGL 3.3 core or ES 3.0: the game's UI, the overlays and the
// inspector all reach the screen through it. Its one shader program comes through the program cache
// (gl_program.hpp), so a window's first frame loads it instead of compiling it; the font atlas is
// uploaded when the renderer is made. Draw state the frame had before (blending, scissor, the bound
// program, buffers and textures, the viewport) is put back after each render. Needs a current context.
#include <memory>
#include <string>

struct ImDrawData;

namespace engine {

class GlImGuiRenderer {
public:
    // Null, with the reason, when the shaders do not build. Installs itself as ImGui's renderer
    // back end (the current ImGui context) and uploads its font atlas.
    static std::unique_ptr<GlImGuiRenderer> create(bool es, std::string* error = nullptr);
    ~GlImGuiRenderer();
    GlImGuiRenderer(const GlImGuiRenderer&) = delete;
    GlImGuiRenderer& operator=(const GlImGuiRenderer&) = delete;

    // Draws the lists into the current frame buffer.
    void render(const ImDrawData* data);

private:
    GlImGuiRenderer() = default;
    unsigned program_ = 0, vao_ = 0, vertices_ = 0, indices_ = 0, font_ = 0;
    int projection_ = -1, texture_ = -1;
    bool es_ = false;
};

} // namespace engine
