// The game screen's HUD pieces laid out at several window shapes: every piece lies on the screen and
// no two pieces that can show at the same time cover each other (the health bar and its label, the
// Mission and pause buttons, the zombie counter, the mission clock, the radar, the on-screen joystick
// and fire button, the training panels). The clock shows only on timed levels and the training panels
// only on the first level, so those two may share room. The panels over the game (the briefing, pause,
// game over, level complete) fit on the screen whole, phones held upright included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/flow/settings.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/ui/minimap.hpp"
#include "platform/ui/ui.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

class HudLayout : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        game::GameSettings::setPath((dir() / "settings.json").string());
        std::string err;
        ASSERT_TRUE(SceneLoader::installBuildList("build.json", err)) << err;
    }
    void TearDown() override {
        game::GameSettings::setPath("");
        EngineTest::TearDown();
    }
};

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

} // namespace

TEST_F(HudLayout, PiecesStayOnScreenAndApartAtEveryWindowShape) {
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("GamePlay", &err)) << err;
    frames(2);
    struct Piece {
        std::string name;
        const GameObject* go;
    };
    std::vector<Piece> pieces;
    for (const char* path : {"HUD/GamePlayPanel/Mission", "HUD/GamePlayPanel/Pause", "HUD/HealthBar",
                             "HUD/HealthBar/Label", "HUD/ZombieCounter", "HUD/ClockPanel",
                             "HUD/Controls/Joystick", "HUD/Controls/Fire", "HUD/TutorialPanels/Step1"}) {
        const GameObject* go = GameObject::FindByPathIncludingInactive(path);
        ASSERT_NE(go, nullptr) << path;
        pieces.push_back({path, go});
    }
    // The radar travels with the chosen soldier: its frame is the parent of the map.
    const std::vector<MiniMap*> maps = FindObjectsOfType<MiniMap>();
    ASSERT_FALSE(maps.empty()) << "no radar on the game screen";
    pieces.push_back({"radar", maps.front()->transform().parent()
                                   ? &maps.front()->gameObject().transform().parent()->gameObject()
                                   : nullptr});
    ASSERT_NE(pieces.back().go, nullptr);
    auto neverTogether = [](const std::string& a, const std::string& b) {
        return (a == "HUD/ClockPanel" && b.rfind("HUD/TutorialPanels/", 0) == 0) ||
               (b == "HUD/ClockPanel" && a.rfind("HUD/TutorialPanels/", 0) == 0) ||
               a.rfind(b + "/", 0) == 0 || b.rfind(a + "/", 0) == 0; // a piece and its own part
    };
    for (glm::vec2 screen : {glm::vec2(1280, 720), glm::vec2(1920, 1080), glm::vec2(800, 600),
                             glm::vec2(1024, 768), glm::vec2(2560, 1080), glm::vec2(3840, 2160),
                             // phones at 390x844 CSS pixels, upright and sideways, at two pixel ratios
                             glm::vec2(780, 1688), glm::vec2(1170, 2532), glm::vec2(1688, 780)}) {
        SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
        std::vector<Rect> rects;
        for (const Piece& p : pieces) {
            const Rect r = UI::screenRectOf(*p.go->GetComponent<RectTransform>(), screen);
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= screen.x && r.y + r.height <= screen.y)
                << p.name << " leaves the screen";
            rects.push_back(r);
        }
        // The panels over the game (the briefing, pause, game over, level complete) fit on the screen
        // whole, with every button and text on them.
        for (const char* path :
             {"HUD/MissionPanel", "HUD/PausePanel", "HUD/GameOverPanel", "HUD/LevelCompletePanel"}) {
            const GameObject* panel = GameObject::FindByPathIncludingInactive(path);
            ASSERT_NE(panel, nullptr) << path;
            for (const Transform* part : panel->transform().children()) {
                const Rect r = UI::screenRectOf(*part->gameObject().GetComponent<RectTransform>(), screen);
                constexpr float e = 0.01f; // the full-screen shade meets the edges up to rounding
                EXPECT_TRUE(r.x >= -e && r.y >= -e && r.x + r.width <= screen.x + e &&
                            r.y + r.height <= screen.y + e)
                    << path << "/" << part->gameObject().name << " leaves the screen";
            }
        }
        for (size_t i = 0; i < pieces.size(); ++i)
            for (size_t j = i + 1; j < pieces.size(); ++j)
                if (!neverTogether(pieces[i].name, pieces[j].name)) {
                    EXPECT_FALSE(overlaps(rects[i], rects[j]))
                        << pieces[i].name << " overlaps " << pieces[j].name;
                }
    }
}
