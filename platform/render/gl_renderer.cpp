/*
 * Draws the active cameras with OpenGL. For each camera collect() reads the scene into flat lists
 * (lights, instances, draw ranges, joint matrices, effect vertices) and submit() uploads those
 * lists and issues the passes: shadow map, opaque, silhouettes, sky, see-through, effects. The
 * lists and cf_ hold one camera at a time and are refilled by the next, so a collect() must be
 * submitted before another one runs. Ranges refer to instances by index and to cached GPU meshes
 * by pointer, which ties their order to the buffer layout in uploadInstances(). The surface
 * textures are painted on a worker thread and uploaded from the render thread when ready.
 */
#include "platform/render/gl_renderer.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/core/game_object.hpp"
#include "platform/render/gl_context.hpp"
#include "platform/render/gl_program.hpp"
#include "platform/render/gl_shaders.hpp"
#include "platform/render/render.hpp"
#include "platform/render/render_settings.hpp"

namespace engine {

namespace {

constexpr GLuint kInstanceAttrib = 3;        // 3..6 the matrix columns, 7 the flags
constexpr GLuint kColorAttrib = 8;           // vertex colours (normalized bytes)
constexpr GLuint kJointAttrib = 9;           // skinned meshes: four joint indices (bytes), then
constexpr GLuint kWeightAttrib = 10;         // their four weights (normalized bytes)
constexpr int kBoneTextureWidth = 1024;      // texels per row of the joint matrix texture
constexpr GLint kBoneTextureUnit = 7;        // a unit of its own, clear of the material textures
constexpr float kShadowCasterMargin = 60.0f; // metres towards the light that casters may stand
constexpr GLint kSurfaceTextureUnit = 1;     // the painted surfaces (unit 0 is the shadow map)
constexpr uint32_t kSurfaceSeed = 25;

// How each surface's layer is laid out (the lit shader's layouts) and its metres per tile.
struct SurfaceLayout {
    float mode, tile;
};
// Returns the mode and tile size that setSurface() passes to the lit shader. Surfaces that share a
// mode can still differ in tile size, as Metal and Asphalt do. None, and a value outside the enum,
// falls through to mode 0.
SurfaceLayout surfaceLayout(Surface s) {
    switch (s) {
    case Surface::Asphalt:
        return {1, 6.0f};
    case Surface::Dirt:
    case Surface::Sand:
        return {1, 5.0f};
    case Surface::Brick:
    case Surface::Concrete:
        return {2, 4.0f};
    case Surface::CarPaint:
        return {4, 1.0f};
    case Surface::Wood:
        return {3, 1.0f};
    case Surface::Metal:
        return {1, 2.0f};
    case Surface::Blood:
        return {5, 1.0f};
    case Surface::None:
        break;
    }
    return {0, 1.0f};
}

// Approximates display-to-linear conversion with a power of 2.2, so 0.5 becomes about 0.22.
// Negative input is raised to 0 first, since pow of a negative base is undefined.
glm::vec3 linear(const glm::vec3& display) {
    return glm::pow(glm::max(display, glm::vec3(0.0f)), glm::vec3(2.2f));
}

// Instance attributes of a mesh's vertex array, pointing at instance `first` of the bound buffer.
void pointInstances(size_t first) {
    // A matrix and one vec4 make 80 bytes per instance, so instance 3 starts at byte 240, its
    // columns at 240, 256, 272 and 288, and its flags at 304. The pointers are moved for each draw
    // because GL 3.3 and ES 3.0 have no base-instance argument. The mesh's vertex array and the
    // instance buffer must both be bound.
    constexpr GLsizei stride = sizeof(glm::mat4) + sizeof(glm::vec4);
    const size_t base = first * stride;
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(kInstanceAttrib + c, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(base + c * sizeof(glm::vec4)));
    glVertexAttribPointer(kInstanceAttrib + 4, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(base + sizeof(glm::mat4)));
}

// Corners of the part of a camera's view volume from `nearD` to `farD` metres.
void sliceCorners(const Camera& cam, float nearD, float farD, glm::vec3 out[8]) {
    // Writes the four near corners, then the four far ones. In perspective the half height grows
    // with distance: at 60 degrees and 10 m it is 10 * tan(30) = 5.77 m. An orthographic camera
    // has the same half height at both ends.
    const Transform& t = cam.transform();
    const glm::vec3 pos = t.position(), fwd = t.forward(), right = t.right(), up = t.up();
    const float tanHalf = std::tan(glm::radians(cam.fieldOfView) * 0.5f);
    int k = 0;
    for (float d : {nearD, farD}) {
        const float h = cam.orthographic ? cam.orthographicSize : d * tanHalf;
        const float w = h * cam.aspect();
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f})
                out[k++] = pos + fwd * d + right * (sx * w) + up * (sy * h);
    }
}

} // namespace

// Gives -1 when the linked program has no such active uniform. GL ignores writes to location -1,
// and drawRanges() skips its optional uniforms on a negative value.
int GlRenderer::Program::loc(const char* name) const {
    return glGetUniformLocation(id, name);
}

// Clamps the shadow map size to 16..8192, so a request for 4 gives 16. If init() fails, the
// destructor runs on the partly built renderer and deletes what had been made.
std::unique_ptr<GlRenderer> GlRenderer::create(const GlRendererOptions& options, std::string* error) {
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    r->options_ = options;
    r->options_.shadowMapSize = std::clamp(options.shadowMapSize, 16, 8192);
    if (!r->init(error)) return nullptr;
    return r;
}

