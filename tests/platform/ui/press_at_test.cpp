// Taps by screen point: which button is on top, which are passed over, and how canvases scale.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/ui.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

constexpr glm::vec2 kScreen{1280.0f, 720.0f};

class PressAt : public testing_support::EngineTest {
protected:
    GameObject& canvas(const std::string& name, int sortingOrder, GameObject* parent = nullptr) {
        GameObject& go = GameObject::Create(name, parent);
        go.AddComponent<Canvas>().sortingOrder = sortingOrder;
        auto& rt = go.AddComponent<RectTransform>();
        rt.anchorMin = {0, 0};
        rt.anchorMax = {1, 1};
        rt.sizeDelta = {0, 0};
        return go;
    }
    // A button of `size` whose centre sits `offset` from the parent's centre; counts its clicks.
    Button& button(const std::string& name, GameObject& parent, glm::vec2 size, glm::vec2 offset = {0, 0}) {
        GameObject& go = GameObject::Create(name, &parent);
        auto& rt = go.AddComponent<RectTransform>();
        rt.sizeDelta = size;
        rt.anchoredPosition = offset;
        auto& b = go.AddComponent<Button>();
        b.onClick.AddListener([this, name] { clicks += name + ";"; });
        return b;
    }
    static std::string hitName(glm::vec2 p, glm::vec2 screen = kScreen) {
        Button* b = UI::buttonAt(p, screen);
        return b ? b->gameObject().name : "";
    }
    std::string clicks;
};

TEST_F(PressAt, TopMostButtonWinsAcrossCanvasesSiblingsAndChildren) {
    // Created first but sorted above the menu.
    GameObject& popup = canvas("Popup", 5);
    button("Ok", popup, {200, 100});
    GameObject& menu = canvas("Menu", 0);
    Button& back = button("Back", menu, {1280, 720});
    button("Early", menu, {300, 300}, {-400, 0});
    button("Late", menu, {300, 300}, {-300, 0});
    button("Child", back.gameObject(), {50, 50}, {500, 300});

    EXPECT_EQ(hitName({640, 360}), "Ok");
    EXPECT_EQ(hitName({640, 200}), "Back");
    EXPECT_EQ(hitName({100, 360}), "Early");  // only Early reaches x=100
    EXPECT_EQ(hitName({300, 360}), "Late");   // both cover it: the later sibling is above
    EXPECT_EQ(hitName({1140, 660}), "Child"); // the child is drawn above its parent
    EXPECT_EQ(hitName({-5, 360}), "");        // off the screen

    // A nested canvas draws as its own entry by its sorting order, above a later sibling of the parent.
    GameObject& nested = canvas("Nested", 10, &menu);
    button("Inner", nested, {100, 100}, {400, -200});
    button("Sibling", menu, {100, 100}, {400, -200});
    EXPECT_EQ(hitName({1040, 160}), "Inner");
    nested.GetComponent<Canvas>()->sortingOrder = -1;
    EXPECT_EQ(hitName({1040, 160}), "Sibling");
}

