#pragma once
// The forward renderer on OpenGL 3.3 core or OpenGL ES 3.0 (the same shaders, the version line chosen
// for the context). Each frame it walks the render model (docs/render.md, "What the renderer walks"):
// every camera by depth clears by its flags and draws the active mesh renderers, one instanced draw per
// batch of mesh and material after culling against its view, lit by the ambient light, one
// directional light with a shadow map and up to kMaxLights further lights that reach the view; then the
// particles as camera-facing quads and the line renderers as bands facing the camera; last the screen
// tint of RenderSettings. Renderers flagged showThroughOccluders are drawn after the other opaque ones,
// first their hidden parts in a flat colour (depth test GREATER, no depth write), then as usual.
// World matrices are read every frame, so moving parts just move.
//
// Needs a current context (GlSurface, or the window's); main thread only. Headless runs make none:
// nothing is drawn and the engine is the same.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/camera.hpp"
#include "platform/render/surface_textures.hpp"

namespace engine {

struct Mesh;
class MeshRenderer;

struct GlRendererOptions {
    // One draw per batch; off, one draw per object (the same picture, for checks and comparison).
    bool instancing = true;
    int shadowMapSize = 2048; // texels per side of the directional shadow map
};

struct RenderStats {
    int cameras = 0;
    int drawCalls = 0;     // every glDraw* of the frame, shadow pass included
    int objects = 0;       // mesh renderers drawn (after culling), all cameras
    int culled = 0;        // mesh renderers left out by their camera's view
    int shadowCasters = 0; // mesh renderers drawn into the shadow map
    int lights = 0;        // point, spot and extra directional lights sent to the shaders
    int particles = 0;
    int lineSegments = 0;
    int silhouettes = 0; // renderers drawn through occluders (their hidden parts flat), all cameras
};

class GlRenderer {
public:
    static constexpr int kMaxLights = 8;

    // Null, with the reason (a shader that does not compile), when the context cannot run it.
    static std::unique_ptr<GlRenderer> create(const GlRendererOptions& options = {},
                                              std::string* error = nullptr);
    ~GlRenderer(); // frees its GL objects: the context must still be current
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Draws a frame into `framebuffer` (0: the window) of `size` pixels. Leaves the GL state as the UI
    // pass expects it: no depth test, no culling, no blending, no program, vertex array 0, `framebuffer`
    // bound with the whole of `size` as the viewport.
    void render(glm::ivec2 size, unsigned framebuffer = 0);

    bool es() const { return es_; }
    void setInstancing(bool on) { options_.instancing = on; }
    const RenderStats& lastStats() const { return stats_; }
    // The CPU half of render() alone: every camera's lists, culling, lights and effect geometry,
    // without drawing (benchmarks separate it from the driver's work).
    void collectOnly();
    // GL meshes held (one per distinct mesh drawn; freed once the mesh is gone).
    size_t meshCacheSize() const { return meshes_.size(); }
    // The surface textures are painted on a thread of their own, started after the first frame, and
    // uploaded by the first frame after they are ready (until then painted surfaces show their flat
    // colour). This starts the painting if need be, waits for it and uploads now. The painting's time
    // in milliseconds, 0 before it ends.
    void finishSurfaces();
    double surfacePaintMs() const { return paintMs_.load(); }

private:
    struct Program {
        unsigned id = 0;
        int loc(const char* name) const;
    };
    struct GpuMesh {
        std::weak_ptr<const Mesh> source;
        unsigned vao = 0, vbo = 0, ibo = 0;
        int indexCount = 0;
        bool skinned = false;
    };
    struct Instance {
        glm::mat4 model;
        glm::vec4 params; // x: receives shadows, y: the renderer's alpha, z: first joint texel (skinned)
    };
    struct DrawRange {
        GpuMesh* mesh;
        glm::vec4 color;
        size_t first, count;
        Surface surface = Surface::None;
    };
    struct ColorVertex {
        glm::vec3 position;
        glm::vec4 color;
        glm::vec2 uv;
    };

