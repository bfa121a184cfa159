// The world's look drawn by the forward renderer into an off-screen frame under a private Xvfb, on an
// OpenGL 3.3 core and an OpenGL ES 3.0 context, and read back: a painted wall is not flat where the
// same wall in its plain colour is, the sky is a gradient with the sun's disc, the fog turns far
// surfaces into the sky's own colour at the fog's end, and a blood decal covers its splat, not its
// square. Also, without a display: the surface textures
// are the same bytes for the same seed, and no layer is flat.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include <glm/gtc/quaternion.hpp>

#include "platform/render/frame_readback.hpp"
#include "platform/render/gl_context.hpp"
#include "platform/render/gl_renderer.hpp"
#include "platform/render/render.hpp"
#include "platform/render/render_settings.hpp"
#include "platform/render/surface_textures.hpp"
#include "platform/render/virtual_display.hpp"
#include "platform/services/application.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

constexpr int kW = 160, kH = 120;

// The variance of the pixels' brightness (r + g + b) over a rectangle.
double brightnessVariance(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1) {
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
            const double b = px[i] + px[i + 1] + px[i + 2];
            sum += b;
            sum2 += b * b;
            ++n;
        }
    const double mean = sum / n;
    return sum2 / n - mean * mean;
}

class LookDrawing : public testing_support::FrameReadback {
protected:
    void SetUp() override {
        FrameReadback::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        renderer_->finishSurfaces();
        EXPECT_GT(renderer_->surfacePaintMs(), 0.0);
        camera_->fieldOfView = 60.0f; // the camera's default, which these views were framed with
        GameObject& sun = GameObject::Create("Sun");
        sun.transform().LookAt({0.3f, -0.6f, 1}, {0, 1, 0});
        sun.AddComponent<Light>().type = LightType::Directional;
    }
    MeshRenderer& box(glm::vec3 position, glm::vec3 scale, Surface surface, glm::vec4 color = glm::vec4(1)) {
        GameObject& go = GameObject::Create("Box");
        go.transform().setPosition(position);
        go.transform().setLocalScale(scale);
        go.AddComponent<MeshFilter>().setMesh(PrimitiveType::Cube);
        MeshRenderer& r = go.AddComponent<MeshRenderer>();
        r.setMaterial({color, surface});
        return r;
    }
    void draw() { pixels_ = FrameReadback::draw({kW, kH}); }
    glm::ivec3 at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
    }

    std::vector<uint8_t> pixels_;
};

} // namespace

TEST(SurfaceTextures, TheSameSeedPaintsTheSameBytesAndNoLayerIsFlat) {
    const SurfaceTextures a = paintSurfaceTextures(25), b = paintSurfaceTextures(25);
    const SurfaceTextures other = paintSurfaceTextures(26);
    constexpr size_t layerBytes = SurfaceTextures::kLayerSize * SurfaceTextures::kLayerSize * 4;
    ASSERT_EQ(a.rgba.size(), layerBytes * SurfaceTextures::kLayers);
    EXPECT_TRUE(a.rgba == b.rgba);
    for (int l = 0; l < SurfaceTextures::kLayers; ++l) {
        SCOPED_TRACE(l);
        EXPECT_NE(std::memcmp(a.layer(l), other.layer(l), layerBytes), 0) << "another seed, other texels";
        // The spread of the red channel over the layer: no layer is one colour.
        double sum = 0, sum2 = 0;
        for (size_t i = 0; i < layerBytes; i += 4) {
            sum += a.layer(l)[i];
            sum2 += double(a.layer(l)[i]) * a.layer(l)[i];
        }
        const double n = layerBytes / 4.0, mean = sum / n;
        EXPECT_GT(sum2 / n - mean * mean, 20.0);
    }
}

TEST_P(LookDrawing, APaintedWallIsNotFlat) {
    // A brick facade and a concrete one, 8 m wide, 6 m tall, 6 m ahead: their pixels vary (bricks,
    // mortar, windows); the same wall in its plain colour is one colour.
    camera_->transform().setPosition({0, 3, -6});
    camera_->transform().LookAt({0, 3, 0}, {0, 1, 0});
    RenderSettings::current().ambientLight = glm::vec3(0.3f);
    MeshRenderer& wall = box({0, 3, 0.5f}, {8, 6, 1}, Surface::None, {0.9f, 0.9f, 0.9f, 1});
    draw();
    const double plain = brightnessVariance(pixels_, 40, 30, 120, 90);
    EXPECT_LT(plain, 1.0);
    for (Surface s : {Surface::Brick, Surface::Concrete}) {
        wall.setSurface(s);
        draw();
        EXPECT_GT(brightnessVariance(pixels_, 40, 30, 120, 90), 200.0) << static_cast<int>(s);
    }
    // Crates show a whole board face whatever their size, and asphalt has its grain.
    wall.setSurface(Surface::Wood);
    draw();
    EXPECT_GT(brightnessVariance(pixels_, 40, 30, 120, 90), 100.0);
    wall.setSurface(Surface::Asphalt);
    draw();
    EXPECT_GT(brightnessVariance(pixels_, 40, 30, 120, 90), 20.0);
}