// Creates the GL objects the frame needs and looks up the uniform locations. It stops at the first
// failure with a reason in `error`. The context must be current, because the GL flavour is read
// from it.
bool GlRenderer::init(std::string* error) {
    es_ = !epoxy_is_desktop_gl();
    std::string why;
    // The lit and depth vertex shaders skin (kSkinning goes in front of them); the lit and sky
    // fragment shaders share the sky (kSkyCommon in front of them).
    const std::string litVertex = std::string(shaders::kSkinning) + shaders::kLitVertex;
    const std::string depthVertex = std::string(shaders::kSkinning) + shaders::kDepthVertex;
    const std::string litFragment = std::string(shaders::kSkyCommon) + shaders::kLitFragment;
    const std::string skyFragment = std::string(shaders::kSkyCommon) + shaders::kSkyFragment;
    // Holds references to the program members, so the loop fills them directly. The joined source
    // strings above must outlive this table, which keeps only their c_str() pointers.
    struct {
        Program& p;
        const char *vs, *fs, *name;
    } programs[] = {{lit_, litVertex.c_str(), litFragment.c_str(), "lit"},
                    {sky_, shaders::kSkyVertex, skyFragment.c_str(), "sky"},
                    {depth_, depthVertex.c_str(), shaders::kDepthFragment, "depth"},
                    {color_, shaders::kColorVertex, shaders::kColorFragment, "color"},
                    {tint_, shaders::kTintVertex, shaders::kTintFragment, "tint"},
                    {flat_, depthVertex.c_str(), shaders::kFlatFragment, "flat"}};
    for (auto& p : programs) {
        p.p.id = linkGlProgram(es_, p.vs, p.fs, why);
        if (!p.p.id) {
            if (error) *error = std::string("the ") + p.name + " shaders do not build: " + why;
            return false;
        }
    }
    // Filled by position: this order must follow the field order of the struct, since a swapped
    // pair would still compile and send values to the wrong uniform.
    litU_ = {lit_.loc("u_viewProj"),   lit_.loc("u_shadowMatrix"), lit_.loc("u_normalOffset"),
             lit_.loc("u_ambient"),    lit_.loc("u_dirDirection"), lit_.loc("u_dirColor"),
             lit_.loc("u_shadowOn"),   lit_.loc("u_shadowTexel"),  lit_.loc("u_shadowMap"),
             lit_.loc("u_lightCount"), lit_.loc("u_lightPos"),     lit_.loc("u_lightColor"),
             lit_.loc("u_lightSpot"),  lit_.loc("u_color")};
    depthViewProj_ = depth_.loc("u_viewProj");
    colorViewProj_ = color_.loc("u_viewProj");
    tintColor_ = tint_.loc("u_color");
    flatViewProj_ = flat_.loc("u_viewProj");
    flatColor_ = flat_.loc("u_color");
    // Both programs are queried for the same names, so setLook() can feed them identical values in
    // one loop. These lists are positional too.
    for (auto [p, u] : {std::pair{&lit_, &litLook_}, {&sky_, &skyLook_}})
        *u = {p->loc("u_look"),      p->loc("u_cameraPos"),  p->loc("u_fog"),
              p->loc("u_skyZenith"), p->loc("u_skyHorizon"), p->loc("u_skyGround"),
              p->loc("u_sunColor"),  p->loc("u_toSun"),      p->loc("u_exposure")};
    litSurface_ = lit_.loc("u_surface");
    litSurfaces_ = lit_.loc("u_surfaces");
    skyInvViewProj_ = sky_.loc("u_invViewProj");
    startSurfaces();
    initSkinning();
    glGenBuffers(1, &instanceBuffer_);

    glGenVertexArrays(1, &colorVao_);
    glGenBuffers(1, &colorVbo_);
    glGenBuffers(1, &colorIbo_);
    glBindVertexArray(colorVao_);
    glBindBuffer(GL_ARRAY_BUFFER, colorVbo_);
    // The index buffer becomes part of colorVao_ here, which is why growQuadIndices() can fill it
    // without naming it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, colorIbo_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ColorVertex),
                          reinterpret_cast<const void*>(offsetof(ColorVertex, position)));
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ColorVertex),
                          reinterpret_cast<const void*>(offsetof(ColorVertex, color)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(ColorVertex),
                          reinterpret_cast<const void*>(offsetof(ColorVertex, uv)));
    growQuadIndices(kStartQuads);
    glBindVertexArray(0);
    // Core profile GL refuses to draw without a vertex array bound, even for the sky and tint
    // triangles, which read no attributes. This empty one serves them.
    glGenVertexArrays(1, &emptyVao_);

    const int n = options_.shadowMapSize;
    glGenTextures(1, &shadowTex_);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, n, n, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With comparison on, sampling returns the result of testing a reference depth against the
    // stored one instead of the depth itself, and linear filtering can blend neighbouring results
    // into a softer edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    // The frame buffer has no colour attachment, so its draw and read buffers are switched off.
    // Desktop GL 3.3 would otherwise report it as incomplete.
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        if (error) *error = "the shadow map frame buffer is incomplete";
        return false;
    }
    return true;
}

GlRenderer::~GlRenderer() {
    // The painting thread writes members of this object, so it has to end before anything is torn
    // down. The deletes below need the GL context to be current.
    if (painter_.joinable()) painter_.join();
    if (surfaceTex_) glDeleteTextures(1, &surfaceTex_);
    for (auto& [mesh, g] : meshes_) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    for (Program* p : {&lit_, &depth_, &color_, &tint_, &flat_, &sky_})
        if (p->id) glDeleteProgram(p->id);
    if (instanceBuffer_) glDeleteBuffers(1, &instanceBuffer_);
    if (colorVao_) glDeleteVertexArrays(1, &colorVao_);
    if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
    if (colorVbo_) glDeleteBuffers(1, &colorVbo_);
    if (colorIbo_) glDeleteBuffers(1, &colorIbo_);
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTex_) glDeleteTextures(1, &shadowTex_);
    if (boneTex_) glDeleteTextures(1, &boneTex_);
}

// ---- Skinning ------------------------------------------------------------------------------------------

