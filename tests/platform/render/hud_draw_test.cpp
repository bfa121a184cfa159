// The HUD's drawing in a real window with a GL context (SDL's offscreen driver, no display server
// needed), read back pixel by pixel: a filled bar shows as much as its fill amount, a mini-map icon
// shows at its marker and is gone on the frame its icon is removed (a zombie's death), and the
// on-screen controls are left out on a desktop unless asked for. Skipped where no window can be made.
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/window_sdl.hpp"
#include "platform/app/window_ui_renderer.hpp"
#include "platform/core/game_object.hpp"
#include "platform/input/controls.hpp"
#include "platform/render/gl_textures.hpp"
#include "platform/services/application.hpp"
#include "platform/ui/minimap.hpp"
#include "platform/ui/ui.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

class HudDraw : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        testing_support::systemGraphicsUsed = true; // a real window and GL context
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        Window::Options o;
        o.width = 640;
        o.height = 360;
        o.vsync = false;
        std::string error;
        window_ = Window::open(o, &error);
        if (!window_) {
            SDL_Quit();
            GTEST_SKIP() << "no window can be made here: " << error;
        }
        textures_ = std::make_unique<GlTextureCache>();
        ui_ = std::make_unique<UiRenderer>(*textures_, window_->uiFont());
        Application::setPlatform(RuntimePlatform::Desktop);
        GameObject& canvas = GameObject::Create("HUD");
        canvas.AddComponent<Canvas>();
        auto& rt = canvas.AddComponent<RectTransform>();
        rt.anchorMin = {0, 0};
        rt.anchorMax = {1, 1};
        rt.sizeDelta = {0, 0};
        canvas_ = &canvas;
    }
    void TearDown() override {
        Controls::settings() = ControlsSettings();
        ui_.reset();
        EngineTest::TearDown(); // the world's objects go before the GL objects they name
        textures_.reset();
        if (window_) {
            window_.reset();
            SDL_Quit();
        }
    }

    // A UI object under the canvas: `size` units at `at` from the canvas's centre.
    GameObject& widget(const char* name, glm::vec2 size, glm::vec2 at) {
        GameObject& go = GameObject::Create(name);
        go.transform().SetParent(&canvas_->transform(), false);
        auto& rt = go.AddComponent<RectTransform>();
        rt.sizeDelta = size;
        rt.anchoredPosition = at;
        return go;
    }
    Rect rectOf(const GameObject& go) const {
        return UI::screenRectOf(*go.GetComponent<RectTransform>(), window_->size());
    }

    // Draws the UI once and keeps the frame (RGBA, top row first).
    void draw() {
        window_->beginFrame();
        ui_->draw(window_->size());
        window_->endFrame(true);
    }
    // The pixel at a screen point (origin bottom-left).
    glm::ivec3 at(int x, int y) const {
        const glm::ivec2 size = window_->lastFrameSize();
        const size_t i = (static_cast<size_t>(size.y - 1 - y) * static_cast<size_t>(size.x) + x) * 4;
        const auto& p = window_->lastFrame();
        return {p[i], p[i + 1], p[i + 2]};
    }
    // Pixels in the rect that are not the black background.
    int litIn(const Rect& r) const {
        int n = 0;
        for (int y = static_cast<int>(r.y) + 1; y < static_cast<int>(r.y + r.height) - 1; ++y)
            for (int x = static_cast<int>(r.x) + 1; x < static_cast<int>(r.x + r.width) - 1; ++x)
                n += at(x, y) != glm::ivec3(0);
        return n;
    }

    std::unique_ptr<Window> window_;
    std::unique_ptr<GlTextureCache> textures_;
    std::unique_ptr<UiRenderer> ui_;
    GameObject* canvas_ = nullptr;
};

TEST_F(HudDraw, AFilledBarShowsAsMuchAsItsFillAmount) {
    GameObject& bar = widget("Health", {600, 60}, {0, 0});
    Image& fill = bar.AddComponent<Image>();
    fill.color = {1, 0, 0, 1};
    fill.type = ImageType::Filled;
    fill.fillMethod = FillMethod::Horizontal;
    const Rect r = rectOf(bar);
    const int row = static_cast<int>(r.y + r.height / 2);
    for (float amount : {1.0f, 0.75f, 0.5f, 0.2f, 0.0f}) {
        SCOPED_TRACE(amount);
        fill.fillAmount = amount;
        draw();
        int red = 0;
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
            red += at(x, row).r > 200;
        EXPECT_NEAR(red, amount * r.width, 2.0f);
        // It fills from the left edge.
        if (amount > 0) {
            EXPECT_GT(at(static_cast<int>(r.x) + 2, row).r, 200);
        }
    }
}