// A button on top that cannot be pressed still takes the tap when it is a tap target (a locked
// button does not let the tap fall through to what lies underneath); one that is not a target any
// more (gone, or under a group or canvas that lets taps through) leaves the tap to the button below.
TEST_F(PressAt, TopTargetTakesTheTapEvenWhenItCannotBePressed) {
    struct Case {
        const char* what;
        std::function<void(Button& top, GameObject& group, GameObject& topCanvas)> block;
        const char* expected; // "" for no press at all
    };
    const Case cases[] = {
        {"not interactable", [](Button& b, GameObject&, GameObject&) { b.interactable = false; }, ""},
        {"disabled, with a picture",
         [](Button& b, GameObject&, GameObject&) {
             b.gameObject().AddComponent<Image>();
             b.setEnabled(false);
         },
         ""},
        {"disabled, no picture", [](Button& b, GameObject&, GameObject&) { b.setEnabled(false); }, "Under"},
        {"inactive", [](Button& b, GameObject&, GameObject&) { b.gameObject().SetActive(false); }, "Under"},
        {"group not interactable",
         [](Button&, GameObject& g, GameObject&) { g.GetComponent<CanvasGroup>()->interactable = false; },
         ""},
        {"group lets raycasts through",
         [](Button&, GameObject& g, GameObject&) { g.GetComponent<CanvasGroup>()->blocksRaycasts = false; },
         "Under"},
        {"canvas disabled",
         [](Button&, GameObject&, GameObject& c) { c.GetComponent<Canvas>()->setEnabled(false); }, "Under"},
        {"canvas inactive", [](Button&, GameObject&, GameObject& c) { c.SetActive(false); }, "Under"},
        {"a panel picture above the button",
         [](Button&, GameObject& g, GameObject&) {
             GameObject& panel = GameObject::Create("Panel", &g);
             auto& rt = panel.AddComponent<RectTransform>();
             rt.anchorMin = {0, 0};
             rt.anchorMax = {1, 1};
             rt.sizeDelta = {0, 0};
             panel.AddComponent<Image>();
         },
         ""},
        {"the button's own label",
         [](Button& b, GameObject&, GameObject&) {
             GameObject& label = GameObject::Create("Label", &b.gameObject());
             label.AddComponent<RectTransform>();
             label.AddComponent<Text>();
         },
         "Top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::resetForTests();
        GameObject& below = canvas("Below", 0);
        button("Under", below, {400, 400});
        GameObject& above = canvas("Above", 1);
        GameObject& group = GameObject::Create("Group", &above);
        auto& groupRt = group.AddComponent<RectTransform>();
        groupRt.anchorMin = {0, 0};
        groupRt.anchorMax = {1, 1};
        groupRt.sizeDelta = {0, 0};
        group.AddComponent<CanvasGroup>();
        Button& top = button("Top", group, {200, 200});
        ASSERT_EQ(hitName({640, 360}), "Top");
        c.block(top, group, above);
        EXPECT_EQ(hitName({640, 360}), c.expected);
    }
}

TEST_F(PressAt, PressInvokesTheButtonUnderThePointOnly) {
    GameObject& menu = canvas("Menu", 0);
    button("Play", menu, {320, 96}, {0, -60});
    const UI::PointHit hit = UI::pressAt({640, 300}, kScreen);
    EXPECT_EQ(hit.result, UI::PressResult::Pressed);
    ASSERT_TRUE(hit.button);
    EXPECT_EQ(hit.button->gameObject().name, "Play");
    EXPECT_EQ(clicks, "Play;");

    const UI::PointHit miss = UI::pressAt({640, 600}, kScreen);
    EXPECT_EQ(miss.result, UI::PressResult::NotFound);
    EXPECT_FALSE(miss.button);
    EXPECT_EQ(clicks, "Play;");
}

TEST_F(PressAt, CanvasScalesUniformlyFromItsReferenceResolution) {
    GameObject& menu = canvas("Menu", 0);
    Button& play = button("Play", menu, {100, 100}, {100, 0});
    const auto* rt = play.gameObject().GetComponent<RectTransform>();
    const auto* stretched = menu.GetComponent<RectTransform>();
    struct Case {
        glm::vec2 screen;
        float scale;
    };
    // Wider than 16:9: the geometric mean of the ratios; narrower (4:3, a phone held upright): the
    // width's ratio, so the layout's whole width stays on the screen.
    for (const Case& c :
         {Case{{1280, 720}, 1.0f}, Case{{2560, 1440}, 2.0f}, Case{{2560, 720}, std::sqrt(2.0f)},
          Case{{640, 720}, 0.5f}, Case{{1280, 1440}, 1.0f}, Case{{390, 844}, 390.0f / 1280},
          Case{{960, 720}, 0.75f}}) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y);
        const Canvas& cv = *menu.GetComponent<Canvas>();
        EXPECT_NEAR(UI::canvasScale(cv, c.screen), c.scale, 1e-5f);
        const Rect r = UI::screenRectOf(*rt, c.screen);
        EXPECT_NEAR(r.width, 100 * c.scale, 1e-3f);
        EXPECT_NEAR(r.height, 100 * c.scale, 1e-3f);
        EXPECT_NEAR(r.x + r.width / 2, c.screen.x / 2 + 100 * c.scale, 1e-3f);
        EXPECT_NEAR(r.y + r.height / 2, c.screen.y / 2, 1e-3f);
        // Anchors stretch over the whole screen whatever the scale.
        const Rect whole = UI::screenRectOf(*stretched, c.screen);
        EXPECT_NEAR(whole.width, c.screen.x, 1e-3f);
        EXPECT_NEAR(whole.height, c.screen.y, 1e-3f);
        const glm::vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
        EXPECT_EQ(hitName(centre, c.screen), "Play");
        EXPECT_EQ(hitName(centre + glm::vec2(60 * c.scale, 0), c.screen), "");
    }
}

// A canvas with a portrait layout: upright it keeps only its portrait width (so a phone held upright
// draws it about as large as sideways), and rects with a portrait place take it there, taps included;
// sideways nothing changes.
TEST_F(PressAt, UprightScreenTakesThePortraitWidthAndPlaces) {
    GameObject& menu = canvas("Menu", 0);
    menu.GetComponent<Canvas>()->portraitWidth = 700;
    Button& left = button("Left", menu, {270, 76}, {-300, -70});
    auto* rt = left.gameObject().GetComponent<RectTransform>();
    rt->portrait = true;
    rt->portraitPosition = {0, -200};
    rt->portraitSize = {300, 80};
    button("Fixed", menu, {100, 100}, {0, 200});
    struct Case {
        glm::vec2 screen;
        float scale;
        bool upright;
    };
    for (const Case& c :
         {Case{{1280, 720}, 1.0f, false}, Case{{844, 390}, std::sqrt(844.0f * 390 / (1280 * 720)), false},
          Case{{390, 844}, 390.0f / 700, true}, Case{{1280, 1440}, std::sqrt(2.0f), true},
          Case{{720, 720}, 720.0f / 1280, false}}) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y);
        EXPECT_NEAR(UI::canvasScale(*menu.GetComponent<Canvas>(), c.screen), c.scale, 1e-5f);
        const Rect r = UI::screenRectOf(*rt, c.screen);
        const glm::vec2 size = c.upright ? glm::vec2(300, 80) : glm::vec2(270, 76);
        const glm::vec2 offset = c.upright ? glm::vec2(0, -200) : glm::vec2(-300, -70);
        EXPECT_NEAR(r.width, size.x * c.scale, 1e-3f);
        EXPECT_NEAR(r.height, size.y * c.scale, 1e-3f);
        const glm::vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
        EXPECT_NEAR(centre.x, c.screen.x / 2 + offset.x * c.scale, 1e-3f);
        EXPECT_NEAR(centre.y, c.screen.y / 2 + offset.y * c.scale, 1e-3f);
        EXPECT_EQ(hitName(centre, c.screen), "Left");
        // A rect without a portrait place keeps its one place either way.
        EXPECT_EQ(hitName({c.screen.x / 2, c.screen.y / 2 + 200 * c.scale}, c.screen), "Fixed");
    }
    // Without a portrait width an upright screen fits the reference width, as before.
    menu.GetComponent<Canvas>()->portraitWidth = 0;
    EXPECT_NEAR(UI::canvasScale(*menu.GetComponent<Canvas>(), {390, 844}), 390.0f / 1280, 1e-5f);
}

} // namespace