void GlRenderer::initSkinning() {
    // Each program that skins reads the joint texture from its own unit; which mesh skins is a uniform.
    for (auto [p, skinned] :
         {std::pair{&lit_, &litSkinned_}, {&depth_, &depthSkinned_}, {&flat_, &flatSkinned_}}) {
        *skinned = p->loc("u_skinned");
        // glUniform writes to the program in use, so each program is selected once to receive its
        // texture unit. The value stays with the program, and later frames need not set it again.
        glUseProgram(p->id);
        glUniform1i(p->loc("u_bones"), kBoneTextureUnit);
    }
    glUseProgram(0);
    glGenTextures(1, &boneTex_);
    glBindTexture(GL_TEXTURE_2D, boneTex_);
    // The texels are matrix rows to be read exactly, so filtering between neighbours must be off.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    boneTexRows_ = 16; // room for 320 figures of 17 joints before it grows (256 KiB)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kBoneTextureWidth, boneTexRows_, 0, GL_RGBA, GL_FLOAT,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Appends three texels per joint to bonePalette_ and returns the texel index of the first, which
// travels to the shader in the instance's flags. A second figure after one of 17 joints therefore
// starts at 51. The palette is cleared once per collect(), so an index is good for that camera
// alone.
float GlRenderer::appendJoints(const MeshRenderer& r, const Mesh& mesh) {
    // The joints' world matrices times their inverse bind matrices, as the rows of 3 x 4 matrices; a
    // joint that is gone stays where the mesh's bind pose puts it (under the renderer's own transform).
    const size_t base = bonePalette_.size();
    const std::vector<Ref<GameObject>>& joints = r.skinJoints();
    for (size_t j = 0; j < mesh.skin.joints.size(); ++j) {
        // Covers both a joint list shorter than the mesh's and a joint object that has been
        // destroyed. In either case the renderer's own matrix is used without the inverse bind
        // matrix.
        const GameObject* g = j < joints.size() ? joints[j].get() : nullptr;
        const glm::mat4 m = (g ? g->transform().localToWorldMatrix() : r.transform().localToWorldMatrix()) *
                            (g ? mesh.skin.inverseBind[j] : glm::mat4(1.0f));
        // glm stores columns, so each row is gathered across the four of them. The fourth row of
        // an affine matrix is always 0, 0, 0, 1 and is not stored.
        bonePalette_.push_back(glm::vec4(m[0][0], m[1][0], m[2][0], m[3][0]));
        bonePalette_.push_back(glm::vec4(m[0][1], m[1][1], m[2][1], m[3][1]));
        bonePalette_.push_back(glm::vec4(m[0][2], m[1][2], m[2][2], m[3][2]));
    }
    return static_cast<float>(base);
}

// Sends the palette as whole texture rows: 1100 texels round up to 2 rows and the list is padded
// to 2048. The texture at least doubles when it must grow, so a slowly growing crowd does not
// reallocate it each frame. Unit 0 is made active again because other code here binds textures
// without choosing a unit.
void GlRenderer::uploadJoints() {
    if (bonePalette_.empty()) return;
    const int rows = static_cast<int>((bonePalette_.size() + kBoneTextureWidth - 1) / kBoneTextureWidth);
    bonePalette_.resize(static_cast<size_t>(rows) * kBoneTextureWidth); // whole rows (kept capacity)
    glActiveTexture(GL_TEXTURE0 + kBoneTextureUnit);
    glBindTexture(GL_TEXTURE_2D, boneTex_);
    if (rows > boneTexRows_) {
        boneTexRows_ = std::max(rows, boneTexRows_ * 2);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kBoneTextureWidth, boneTexRows_, 0, GL_RGBA, GL_FLOAT,
                     nullptr);
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kBoneTextureWidth, rows, GL_RGBA, GL_FLOAT, bonePalette_.data());
    glActiveTexture(GL_TEXTURE0);
}

// ---- Surfaces and sky -----------------------------------------------------------------------------------

void GlRenderer::startSurfaces() {
    // The texture array is made now (1 x 1 layers, so sampling it before the upload is defined); the
    // painting starts once the first frame is drawn (paintSurfaces()), so it never delays that frame.
    glGenTextures(1, &surfaceTex_);
    // One white texel per layer is enough for the texture to be complete. Filtering without
    // mipmaps matters as well, since a mipmapped filter would make a single-level array
    // incomplete.
    glBindTexture(GL_TEXTURE_2D_ARRAY, surfaceTex_);
    const std::vector<uint8_t> blank(4 * SurfaceTextures::kLayers, 255);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 1, 1, SurfaceTextures::kLayers, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, blank.data());
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
}

// Starts the painting once in the renderer's life; later calls return at the flag. The thread
// makes no GL calls here, because the context is current on the render thread.
void GlRenderer::paintSurfaces() {
    if (painterStarted_) return;
    painterStarted_ = true;
    painter_ = std::thread([this] {
        const auto t0 = std::chrono::steady_clock::now();
        painted_ = std::make_unique<SurfaceTextures>(paintSurfaceTextures(kSurfaceSeed));
        paintMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        // Set last, once painted_ and paintMs_ are written, so a reader that sees it set can use
        // both.
        paintDone_ = true;
    });
}

// Polled by each submit() and does nothing until the painting is finished. The join leaves the
// thread no longer joinable, which also makes this upload happen once.
void GlRenderer::uploadSurfaces() {
    if (!painter_.joinable() || !paintDone_) return;
    painter_.join();
    constexpr int n = SurfaceTextures::kLayerSize;
    glBindTexture(GL_TEXTURE_2D_ARRAY, surfaceTex_);
    // Unpack settings are context-wide, so they are set to match tightly packed RGBA rows whatever
    // an earlier upload left behind.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, n, n, SurfaceTextures::kLayers, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, painted_->rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    // Bilinear within the nearest mip level: half the texel reads of trilinear, which software GL feels.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    // The pixels now live on the GPU, so the CPU copy can go.
    painted_.reset();
    surfacesUploaded_ = true;
}

// Blocks until the surfaces are on the GPU, starting the painting if no frame has done so yet.
// After an earlier upload the thread is not joinable and the call returns at once.
void GlRenderer::finishSurfaces() {
    paintSurfaces();
    if (painter_.joinable()) {
        while (!paintDone_)
            std::this_thread::yield();
        uploadSurfaces();
    }
}

// Writes to surfaceLoc_ in the program in use, so the lit program must be bound. The layer is sent
// as -1 before the upload, while mode and tile size are sent regardless.
void GlRenderer::setSurface(Surface s) const {
    const SurfaceLayout l = surfaceLayout(s);
    // Until the painting is uploaded a surface shows its flat colour.
    glUniform4f(surfaceLoc_, surfacesUploaded_ ? static_cast<float>(surfaceLayer(s)) : -1.0f, l.mode, l.tile,
                0.0f);
}

// Switches both programs to the given look and, when it is outdoor, gives them the same values.
// With the look off the other uniforms keep their old contents. The sky program is left in use, so
// the caller has to select its own afterwards.
void GlRenderer::setLook(bool outdoor) {
    // The outdoor look's uniforms, the same for the lit and the sky programs (the fog meets the sky).
    const CameraFrame& f = cf_;
    const RenderSettings& rs = RenderSettings::current();
    for (const LookUniforms* lu : {&litLook_, &skyLook_}) {
        glUseProgram(lu == &litLook_ ? lit_.id : sky_.id);
        glUniform1i(lu->look, outdoor ? 1 : 0);
        if (!outdoor) continue;
        glUniform3fv(lu->cameraPos, 1, glm::value_ptr(f.cameraPos));
        glUniform2fv(lu->fog, 1, glm::value_ptr(f.fog));
        glUniform3fv(lu->zenith, 1, glm::value_ptr(linear(rs.skyZenith)));
        glUniform3fv(lu->horizon, 1, glm::value_ptr(linear(rs.skyHorizon)));
        glUniform3fv(lu->ground, 1, glm::value_ptr(linear(rs.skyGround)));
        glUniform3fv(lu->sunColor, 1, glm::value_ptr(f.sunColor));
        // sunDir is the direction the light travels; the shader gets the opposite, pointing
        // towards the sun.
        glUniform3fv(lu->toSun, 1, glm::value_ptr(-f.sunDir));
        glUniform1f(lu->exposure, rs.exposure);
    }
}

