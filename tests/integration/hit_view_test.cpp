// A hit as the player sees it, in a real window under a private Xvfb (software GL) and read back: the
// shipped soldier fires one shot at the shipped walker zombie in front of him, and the frame of the
// shot, drawn as the game draws it (the world, then the HUD), shows the muzzle flash, a tracer a few
// pixels wide, the spark at the wound and the HUD's hit marker there, and the blood burst follows; at
// 1280x720 and 800x600.
// Skipped, with the reason, without a display server.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "game/combat/shooting.hpp"
#include "platform/app/window_sdl.hpp"
#include "platform/app/window_ui_renderer.hpp"
#include "platform/core/paths.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/input/input.hpp"
#include "platform/render/gl_renderer.hpp"
#include "platform/render/gl_textures.hpp"
#include "platform/render/render.hpp"
#include "platform/render/render_settings.hpp"
#include "platform/render/virtual_display.hpp"
#include "platform/services/application.hpp"
#include "platform/ui/ui.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

#if defined(__SANITIZE_ADDRESS__)
// The GL driver, X and D-Bus libraries keep allocations to the end of the process.
extern "C" int __lsan_is_turned_off() {
    return testing_support::VirtualDisplay::asked() || testing_support::systemGraphicsUsed ? 1 : 0;
}
#endif

namespace {

// The HUD's piece `name` as the generator wrote it into the game scene.
nlohmann::json hudPiece(const std::string& name) {
    std::ifstream in(Paths::contentDir() + "/scenes/gameplay.json");
    const nlohmann::json doc = nlohmann::json::parse(in);
    for (const auto& o : doc["objects"])
        if (o.value("name", "") == "HUD")
            for (const auto& c : o["children"])
                if (c.value("name", "") == name) return c;
    return nullptr;
}

class HitView : public testing_support::EngineTest, public ::testing::WithParamInterface<glm::ivec2> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string why;
        if (testing_support::VirtualDisplay::ensure(&why).empty())
            GTEST_SKIP() << "No display server for the window: " << why;
        testing_support::systemGraphicsUsed = true;
        ::unsetenv("SDL_VIDEODRIVER");
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        Window::Options o;
        o.width = GetParam().x;
        o.height = GetParam().y;
        o.vsync = false;
        window_ = Window::open(o, &why);
        if (!window_) {
            SDL_Quit();
            GTEST_SKIP() << "no window can be made here: " << why;
        }
        ASSERT_TRUE(SceneLoader::installBuildList("build.json", why)) << why;
        renderer_ = GlRenderer::create({}, &why);
        ASSERT_TRUE(renderer_) << why;
        textures_ = std::make_unique<GlTextureCache>();
        ui_ = std::make_unique<UiRenderer>(*textures_, window_->uiFont());
        Application::setPlatform(RuntimePlatform::Desktop);
        Input::reset();
    }
    void TearDown() override {
        Input::reset();
        RenderSettings::reset();
        ui_.reset();
        renderer_.reset();
        EngineTest::TearDown(); // the world's objects go before the GL objects they name
        textures_.reset();
        if (window_) {
            window_.reset();
            SDL_Quit();
        }
    }

    // The world, then the HUD, as the windowed game draws a frame.
    void draw() {
        const glm::vec2 size = window_->size();
        Application::setScreenSize(static_cast<int>(size.x), static_cast<int>(size.y));
        window_->beginFrame();
        renderer_->render(glm::ivec2(size));
        ui_->draw(size);
        window_->endFrame(true);
    }
    // With DZ_SCREENSHOT_DIR set, the frame is kept there as a PNG for a person to look at.
    void keep(const std::string& name) const {
        const char* dir = std::getenv("DZ_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        const glm::ivec2 size = window_->lastFrameSize();
        const std::string path = std::string(dir) + "/" + name + "_" + std::to_string(size.x) + "x" +
                                 std::to_string(size.y) + ".png";
        stbi_write_png(path.c_str(), size.x, size.y, 4, window_->lastFrame().data(), size.x * 4);
    }
    glm::ivec3 at(int x, int y) const {
        const glm::ivec2 size = window_->lastFrameSize();
        x = std::clamp(x, 0, size.x - 1);
        y = std::clamp(y, 0, size.y - 1);
        const size_t i = (static_cast<size_t>(size.y - 1 - y) * static_cast<size_t>(size.x) + x) * 4;
        const auto& p = window_->lastFrame();
        return {p[i], p[i + 1], p[i + 2]};
    }
    // Pixels within `radius` of a screen point that pass `test`.
    int count(glm::vec2 centre, int radius, const std::function<bool(glm::ivec3)>& test) const {
        int n = 0;
        for (int y = -radius; y <= radius; ++y)
            for (int x = -radius; x <= radius; ++x)
                n += test(at(static_cast<int>(centre.x) + x, static_cast<int>(centre.y) + y));
        return n;
    }

    std::unique_ptr<Window> window_;
    std::unique_ptr<GlRenderer> renderer_;
    std::unique_ptr<GlTextureCache> textures_;
    std::unique_ptr<UiRenderer> ui_;
};

