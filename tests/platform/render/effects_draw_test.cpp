// The effects of a hit drawn by the forward renderer into off-screen frames under a private Xvfb, on an
// OpenGL 3.3 core and an OpenGL ES 3.0 context, and read back: a line keeps its share of the view's
// height however far and however large the frame (the tracer at 800x600, 1280x720 and 4K), an object
// fading out is blended over what lies behind it and is gone at alpha 0, and fading particles thin
// out over their life. Skipped, with the reason, without a display server.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/render/frame_readback.hpp"

using namespace engine;

namespace {

class EffectsDrawing : public testing_support::FrameReadback {
protected:
    void SetUp() override {
        FrameReadback::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        RenderSettings::current().ambientLight = glm::vec3(0.2f);
        camera_->fieldOfView = 60;
        GameObject& sun = GameObject::Create("Sun");
        sun.transform().LookAt({0, 0, 1}, {0, 1, 0}); // shines along the view: full faces
        sun.AddComponent<Light>().type = LightType::Directional;
    }
    void draw(glm::ivec2 size) { pixels_ = FrameReadback::draw(size); }
    glm::ivec3 at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(size_.x) + static_cast<size_t>(x)) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
    }

    std::vector<uint8_t> pixels_;
};

} // namespace

TEST_P(EffectsDrawing, ALineKeepsItsShareOfTheViewsHeight) {
    // A horizontal band across the view at `distance`, `width` metres wide and at least `minShare` of
    // the view's height: its rows at the centre column are the larger of the two.
    GameObject& go = GameObject::Create("Tracer");
    LineRenderer& line = go.AddComponent<LineRenderer>();
    line.color = {1, 1, 0.5f, 1};
    struct Case {
        glm::ivec2 size;
        float distance, width, minShare;
    };
    const Case cases[] = {
        {{1280, 720}, 8, 0.05f, 0.006f},   {{1280, 720}, 40, 0.05f, 0.006f}, {{800, 600}, 40, 0.05f, 0.006f},
        {{3840, 2160}, 40, 0.05f, 0.006f}, {{1280, 720}, 2, 0.2f, 0.006f},   {{1280, 720}, 40, 0.05f, 0.0f},
    };
    const float tanHalf = std::tan(glm::radians(30.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.x << "x" << c.size.y << " at " << c.distance << " m, "
                                        << c.width << " m, min " << c.minShare);
        line.width = c.width;
        line.minScreenWidth = c.minShare;
        line.setPositionCount(2);
        line.SetPosition(0, {-c.distance, 0, c.distance});
        line.SetPosition(1, {c.distance, 0, c.distance});
        draw(c.size);
        int rows = 0;
        for (int y = 0; y < c.size.y; ++y)
            rows += at(c.size.x / 2, y).r > 100;
        const float share = std::max(c.width / (2.0f * c.distance * tanHalf), c.minShare);
        const float expected = share * static_cast<float>(c.size.y);
        EXPECT_NEAR(static_cast<float>(rows), expected, 1.5f);
        if (c.minShare > 0) {
            EXPECT_GE(rows, 3) << "a few pixels wide";
        }
    }
}

TEST_P(EffectsDrawing, AFadingObjectIsBlendedAndGoneAtAlphaZero) {
    const glm::ivec2 size{160, 120};
    GameObject& back = GameObject::Create("Wall");
    back.transform().setPosition({0, 0, 9});
    back.transform().setLocalScale({20, 20, 1});
    back.AddComponent<MeshFilter>().setMesh(PrimitiveType::Cube);
    back.AddComponent<MeshRenderer>().setColor({0, 0, 1, 1});
    GameObject& body = GameObject::Create("Body");
    body.transform().setPosition({0, 0, 5});
    body.AddComponent<MeshFilter>().setMesh(PrimitiveType::Cube);
    MeshRenderer& part = body.AddComponent<MeshRenderer>();
    part.setColor({1, 0, 0, 1});
    // Another renderer of the same mesh and colour stays whole while its batch-mate fades.
    GameObject& other = GameObject::Create("Other");
    other.transform().setPosition({2, 0, 5});
    other.AddComponent<MeshFilter>().setMesh(PrimitiveType::Cube);
    other.AddComponent<MeshRenderer>().setColor({1, 0, 0, 1});
    struct Case {
        float alpha;
        int minRed, maxRed, minBlue, maxBlue, objects;
    };
    const Case cases[] = {
        {1.0f, 250, 255, 0, 0, 3}, {0.5f, 120, 135, 120, 135, 3}, {0.0f, 0, 0, 250, 255, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        part.alpha = c.alpha;
        draw(size);
        const glm::vec3 otherScreen = camera_->WorldToScreenPoint({2, 0, 4.5f});
        const glm::ivec3 centre = at(size.x / 2, size.y / 2);
        EXPECT_GE(centre.r, c.minRed);
        EXPECT_LE(centre.r, c.maxRed);
        EXPECT_GE(centre.b, c.minBlue) << "the wall behind shows through";
        EXPECT_LE(centre.b, c.maxBlue);
        EXPECT_EQ(renderer_->lastStats().objects, c.objects);
        EXPECT_GT(at(static_cast<int>(otherScreen.x), static_cast<int>(otherScreen.y)).r, 250);
        EXPECT_EQ(at(static_cast<int>(otherScreen.x), static_cast<int>(otherScreen.y)).b, 0);
    }
}

TEST_P(EffectsDrawing, FadingParticlesThinOutOverTheirLife) {
    const glm::ivec2 size{160, 120};
    GameObject& go = GameObject::Create("Burst");
    go.transform().setPosition({0, 0, 5});
    ParticleSystem& ps = go.AddComponent<ParticleSystem>();
    ps.playOnAwake = false;
    ps.startSpeed = 0.0f;
    ps.startSize = 1.0f;
    ps.startLifetime = 1.0f;
    ps.startColor = {0, 1, 0, 1};
    ps.emissionRate = 0.0f;
    ps.fadeOut = true;
    ps.Emit(1);
    draw(size);
    EXPECT_GT(at(size.x / 2, size.y / 2).g, 250) << "whole at birth";
    ps.Simulate(0.5f);
    draw(size);
    EXPECT_NEAR(at(size.x / 2, size.y / 2).g, 128, 3) << "half way through its life";
    ps.Simulate(0.45f);
    draw(size);
    EXPECT_LT(at(size.x / 2, size.y / 2).g, 16);
}

INSTANTIATE_TEST_SUITE_P(Contexts, EffectsDrawing, ::testing::Values(GlApi::Core33, GlApi::ES30),
                         testing_support::glApiName);