void GlRenderer::drawSky() {
    // Behind the opaque world: only where the depth is still the cleared far plane.
    glUseProgram(sky_.id);
    // The inverse view-projection leads from clip space back to the world, which is what turns a
    // pixel into a view direction.
    glUniformMatrix4fv(skyInvViewProj_, 1, GL_FALSE, glm::value_ptr(cf_.invViewProj));
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    // Three vertices without attributes form one triangle, so there is no diagonal seam as with
    // two. Depth is tested but not written, so later see-through draws still compare against the
    // world.
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    // submit() goes on with lit draws after the sky and does not select the program again.
    glUseProgram(lit_.id);
}

// Returns the cached GPU copy of a mesh, uploading it on first use, or null when `user` has no
// MeshFilter holding this mesh. The cache is keyed by address, so liveness is checked through
// `source`: an address reused by a new mesh finds an expired entry and is uploaded again into the
// same GL names. Draw ranges keep the returned pointer until submit(), so entries must not be
// removed in between.
GlRenderer::GpuMesh* GlRenderer::gpuMesh(const Mesh* mesh, const MeshRenderer& user) {
    auto it = meshes_.find(mesh);
    // An expired entry at this address belonged to a mesh that is gone: the live one is new.
    if (it != meshes_.end() && !it->second.source.expired()) return &it->second;
    const MeshFilter* filter = user.gameObject().GetComponent<MeshFilter>();
    if (!filter || filter->sharedMesh() != mesh) return nullptr;
    if (it == meshes_.end()) it = meshes_.emplace(mesh, GpuMesh{}).first;
    GpuMesh& g = it->second;
    // Ties the entry's life to the mesh, so the lookup above and sweepMeshes() can both tell when
    // the mesh is gone.
    g.source = filter->mesh().mesh;
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
    }
    struct Vertex {
        glm::vec3 p, n;
        glm::vec2 uv;
        glm::u8vec4 color, joints, weights;
    };
    // Packs 0..1 floats into bytes with clamping, so 0.2 becomes 51 and 1.3 becomes 255.
    const auto bytes = [](const glm::vec4& v) {
        return glm::u8vec4(glm::clamp(glm::round(v * 255.0f), glm::vec4(0.0f), glm::vec4(255.0f)));
    };
    const bool skinned = mesh->skinned();
    std::vector<Vertex> verts(mesh->positions.size());
    // Missing streams get neutral values: an upward normal, zero uv and white. An unskinned vertex
    // puts its full weight on joint 0, so the vertex layout is the same for both kinds of mesh.
    for (size_t i = 0; i < verts.size(); ++i)
        verts[i] = {mesh->positions[i],
                    i < mesh->normals.size() ? mesh->normals[i] : glm::vec3(0, 1, 0),
                    i < mesh->uvs.size() ? mesh->uvs[i] : glm::vec2(0),
                    i < mesh->colors.size() ? bytes(mesh->colors[i]) : glm::u8vec4(255),
                    skinned ? mesh->joints[i] : glm::u8vec4(0),
                    skinned ? bytes(mesh->weights[i]) : glm::u8vec4(255, 0, 0, 0)};
    g.skinned = skinned;
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(Vertex)), verts.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->indices.size() * sizeof(uint32_t)),
                 mesh->indices.data(), GL_STATIC_DRAW);
    g.indexCount = static_cast<int>(mesh->indices.size());
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, p)));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, n)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, uv)));
    for (GLuint a : {kColorAttrib, kJointAttrib, kWeightAttrib})
        glEnableVertexAttribArray(a);
    glVertexAttribPointer(kColorAttrib, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, color)));
    // Joint indices are not normalized, so index 5 reaches the shader as 5.0, while colours and
    // weights are scaled to 0..1.
    glVertexAttribPointer(kJointAttrib, 4, GL_UNSIGNED_BYTE, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, joints)));
    glVertexAttribPointer(kWeightAttrib, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, weights)));
    for (GLuint a = kInstanceAttrib; a < kInstanceAttrib + 5; ++a) {
        glEnableVertexAttribArray(a);
        // A divisor of 1 advances these attributes per instance and not per vertex. Their pointers
        // are left unset here, because drawRanges() sets them before each draw.
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    return &g;
}

// Frees the GPU copies of meshes that no longer exist. render() calls it before the first
// collect(), when no draw range of the new frame points into the cache.
void GlRenderer::sweepMeshes() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.source.expired()) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ibo);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
}

// Draws one frame into `framebuffer`. The counters are reset even when the size is empty, and dead
// meshes are swept on every 120th call. Cameras go in depth order, each collected and submitted
// before the next, because they share the same lists.
void GlRenderer::render(glm::ivec2 size, unsigned framebuffer) {
    stats_ = {};
    if (++frame_ % 120 == 0) sweepMeshes();
    if (size.x <= 0 || size.y <= 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, size.x, size.y);
    glDisable(GL_SCISSOR_TEST);
    for (Camera* cam : Camera::drawOrder()) {
        collect(*cam);
        submit(size, framebuffer);
    }
    // The tint covers the finished picture, so it follows the last camera.
    drawTint(size);
    paintSurfaces();
    // The state the UI pass starts from.
    glBindVertexArray(0);
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glFrontFace(GL_CCW);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, size.x, size.y);
}

// Runs the scene walk without the passes, filling the same counters except for draw calls. Meshes
// seen for the first time are still uploaded by gpuMesh(), so the GL context is needed here too.
void GlRenderer::collectOnly() {
    stats_ = {};
    for (Camera* cam : Camera::drawOrder())
        collect(*cam);
}

