// The forward renderer drawn into an off-screen frame under a private Xvfb (Mesa's software GL), on an
// OpenGL 3.3 core and on an OpenGL ES 3.0 context, and read back: what stands in front of the camera
// covers the centre, lights brighten what they reach, shadows darken the ground, the tracer lies
// between its points, and instanced and single drawing give the same picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include <glm/gtc/quaternion.hpp>

#include "platform/core/paths.hpp"

#include "platform/render/gl_context.hpp"
#include "platform/render/gl_renderer.hpp"
#include "platform/render/render.hpp"
#include "platform/render/render_settings.hpp"
#include "platform/render/virtual_display.hpp"
#include "platform/services/application.hpp"
#include "support/engine_fixture.hpp"
#include "support/gltf_writer.hpp"

using namespace engine;
using testing_support::writeGltfFile;

#if defined(__SANITIZE_ADDRESS__)
// The GL driver, X and D-Bus libraries keep allocations to the end of the process, some made by
// modules unloaded by then; the leak check at exit is left out in processes that drew.
extern "C" int __lsan_is_turned_off() {
    return testing_support::VirtualDisplay::asked() || testing_support::systemGraphicsUsed ? 1 : 0;
}
#endif

namespace {

constexpr int kW = 160, kH = 120;

struct Rgb {
    int r, g, b;
    int sum() const { return r + g + b; }
};

class Drawing : public testing_support::EngineTest, public ::testing::WithParamInterface<GlApi> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string why;
        if (testing_support::VirtualDisplay::ensure(&why).empty())
            GTEST_SKIP() << "No display server for the drawing tests: " << why;
        surface_ = GlSurface::open(GetParam(), {kW, kH}, &why);
        if (!surface_) GTEST_SKIP() << "No GL context of this kind on the virtual display: " << why;
        ASSERT_EQ(surface_->es(), GetParam() == GlApi::ES30) << surface_->description();
        frame_ = GlFrame::create({kW, kH});
        ASSERT_TRUE(frame_);
        renderer_ = GlRenderer::create({}, &why);
        ASSERT_TRUE(renderer_) << why;
        ASSERT_EQ(takeGlErrors(), "");
        Application::setScreenSize(kW, kH);
        RenderSettings::reset();
        RenderSettings::current().ambientLight = glm::vec3(0.2f);
    }
    void TearDown() override {
        RenderSettings::reset();
        renderer_.reset();
        frame_.reset();
        // The world goes before the context: nothing of it holds GL objects.
        EngineTest::TearDown();
        surface_.reset();
    }

    Camera& camera(glm::vec3 position, glm::vec3 target, glm::vec3 up = glm::vec3(0, 1, 0)) {
        GameObject& go = GameObject::Create("Camera");
        go.transform().setPosition(position);
        go.transform().LookAt(target, up);
        Camera& c = go.AddComponent<Camera>();
        c.isMain = true;
        c.backgroundColor = glm::vec4(0, 0, 0, 1);
        return c;
    }
    MeshRenderer& object(PrimitiveType shape, glm::vec3 position, glm::vec4 color = glm::vec4(1),
                         glm::vec3 scale = glm::vec3(1)) {
        GameObject& go = GameObject::Create("Object");
        go.transform().setPosition(position);
        go.transform().setLocalScale(scale);
        go.AddComponent<MeshFilter>().setMesh(shape);
        MeshRenderer& r = go.AddComponent<MeshRenderer>();
        r.setColor(color);
        return r;
    }
    Light& light(LightType type, glm::vec3 position, glm::vec3 forward, float intensity = 1.0f) {
        GameObject& go = GameObject::Create("Light");
        go.transform().setPosition(position);
        const glm::vec3 up = std::abs(forward.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        go.transform().LookAt(position + forward, up);
        Light& l = go.AddComponent<Light>();
        l.type = type;
        l.intensity = intensity;
        return l;
    }

    void draw() {
        renderer_->render({kW, kH}, frame_->framebuffer());
        pixels_ = frame_->readPixels();
        EXPECT_EQ(takeGlErrors(), "");
    }
    Rgb at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
    }
    // The pixel where a world point lands for the main camera.
    Rgb atWorld(glm::vec3 p) const {
        const glm::vec3 s = Camera::main()->WorldToScreenPoint(p);
        return at(std::clamp(static_cast<int>(s.x), 0, kW - 1), std::clamp(static_cast<int>(s.y), 0, kH - 1));
    }

    std::unique_ptr<GlSurface> surface_;
    std::unique_ptr<GlFrame> frame_;
    std::unique_ptr<GlRenderer> renderer_;
    std::vector<uint8_t> pixels_;
};