TEST_F(HudDraw, AMiniMapIconShowsAtItsMarkerAndIsGoneOnTheFrameItIsRemoved) {
    GameObject& mapObject = widget("Map", {300, 300}, {0, 0});
    MiniMap& map = mapObject.AddComponent<MiniMap>();
    map.worldSize = 100; // 300 units for 100 m
    GameObject& zombie = GameObject::Create("Zombie");
    zombie.transform().setPosition({20, 0, 0}); // 20 m east: right of the centre
    MiniMapMarker& marker = zombie.AddComponent<MiniMapMarker>();
    marker.color = {0, 1, 0, 1};
    marker.size = 30;
    const Rect r = rectOf(mapObject);
    const glm::vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
    const int iconX = static_cast<int>(centre.x + r.width * 0.2f), iconY = static_cast<int>(centre.y);
    draw();
    EXPECT_GT(at(iconX, iconY).g, 200) << "the icon is drawn 20 m right of the centre";
    EXPECT_EQ(at(static_cast<int>(centre.x - r.width * 0.2f), iconY), glm::ivec3(0)) << "and not on the left";
    marker.RemoveIcon();
    draw();
    EXPECT_EQ(litIn(r), 0) << "the removed icon is still drawn";
}

TEST_F(HudDraw, OnScreenControlsShowOnADesktopOnlyWhenAskedFor) {
    GameObject& stick = widget("Joystick", {200, 200}, {-300, 0});
    stick.AddComponent<Joystick>();
    GameObject& fire = widget("Fire", {160, 160}, {300, 0});
    fire.AddComponent<FireButton>();
    struct Case {
        const char* what;
        RuntimePlatform platform;
        bool showOnDesktop;
        bool shown;
    };
    const Case cases[] = {
        {"desktop with a mouse", RuntimePlatform::Desktop, false, false},
        {"desktop, asked for", RuntimePlatform::Desktop, true, true},
        {"phone", RuntimePlatform::Android, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Application::setPlatform(c.platform);
        Controls::settings().showOnDesktop = c.showOnDesktop;
        draw();
        EXPECT_EQ(litIn(rectOf(stick)) > 0, c.shown);
        EXPECT_EQ(litIn(rectOf(fire)) > 0, c.shown);
    }
}

// A text far longer than a screen shows (2,000,000 characters) is laid out once and drawn from its
// first Text::kMaxDrawnBytes: later frames lay out nothing until the text, its size or its rect
// change, and a frame's vertices are as many as a screenful of text needs, whatever its length.
TEST_F(HudDraw, AHugeTextIsLaidOutOncePerChangeAndDrawnOnlyAsFarAsItCanBeShown) {
    GameObject& title = widget("Title", {600, 80}, {0, 0});
    Text& text = title.AddComponent<Text>();
    text.color = {1, 1, 1, 1};
    text.fontSize = 24;
    auto frame = [&] {
        window_->beginFrame();
        ui_->draw(window_->size());
        const int vertices = ImGui::GetBackgroundDrawList()->VtxBuffer.Size;
        window_->endFrame(false);
        return std::pair{ui_->lastStats().textLayouts, vertices};
    };
    text.text = std::string(Text::kMaxDrawnBytes, 'w');
    const auto [firstLayouts, screenful] = frame();
    EXPECT_EQ(firstLayouts, 1);

    std::string huge;
    for (int i = 0; huge.size() < 2000000; ++i)
        huge += "promo " + std::to_string(i) + " ";
    text.text = huge;
    EXPECT_EQ(frame().first, 1) << "a change is laid out";
    for (int i = 0; i < 3; ++i) {
        const auto [layouts, vertices] = frame();
        EXPECT_EQ(layouts, 0) << "an unchanged text was laid out again";
        EXPECT_LE(vertices, screenful + 64);
    }
    text.text.back() = 'x'; // past the drawn part: what is shown stays the same
    EXPECT_EQ(frame().first, 0);
    text.text[10] = 'x';
    EXPECT_EQ(frame().first, 1);
    text.fontSize = 30;
    EXPECT_EQ(frame().first, 1);
    title.GetComponent<RectTransform>()->sizeDelta = {500, 80};
    EXPECT_EQ(frame().first, 1);
    EXPECT_EQ(frame().first, 0);
}

} // namespace