    // What one camera draws, gathered before any GL call.
    struct CameraFrame {
        glm::mat4 viewProj{1.0f}, lightViewProj{1.0f}, shadowMatrix{1.0f};
        bool shadowOn = false;
        float shadowTexel = 0.0f; // metres per shadow map texel
        glm::vec3 sunDir{0, -1, 0}, sunColor{0.0f};
        int lightCount = 0;
        glm::vec4 lightPos[kMaxLights], lightColor[kMaxLights], lightSpot[kMaxLights];
        size_t opaqueRanges = 0;  // ranges_ before this are opaque
        size_t throughRanges = 0; // ranges_ from this on are shown through occluders (opaque too)
        size_t particleQuads = 0; // colorVerts_ quads before the line bands
        CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
        glm::vec4 background{0.0f};
        // The sky and the outdoor look (Sky cameras).
        glm::mat4 invViewProj{1.0f};
        glm::vec3 cameraPos{0.0f};
        glm::vec2 fog{0.0f};
    };

    GlRenderer() = default;
    bool init(std::string* error);
    GpuMesh* gpuMesh(const Mesh* mesh, const MeshRenderer& user);
    glm::mat4 shadowViewProjection(const Camera& camera, const glm::vec3& lightDir, float& texelWorld) const;
    void collect(Camera& camera);
    void collectEffects(const Camera& camera);
    void submit(glm::ivec2 size, unsigned framebuffer);
    void uploadInstances();
    void drawRanges(const std::vector<DrawRange>& ranges, size_t from, size_t to, size_t base, int colorLoc,
                    int skinnedLoc);
    // Skinned meshes: the joint matrix texture, each instance's joints appended to the frame's palette
    // (returns its first texel), the palette uploaded before drawing.
    void initSkinning();
    float appendJoints(const MeshRenderer& r, const Mesh& mesh);
    void uploadJoints();
    void submitEffects();
    void drawTint(glm::ivec2 size);
    void sweepMeshes();
    // Surfaces and sky.
    void startSurfaces();
    void paintSurfaces();
    void uploadSurfaces();
    void setLook(bool outdoor);
    void setSurface(Surface s) const;
    void drawSky();

    GlRendererOptions options_;
    bool es_ = false;
    Program lit_, depth_, color_, tint_, flat_, sky_;
    struct LitUniforms {
        int viewProj, shadowMatrix, normalOffset, ambient, dirDirection, dirColor, shadowOn, shadowTexel,
            shadowMap, lightCount, lightPos, lightColor, lightSpot, color;
    } litU_{};
    struct LookUniforms {
        int look, cameraPos, fog, zenith, horizon, ground, sunColor, toSun, exposure;
    } litLook_{}, skyLook_{};
    int litSurface_ = -1, litSurfaces_ = -1, skyInvViewProj_ = -1;
    int surfaceLoc_ = -1; // set while lit ranges are drawn: their surface goes to it
    unsigned surfaceTex_ = 0;
    std::unique_ptr<SurfaceTextures> painted_;
    std::thread painter_;
    bool painterStarted_ = false, surfacesUploaded_ = false;
    std::atomic<bool> paintDone_{false};
    std::atomic<double> paintMs_{0.0};
    int depthViewProj_ = -1, colorViewProj_ = -1, tintColor_ = -1, flatViewProj_ = -1, flatColor_ = -1;
    unsigned instanceBuffer_ = 0;
    size_t instanceCapacity_ = 0; // bytes
    unsigned colorVao_ = 0, colorVbo_ = 0, colorIbo_ = 0, emptyVao_ = 0;
    size_t colorVboCapacity_ = 0, colorIndexQuads_ = 0;
    static constexpr size_t kStartQuads = 4096; // effect quads the index buffer holds from the start
    void growQuadIndices(size_t quads);
    unsigned shadowTex_ = 0, shadowFbo_ = 0;
    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    // Frame scratch, kept for its capacity.
    CameraFrame cf_;
    std::vector<Instance> instances_, shadowInstances_;
    std::vector<DrawRange> ranges_, shadowRanges_, silhouetteRanges_;
    struct Through {
        GpuMesh* mesh;
        glm::vec4 color, occluded;
        Instance instance;
        Surface surface;
    };
    std::vector<Through> through_;
    std::vector<ColorVertex> colorVerts_;
    RenderStats stats_;
    uint64_t frame_ = 0;
    // Skinning: the u_skinned uniform of each program that skins, the joint texture and its rows, and
    // the frame's joint matrices (three texels each), kept for its capacity.
    int litSkinned_ = -1, depthSkinned_ = -1, flatSkinned_ = -1;
    unsigned boneTex_ = 0;
    int boneTexRows_ = 0;
    std::vector<glm::vec4> bonePalette_;
};

} // namespace engine