std::string apiName(const ::testing::TestParamInfo<GlApi>& info) {
    return info.param == GlApi::ES30 ? "ES30" : "Core33";
}

} // namespace

TEST_P(Drawing, WhatStandsInFrontOfTheCameraCoversTheCentre) {
    camera({0, 0, 0}, {0, 0, 1});
    light(LightType::Directional, {0, 0, 0}, {0, 0, 1}); // shines along the view: full faces
    MeshRenderer& cube = object(PrimitiveType::Cube, {0, 0, 5}, {1, 0, 0, 1});
    object(PrimitiveType::Sphere, {2, 0, 5}, {0, 1, 0, 1}); // +X is on the right of the screen
    draw();
    const Rgb centre = at(kW / 2, kH / 2);
    EXPECT_GT(centre.r, 200);
    EXPECT_LT(centre.g + centre.b, 20);
    EXPECT_EQ(at(2, 2).sum(), 0) << "the corners show the background";
    const Rgb right = atWorld({2, 0, 4.5f});
    EXPECT_GT(right.g, 150) << "the sphere is on the right";
    EXPECT_LT(right.r, 20);
    EXPECT_EQ(renderer_->lastStats().objects, 2);

    // Switched off, the object disappears; behind the camera, it is culled.
    cube.setEnabled(false);
    object(PrimitiveType::Cube, {0, 0, -5});
    draw();
    EXPECT_EQ(at(kW / 2, kH / 2).sum(), 0);
    EXPECT_EQ(renderer_->lastStats().objects, 1);
    EXPECT_EQ(renderer_->lastStats().culled, 1);
}

TEST_P(Drawing, ARendererShownThroughOccludersIsDrawnFlatWhereItIsHidden) {
    camera({0, 0, 0}, {0, 0, 1});
    light(LightType::Directional, {0, 0, 0}, {0, 0, 1});
    // The "soldier": a red block, and a ball of his behind it (his own parts do not show through him).
    MeshRenderer& body = object(PrimitiveType::Cube, {0, 0, 8}, {1, 0, 0, 1}, {2, 2, 1});
    MeshRenderer& back = object(PrimitiveType::Sphere, {0, 0, 10}, {1, 1, 0, 1});
    for (MeshRenderer* r : {&body, &back}) {
        r->showThroughOccluders = true;
        r->occludedColor = {0, 0, 1, 1};
    }
    // A green post in front of his left half (x from -1.8 to -0.2).
    object(PrimitiveType::Cube, {-1, 0, 4}, {0, 1, 0, 1}, {1.6f, 3, 1});
    draw();
    const Rgb hidden = atWorld({-0.8f, 0, 7});
    EXPECT_GT(hidden.b, 200) << "his hidden part in the flat colour over the post";
    EXPECT_LT(hidden.r + hidden.g, 30);
    const Rgb open = atWorld({0.6f, 0, 7});
    EXPECT_GT(open.r, 200) << "his open part as usual";
    EXPECT_LT(open.b, 30);
    const Rgb centre = at(kW / 2, kH / 2);
    EXPECT_GT(centre.r, 200) << "the ball behind him is hidden by him alone: not drawn through";
    EXPECT_LT(centre.b + centre.g, 30);
    const Rgb post = atWorld({-1.5f, 1.2f, 3.5f});
    EXPECT_GT(post.g, 150) << "the post where he is not behind it";
    EXPECT_LT(post.b, 30);
    EXPECT_EQ(renderer_->lastStats().silhouettes, 2);
    EXPECT_EQ(renderer_->lastStats().objects, 3);

    // Without the flag the post hides him.
    body.showThroughOccluders = false;
    back.showThroughOccluders = false;
    draw();
    EXPECT_GT(atWorld({-0.8f, 0, 7}).g, 150);
    EXPECT_LT(atWorld({-0.8f, 0, 7}).b, 30);
    EXPECT_EQ(renderer_->lastStats().silhouettes, 0);
}

