/*
 * Creates OpenGL contexts through SDL, checks what the driver delivered, and provides off-screen
 * frames and a hidden window to draw with. GlSurface::open runs the full sequence: start video,
 * set the window attributes, create the window, then call createGlContext, which tries the
 * permitted kinds through tryContext. The context that succeeds is left current. GlFrame and
 * takeGlErrors act on whichever context is current, so one must exist before they are used, and a
 * frame should be destroyed while its own context is still current.
 */
#include "platform/render/gl_context.hpp"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// Makes one attempt. On success the context is current and out is filled; on failure out is
// untouched and the reason is appended to why, so that two failed attempts can be reported
// together.
bool tryContext(SDL_Window* window, bool es, GlContextResult& out, std::string& why) {
    // SDL keeps these attributes globally and reads them when a context is created, so each
    // attempt sets all four. Otherwise the forward-compatible flag of a failed desktop attempt
    // would carry over to the ES one.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, es ? 0 : SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    const char* name = es ? "OpenGL ES 3.0" : "OpenGL 3.3 core";
    SDL_GLContext ctx = SDL_GL_CreateContext(window);
    if (!ctx) {
        why += std::string(why.empty() ? "" : "; ") + "no " + name + " context (" + SDL_GetError() + ")";
        return false;
    }
    // epoxy's queries below ask the current context, so it has to be made current before it can be
    // judged.
    SDL_GL_MakeCurrent(window, ctx);
    // A driver may hand out less than asked for: check what came.
    const bool gotEs = !epoxy_is_desktop_gl();
    const int version = epoxy_gl_version();
    // epoxy reports 10 * major + minor, so 3.3 is 33. A newer version is accepted, but the wrong
    // kind of API is not.
    if (gotEs != es || version < (es ? 30 : 33)) {
        why += std::string(why.empty() ? "" : "; ") + name + " asked, got " + (gotEs ? "ES " : "") +
               std::to_string(version / 10) + "." + std::to_string(version % 10);
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(ctx);
        return false;
    }
    out.context = ctx;
    out.es = es;
    out.description = std::string(name) + ", " + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) +
                      ", " + reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return true;
}

} // namespace

void setGlWindowAttributes() {
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // SDL applies these when the window is created, so setting them afterwards would not change an
    // existing window.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

GlContextResult createGlContext(SDL_Window* window, GlApi api, std::string* error) {
    // The environment is consulted only for Auto; an explicit request wins over it. A value other
    // than es or gles leaves Auto in force.
    if (api == GlApi::Auto) {
        const char* env = std::getenv("DZ_GL");
        api =
            env && (std::strcmp(env, "es") == 0 || std::strcmp(env, "gles") == 0) ? GlApi::ES30 : GlApi::Auto;
    }
    GlContextResult out;
    std::string why;
    // Core33 stops after this attempt, ES30 skips it, and Auto goes on to the next one if it
    // fails.
    if (api != GlApi::ES30 && tryContext(window, false, out, why)) return out;
    // ES 3.0 when asked for, and the fallback of Auto.
    if (api != GlApi::Core33 && tryContext(window, true, out, why)) return out;
    if (error) *error = why;
    return {};
}

std::string takeGlErrors() {
    std::string out;
    for (int i = 0; i < 16; ++i) { // a lost context may report errors for ever
        // Each call returns and clears one recorded error, so the loop drains them until none is
        // left.
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        const char* name = e == GL_INVALID_ENUM                    ? "GL_INVALID_ENUM"
                           : e == GL_INVALID_VALUE                 ? "GL_INVALID_VALUE"
                           : e == GL_INVALID_OPERATION             ? "GL_INVALID_OPERATION"
                           : e == GL_OUT_OF_MEMORY                 ? "GL_OUT_OF_MEMORY"
                           : e == GL_INVALID_FRAMEBUFFER_OPERATION ? "GL_INVALID_FRAMEBUFFER_OPERATION"
                                                                   : "GL error";
        out += (out.empty() ? "" : ", ") + std::string(name);
    }
    return out;
}

const char* glslVersionLine(bool es) {
    return es ? "#version 300 es" : "#version 330 core";
}

// ---- GlFrame --------------------------------------------------------------------------------------

std::unique_ptr<GlFrame> GlFrame::create(glm::ivec2 size) {
    // Held by the pointer from the start, so the early return for an incomplete frame also deletes
    // the GL objects through the destructor.
    std::unique_ptr<GlFrame> f(new GlFrame());
    f->size_ = size;
    glGenFramebuffers(1, &f->fbo_);
    glGenRenderbuffers(1, &f->color_);
    glGenRenderbuffers(1, &f->depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, f->color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.x, size.y);
    glBindRenderbuffer(GL_RENDERBUFFER, f->depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, f->fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, f->color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, f->depth_);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Binds the default frame buffer, not whichever one was bound before the call; readPixels does
    // the same.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) return nullptr;
    return f;
}

GlFrame::~GlFrame() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteRenderbuffers(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
}

std::vector<uint8_t> GlFrame::readPixels() const {
    // The cast makes the whole product size_t, so a large frame does not overflow int. A 640 x 480
    // frame takes 1,228,800 bytes.
    std::vector<uint8_t> out(static_cast<size_t>(size_.x) * size_.y * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    // Rows are written without padding, matching the size of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size_.x, size_.y, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return out;
}

// ---- GlSurface ------------------------------------------------------------------------------------

std::unique_ptr<GlSurface> GlSurface::open(GlApi api, glm::ivec2 size, std::string* error) {
    // Each stage is recorded in s as it succeeds, so an early return lets the destructor undo just
    // the stages that were reached.
    std::unique_ptr<GlSurface> s(new GlSurface());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("no display: ") + SDL_GetError();
        return nullptr;
    }
    s->videoInit_ = true;
    setGlWindowAttributes();
    s->window_ = SDL_CreateWindow("render", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, size.x, size.y,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!s->window_) {
        if (error) *error = std::string("cannot create a window: ") + SDL_GetError();
        return nullptr;
    }
    GlContextResult r = createGlContext(s->window_, api, error);
    // createGlContext has already filled error with the reason for each attempt.
    if (!r.context) return nullptr;
    s->gl_ = r.context;
    s->es_ = r.es;
    s->description_ = r.description;
    return s;
}

GlSurface::~GlSurface() {
    // Teardown runs in reverse order of creation: the context is released before it is deleted,
    // then the window goes, then the video subsystem.
    if (gl_) {
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(gl_);
    }
    if (window_) SDL_DestroyWindow(window_);
    if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Needed before drawing when another context has been made current since open().
void GlSurface::makeCurrent() {
    SDL_GL_MakeCurrent(window_, gl_);
}

void GlSurface::finish() {
    // glFinish blocks the calling thread, so calling it every frame would stall the CPU behind the
    // GPU.
    glFinish();
}

} // namespace engine
