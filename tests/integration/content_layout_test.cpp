// The shipped screens laid out at several window shapes: every button a player can reach lies on the
// screen, clear of the banner strips at the top and the bottom, apart from every other button, and
// wholly its own (a tap anywhere on it reaches it). The game scene is checked with each of its panels
// up, and the settings panel over the menu and over the pause panel. Both runs serve the content from
// a feed server on loopback: the first answers every feed download with an error, the second serves
// the promotion feed, so the promotion icon shows its game and the cross promotion is checked on show
// over every screen that has the ad controller.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "ads/mediation/merrow_sdk.hpp"
#include "ads/promo/cross_promo.hpp"
#include "ads/promo/promo_banner.hpp"
#include "apps/feed-server/feed_server.hpp"
#include "game/flow/game_manager.hpp"
#include "game/flow/settings.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/world.hpp"
#include "platform/data/assets.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/net/web_request.hpp"
#include "platform/ui/navigation.hpp"
#include "platform/ui/ui.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

constexpr float kBannerUnits = 50.0f; // the banner's height in 1280x720 units (see AdOverlay)

namespace fs = std::filesystem;

class ContentLayout : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        savedContent_ = Paths::contentDir();
        game::GameSettings::setPath((dir() / "settings.json").string());
        std::string err;
        ASSERT_TRUE(SceneLoader::installBuildList("build.json", err)) << err;
    }
    void TearDown() override {
        // Ending the coroutines drops their downloads; the server stops once none is left.
        Engine::resetForTests();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (Http::inFlight() > 0 && std::chrono::steady_clock::now() < end) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        server_.reset();
        Paths::setContentDir(savedContent_);
        game::GameSettings::setPath("");
        EngineTest::TearDown();
    }

    // Runs the game off a copy of the shipped content served by the feed server on a free loopback
    // port, its feed addresses moved to that port (the shipped ones name the port scripts/play uses,
    // where another run of the game may be serving). Without `feeds` every download gets a 503, so
    // no promotion ever shows.
    void serveContent(bool feeds) {
        const fs::path shipped = Paths::contentDir();
        const fs::path copy = dir() / "content";
        fs::create_directories(copy);
        tools::FeedServerOptions o;
        o.root = copy.string();
        server_ = std::make_unique<tools::FeedServer>(o);
        std::string err;
        ASSERT_TRUE(server_->start(&err)) << err;
        const std::string from = "http://127.0.0.1:8765", to = server_->baseUrl();
        size_t moved = 0;
        for (const auto& e : fs::recursive_directory_iterator(shipped)) {
            const fs::path target = copy / fs::relative(e.path(), shipped);
            if (e.is_directory()) {
                fs::create_directories(target);
                continue;
            }
            const std::string ext = e.path().extension().string();
            if (ext != ".json" && ext != ".xml") {
                fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing);
                continue;
            }
            std::stringstream in;
            in << std::ifstream(e.path(), std::ios::binary).rdbuf();
            std::string text = in.str();
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
                text.replace(at, from.size(), to);
                ++moved;
            }
            std::ofstream(target, std::ios::binary) << text;
        }
        ASSERT_GT(moved, 0u) << "no feed address in the shipped content";
        if (!feeds) server_->setFault({tools::FaultKind::Status, 503});
        Paths::setContentDir(copy.string());
        ASSERT_TRUE(SceneLoader::installBuildList("build.json", err)) << err;
    }

    // Frames in real time until the promotions have what they fetch: no download under way, every
    // active promotion tile showing its game, and the cross promotion (where the ad controller is up)
    // ready to show or on show.
    bool waitForPromotions() {
        const auto arrived = [] {
            if (Http::inFlight() > 0) return false;
            for (const ads::PromoTile* t : FindObjectsOfType<ads::PromoTile>())
                if (!t->isShown()) return false;
            const ads::MerrowSdk* sdk = ads::MerrowSdk::Instance();
            if (!sdk || !sdk->crossPromo) return true;
            const ads::CrossPromoState st = sdk->crossPromo->state();
            return st == ads::CrossPromoState::Ready || st == ads::CrossPromoState::Shown;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30); // bounds a failure only
        while (!arrived()) {
            if (std::chrono::steady_clock::now() > end) return false;
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    void checkShippedScreens(bool promotions);

    std::unique_ptr<tools::FeedServer> server_;

private:
    std::string savedContent_;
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
        // A phone held upright draws each button about as large as held sideways, not shrunk to fit
        // the sideways layout's width.
        if (screen.y > screen.x) {
            const Rect side = UI::screenRectOf(*rt, {screen.y, screen.x});
            EXPECT_GE(r.height, 0.9f * side.height) << name << " is smaller upright than sideways";
        }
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
    {780, 1688},  // a phone held upright: 390x844 CSS pixels at 2 device pixels each
    {1170, 2532}, // the same at 3
    {720, 1600},  // 360x800 at 2, upright
    {1688, 780},  // 390x844 held sideways
};

} // namespace