glm::mat4 GlRenderer::shadowViewProjection(const Camera& cam, const glm::vec3& dir, float& texelWorld) const {
    // A sphere around the near part of the view, so the map does not swim as the camera turns; its
    // centre snapped to whole texels, so it does not shimmer as the camera moves.
    const float nearD = cam.orthographic ? 0.0f : cam.nearClipPlane;
    const float farD =
        std::max(nearD + 0.1f, std::min(cam.farClipPlane, RenderSettings::current().shadowDistance));
    glm::vec3 corners[8];
    sliceCorners(cam, nearD, farD, corners);
    glm::vec3 centre(0.0f);
    for (const auto& c : corners)
        centre += c * 0.125f;
    float radius = 0.0f;
    for (const auto& c : corners)
        radius = std::max(radius, glm::length(c - centre));
    // Rounding up to whole metres hides tiny float changes in the corner distances, which would
    // otherwise alter the texel size from frame to frame.
    radius = std::ceil(radius);
    // lookAt needs an up vector that is not parallel to the view, so a light pointing nearly
    // straight down uses Z.
    const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    const glm::mat4 lightView = glm::lookAt(glm::vec3(0.0f), dir, up);
    glm::vec3 c = glm::vec3(lightView * glm::vec4(centre, 1.0f));
    // With a radius of 20 m and a 2048 map, a texel is 40 / 2048 = 0.0195 m, and a centre at x =
    // 1.23 snaps down to 62 texels, 1.211. The snap works because the light view is built at the
    // world origin and so does not move with the camera.
    const float texel = 2.0f * radius / static_cast<float>(options_.shadowMapSize);
    c.x = std::floor(c.x / texel) * texel;
    c.y = std::floor(c.y / texel) * texel;
    texelWorld = texel;
    // Eye space looks along -Z: the slice spans z in [c.z - r, c.z + r]; casters up to the margin
    // nearer the light still throw their shadows into it.
    const glm::mat4 lightProj = glm::ortho(c.x - radius, c.x + radius, c.y - radius, c.y + radius,
                                           -(c.z + radius + kShadowCasterMargin), -(c.z - radius));
    return lightProj * lightView;
}

// Fills cf_ and the lists for one camera. Its order matters: the light's matrix comes before the
// walk that tests casters against it, and the ranges for opaque, see-through and through-occluder
// renderers are appended in that order with their borders noted for submit().
void GlRenderer::collect(Camera& cam) {
    CameraFrame& f = cf_;
    ++stats_.cameras;
    f.viewProj = cam.viewProjectionMatrix();
    const Frustum frustum = Frustum::fromMatrix(f.viewProj);
    const glm::vec3 camPos = cam.transform().position();

    // Lights: the directional light with shadows (else the first directional light) is the main one;
    // point and spot lights whose range meets the view, nearest first, and other directional lights
    // fill the shader's list.
    const Light* sun = nullptr;
    for (const Light* l : Light::all())
        if (l->type == LightType::Directional && (!sun || (l->shadows && !sun->shadows))) sun = l;
    struct Candidate {
        const Light* light;
        float distance;
    };
    Candidate picked[64];
    int pickedCount = 0;
    for (const Light* l : Light::all()) {
        // At most 64 candidates are taken, in the order of the light list. Sorting happens
        // afterwards, so it ranks just those.
        if (l == sun || l->intensity <= 0.0f || pickedCount == 64) continue;
        float d = 0.0f;
        if (l->type != LightType::Directional) {
            const glm::vec3 p = l->transform().position();
            if (!frustum.intersects(Bounds::fromCenterSize(p, glm::vec3(2.0f * l->range)))) continue;
            // Distance to the edge of the light's reach: a lamp 30 m away with a range of 10 m
            // counts as 20, and one whose reach includes the camera counts as 0. Extra directional
            // lights keep 0 and so sort to the front.
            d = std::max(0.0f, glm::length(p - camPos) - l->range);
        }
        picked[pickedCount++] = {l, d};
    }
    std::sort(picked, picked + pickedCount,
              [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    f.lightCount = std::min(pickedCount, kMaxLights);
    stats_.lights += f.lightCount;
    for (int i = 0; i < f.lightCount; ++i) {
        const Light& l = *picked[i].light;
        const glm::vec3 fwd = glm::normalize(l.transform().forward());
        f.lightColor[i] = glm::vec4(glm::vec3(l.color) * l.intensity, 1.0f);
        if (l.type == LightType::Directional) {
            f.lightPos[i] = glm::vec4(0.0f);
            // No cosine is below -1, so a cone limit of -2 excludes no direction. A spot light
            // gets the cosine of half its angle instead, 0.866 for 60 degrees.
            f.lightSpot[i] = glm::vec4(fwd, -2.0f);
        } else {
            f.lightPos[i] = glm::vec4(l.transform().position(), l.range);
            f.lightSpot[i] = glm::vec4(
                fwd, l.type == LightType::Spot ? std::cos(glm::radians(l.spotAngle) * 0.5f) : -2.0f);
        }
    }
    f.sunDir = sun ? glm::normalize(sun->transform().forward()) : glm::vec3(0, -1, 0);
    f.sunColor = sun ? glm::vec3(sun->color) * sun->intensity : glm::vec3(0.0f);
    // The three conditions also spare the shadow pass for a light turned down to zero.
    f.shadowOn = sun && sun->shadows && sun->intensity > 0.0f;
    f.shadowTexel = 0.0f;
    f.lightViewProj = f.shadowOn ? shadowViewProjection(cam, f.sunDir, f.shadowTexel) : glm::mat4(1.0f);
    // Clip space runs from -1 to 1 and texture space from 0 to 1, so -0.5 becomes 0.25. This
    // applies to depth as well.
    const glm::mat4 bias =
        glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    f.shadowMatrix = bias * f.lightViewProj;
    const Frustum lightFrustum = Frustum::fromMatrix(f.lightViewProj);

    // One walk over the batches: each world matrix is read once, its box tested against the view and,
    // for casters, the light's box. Opaque renderers first, then see-through ones: the batches whose
    // material is see-through and the renderers of opaque batches that fade (alpha below 1). Only the
    // opaque ones cast shadows; a renderer of alpha 0 is not drawn at all.
    instances_.clear();
    shadowInstances_.clear();
    ranges_.clear();
    shadowRanges_.clear();
    silhouetteRanges_.clear();
    through_.clear();
    bonePalette_.clear();
    for (int pass = 0; pass < 2; ++pass) {
        for (const RenderBatch& b : MeshRenderer::batches()) {
            // The batch material decides this flag; a renderer's own alpha can still send it to
            // the second pass.
            const bool opaque = b.material.color.a >= 1.0f;
            if (b.renderers.empty() || (pass == 0 && !opaque)) continue;
            // Made for the batch even while all of it is out of view, so the frame it comes into view
            // uploads nothing.
            GpuMesh* g = gpuMesh(b.mesh, *b.renderers.front());
            // No GPU copy could be made from the batch's first renderer, so the whole batch is
            // left out of this pass.
            if (!g) continue;
            const bool skinned = b.mesh->skinned();
            const size_t first = instances_.size(), shadowFirst = shadowInstances_.size();
            for (MeshRenderer* r : b.renderers) {
                const float alpha = std::min(r->alpha, 1.0f);
                // An opaque batch is visited twice and split: a renderer with alpha 1 is taken in
                // pass 0 and one with 0.4 in pass 1. See-through batches are skipped in pass 0, so
                // they take their renderers once, in pass 1. Writing the test as !(alpha > 0) also
                // rejects NaN.
                if (!(alpha > 0.0f) || (opaque && (alpha < 1.0f) != (pass == 1))) continue;
                const glm::mat4 m = r->transform().localToWorldMatrix();
                const Bounds wb = (skinned ? b.mesh->poseBounds() : b.mesh->bounds).transformed(m);
                const bool seen = frustum.intersects(wb);
                const bool casts = f.shadowOn && pass == 0 && r->castShadows && lightFrustum.intersects(wb);
                // Counts renderers outside the view even if they are kept as shadow casters.
                if (!seen) ++stats_.culled;
                // Something behind the camera can still throw a shadow into view, so being out of
                // view is not enough to drop it.
                if (!seen && !casts) continue;
                // A skinned instance's joint matrices are in world space already.
                const float joints = skinned ? appendJoints(*r, *b.mesh) : 0.0f;
                // An identity model matrix keeps the shader from applying the object's transform a
                // second time. The view and shadow instances share one joint offset, so the pose
                // is stored once.
                const glm::mat4 model = skinned ? glm::mat4(1.0f) : m;
                const Instance inst{model, glm::vec4(r->receiveShadows ? 1.0f : 0.0f, alpha, joints, 0)};
                // These are held back so they can be drawn after the other opaque renderers, whose
                // depth shows where they are hidden. They still join the shadow casters below.
                if (seen && opaque && alpha >= 1.0f && r->showThroughOccluders)
                    through_.push_back({g, b.material.color, r->occludedColor, inst, b.material.surface});
                else if (seen)
                    instances_.push_back(inst);
                if (casts) shadowInstances_.push_back({model, glm::vec4(0.0f, 0.0f, joints, 0.0f)});
            }
            if (!g) {
                instances_.resize(first);
                shadowInstances_.resize(shadowFirst);
                continue;
            }
            if (instances_.size() > first)
                ranges_.push_back(
                    {g, b.material.color, first, instances_.size() - first, b.material.surface});
            if (shadowInstances_.size() > shadowFirst)
                shadowRanges_.push_back(
                    {g, b.material.color, shadowFirst, shadowInstances_.size() - shadowFirst});
        }
        // Closes the opaque part of ranges_: indices below this are drawn without blending, and
        // those from here up to throughRanges are blended.
        if (pass == 0) f.opaqueRanges = ranges_.size();
    }
    // Renderers shown through occluders: one range each, after the see-through batches; the
    // silhouette ranges are the same instances in the occluded colour.
    f.throughRanges = ranges_.size();
    for (const Through& t : through_) {
        ranges_.push_back({t.mesh, t.color, instances_.size(), 1, t.surface});
        // Both ranges must record the index before the instance is pushed, so that they name the
        // same one.
        silhouetteRanges_.push_back({t.mesh, t.occluded, instances_.size(), 1});
        instances_.push_back(t.instance);
    }
    stats_.silhouettes += static_cast<int>(through_.size());
    stats_.objects += static_cast<int>(instances_.size());
    stats_.shadowCasters += static_cast<int>(shadowInstances_.size());
    collectEffects(cam);
    f.clearFlags = cam.clearFlags;
    f.background = cam.backgroundColor;
    f.invViewProj = glm::inverse(f.viewProj);
    f.cameraPos = camPos;
    const RenderSettings& rs = RenderSettings::current();
    // Keeps the fog inside the view and its start below its end. With a far plane of 100 m and fog
    // set to 120..300, the end becomes 98 and the start 97.02, so a division by their difference
    // stays finite.
    const float fogEnd = std::max(0.01f, std::min(rs.fogEnd, cam.farClipPlane * 0.98f));
    f.fog = glm::vec2(std::min(rs.fogStart, fogEnd * 0.99f), fogEnd);
}

void GlRenderer::uploadInstances() {
    // The frame's instances in one buffer, the shadow casters' first (the old storage orphaned, so no
    // wait on the GPU).
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    const size_t shadowBytes = shadowInstances_.size() * sizeof(Instance);
    const size_t bytes = shadowBytes + instances_.size() * sizeof(Instance);
    // Capacity at least doubles when exceeded and never shrinks, so steady scenes ask for the same
    // size each time.
    if (bytes > instanceCapacity_) instanceCapacity_ = std::max(bytes, instanceCapacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_STREAM_DRAW);
    if (shadowBytes)
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(shadowBytes), shadowInstances_.data());
    // Camera instances follow the casters directly: after 10 casters of 80 bytes they begin at
    // byte 800. submit() expresses the same offset as an instance count and passes it as `base`.
    if (bytes > shadowBytes)
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(shadowBytes),
                        static_cast<GLsizeiptr>(bytes - shadowBytes), instances_.data());
}

