/*
 * Draws ImGui's finished frame with one shader program, one vertex array and two streaming buffers
 * that are refilled for each draw list. create() links the program, records the vertex layout,
 * uploads the font atlas and registers itself in ImGui's IO, so it needs both a current GL context
 * and a current ImGui context. render() saves the draw state it will touch, sets its own, walks
 * the lists command by command with a scissor rectangle for each, then puts the state back. The
 * texture id stored with the atlas returns later in the draw commands as the GL texture name to
 * bind.
 */
#include "platform/render/gl_imgui.hpp"

#include <epoxy/gl.h>
#include <imgui.h>

#include <cstddef>
#include <cstdint>

#include "platform/render/gl_program.hpp"

namespace engine {

namespace {

// The body has no version line, because linkGlProgram puts one in front. The three locations must
// match the attribute pointers set in create(). Positions arrive in ImGui's points and
// u_projection takes them to clip space.
constexpr const char* kVertex = R"(layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_projection;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
}
)";

// The texture colour multiplies the vertex colour. Glyphs are white with coverage in alpha, so
// text takes its colour from the vertices.
constexpr const char* kFragment = R"(uniform sampler2D u_texture;
in vec2 v_uv;
in vec4 v_color;
layout(location = 0) out vec4 o_color;
void main() {
    o_color = v_color * texture(u_texture, v_uv);
}
)";

// The draw state a render changes, as it was before.
struct SavedState {
    GLint activeTexture = 0, program = 0, texture = 0, sampler = 0, arrayBuffer = 0, vertexArray = 0;
    GLint viewport[4] = {}, scissorBox[4] = {};
    GLint blendSrcRgb = 0, blendDstRgb = 0, blendSrcAlpha = 0, blendDstAlpha = 0;
    GLint blendEquationRgb = 0, blendEquationAlpha = 0;
    GLboolean blend = 0, cull = 0, depth = 0, stencil = 0, scissor = 0, primitiveRestart = 0;
    GLint polygonMode[2] = {}; // desktop GL only

    // Reads the current state into the fields. Texture and sampler bindings belong to a texture
    // unit, so unit 0, the one render() draws with, is made active before they are read; the
    // caller's active unit is read first or it would be lost. The index buffer binding needs no
    // field, since it is part of the vertex array.
    void save(bool es) {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrcRgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &blendDstRgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstAlpha);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEquationRgb);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEquationAlpha);
        blend = glIsEnabled(GL_BLEND);
        cull = glIsEnabled(GL_CULL_FACE);
        depth = glIsEnabled(GL_DEPTH_TEST);
        stencil = glIsEnabled(GL_STENCIL_TEST);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
#ifndef __EMSCRIPTEN__
        // Primitive restart through this switch and polygon mode are desktop GL state that ES 3.0
        // lacks, so querying them there would raise GL errors.
        if (!es) {
            primitiveRestart = glIsEnabled(GL_PRIMITIVE_RESTART);
            glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        }
#endif
        (void)es;
    }

    // Must run while unit 0 is still active: the texture and sampler go back to that unit first,
    // and the caller's active unit is selected after them. The same `es` value as in save() is
    // needed, or fields that were never read would be applied.
    void restore(bool es) const {
        glUseProgram(static_cast<GLuint>(program));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glBindSampler(0, static_cast<GLuint>(sampler));
        glActiveTexture(static_cast<GLenum>(activeTexture));
        glBindVertexArray(static_cast<GLuint>(vertexArray));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
        glBlendEquationSeparate(static_cast<GLenum>(blendEquationRgb),
                                static_cast<GLenum>(blendEquationAlpha));
        glBlendFuncSeparate(static_cast<GLenum>(blendSrcRgb), static_cast<GLenum>(blendDstRgb),
                            static_cast<GLenum>(blendSrcAlpha), static_cast<GLenum>(blendDstAlpha));
        const auto set = [](GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); };
        set(GL_BLEND, blend);
        set(GL_CULL_FACE, cull);
        set(GL_DEPTH_TEST, depth);
        set(GL_STENCIL_TEST, stencil);
        set(GL_SCISSOR_TEST, scissor);