TEST_P(Drawing, CamerasDrawByDepthAndClearByTheirFlags) {
    light(LightType::Directional, {0, 0, 0}, {0, 0, 1});
    object(PrimitiveType::Cube, {0, 0, 5}, {1, 0, 0, 1});
    object(PrimitiveType::Cube, {0, 0, -5}, {0, 1, 0, 1});
    Camera& front = camera({0, 0, 0}, {0, 0, 1});
    front.backgroundColor = {0.5f, 0.5f, 0.5f, 1};
    Camera& back = camera({0, 0, 0}, {0, 0, -1});
    back.isMain = false;
    back.depth = 1; // drawn after the front camera, over it
    back.backgroundColor = {0, 0, 1, 1};
    draw();
    const Rgb seen = at(kW / 2, kH / 2);
    EXPECT_GT(seen.g, 40) << "the later camera cleared the screen and drew its view (its cube in shade)";
    EXPECT_EQ(seen.r, 0);
    EXPECT_GT(at(2, 2).b, 200);
    EXPECT_EQ(renderer_->lastStats().cameras, 2);

    back.clearFlags = CameraClearFlags::Depth; // draws over what the first camera drew
    back.transform().setPosition({3, 0, 0});
    draw();
    EXPECT_NEAR(at(2, 2).b, 128, 1) << "the first camera's background";
    EXPECT_GT(at(kW / 2, kH / 2).r, 200) << "the first camera's cube";

    front.depth = 2; // now the front camera draws last and clears away the other view
    draw();
    EXPECT_GT(at(kW / 2, kH / 2).r, 200);
    EXPECT_EQ(at(kW / 2, kH / 2).g, 0);
}

TEST_P(Drawing, MeshAssetsAreDrawnLikePrimitives) {
    // A mesh file of our own writer: a 2 x 2 quad facing the camera, read back as an asset.
    Mesh quad = createPrimitive(PrimitiveType::Quad);
    quad.name = "Panel";
    for (auto& p : quad.positions)
        p *= 2.0f;
    quad.recalculateBounds();
    std::string err;
    ASSERT_TRUE(writeGltfFile((dir() / "panel.glb").string(), quad, err)) << err;
    const std::string savedContent = Paths::contentDir();
    Paths::setContentDir(dir().string());
    MeshRef ref = MeshRef::fromSource("panel.glb#Panel", err);
    Paths::setContentDir(savedContent);
    ASSERT_TRUE(ref) << err;
    camera({0, 0, 0}, {0, 0, 1});
    light(LightType::Directional, {0, 0, 0}, {0, 0, 1});
    GameObject& go = GameObject::Create("Panel");
    go.transform().setPosition({0, 0, 4});
    go.AddComponent<MeshFilter>().setMesh(ref);
    go.AddComponent<MeshRenderer>().setColor({0, 0, 1, 1});
    draw();
    EXPECT_GT(at(kW / 2, kH / 2).b, 200);
    EXPECT_EQ(at(2, 2).sum(), 0);
    EXPECT_EQ(renderer_->meshCacheSize(), 1u);

    // Once nothing holds the mesh, its GL copy is freed within a few seconds of frames.
    Destroy(&go);
    frames(1);
    ref = {};
    clearMeshCache();
    for (int i = 0; i < 120; ++i)
        renderer_->render({kW, kH}, frame_->framebuffer());
    EXPECT_EQ(renderer_->meshCacheSize(), 0u);
}

TEST_P(Drawing, PointAndSpotLightsBrightenWhatTheyReach) {
    camera({0, 10, 0}, {0, 0, 0}, {0, 0, 1}); // looking straight down at the ground, +Z up the screen
    object(PrimitiveType::Plane, {0, 0, 0}, glm::vec4(1), {3, 1, 3});
    draw();
    const Rgb dark = atWorld({0, 0, 0});
    const Rgb farAway = atWorld({-5, 0, -5});
    EXPECT_NEAR(dark.r, 51, 3) << "ambient light only";

    // A point light 1 m over (0, 0, 0), reaching 3 m: the ground under it brightens, 7 m away it does not.
    Light& point = light(LightType::Point, {0, 1, 0}, {0, -1, 0});
    point.range = 3.0f;
    point.color = {1, 1, 0, 1};
    draw();
    const Rgb lit = atWorld({0, 0, 0});
    EXPECT_GT(lit.r, dark.r + 100);
    EXPECT_GT(lit.g, dark.g + 100);
    EXPECT_NEAR(lit.b, dark.b, 3) << "the light's colour";
    EXPECT_NEAR(atWorld({-5, 0, -5}).r, farAway.r, 3) << "out of range";
    EXPECT_EQ(renderer_->lastStats().lights, 1);
    point.setEnabled(false);

    // A spot light pointing down from 4 m with a 40 degree cone: lit inside the cone, dark outside
    // though within range.
    Light& spot = light(LightType::Spot, {4, 4, 4}, {0, -1, 0}, 2.0f);
    spot.range = 8.0f;
    spot.spotAngle = 40.0f;
    draw();
    EXPECT_GT(atWorld({4, 0, 4}).r, dark.r + 100);
    EXPECT_NEAR(atWorld({0, 0, 4}).r, dark.r, 3) << "outside the cone";
    EXPECT_NEAR(atWorld({0, 0, 0}).r, dark.r, 3);
}

