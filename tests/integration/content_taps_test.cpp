// Every button a player can see on the shipped screens can be tapped at its centre: no panel, label
// or other canvas of the real content sits on top of it and takes the tap.
#include <gtest/gtest.h>

#include "platform/core/scene.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/ui/ui.hpp"
#include "support/briefings_seen.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

class ContentTaps : public testing_support::EngineTest {};

TEST_F(ContentTaps, EveryPressableButtonIsReachableAtItsCentre) {
    testing_support::markBriefingsSeen(); // the game screen in play, not its first-play briefing
    std::string err;
    ASSERT_TRUE(SceneLoader::installBuildList("build.json", err)) << err;
    const glm::vec2 screen{1280, 720};
    for (const std::string& name : SceneManager::buildList()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SceneManager::LoadSceneNow(name, &err)) << err;
        frames(2); // first-frame set-up (locks, panels, character) has run
        int checked = 0;
        for (Button* b : FindObjectsOfType<Button>()) {
            if (!b->canBePressed() || !UI::screenRectOf(*b->GetComponent<RectTransform>(), screen).width)
                continue;
            // Only buttons on a canvas that draws are visible to a player.
            const Rect r = UI::screenRectOf(*b->GetComponent<RectTransform>(), screen);
            const glm::vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
            Button* hit = UI::buttonAt(centre, screen);
            bool drawn = false;
            for (Canvas* c : UI::drawOrder())
                drawn = drawn || b->transform().IsChildOf(c->transform());
            if (!drawn) continue;
            EXPECT_EQ(hit, b) << b->gameObject().path() << " is covered by "
                              << (hit ? hit->gameObject().path() : std::string("a non-button target"));
            ++checked;
        }
        if (name != "Splash" && name != "LoadingScene") {
            EXPECT_GT(checked, 0);
        }
    }
}

} // namespace