#ifndef __EMSCRIPTEN__
        if (!es) {
            set(GL_PRIMITIVE_RESTART, primitiveRestart);
            // Core profile GL accepts just GL_FRONT_AND_BACK here, so one of the two queried
            // values is enough.
            glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode[0]));
        }
#endif
        (void)es;
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    }
};

} // namespace

// Builds a complete renderer or returns null. When the link fails, the half-made object is dropped
// before it has registered with ImGui, so the ImGui context is left as it was. The raw pointer
// stored in the IO stays valid when the unique_ptr moves, because the object itself does not move.
std::unique_ptr<GlImGuiRenderer> GlImGuiRenderer::create(bool es, std::string* error) {
    std::unique_ptr<GlImGuiRenderer> r(new GlImGuiRenderer());
    r->es_ = es;
    std::string why;
    r->program_ = linkGlProgram(es, kVertex, kFragment, why);
    if (!r->program_) {
        if (error) *error = "the UI shaders do not build: " + why;
        return nullptr;
    }
    r->projection_ = glGetUniformLocation(r->program_, "u_projection");
    r->texture_ = glGetUniformLocation(r->program_, "u_texture");

    // These bindings are changed during the set-up below and are put back before returning.
    GLint texture = 0, arrayBuffer = 0, vertexArray = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGenBuffers(1, &r->vertices_);
    glGenBuffers(1, &r->indices_);
    glGenVertexArrays(1, &r->vao_);
    glBindVertexArray(r->vao_);
    glBindBuffer(GL_ARRAY_BUFFER, r->vertices_);
    // Binding the index buffer while vao_ is bound records it in the vertex array. render() relies
    // on this and binds just vao_ before it fills the indices.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r->indices_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    const auto stride = static_cast<GLsizei>(sizeof(ImDrawVert));
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, uv)));
    // The colour is four packed bytes, normalized on the way to the shader, so 255 arrives as 1.0
    // and 51 as 0.2.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, col)));

    // The font atlas, as 8-bit RGBA (white with the glyphs' coverage in alpha).
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    glGenTextures(1, &r->font_);
    glBindTexture(GL_TEXTURE_2D, r->font_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Unpack settings are shared by the whole context. A row length left from another upload would
    // make GL read the atlas with the wrong stride, so both are set here.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // The GL texture name travels through ImGui as an opaque id. render() casts it back with the
    // same intptr_t step, so both casts must change together.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(r->font_)));

    glBindVertexArray(static_cast<GLuint>(vertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));

    io.BackendRendererName = "deadzone_gl";
    io.BackendRendererUserData = r.get();
    return r;
}