TEST_P(Drawing, TheDirectionalLightsShadowDarkensTheGround) {
    camera({0, 8, -8}, {0, 0, 0});
    object(PrimitiveType::Plane, {0, 0, 0}, glm::vec4(1), {2, 1, 2});
    MeshRenderer& block = object(PrimitiveType::Cube, {0, 1.5f, 0}, {0.5f, 0.5f, 0.5f, 1});
    Light& sun = light(LightType::Directional, {0, 0, 0}, {1, -1, 0}); // the shadow falls at (1.5, 0, 0)
    sun.shadows = true;
    draw();
    const Rgb shadowed = atWorld({1.5f, 0, 0});
    const Rgb open = atWorld({-2, 0, 0});
    const Rgb openFar = atWorld({3, 0, 4});
    EXPECT_GT(renderer_->lastStats().shadowCasters, 0);
    EXPECT_LT(shadowed.r, open.r - 80) << "shadow " << shadowed.r << " against " << open.r;
    EXPECT_NEAR(shadowed.r, 51, 8) << "only the ambient light in the shadow";

    // Without the caster's shadow the same spot is as bright as the open ground, and the open ground
    // stays as it was (no shadow acne).
    block.castShadows = false;
    draw();
    EXPECT_NEAR(atWorld({1.5f, 0, 0}).r, open.r, 6);
    EXPECT_NEAR(atWorld({-2, 0, 0}).r, open.r, 3);
    EXPECT_NEAR(atWorld({3, 0, 4}).r, openFar.r, 3);

    // A caster out of the view still throws its shadow into it: looking straight down at the spot
    // from under the block.
    block.castShadows = true;
    Camera::main()->transform().setPosition({1.5f, 0.8f, 0});
    Camera::main()->transform().LookAt({1.5f, 0, 0}, {0, 0, 1});
    draw();
    EXPECT_EQ(renderer_->lastStats().culled, 1);
    EXPECT_EQ(renderer_->lastStats().shadowCasters, 2);
    EXPECT_NEAR(at(kW / 2, kH / 2).r, shadowed.r, 8);

    // A receiver that takes no shadows stays lit under a caster.
    for (MeshRenderer* r : MeshRenderer::all())
        if (r != &block) r->receiveShadows = false;
    draw();
    EXPECT_NEAR(at(kW / 2, kH / 2).r, open.r, 6);
}

TEST_P(Drawing, MovedPartsAreDrawnWhereTheyAreNow) {
    // A character's part under a root: the renderer reads world matrices every frame.
    camera({0, 0, 0}, {0, 0, 1});
    light(LightType::Directional, {0, 0, 0}, {0, 0, 1});
    GameObject& root = GameObject::Create("Root");
    root.transform().setPosition({0, 0, 6});
    MeshRenderer& arm = object(PrimitiveType::Cube, {0, 0, 0}, {1, 1, 1, 1});
    arm.transform().SetParent(&root.transform(), false);
    arm.transform().setLocalPosition({-1.5f, 0, 0});
    draw();
    EXPECT_GT(atWorld({-1.5f, 0, 5.5f}).r, 200);
    EXPECT_EQ(atWorld({1.5f, 0, 5.5f}).sum(), 0);
    root.transform().setEulerAngles({0, 180, 0}); // the part swings to the other side
    draw();
    EXPECT_EQ(atWorld({-1.5f, 0, 5.5f}).sum(), 0);
    EXPECT_GT(atWorld({1.5f, 0, 5.5f}).r, 200);
}

TEST_P(Drawing, TheTracerIsDrawnBetweenItsPoints) {
    camera({0, 0, 0}, {0, 0, 1});
    GameObject& gun = GameObject::Create("Gun");
    LineRenderer& line = gun.AddComponent<LineRenderer>();
    line.width = 0.1f;
    line.color = {1, 0.9f, 0.2f, 1};
    line.setPositionCount(2);
    line.SetPosition(0, {-2, -0.5f, 6});
    line.SetPosition(1, {1.5f, 0.5f, 6});
    draw();
    for (float t : {0.05f, 0.3f, 0.5f, 0.7f, 0.95f}) {
        SCOPED_TRACE(t);
        const glm::vec3 p = glm::mix(glm::vec3(-2, -0.5f, 6), glm::vec3(1.5f, 0.5f, 6), t);
        EXPECT_GT(atWorld(p).r, 200);
        EXPECT_EQ(atWorld(p + glm::vec3(0, 0.5f, 0)).sum(), 0) << "a thin band";
    }
    EXPECT_EQ(atWorld({2.2f, 0.7f, 6}).sum(), 0) << "nothing past its end";
    EXPECT_EQ(atWorld({-2.7f, -0.7f, 6}).sum(), 0) << "nothing before its start";
    EXPECT_EQ(renderer_->lastStats().lineSegments, 1);
    line.setEnabled(false);
    draw();
    EXPECT_EQ(atWorld({0, 0, 6}).sum(), 0);
}