// Every screen state in turn; with `promotions`, after the promotions have arrived, and then once
// more with the cross promotion on show over it (from the main menu on, where the ad controller is),
// closed by Escape.
void ContentLayout::checkShippedScreens(bool promotions) {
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
    int underPromo = 0;
    for (const State& s : states) {
        std::string err;
        ASSERT_TRUE(SceneManager::LoadSceneNow(s.scene, &err)) << err;
        frames(2); // first-frame set-up (locks, panels, character)
        s.setUp();
        frames(3);
        const std::string what = s.what + std::string(promotions ? " with the promotions loaded" : "");
        if (promotions) {
            ASSERT_TRUE(waitForPromotions()) << what << ": the promotions did not arrive";
        }
        for (glm::vec2 screen : kScreens) {
            const int n = checkScreen(what, screen);
            if (std::string(s.scene) != "Splash" && std::string(s.scene) != "LoadingScene") {
                EXPECT_GT(n, 0) << what << ": no button on show";
            }
        }
        ads::MerrowSdk* sdk = ads::MerrowSdk::Instance();
        if (!promotions || !sdk) continue;
        ASSERT_TRUE(sdk->crossPromo) << "the ad controller made no cross promotion";
        ads::CrossPromo& cp = *sdk->crossPromo;
        if (cp.state() != ads::CrossPromoState::Shown) cp.showTovikAds();
        ASSERT_EQ(cp.state(), ads::CrossPromoState::Shown) << s.what;
        frames(1);
        for (glm::vec2 screen : kScreens)
            EXPECT_GE(checkScreen(std::string(s.what) + " under the cross promotion", screen), 2)
                << s.what << ": the cross promotion's Follow and Close are not both on show";
        ++underPromo;
        // The keys: the focus comes to Follow, Escape presses Close.
        const glm::vec2 screen = kScreens.front();
        UiNavigation::placeFocus(screen);
        Button* focus = UiNavigation::focused(screen);
        EXPECT_EQ(focus ? focus->gameObject().path() : "nothing", cp.gameObject().path() + "/Follow");
        EXPECT_EQ(UiNavigation::back(screen), UiNavigation::Outcome::Pressed);
        ASSERT_NE(cp.state(), ads::CrossPromoState::Shown)
            << s.what << ": Escape left the cross promotion up";
        ASSERT_TRUE(waitForPromotions()) << s.what << ": the next cross promotion did not arrive";
    }
    if (promotions) {
        EXPECT_GT(underPromo, 0) << "the cross promotion was never on show";
    }
}

TEST_F(ContentLayout, EveryScreenKeepsItsButtonsApartOnScreenAndClearOfTheBanner) {
    serveContent(false);
    if (HasFatalFailure()) return;
    checkShippedScreens(false);
}

// The promotions fetched from a real feed server: the icon on the main menu shows its game, and the
// cross promotion's controls over every screen are their own and clear of the banner.
TEST_F(ContentLayout, ScreensWithThePromotionsOnShowKeepTheirButtonsApartAndClearOfTheBanner) {
    serveContent(true);
    if (HasFatalFailure()) return;
    checkShippedScreens(true);
}

// The promotion banner, placed in no shipped screen, keeps its tap target clear of the ad banner on
// its own.
TEST_F(ContentLayout, PromotionBannerOnShowStaysClearOfTheAdBanner) {
    serveContent(true);
    if (HasFatalFailure()) return;
    SceneManager::registerScene("PromotionBannerAlone", [](Scene&, std::string& error) {
        auto prefab = Prefab::load("prefabs/promo_banner.json");
        if (!prefab || !Instantiate(*prefab)) {
            error = "prefabs/promo_banner.json did not load";
            return false;
        }
        return true;
    });
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow("PromotionBannerAlone", &err)) << err;
    ASSERT_TRUE(waitForPromotions()) << "the promotion banner did not show its game";
    for (glm::vec2 screen : kScreens)
        EXPECT_EQ(checkScreen("promotion banner", screen), 1);
}