void GlRenderer::drawRanges(const std::vector<DrawRange>& ranges, size_t from, size_t to, size_t base,
                            int colorLoc, int skinnedLoc) {
    // One draw per range, or per instance without instancing. `base` is the ranges' first instance in
    // the buffer.
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // The program must already be in use. A location of -1 means the pass has no such uniform, and
    // surfaceLoc_ works the same way through the member.
    for (size_t i = from; i < to; ++i) {
        const DrawRange& r = ranges[i];
        glBindVertexArray(r.mesh->vao);
        if (colorLoc >= 0) glUniform4fv(colorLoc, 1, glm::value_ptr(r.color));
        if (surfaceLoc_ >= 0) setSurface(r.surface);
        if (skinnedLoc >= 0) glUniform1i(skinnedLoc, r.mesh->skinned ? 1 : 0);
        if (options_.instancing) {
            pointInstances(base + r.first);
            glDrawElementsInstanced(GL_TRIANGLES, r.mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(r.count));
            ++stats_.drawCalls;
        } else {
            for (size_t k = 0; k < r.count; ++k) {
                // Without instancing, a plain draw reads the first element of attributes with a
                // divisor, so moving the pointers by one instance selects the matrix for each
                // draw.
                pointInstances(base + r.first + k);
                glDrawElements(GL_TRIANGLES, r.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
                ++stats_.drawCalls;
            }
        }
    }
    glBindVertexArray(0);
}

// Issues one camera's passes from the lists collect() left. All uploads come first, because the
// shadow and view passes share the instance buffer and the joint texture. Surfaces go before them,
// so a painting that has just finished is used in this same frame.
void GlRenderer::submit(glm::ivec2 size, unsigned framebuffer) {
    const CameraFrame& f = cf_;
    uploadSurfaces();
    uploadInstances();
    uploadJoints();
    if (f.shadowOn) {
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glViewport(0, 0, options_.shadowMapSize, options_.shadowMapSize);
        glDepthMask(GL_TRUE);
        // Cleared even when nothing casts, or the lit pass would read the shadows of an earlier
        // camera or frame.
        glClear(GL_DEPTH_BUFFER_BIT);
        if (!shadowRanges_.empty()) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            glDisable(GL_CULL_FACE); // open meshes (the ground plane) cast from either side
            glEnable(GL_POLYGON_OFFSET_FILL);
            // Pushes the stored depth slightly away from the light, more on steep surfaces, so
            // that lit faces do not shadow themselves through rounding.
            glPolygonOffset(1.5f, 2.0f);
            glUseProgram(depth_.id);
            glUniformMatrix4fv(depthViewProj_, 1, GL_FALSE, glm::value_ptr(f.lightViewProj));
            drawRanges(shadowRanges_, 0, shadowRanges_.size(), 0, -1, depthSkinned_);
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
    }

    // The camera's own clear, then the visible renderers.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, size.x, size.y);
    glDepthMask(GL_TRUE);
    if (f.clearFlags == CameraClearFlags::SolidColor) {
        glClearColor(f.background.r, f.background.g, f.background.b, f.background.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (f.clearFlags == CameraClearFlags::Depth || f.clearFlags == CameraClearFlags::Sky) {
        // The sky needs no colour clear, because it fills the pixels still at the far depth after
        // the opaque pass. With Nothing, both colour and depth stay from the previous camera.
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    const bool outdoor = f.clearFlags == CameraClearFlags::Sky;
    setLook(outdoor);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The view flips Z, so front faces reach the screen clockwise (docs/render.md).
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);
    // Needed because setLook() leaves another program in use, and the uniforms below go to the
    // current one.
    glUseProgram(lit_.id);
    glUniformMatrix4fv(litU_.viewProj, 1, GL_FALSE, glm::value_ptr(f.viewProj));
    glUniformMatrix4fv(litU_.shadowMatrix, 1, GL_FALSE, glm::value_ptr(f.shadowMatrix));
    // One and a half shadow texels in metres: at 0.0195 m per texel the offset is about 0.029 m.
    // It grows with the texel size, as the depth error does.
    glUniform1f(litU_.normalOffset, f.shadowTexel * 1.5f);
    glUniform3fv(litU_.ambient, 1, glm::value_ptr(RenderSettings::current().ambientLight));
    glUniform3fv(litU_.dirDirection, 1, glm::value_ptr(f.sunDir));
    glUniform3fv(litU_.dirColor, 1, glm::value_ptr(f.sunColor));
    glUniform1i(litU_.shadowOn, f.shadowOn ? 1 : 0);
    // Half a texel in texture coordinates, about 0.00024 for a 2048 map.
    glUniform1f(litU_.shadowTexel, 0.5f / static_cast<float>(options_.shadowMapSize));
    glActiveTexture(GL_TEXTURE0 + kSurfaceTextureUnit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, surfaceTex_);
    glUniform1i(litSurfaces_, kSurfaceTextureUnit);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glUniform1i(litU_.shadowMap, 0);
    glUniform1i(litU_.lightCount, f.lightCount);
    if (f.lightCount > 0) {
        glUniform4fv(litU_.lightPos, f.lightCount, glm::value_ptr(f.lightPos[0]));
        glUniform4fv(litU_.lightColor, f.lightCount, glm::value_ptr(f.lightColor[0]));
        glUniform4fv(litU_.lightSpot, f.lightCount, glm::value_ptr(f.lightSpot[0]));
    }
    // Skips the casters at the front of the instance buffer. The shadow pass used base 0 for the
    // same reason.
    const size_t base = shadowInstances_.size();
    surfaceLoc_ = litSurface_;
    drawRanges(ranges_, 0, f.opaqueRanges, base, litU_.color, litSkinned_);
    // Reset after each lit draw, so that drawRanges() does not write a surface through the
    // locations of another program.
    surfaceLoc_ = -1;
    if (!silhouetteRanges_.empty()) {
        // The hidden parts of the renderers shown through occluders: where what is drawn so far stands
        // in front (pulled a few centimetres towards the camera at play distances, so the ground their
        // feet stand on, or a surface they touch, does not count).
        glUseProgram(flat_.id);
        glUniformMatrix4fv(flatViewProj_, 1, GL_FALSE, glm::value_ptr(f.viewProj));
        // Passes only where something nearer has already written depth. Over the cleared
        // background no fragment can be farther than the far plane, so no silhouette appears
        // there. Depth writes are off so the silhouettes do not disturb the draws that follow.
        glDepthFunc(GL_GREATER);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -2048.0f);
        drawRanges(silhouetteRanges_, 0, silhouetteRanges_.size(), base, flatColor_, flatSkinned_);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LEQUAL);
        glUseProgram(lit_.id);
        surfaceLoc_ = litSurface_;
        // The renderers themselves come after their silhouettes. Drawn earlier, their own depth
        // would take part in the test above and they could count as their own occluder.
        drawRanges(ranges_, f.throughRanges, ranges_.size(), base, litU_.color, litSkinned_);
        surfaceLoc_ = -1;
    }
    // After the opaque world, so covered pixels are not shaded, and before the see-through draws,
    // which write no depth and would be painted over.
    if (outdoor) drawSky();
    if (f.opaqueRanges < f.throughRanges) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // See-through surfaces test depth but do not write it, so one drawn early does not hide
        // another behind it.
        glDepthMask(GL_FALSE);
        surfaceLoc_ = litSurface_;
        drawRanges(ranges_, f.opaqueRanges, f.throughRanges, base, litU_.color, litSkinned_);
        surfaceLoc_ = -1;
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    submitEffects();
}

void GlRenderer::collectEffects(const Camera& cam) {
    // Particles: quads in the camera's plane; lines: bands turned to face the camera.
    colorVerts_.clear();
    const glm::vec3 right = cam.transform().right(), up = cam.transform().up();
    const glm::vec3 camPos = cam.transform().position(), camFwd = cam.transform().forward();
    const float tanHalfFov = std::tan(glm::radians(cam.fieldOfView) * 0.5f);
    // A point moved `pull` metres towards the camera along its line of sight (it stays on the same
    // pixel), never past the near plane.
    const auto pulled = [&](const glm::vec3& p, float pull) {
        // With the camera 10 m away and a pull of 0.5, the point moves to 9.5 m. At 0.6 m with a
        // near plane of 0.3 it stops at 0.45, because 1.5 times the near distance is the floor. A
        // point already nearer than that stays put, which also avoids dividing by a zero length.
        if (pull <= 0.0f) return p;
        if (cam.orthographic) return p - camFwd * pull;
        const glm::vec3 d = p - camPos;
        const float len = glm::length(d);
        const float keep = std::max(len - pull, cam.nearClipPlane * 1.5f);
        return len > keep ? camPos + d * (keep / len) : p;
    };
    for (const ParticleSystem* ps : ParticleSystem::all()) {
        for (const Particle& p : ps->particles()) {
            const glm::vec3 r = right * (p.size * 0.5f), u = up * (p.size * 0.5f);
            glm::vec4 c = p.color;
            // Fades in a straight line over the lifetime: at age 1.5 of 2 seconds a quarter of the
            // alpha is left.
            if (ps->fadeOut) c.a *= std::clamp(1.0f - p.age / p.lifetime, 0.0f, 1.0f);
            const glm::vec3 corners[4] = {p.position - r - u, p.position + r - u, p.position + r + u,
                                          p.position - r + u};
            const glm::vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 4; ++k)
                colorVerts_.push_back({pulled(corners[k], ps->depthPull), c, uvs[k]});
        }
    }
    // Particles come first in the vertex list, so this count marks where the line quads start.
    // submitEffects() relies on it.
    const size_t particleQuads = colorVerts_.size() / 4;
    stats_.particles += static_cast<int>(particleQuads);
    for (const LineRenderer* line : LineRenderer::all()) {
        const int n = line->positionCount();
        if (n < 2 || (line->width <= 0.0f && line->minScreenWidth <= 0.0f)) continue;
        // Half the band's width at a point: `width`, or more where that would be thinner on screen
        // than minScreenWidth of the view's height.
        const auto halfWidth = [&](const glm::vec3& p) {
            // Clamped to the near distance, so a point beside or behind the camera cannot give a
            // zero or negative view height. At 50 m and 60 degrees the view is 57.7 m high, so a
            // minScreenWidth of 0.002 asks for a band of 0.115 m.
            const float depth = std::max(glm::dot(p - camPos, camFwd), cam.nearClipPlane);
            const float viewHeight =
                cam.orthographic ? 2.0f * cam.orthographicSize : 2.0f * depth * tanHalfFov;
            return 0.5f * std::max(line->width, line->minScreenWidth * viewHeight);
        };
        glm::vec3 a = line->worldPosition(0);
        for (int i = 1; i < n; ++i) {
            const glm::vec3 b = line->worldPosition(i);
            const glm::vec3 toCamera = cam.orthographic ? -camFwd : camPos - (a + b) * 0.5f;
            // Perpendicular to both the segment and the line of sight, so the band shows its full
            // width. It shrinks to zero for a repeated point or a segment aimed at the camera, and
            // such a segment is skipped.
            glm::vec3 side = glm::cross(b - a, toCamera);
            const float len = glm::length(side);
            if (len > 1e-8f) {
                side /= len;
                const glm::vec3 sa = side * halfWidth(a), sb = side * halfWidth(b);
                // The corners run around the band, as the shared index pattern requires. Their uv
                // of -1 lies outside the 0..1 range that particle corners use.
                colorVerts_.push_back({a - sa, line->color, {-1, -1}});
                colorVerts_.push_back({a + sa, line->color, {-1, -1}});
                colorVerts_.push_back({b + sb, line->color, {-1, -1}});
                colorVerts_.push_back({b - sb, line->color, {-1, -1}});
                ++stats_.lineSegments;
            }
            // Runs for a skipped segment too, so the next one starts from the right point.
            a = b;
        }
    }
    cf_.particleQuads = particleQuads;
}

