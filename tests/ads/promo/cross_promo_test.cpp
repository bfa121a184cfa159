// The cross-promotion interstitial over real downloads from the in-process feed server.
#include "tests/ads/promo/promo_test_support.hpp"

#include "platform/services/url_opener.hpp"

namespace {

using ads::CrossPromo;
using ads::CrossPromoState;
using promotest::feed;
using promotest::G;

// Reads visibility from the engine objects themselves, so the tests do not depend on the
// component's own state alone, and offers a second way to build it with parts left out.
class CrossPromoTest : public promotest::PromoTest {
protected:
    float alpha(const CrossPromo& cp) { return cp.gameObject().GetComponent<engine::CanvasGroup>()->alpha; }
    // Hidden takes both conditions: a group that is transparent while its canvas is still enabled
    // does not count.
    bool hidden(const CrossPromo& cp) { return alpha(cp) == 0.0f && !cp.canvas()->enabled(); }
    // This point comes before settle(): a game has been picked from the feed, but its picture may
    // still be loading.
    bool untilNetworkReady(const CrossPromo& cp) {
        return stepUntil([&] { return cp.isNetworkReady(); });
    }

    // Canvas "Holder" > "Promo" with a CanvasGroup and the component; widgets found by name.
    CrossPromo& bare(const std::string& feedFile, bool withTitle, bool withPicture, bool withCanvas = true) {
        // The component's widget fields stay unset, so it has to find title and picture by object
        // name. Both are created after the component but before a frame runs, which works because
        // the lookup happens during the fetch.
        auto& holder = engine::GameObject::Create("Holder");
        if (withCanvas) holder.AddComponent<engine::Canvas>();
        auto& go = engine::GameObject::Create("Promo", &holder);
        go.AddComponent<engine::CanvasGroup>();
        auto& cp = go.AddComponent<CrossPromo>();
        cp.crossPromoXMLUrlWeb = url(feedFile);
        if (withTitle) engine::GameObject::Create("_t8t_title").AddComponent<engine::Text>();
        if (withPicture) engine::GameObject::Create("_promo512").AddComponent<engine::RawImage>();
        return cp;
    }
};

// Walks one component through three games of the same feed, so the steps build on each other and
// cannot be reordered.
TEST_F(CrossPromoTest, WaitingLoadingReadyShownAndFollowingThePromotion) {
    write("feed.xml", feed("3", {game(1), game(2), game(3)}));
    CrossPromo& cp = crossPromo("feed.xml");
    cp.showTovikAds();
    EXPECT_EQ(cp.state(), CrossPromoState::Waiting);
    EXPECT_TRUE(log->texts().empty()); // before any feed: silent

    // The pick pass has run and started the picture request, which cannot be done before the next poll.
    ASSERT_TRUE(untilNetworkReady(cp));
    EXPECT_EQ(cp.state(), CrossPromoState::Loading);
    EXPECT_EQ(cp.txtTitle->text, "G1"); // the title is set at once
    // Unlike the silent call while Waiting, asking during Loading logs a line, and nothing becomes
    // visible.
    cp.showTovikAds();
    EXPECT_EQ(log->count("no ads available"), 1u);
    EXPECT_TRUE(hidden(cp));

    ASSERT_TRUE(settle());
    EXPECT_EQ(cp.state(), CrossPromoState::Ready);
    EXPECT_TRUE(hidden(cp));
    cp.showTovikAds();
    EXPECT_EQ(cp.state(), CrossPromoState::Shown);
    EXPECT_TRUE(cp.canvas()->enabled());
    EXPECT_EQ(alpha(cp), 1.0f);
    ASSERT_TRUE(cp.imgPromo512->texture);
    EXPECT_EQ(cp.imgPromo512->texture->source, pic(1));

    // Following opens the shown game, hides at once and prepares the next game in the background.
    cp.goPromoGame();
    EXPECT_EQ(engine::UrlOpener::opened(), std::vector<std::string>{store(1)});
    EXPECT_TRUE(hidden(cp));
    EXPECT_EQ(cp.state(), CrossPromoState::Ready); // the previous picture stays showable meanwhile
    // The state is still Ready from the previous picture, so the test first waits for Loading.
    // Going straight to settle() would skip the moment at which the title has changed but the
    // picture has not arrived.
    ASSERT_TRUE(stepUntil([&] { return cp.state() == CrossPromoState::Loading; }));
    EXPECT_EQ(cp.txtTitle->text, "G2");
    ASSERT_TRUE(settle());
    cp.showTovikAds();
    EXPECT_EQ(cp.imgPromo512->texture->source, pic(2));

    // Closing works like following without opening anything.
    cp.closePromoGame();
    EXPECT_TRUE(hidden(cp));
    ASSERT_TRUE(settle());
    // Closing moved on to the third game just as following did, while the list of opened links
    // still holds only the first game's.
    EXPECT_EQ(cp.txtTitle->text, "G3");
    EXPECT_EQ(engine::UrlOpener::opened().size(), 1u);
}

// The first entry links to the running app itself. The pick rejects it, leaves nothing to show for
// the moment, and a restart then takes the next entry.
TEST_F(CrossPromoTest, AnOwnEntryAtTheFirstPickLeavesNothingToShowUntilTheRestartHasPicked) {
    G self = game(1);
    self.link = std::string("https://play.google.com/store/apps/details?id=") + kApp;
    write("feed.xml", feed("3", {self, game(2), game(3)}));
    CrossPromo& cp = crossPromo("feed.xml");
    ASSERT_TRUE(untilNetworkReady(cp));
    EXPECT_EQ(log->count("name matched intersitial"), 1u);
    // A rejected entry starts no picture download, so a show request at this point can only log
    // that there is nothing available.
    EXPECT_FALSE(cp.pictureRequest());
    cp.showTovikAds();
    EXPECT_EQ(log->count("no ads available"), 1u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(cp.txtTitle->text, "G2");
    EXPECT_EQ(cp.state(), CrossPromoState::Ready);
    // Counted on the server, so this also rules out that the own picture was fetched and then
    // thrown away.
    EXPECT_EQ(requests("p1.png"), 0u);
}

TEST_F(CrossPromoTest, EachFetchRaisesTheCanvasAboveEveryOtherCanvas) {
    write("feed.xml", feed("1", {game(1)}));
    // The higher order is created first, so a component that looked only at the last canvas would
    // end up above 3 but not necessarily above 5.
    for (int order : {5, 3})
        engine::GameObject::Create("Canvas" + std::to_string(order))
            .AddComponent<engine::Canvas>()
            .sortingOrder = order;
    CrossPromo& cp = crossPromo("feed.xml");
    // No frame has run yet, so this proves that the fetch raises the canvas and not the creation
    // of the component.
    ASSERT_EQ(cp.gameObject().parentObject()->GetComponent<engine::Canvas>()->sortingOrder, 0);
    ASSERT_TRUE(settle());
    const int first = cp.canvas()->sortingOrder;
    EXPECT_GT(first, 5);
    cp.showTovikAds();
    ASSERT_EQ(cp.state(), CrossPromoState::Shown);
    // A request while shown hides it and raises it again.
    cp.requestTovikAds();
    EXPECT_TRUE(hidden(cp));
    // Strictly above its own earlier value, so each fetch raises the canvas anew even when it was
    // already on top.
    EXPECT_GT(cp.canvas()->sortingOrder, first);
    ASSERT_TRUE(settle());
}

// The feed holds two games, so a successful second fetch would move on to G2. Finding G1 with its
// picture afterwards shows that the failed fetch replaced nothing.
TEST_F(CrossPromoTest, AFailedLaterFetchKeepsTheLastGameShowable) {
    write("feed.xml", feed("2", {game(1), game(2)}));
    CrossPromo& cp = crossPromo("feed.xml");
    ASSERT_TRUE(settle());
    // Changed only after the first fetch has settled; closing then starts the next fetch, which
    // reads the new address and gets a server error.
    cp.crossPromoXMLUrlWeb = url("fault/status/500/feed.xml");
    cp.closePromoGame();
    ASSERT_TRUE(settle());
    EXPECT_EQ(countLinesStartingWith("Tovik Interstitial ERROR: "), 1u);
    EXPECT_TRUE(hidden(cp));
    cp.showTovikAds();
    EXPECT_EQ(cp.state(), CrossPromoState::Shown);
    EXPECT_EQ(cp.imgPromo512->texture->source, pic(1));
    EXPECT_EQ(cp.txtTitle->text, "G1");
}

// The picture address delivers something that is not an image. The promotion still becomes Ready
// and can be shown, so callers must cope with Shown and an empty texture.
TEST_F(CrossPromoTest, AFailedPictureStillCountsAsReady) {
    write("feed.xml", feed("1", {G{"1", "G1", url("fault/notpicture/x.png"), store(1)}}));
    CrossPromo& cp = crossPromo("feed.xml");
    ASSERT_TRUE(settle());
    EXPECT_EQ(cp.state(), CrossPromoState::Ready);
    cp.showTovikAds();
    EXPECT_EQ(cp.state(), CrossPromoState::Shown);
    EXPECT_FALSE(cp.imgPromo512->texture);
}

// Begins with a complete set of parts as a control, then leaves out one part at a time.
TEST_F(CrossPromoTest, WidgetsAreFoundByNameOrTheFetchEndsBeforeTheDownload) {
    write("feed.xml", feed("1", {game(1)}));
    CrossPromo& ok = bare("feed.xml", true, true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(engine::GameObject::Find("_t8t_title")->GetComponent<engine::Text>()->text, "G1");
    EXPECT_EQ(ok.state(), CrossPromoState::Ready);
    ok.showTovikAds();
    EXPECT_TRUE(engine::GameObject::Find("_promo512")->GetComponent<engine::RawImage>()->texture);
    // The control's widgets have to go, because the cases below need the lookup by name to miss.
    engine::Destroy(ok.gameObject().parentObject());
    engine::Destroy(engine::GameObject::Find("_t8t_title"));
    engine::Destroy(engine::GameObject::Find("_promo512"));
    frames(1);

    // Exactly one part is missing in each entry, and the last field is the text the logged error
    // must contain.
    struct Case {
        bool title, picture, canvas;
        const char* part;
    } cases[] = {{false, true, true, "\"_t8t_title\""},
                 {true, false, true, "\"_promo512\""},
                 {true, true, false, "no Canvas"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // The control run has already fetched this feed, so the count is compared with its value
        // before the case and not with zero.
        const size_t before = requests("feed.xml");
        CrossPromo& cp = bare("feed.xml", c.title, c.picture, c.canvas);
        auto& group = *cp.gameObject().GetComponent<engine::CanvasGroup>();
        ASSERT_TRUE(settle());
        EXPECT_TRUE(hasErrorContaining(c.part));
        EXPECT_EQ(requests("feed.xml"), before);
        EXPECT_EQ(group.alpha, 1.0f); // nothing hidden
        // Without a canvas on the holder there is nothing for cp.canvas() to refer to, so these
        // checks are limited to the cases that have one.
        if (c.canvas) {
            EXPECT_EQ(cp.canvas()->sortingOrder, 0); // nothing raised
            EXPECT_TRUE(cp.canvas()->enabled());
        }
        EXPECT_EQ(cp.state(), CrossPromoState::Waiting);
        // Must simply return when parts are missing; there is no result to check.
        cp.showTovikAds();
        // One of the two names may be absent in this case, hence the null check. Widgets left
        // behind would satisfy the next case's lookup and hide the missing part.
        for (const char* n : {"_t8t_title", "_promo512"})
            if (auto* go = engine::GameObject::Find(n)) engine::Destroy(go);
        engine::Destroy(cp.gameObject().parentObject());
        frames(1);
    }
}

} // namespace