bool flashColour(glm::ivec3 c) {
    return c.r > 220 && c.g > 170;
}
bool bloodColour(glm::ivec3 c) {
    return c.r > 110 && c.g < 50 && c.b < 50;
}
bool markerColour(glm::ivec3 c) {
    return c.r > 235 && c.g > 235 && c.b > 235;
}

} // namespace

TEST_P(HitView, TheFrameOfAHitShowsFlashTracerBurstAndMarker) {
    // The ground, the sun, the soldier at the origin facing +Z, a walker 9 m ahead, the HUD's marker.
    GameObject& ground = GameObject::Create("Ground");
    ground.transform().setLocalScale({6, 1, 6});
    ground.AddComponent<MeshFilter>().setMesh(PrimitiveType::Plane);
    ground.AddComponent<MeshRenderer>().setColor({0.3f, 0.33f, 0.28f, 1});
    GameObject& sun = GameObject::Create("Sun");
    sun.transform().setEulerAngles({50, 30, 0});
    sun.AddComponent<Light>().type = LightType::Directional;
    RenderSettings::current().ambientLight = glm::vec3(0.35f);
    auto soldierPrefab = Prefab::load("prefabs/soldier1.json");
    auto zombiePrefab = Prefab::load("prefabs/zombie_walker.json");
    ASSERT_TRUE(soldierPrefab && zombiePrefab);
    GameObject* soldier = Instantiate(*soldierPrefab);
    ASSERT_TRUE(soldier);
    GameObject* zombie = Instantiate(*zombiePrefab, {0, 0, 9}, glm::quat(glm::vec3(0, glm::pi<float>(), 0)));
    ASSERT_TRUE(zombie);
    GameObject& hud = GameObject::Create("HUD");
    hud.AddComponent<Canvas>();
    auto& hudRect = hud.AddComponent<RectTransform>();
    hudRect.anchorMin = {0, 0};
    hudRect.anchorMax = {1, 1};
    hudRect.sizeDelta = {0, 0};
    const nlohmann::json markerDoc = hudPiece("HitMarker");
    ASSERT_FALSE(markerDoc.is_null()) << "the game scene has a hit marker";
    ASSERT_TRUE(Instantiate(Prefab{"HitMarker", markerDoc}, &hud.transform()));
    frames(12); // the gun is ready 0.15 s after it appears

    GameObject* muzzle = GameObject::Find(soldier->name + "/Muzzle");
    ASSERT_TRUE(muzzle);
    auto& gun = *muzzle->GetComponent<game::CompleteProject::PlayerShooting>();
    Camera* cam = Camera::main();
    ASSERT_TRUE(cam);
    draw();
    const glm::vec2 muzzleAt = glm::vec2(cam->WorldToScreenPoint(muzzle->transform().position()));
    const int flashRadius = window_->lastFrameSize().y / 24;
    EXPECT_LT(count(muzzleAt, flashRadius, flashColour), 10) << "no flash before the shot";

    Input::setButton("Fire1", true);
    frames(1);
    Input::setButton("Fire1", false);
    ASSERT_EQ(gun.zombieHits, 1) << "the shot struck the walker";
    const glm::vec3 wound = gun.shootHit.point;
    draw();
    keep("hit");
    const glm::vec2 woundAt = glm::vec2(cam->WorldToScreenPoint(wound));
    EXPECT_GT(count(muzzleAt, flashRadius, flashColour), flashRadius * flashRadius) << "the muzzle flash";
    EXPECT_GT(count(woundAt, 8, flashColour), 20) << "the spark at the wound";
    EXPECT_GT(count(woundAt, 30, markerColour), 60) << "the hit marker at the wound";
    // The tracer, seen from behind the soldier, climbs the screen from over his head to the wound: on
    // the rows between, a band at least three pixels wide.
    int rows = 0;
    for (int y = static_cast<int>(woundAt.y) - 40; y < static_cast<int>(woundAt.y) - 10; ++y) {
        int across = 0, marker = 0;
        for (int dx = -12; dx <= 12; ++dx) {
            across += flashColour(at(static_cast<int>(woundAt.x) + dx, y));
            marker += markerColour(at(static_cast<int>(woundAt.x) + dx, y));
        }
        if (across == 0 || marker > 0) continue; // behind the soldier's head, or under the marker
        ++rows;
        EXPECT_GE(across, 3) << "row " << y;
        EXPECT_LE(across, 14) << "row " << y;
    }
    EXPECT_GE(rows, 8) << "the tracer shows over the soldier's head";
    // The blood flies out of the wound as the spark dies.
    frames(4);
    draw();
    keep("hit_blood");
    EXPECT_GT(count(woundAt, 30, bloodColour), 15) << "the blood burst at the wound";
    // A quarter of a second on, the tracer, the flash and the marker are gone.
    frames(16);
    draw();
    EXPECT_LT(count(muzzleAt, flashRadius, flashColour), 10);
    EXPECT_EQ(count(woundAt, 30, markerColour), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HitView, ::testing::Values(glm::ivec2(1280, 720), glm::ivec2(800, 600)),
                         [](const ::testing::TestParamInfo<glm::ivec2>& info) {
                             return std::to_string(info.param.x) + "x" + std::to_string(info.param.y);
                         });