TEST_P(LookDrawing, TheSkyIsAGradientWithTheSunAndTheFogMeetsItAtTheFarPlane) {
    camera_->clearFlags = CameraClearFlags::Sky;
    camera_->farClipPlane = 100.0f;
    camera_->fieldOfView = 60.0f;
    camera_->transform().setPosition({0, 2, 0});
    camera_->transform().LookAt({0, 2, 1}, {0, 1, 0});
    RenderSettings::current().fogStart = 10.0f;
    RenderSettings::current().fogEnd = 500.0f; // beyond the far plane: the fog is whole at the far plane
    draw();
    EXPECT_NE(at(kW / 2, kH - 2), at(kW / 2, kH / 2)) << "the zenith's colour is not the horizon's";
    EXPECT_GT(at(kW / 2, kH - 2).z, at(kW / 2, kH - 2).x) << "blue above";
    EXPECT_EQ(renderer_->lastStats().drawCalls, 1) << "the sky alone";

    // A wall filling the left half of the view, just inside the far plane: its colour is the sky's
    // beside it (the same row). A wall nearby keeps its own colour.
    MeshRenderer& far = box({-60, 2, 98.5f}, {120, 60, 1}, Surface::Brick, {0.8f, 0.2f, 0.1f, 1});
    draw();
    for (int y : {kH / 2 - 20, kH / 2, kH / 2 + 20}) {
        SCOPED_TRACE(y);
        const glm::ivec3 wall = at(kW / 2 - 10, y), sky = at(kW / 2 + 10, y);
        EXPECT_LE(std::abs(wall.x - sky.x) + std::abs(wall.y - sky.y) + std::abs(wall.z - sky.z), 6)
            << "wall " << wall.x << "," << wall.y << "," << wall.z << " sky " << sky.x << "," << sky.y << ","
            << sky.z;
    }
    far.transform().setPosition({-60, 2, 12});
    draw();
    const glm::ivec3 nearWall = at(kW / 2 - 10, kH / 2), sky = at(kW / 2 + 10, kH / 2);
    EXPECT_GT(nearWall.x - nearWall.z, 40) << "red brick near";
    EXPECT_GT(std::abs(nearWall.x - sky.x) + std::abs(nearWall.z - sky.z), 60);

    // Facing the sun: its disc is the brightest spot of the view.
    far.setEnabled(false);
    camera_->transform().LookAt(camera_->transform().position() - glm::vec3(0.3f, -0.6f, 1), {0, 1, 0});
    draw();
    const glm::ivec3 disc = at(kW / 2, kH / 2);
    EXPECT_GT(disc.x + disc.y + disc.z, 740);
    EXPECT_LT(at(5, 5).x + at(5, 5).y + at(5, 5).z, disc.x + disc.y + disc.z - 60);
}

TEST_P(LookDrawing, ABloodDecalCoversItsSplatAndNotItsSquare) {
    // Looking straight down at a white floor with a 2 m splat lying on it, face up, blended.
    camera_->transform().setPosition({0, 4, 0});
    camera_->transform().LookAt({0, 0, 0}, {0, 0, 1});
    RenderSettings::current().ambientLight = glm::vec3(1.0f);
    box({0, -0.5f, 0}, {10, 1, 10}, Surface::None, {0.9f, 0.9f, 0.9f, 1});
    GameObject& go = GameObject::Create("Splat");
    go.transform().setPosition({0, 0.02f, 0});
    go.transform().setRotation(glm::angleAxis(1.5707963f, glm::vec3(1, 0, 0)));
    go.transform().setLocalScale({2, 2, 1});
    go.AddComponent<MeshFilter>().setMesh(PrimitiveType::Quad);
    go.AddComponent<MeshRenderer>().setMaterial({{0.62f, 0.06f, 0.05f, 0.95f}, Surface::Blood});
    draw();
    const glm::ivec3 centre = at(kW / 2, kH / 2);
    EXPECT_GT(centre.x, 2 * centre.y) << "red at the splat's heart";
    const glm::vec3 corner = Camera::main()->WorldToScreenPoint({0.93f, 0, 0.93f});
    const glm::ivec3 floor = at(static_cast<int>(corner.x), static_cast<int>(corner.y));
    EXPECT_GT(floor.y, 200) << "the floor shows at the square's corner";
    EXPECT_NEAR(floor.x, floor.y, 4);
}

INSTANTIATE_TEST_SUITE_P(Contexts, LookDrawing, ::testing::Values(GlApi::Core33, GlApi::ES30),
                         testing_support::glApiName);