// The shared index buffer of the effect quads (two triangles each), for `quads` quads; the colour VAO
// must be bound. Made for a few thousand at start-up, so a frame grows it only past that.
void GlRenderer::growQuadIndices(size_t quads) {
    // Quad 1 uses vertices 4 to 7 and gets the indices 4, 5, 6, 4, 6, 7. The pattern does not
    // depend on the vertex data, so the buffer is refilled only when more quads are needed.
    colorIndexQuads_ = quads;
    std::vector<uint32_t> indices(quads * 6);
    for (size_t q = 0; q < quads; ++q) {
        const uint32_t v = static_cast<uint32_t>(q * 4);
        const uint32_t idx[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
        std::copy(idx, idx + 6, indices.begin() + static_cast<std::ptrdiff_t>(q * 6));
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
}

// Draws the effect vertices of the current camera, particles before lines, blended over the
// finished world. Depth is tested but not written, so effects hide behind walls without cutting
// into one another.
void GlRenderer::submitEffects() {
    const size_t quads = colorVerts_.size() / 4, particleQuads = cf_.particleQuads;
    if (quads == 0) return;

    glBindVertexArray(colorVao_);
    glBindBuffer(GL_ARRAY_BUFFER, colorVbo_);
    const size_t bytes = colorVerts_.size() * sizeof(ColorVertex);
    if (bytes > colorVboCapacity_) colorVboCapacity_ = std::max(bytes, colorVboCapacity_ * 2);
    // Fresh storage each time lets the driver hand out new memory while the GPU may still read the
    // previous camera's vertices.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(colorVboCapacity_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), colorVerts_.data());
    // Needs colorVao_ bound, which was done above; growing to at least twice the size keeps
    // refills rare.
    if (quads > colorIndexQuads_) growQuadIndices(std::max(quads, colorIndexQuads_ * 2));
    glUseProgram(color_.id);
    glUniformMatrix4fv(colorViewProj_, 1, GL_FALSE, glm::value_ptr(cf_.viewProj));
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    if (particleQuads > 0) {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(particleQuads * 6), GL_UNSIGNED_INT, nullptr);
        ++stats_.drawCalls;
    }
    if (quads > particleQuads) {
        // Starts behind the particles' indices: after 10 particle quads the byte offset is 10 * 6
        // * 4 = 240.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>((quads - particleQuads) * 6), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(particleQuads * 6 * sizeof(uint32_t)));
        ++stats_.drawCalls;
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

// Blends one colour over the whole picture with a single attribute-free triangle. An alpha of 0 or
// less costs nothing, as the function returns before touching any state.
void GlRenderer::drawTint(glm::ivec2 size) {
    const glm::vec4 tint = RenderSettings::current().screenTint;
    if (tint.a <= 0.0f) return;
    glViewport(0, 0, size.x, size.y);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(tint_.id);
    glUniform4fv(tintColor_, 1, glm::value_ptr(tint));
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

} // namespace engine