TEST_P(Drawing, ParticlesAreCameraFacingQuadsAndTheTintCoversTheScreen) {
    camera({0, 0, 0}, {0, 0, 1});
    GameObject& go = GameObject::Create("Flash");
    go.transform().setPosition({0, 0, 5});
    ParticleSystem& ps = go.AddComponent<ParticleSystem>();
    ps.playOnAwake = false;
    ps.startSpeed = 0.0f;
    ps.startSize = 1.0f;
    ps.startColor = {0, 1, 0, 1};
    ps.emissionRate = 0.0f;
    ps.Emit(1);
    draw();
    EXPECT_GT(at(kW / 2, kH / 2).g, 200);
    EXPECT_EQ(at(kW / 2 + 30, kH / 2).sum(), 0) << "a quad of 1 m at 5 m";
    EXPECT_EQ(renderer_->lastStats().particles, 1);

    RenderSettings::current().screenTint = {1, 0, 0, 0.5f};
    draw();
    const Rgb corner = at(2, 2);
    EXPECT_NEAR(corner.r, 128, 2);
    EXPECT_EQ(corner.g, 0);
    const Rgb centre = at(kW / 2, kH / 2);
    EXPECT_NEAR(centre.r, 128, 2);
    EXPECT_GT(centre.g, 100) << "tinted, not covered";
}

TEST_P(Drawing, InstancedAndSingleDrawingGiveTheSamePicture) {
    // Many objects of a few meshes and colours, rotated and stretched, with every kind of light.
    camera({0, 6, -10}, {0, 0, 4});
    object(PrimitiveType::Plane, {0, 0, 4}, {0.8f, 0.8f, 0.7f, 1}, {2, 1, 2});
    const PrimitiveType shapes[] = {PrimitiveType::Cube, PrimitiveType::Capsule, PrimitiveType::Sphere};
    const glm::vec4 colors[] = {{0.8f, 0.2f, 0.2f, 1}, {0.2f, 0.7f, 0.3f, 1}};
    int n = 0;
    for (int x = -4; x <= 4; x += 2)
        for (int z = 0; z <= 8; z += 2) {
            MeshRenderer& r =
                object(shapes[n % 3], {x, 1, z}, colors[(n / 3) % 2], {0.6f, 1.0f + 0.1f * (n % 4), 0.8f});
            r.transform().setRotation(glm::angleAxis(0.3f * n, glm::normalize(glm::vec3(0.2f, 1, 0.1f))));
            ++n;
        }
    object(PrimitiveType::Cube, {0, 1, -30}); // behind the camera
    Light& sun = light(LightType::Directional, {0, 0, 0}, {0.4f, -1, 0.6f}, 0.8f);
    sun.shadows = true;
    light(LightType::Point, {-2, 2, 2}, {0, -1, 0}).range = 5.0f;
    light(LightType::Spot, {3, 4, 6}, {0, -1, 0}).spotAngle = 50.0f;
    draw();
    const std::vector<uint8_t> instanced = pixels_;
    const RenderStats inst = renderer_->lastStats();
    renderer_->setInstancing(false);
    draw();
    const RenderStats single = renderer_->lastStats();
    ASSERT_EQ(pixels_.size(), instanced.size());
    int differing = 0, worst = 0;
    for (size_t i = 0; i < pixels_.size(); ++i) {
        const int d = std::abs(static_cast<int>(pixels_[i]) - static_cast<int>(instanced[i]));
        differing += d > 0;
        worst = std::max(worst, d);
    }
    EXPECT_LE(worst, 1) << differing << " channel values differ";
    EXPECT_EQ(inst.objects, 26);
    EXPECT_EQ(inst.culled, 1);
    EXPECT_EQ(single.objects, inst.objects);
    // Eight batches (six of the objects, the ground, the cube behind), each drawn at most once into the
    // shadow map and once to the screen.
    EXPECT_LE(inst.drawCalls, 16);
    EXPECT_GE(inst.drawCalls, 14);
    EXPECT_EQ(single.drawCalls, inst.shadowCasters + inst.objects);
}

INSTANTIATE_TEST_SUITE_P(Contexts, Drawing, ::testing::Values(GlApi::Core33, GlApi::ES30), apiName);
