#pragma once
// A drawing test's frame: a GL context of the test's kind (3.3 core or ES 3.0) on the private Xvfb, a
// forward renderer and a main camera; draw() renders the world into an off-screen frame and reads it
// back. Tests are skipped, with the reason, without a display server. With $DZ_SCREENSHOT_DIR set,
// save() writes a frame there as a PNG file for a person to look at.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/gl_context.hpp"
#include "platform/render/gl_renderer.hpp"
#include "platform/render/render.hpp"
#include "platform/render/render_settings.hpp"
#include "platform/render/virtual_display.hpp"
#include "platform/services/application.hpp"
#include "support/engine_fixture.hpp"

namespace testing_support {

using namespace engine;

inline std::string glApiName(const ::testing::TestParamInfo<GlApi>& info) {
    return info.param == GlApi::ES30 ? "ES30" : "Core33";
}

class FrameReadback : public EngineTest, public ::testing::WithParamInterface<GlApi> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string why;
        if (testing_support::VirtualDisplay::ensure(&why).empty())
            GTEST_SKIP() << "No display server for the drawing tests: " << why;
        surface_ = GlSurface::open(GetParam(), {64, 64}, &why);
        if (!surface_) GTEST_SKIP() << "No GL context of this kind on the virtual display: " << why;
        renderer_ = GlRenderer::create({}, &why);
        ASSERT_TRUE(renderer_) << why;
        RenderSettings::reset();
        makeCamera();
    }
    // A main camera of 40 degrees on black (again after World::reset()).
    void makeCamera() {
        GameObject& cam = GameObject::Create("Camera");
        camera_ = &cam.AddComponent<Camera>();
        camera_->isMain = true;
        camera_->fieldOfView = 40;
        camera_->backgroundColor = glm::vec4(0, 0, 0, 1);
    }
    void TearDown() override {
        RenderSettings::reset();
        renderer_.reset();
        frame_.reset();
        EngineTest::TearDown();
        surface_.reset();
    }

    std::vector<uint8_t> draw(glm::ivec2 size) {
        if (!frame_ || frame_->size() != size) frame_ = GlFrame::create(size);
        EXPECT_TRUE(frame_);
        if (!frame_) return {};
        Application::setScreenSize(size.x, size.y);
        renderer_->render(size, frame_->framebuffer());
        EXPECT_EQ(takeGlErrors(), "");
        size_ = size;
        return frame_->readPixels();
    }
    static int differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int threshold) {
        int n = 0;
        for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
            n += std::abs(a[i] - b[i]) > threshold || std::abs(a[i + 1] - b[i + 1]) > threshold ||
                 std::abs(a[i + 2] - b[i + 2]) > threshold;
        return n;
    }
    static int covered(const std::vector<uint8_t>& a) {
        int n = 0;
        for (size_t i = 0; i + 3 < a.size(); i += 4)
            n += a[i] + a[i + 1] + a[i + 2] > 12;
        return n;
    }
    void save(const std::vector<uint8_t>& pixels, const std::string& name) const {
        const char* dir = std::getenv("DZ_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        std::filesystem::create_directories(dir);
        // GL rows run bottom first; the PNG top first.
        const int stride = size_.x * 4;
        std::vector<uint8_t> flipped(pixels.size());
        for (int y = 0; y < size_.y; ++y)
            std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * stride, stride,
                        flipped.begin() + static_cast<std::ptrdiff_t>(size_.y - 1 - y) * stride);
        const std::string api = GetParam() == GlApi::ES30 ? "es30" : "core33";
        stbi_write_png((std::filesystem::path(dir) / (name + "_" + api + ".png")).c_str(), size_.x, size_.y,
                       4, flipped.data(), stride);
    }
    void lookAt(const glm::vec3& from, const glm::vec3& at) {
        camera_->transform().setPosition(from);
        camera_->transform().LookAt(at, {0, 1, 0});
    }
    void sunlight() {
        RenderSettings::current().ambientLight = glm::vec3(0.45f);
        GameObject& sun = GameObject::Create("Sun");
        sun.transform().setRotation(glm::quat(glm::radians(glm::vec3(50, 30, 0))));
        Light& l = sun.AddComponent<Light>();
        l.type = LightType::Directional;
        l.intensity = 0.9f;
    }

    std::unique_ptr<GlSurface> surface_;
    std::unique_ptr<GlFrame> frame_;
    std::unique_ptr<GlRenderer> renderer_;
    Camera* camera_ = nullptr;
    glm::ivec2 size_{0};
};

} // namespace testing_support