// Unregisters from ImGui only if this object is still the one registered there, so a renderer
// installed later keeps its entries. The context is tested first because ImGui may already have
// been shut down. The GL names can be deleted only with the GL context current.
GlImGuiRenderer::~GlImGuiRenderer() {
    if (ImGui::GetCurrentContext() && ImGui::GetIO().BackendRendererUserData == this) {
        ImGuiIO& io = ImGui::GetIO();
        io.BackendRendererName = nullptr;
        io.BackendRendererUserData = nullptr;
        io.Fonts->SetTexID(nullptr);
    }
    if (font_) glDeleteTextures(1, &font_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (vertices_) glDeleteBuffers(1, &vertices_);
    if (indices_) glDeleteBuffers(1, &indices_);
    if (program_) glDeleteProgram(program_);
}

void GlImGuiRenderer::render(const ImDrawData* data) {
    // Frame-buffer pixels per point (high-DPI displays draw the points' layout at their full density).
    const int fbWidth = static_cast<int>(data->DisplaySize.x * data->FramebufferScale.x);
    const int fbHeight = static_cast<int>(data->DisplaySize.y * data->FramebufferScale.y);
    // A minimised window gives a zero size. Leaving before the save means the GL state is not
    // touched at all.
    if (fbWidth <= 0 || fbHeight <= 0 || data->CmdListsCount == 0) return;
    SavedState saved;
    saved.save(es_);

    // ImGui's state: blended, no culling, depth or stencil, clipped by each command's rectangle.
    const auto setUp = [&] {
        // Colour blends by source alpha, while alpha itself accumulates as coverage: drawing alpha
        // 0.5 over 0.5 leaves 0.5 + 0.5 * 0.5 = 0.75. This set-up is a lambda because a draw
        // command can ask for it again in the middle of a list.
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glEnable(GL_SCISSOR_TEST);
#ifndef __EMSCRIPTEN__
        if (!es_) {
            glDisable(GL_PRIMITIVE_RESTART);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        }
#endif
        glViewport(0, 0, fbWidth, fbHeight);
        // Points to clip space: x right, y down from the display's top-left corner.
        const float l = data->DisplayPos.x, r = data->DisplayPos.x + data->DisplaySize.x;
        const float t = data->DisplayPos.y, b = data->DisplayPos.y + data->DisplaySize.y;
        // Column-major orthographic matrix, with the offsets in its last row as written here. For
        // a display at (0, 0) of 800 x 600 points, x = 0 maps to -1 and x = 800 to 1, while y = 0
        // maps to 1 and y = 600 to -1, which turns ImGui's downward y into GL's upward one.
        const float projection[16] = {
            2.0f / (r - l),    0, 0, 0, 0, 2.0f / (t - b), 0, 0, 0, 0, -1, 0, (r + l) / (l - r),
            (t + b) / (b - t), 0, 1};
        glUseProgram(program_);
        glUniform1i(texture_, 0);
        glUniformMatrix4fv(projection_, 1, GL_FALSE, projection);
        // A sampler object bound to unit 0 would override the texture's own filter settings, so it
        // is unbound for the duration.
        glBindSampler(0, 0);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vertices_);
    };
    setUp();

    const ImVec2 clipOff = data->DisplayPos, clipScale = data->FramebufferScale;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        // Both uploads replace the storage from the previous list, so the driver need not wait for
        // draws still reading it. They go to whatever is bound, which is vertices_ and, through
        // vao_, indices_.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->VtxBuffer.Size) * sizeof(ImDrawVert),
                     list->VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(list->IdxBuffer.Size) * sizeof(ImDrawIdx), list->IdxBuffer.Data,
                     GL_STREAM_DRAW);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) { // ImGui's request to set the state again, or the caller's own
                if (cmd.UserCallback == ImDrawCallback_ResetRenderState)
                    setUp();
                else
                    cmd.UserCallback(list, &cmd);
                continue;
            }
            const float x0 = (cmd.ClipRect.x - clipOff.x) * clipScale.x;
            const float y0 = (cmd.ClipRect.y - clipOff.y) * clipScale.y;
            const float x1 = (cmd.ClipRect.z - clipOff.x) * clipScale.x;
            const float y1 = (cmd.ClipRect.w - clipOff.y) * clipScale.y;
            // An empty or inverted rectangle shows nothing, and a negative width or height would
            // be a GL error in glScissor.
            if (x1 <= x0 || y1 <= y0) continue;
            // GL measures the scissor box from the bottom, ImGui from the top. With a scale of 2
            // and a frame 1200 pixels high, a clip from y = 10 to 50 points becomes y0 = 20 and y1
            // = 100, so the box starts at 1200 - 100 = 1100 and is 80 high.
            glScissor(static_cast<GLint>(x0), static_cast<GLint>(static_cast<float>(fbHeight) - y1),
                      static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID())));
            // The last argument is a byte offset into the bound index buffer, not a pointer: with
            // 2-byte indices an IdxOffset of 300 becomes 600.
            glDrawElements(
                GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                reinterpret_cast<const void*>(static_cast<intptr_t>(cmd.IdxOffset * sizeof(ImDrawIdx))));
        }
    }
    saved.restore(es_);
}

} // namespace engine
