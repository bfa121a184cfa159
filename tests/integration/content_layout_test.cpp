// The shipped screens laid out at several window shapes: every button a player can reach lies on the
// screen, clear of the banner strips at the top and the bottom, apart from every other button, and
// wholly its own (a tap anywhere on it reaches it). The game scene is checked with each of its panels
// up, and the settings panel over the menu and over the pause panel.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "game/flow/game_manager.hpp"
#include "game/flow/settings.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/ui/navigation.hpp"
#include "platform/ui/ui.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

constexpr float kBannerUnits = 50.0f; // the banner's height in 1280x720 units (see AdOverlay)

class ContentLayout : public testing_support::EngineTest {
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

bool fullScreen(const GameObject& go, glm::vec2 screen) {
    const auto* rt = go.GetComponent<RectTransform>();
    if (!rt) return false;
    const Rect r = UI::screenRectOf(*rt, screen);
    return r.x <= 0.5f && r.y <= 0.5f && r.x + r.width >= screen.x - 0.5f &&
           r.y + r.height >= screen.y - 0.5f;
}

// Whether what took the tap at `hit` belongs to a modal panel over `b`: a panel above it with a
// full-screen shade of its own, not containing `b`.
bool behindModal(GameObject& hit, const Button& b, glm::vec2 screen) {
    for (GameObject* a = &hit; a; a = a->parentObject()) {
        if (b.transform().IsChildOf(a->transform())) return false;
        const auto isShade = [&](const GameObject& go) {
            const Graphic* g = go.GetComponent<Graphic>();
            return go.activeInHierarchy() && g && g->raycastTarget && fullScreen(go, screen);
        };
        if (isShade(*a)) return true;
        for (Transform* c : a->transform().children())
            if (isShade(c->gameObject())) return true;
    }
    return false;
}

// Checks the screen as it stands; returns how many buttons were reachable.
int checkScreen(const std::string& what, glm::vec2 screen) {
    SCOPED_TRACE(what + " at " + std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
    const float unit = std::sqrt(screen.x / 1280.0f * (screen.y / 720.0f));
    const Rect bottom{0, 0, screen.x, kBannerUnits * unit};
    const Rect top{0, screen.y - kBannerUnits * unit, screen.x, kBannerUnits * unit};
    std::vector<std::pair<Button*, Rect>> shown;
    for (Button* b : FindObjectsOfType<Button>()) {
        bool drawn = false;
        for (Canvas* c : UI::drawOrder())
            drawn = drawn || b->transform().IsChildOf(c->transform());
        const auto* rt = b->GetComponent<RectTransform>();
        if (!drawn || !rt) continue;
        const Rect r = UI::screenRectOf(*rt, screen);
        const glm::vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
        GameObject* hit = UI::targetAt(centre, screen);
        if (!hit) continue;
        // Behind a modal panel (a full-screen shade above it): not on show now.
        if (UI::buttonFor(*hit) != b && behindModal(*hit, *b, screen)) continue;
        const std::string name = b->gameObject().path();
        EXPECT_EQ(UI::buttonFor(*hit), b) << name << " is covered at its centre by " << hit->path();
        // Every part of it is its own: the corners too.
        const float in = 2.0f;
        for (glm::vec2 p :
             {glm::vec2(r.x + in, r.y + in), glm::vec2(r.x + r.width - in, r.y + in),
              glm::vec2(r.x + in, r.y + r.height - in), glm::vec2(r.x + r.width - in, r.y + r.height - in)}) {
            GameObject* at = UI::targetAt(p, screen);
            EXPECT_TRUE(at && UI::buttonFor(*at) == b)
                << name << " is covered near a corner by " << (at ? at->path() : std::string("nothing"));
        }
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= screen.x && r.y + r.height <= screen.y)
            << name << " leaves the screen";
        EXPECT_FALSE(overlaps(r, bottom)) << name << " is under the bottom banner";
        EXPECT_FALSE(overlaps(r, top)) << name << " is under the top banner";
        shown.push_back({b, r});
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(overlaps(shown[i].second, shown[j].second))
                << shown[i].first->gameObject().path() << " overlaps " << shown[j].first->gameObject().path();
    return static_cast<int>(shown.size());
}

const std::vector<glm::vec2> kScreens = {
    {1280, 720},  // 16:9
    {1920, 1080}, // 16:9, larger
    {800, 600},   // 4:3
    {1024, 768},  // 4:3
    {2560, 1080}, // 21:9
    {3840, 2160}, // 4K
};

} // namespace

TEST_F(ContentLayout, EveryScreenKeepsItsButtonsApartOnScreenAndClearOfTheBanner) {
    // Screen states: the scene's name, then what is done on it before the check.
    struct State {
        const char* scene;
        const char* what;
        std::function<void()> setUp;
    };
    auto press = [](const char* path) {
        return [path] { ASSERT_EQ(UI::press(path), UI::PressResult::Pressed) << path; };
    };
    const std::vector<State> states = {
        {"PrivacyPolicy", "consent", [] {}},
        {"Splash", "splash", [] {}},
        {"MainMenu", "main menu", [] {}},
        {"MainMenu", "main menu settings", press("MainMenu/SettingsButton")},
        {"CharacterSelection", "character selection", [] {}},
        {"CharacterSelection", "locked character", press("Selection/Next")},
        {"LevelSelection", "level map", [] {}},
        {"LoadingScene", "loading", [] {}},
        {"GamePlay", "game", [] {}},
        {"GamePlay", "pause", press("HUD/GamePlayPanel/Pause")},
        {"GamePlay", "pause settings",
         [] {
             ASSERT_EQ(UI::press("HUD/GamePlayPanel/Pause"), UI::PressResult::Pressed);
             ASSERT_EQ(UI::press("HUD/PausePanel/Settings"), UI::PressResult::Pressed);
         }},
        {"GamePlay", "briefing", press("HUD/GamePlayPanel/Mission")},
        {"GamePlay", "game over", [] { game::GameManager::Instance->GameOver(); }},
        {"GamePlay", "level complete", [] { game::GameManager::Instance->LevelComplete(); }},
    };
    for (const State& s : states) {
        std::string err;
        ASSERT_TRUE(SceneManager::LoadSceneNow(s.scene, &err)) << err;
        frames(2); // first-frame set-up (locks, panels, character)
        s.setUp();
        frames(3);
        for (glm::vec2 screen : kScreens) {
            const int n = checkScreen(s.what, screen);
            if (std::string(s.scene) != "Splash" && std::string(s.scene) != "LoadingScene") {
                EXPECT_GT(n, 0) << s.what << ": no button on show";
            }
        }
    }
}
