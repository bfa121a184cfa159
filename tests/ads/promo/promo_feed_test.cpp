// The promotion feed as the banner and the icon run it: real downloads from the in-process feed server.
#include "tests/ads/promo/promo_test_support.hpp"

#include "platform/services/url_opener.hpp"

namespace {

using ads::PromoBanner;
using ads::PromoIcon;
using promotest::feed;
using promotest::G;

class PromoFeed : public promotest::PromoTest {
protected:
    // Next fetch of a tile, by its tap, and wait for it and its picture.
    template <class T> void tap(T& c) {
        c.goPromoGame();
        ASSERT_TRUE(settle());
    }
};

TEST_F(PromoFeed, SuccessiveFetchesRotateThroughTheGamesAndShowEach) {
    write("feed.xml", feed("3", {game(1), game(2), game(3)}));
    auto& banner = tile<PromoBanner>("Banner", "feed.xml");
    ASSERT_TRUE(settle());
    std::vector<std::string> chosen{banner.promoText};
    EXPECT_TRUE(banner.isShown());
    EXPECT_EQ(banner.bannerText->text, "G1");
    ASSERT_TRUE(banner.promoImage->texture);
    EXPECT_EQ(banner.promoImage->texture->width, 64);
    for (int i = 0; i < 3; ++i) {
        tap(banner);
        chosen.push_back(banner.promoText);
        EXPECT_EQ(banner.bannerText->text, banner.promoText);
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"G1", "G2", "G3", "G1"}));
    EXPECT_EQ(banner.thumbURL, pic(1));
    EXPECT_EQ(banner.link, store(1));
    EXPECT_TRUE(log->contains("starting thumb setting : " + pic(3)));
    // Each tap opened the game shown at that moment.
    EXPECT_EQ(engine::UrlOpener::opened(), (std::vector<std::string>{store(1), store(2), store(3)}));
}

// A feed's title longer than a tile can show (2,000,000 characters, under the download cap) arrives
// cut, with an ellipsis, on the component and its text; a title of the largest length is kept whole.
TEST_F(PromoFeed, OverlongTitlesAreCutWithAnEllipsis) {
    G huge = game(1), whole = game(2);
    huge.text = std::string(2000000, 'Z');
    whole.text = std::string(ads::kMaxPromoTextBytes, 'W');
    write("feed.xml", feed("2", {huge, whole}));
    engine::HttpSettings s = engine::Http::defaultSettings();
    s.maxDocumentBytes = engine::HttpSettings().maxDocumentBytes; // the game's own cap
    engine::Http::setDefaultSettings(s);
    auto& banner = tile<PromoBanner>("Banner", "feed.xml");
    ASSERT_TRUE(settle());
    EXPECT_EQ(banner.promoText, std::string(ads::kMaxPromoTextBytes - 3, 'Z') + "...");
    EXPECT_EQ(banner.bannerText->text, banner.promoText);
    tap(banner);
    EXPECT_EQ(banner.promoText, whole.text);
}

TEST_F(PromoFeed, PickedIdsWithoutAGameKeepTheGameChosenBefore) {
    write("feed.xml", feed("5", {game(1), game(2), game(3)}));
    auto& icon = tile<PromoIcon>("Icon", "feed.xml");
    ASSERT_TRUE(settle());
    std::vector<std::string> chosen{icon.promoText};
    for (int i = 0; i < 5; ++i) {
        tap(icon);
        chosen.push_back(icon.promoText);
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"G1", "G2", "G3", "G3", "G3", "G1"}));
    // Picks 4 and 5 started no picture; a tap hides the icon until the next picture arrives.
    EXPECT_EQ(countLinesStartingWith("starting thumb setting : "), 4u);
    EXPECT_EQ(requests("p3.png"), 1u);
}

TEST_F(PromoFeed, TheRunningApplicationsEntryIsSkippedWithANewFetch) {
    // Game 2 names the running application inside a longer identifier.
    G self = game(2);
    self.link = std::string("market://details?id=") + kApp + ".extra";
    write("feed.xml", feed("3", {game(1), self, game(3)}));
    auto& banner = tile<PromoBanner>("Banner", "feed.xml");
    ASSERT_TRUE(settle());
    EXPECT_EQ(banner.promoText, "G1");
    tap(banner);
    EXPECT_EQ(log->count("tovik icon name matched"), 1u);
    EXPECT_EQ(PromoBanner::pickGame, 3);
    EXPECT_EQ(banner.promoText, "G3");
    EXPECT_EQ(banner.bannerText->text, "G3");
    EXPECT_TRUE(banner.isShown());
    EXPECT_EQ(requests("feed.xml"), 3u);
    EXPECT_EQ(requests("p2.png"), 0u);
}

TEST_F(PromoFeed, RestartsOnTheOwnEntryStopAfterOneTurnOfTheRotation) {
    const std::string own = std::string("market://details?id=") + kApp;
    G a = game(1), b = game(2);
    a.link = own;
    b.link = own;
    write("feed.xml", feed("2", {a, b}));
    auto& icon = tile<PromoIcon>("Icon", "feed.xml");
    ASSERT_TRUE(settle());
    EXPECT_EQ(requests("feed.xml"), 2u);
    EXPECT_EQ(log->count("ICON name matched"), 2u);
    EXPECT_EQ(countLinesStartingWith("PromoIcon: one full turn"), 1u);
    EXPECT_FALSE(icon.isShown());
    // The next trigger tries one more turn, and a feed that changed meanwhile is shown again.
    write("feed.xml", feed("2", {a, game(2)}));
    tap(icon);
    EXPECT_EQ(requests("feed.xml"), 4u);
    EXPECT_EQ(icon.promoText, "G2");
    EXPECT_TRUE(icon.isShown());

    // A count of 1 with the application as game 1: one download per trigger.
    write("one.xml", feed("1", {a}));
    auto& other = tile<PromoBanner>("Banner", "one.xml");
    ASSERT_TRUE(settle());
    EXPECT_EQ(requests("one.xml"), 1u);
    EXPECT_EQ(countLinesStartingWith("PromoBanner: one full turn"), 1u);
    EXPECT_EQ(other.selfEntryRestarts(), 0);
}

// Two banners share one rotation: the game the other banner took between two own-entry picks does not
// count towards a turn of nothing but the own entry, so the restarting banner goes on until it finds a
// game.
TEST_F(PromoFeed, OwnEntryRestartsGoOnWhileAnotherBannerTakesTheOtherGames) {
    G self = game(1);
    self.link = std::string("market://details?id=") + kApp;
    write("feed.xml", feed("2", {self, game(2)}));
    auto& a = tile<PromoBanner>("BannerA", "feed.xml");
    auto& b = tile<PromoBanner>("BannerB", "feed.xml");
    ASSERT_TRUE(settle());
    for (PromoBanner* c : {&a, &b}) {
        SCOPED_TRACE(c->gameObject().name);
        EXPECT_TRUE(c->isShown());
        EXPECT_EQ(c->bannerText->text, "G2");
    }
    EXPECT_EQ(countLinesStartingWith("PromoBanner: one full turn"), 0u);
    EXPECT_EQ(requests("feed.xml"), 4u);
}

// Ids are compared as numbers: sign, surrounding white space and leading zeros do not matter.
TEST_F(PromoFeed, IdsWithSignAndWhiteSpaceSelectTheirGame) {
    for (const char* id : {"+2", " 2 ", "\n\t2 ", "002", " +02"}) {
        SCOPED_TRACE(std::string("id '") + id + "'");
        PromoBanner::pickGame = 1;
        G two = game(2);
        two.id = id;
        write("feed.xml", feed("+3", {game(1), two, game(3)}));
        auto& banner = tile<PromoBanner>("Banner", "feed.xml");
        ASSERT_TRUE(settle());
        EXPECT_EQ(banner.promoText, "G2");
        EXPECT_EQ(banner.countAds, 3);
        engine::Destroy(&banner.gameObject());
        frames(1);
    }
}

TEST_F(PromoFeed, MalformedIdsEndTheFetchWithAnError) {
    // Every node's id is read, so a bad id after the chosen game still fails the fetch.
    struct Case {
        std::string count, id, part;
    } cases[] = {
        {"3", "2.0", "not an integer"}, {"3", "", "not an integer"},    {"3", "70000", "16-bit range"},
        {"3", "2 x", "not an integer"}, {"3.5", "2", "not an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("count '" + c.count + "' id '" + c.id + "'");
        log->clear();
        ads::CrossPromo::pickGame = 0;
        G two = game(2);
        two.id = c.id;
        write("feed.xml", feed(c.count, {game(1), two}));
        auto& cp = crossPromo("feed.xml");
        ASSERT_TRUE(settle());
        EXPECT_TRUE(hasErrorContaining(c.part));
        EXPECT_FALSE(cp.isNetworkReady()); // the completion step did not run
        EXPECT_EQ(cp.state(), ads::CrossPromoState::Waiting);
        engine::Destroy(cp.gameObject().parentObject()->parentObject());
        frames(1);
    }
    // A missing id attribute is the same kind of failure.
    write("feed.xml", "<games><count/><game id=\"1\"/></games>");
    auto& banner = tile<PromoBanner>("Banner", "feed.xml");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(hasErrorContaining("missing attribute"));
    EXPECT_EQ(banner.countAds, 3);
}

TEST_F(PromoFeed, FieldsReadBeforeAFailingChildKeepTheirNewValues) {
    write("feed.xml", feed("2", {game(1), game(2)}));
    auto& banner = tile<PromoBanner>("Banner", "feed.xml");
    ASSERT_TRUE(settle());
    ASSERT_EQ(banner.link, store(1));
    // Game 2 now lacks its Link: text and picture URL are replaced, the link stays game 1's.
    G broken{"2", "B2", url("b2.png")};
    write("feed.xml", feed("2", {game(1), broken}));
    tap(banner);
    EXPECT_EQ(banner.promoText, "B2");
    EXPECT_EQ(banner.thumbURL, url("b2.png"));
    EXPECT_EQ(banner.link, store(1));
    EXPECT_TRUE(hasErrorContaining("no \"Link\" element"));
    EXPECT_EQ(countLinesStartingWith("starting thumb setting : "), 1u);
    EXPECT_FALSE(banner.isShown());
    // Without promoText nothing is replaced.
    write("feed.xml", feed("2", {G{"1", promotest::kNone, pic(5), store(5)}, game(2)}));
    tap(banner);
    EXPECT_EQ(banner.promoText, "B2");
    EXPECT_EQ(banner.thumbURL, url("b2.png"));
    EXPECT_TRUE(hasErrorContaining("no \"promoText\" element"));
}

TEST_F(PromoFeed, DocumentsWithoutGamesOnlyAdvanceTheRotation) {
    for (const std::string& doc : {feed("3", {game(1)}, "feed"), std::string("<games><other/></games>")}) {
        write("feed.xml", doc);
        log->clear();
        auto& icon = tile<PromoIcon>("Icon", "feed.xml");
        ASSERT_TRUE(settle());
        EXPECT_TRUE(icon.promoText.empty());
        EXPECT_FALSE(icon.isShown());
        EXPECT_FALSE(hasErrorContaining(""));
        engine::Destroy(&icon.gameObject());
        frames(1);
    }
    EXPECT_EQ(PromoIcon::pickGame, 2);
}

TEST_F(PromoFeed, TwoGamesWithThePickedIdBothRunAPictureStepAndTheLaterWins) {
    G later = game(1);
    later.text = "G1b";
    later.thumb = pic(4);
    write("feed.xml", feed("3", {game(1), game(2), later}));
    auto& banner = tile<PromoBanner>("Banner", "feed.xml");
    ASSERT_TRUE(settle());
    EXPECT_EQ(banner.promoText, "G1b");
    EXPECT_EQ(banner.thumbURL, pic(4));
    EXPECT_EQ(requests("p1.png"), 1u);
    EXPECT_EQ(requests("p4.png"), 1u);
    EXPECT_EQ(banner.bannerText->text, "G1b");
}

TEST_F(PromoFeed, BannerAndIconRotateIndependently) {
    write("feed.xml", feed("3", {game(1), game(2), game(3)}));
    auto& banner = tile<PromoBanner>("Banner", "feed.xml");
    auto& icon = tile<PromoIcon>("Icon", "feed.xml");
    ASSERT_TRUE(settle());
    EXPECT_EQ(banner.bannerText->text, "G1");
    EXPECT_EQ(icon.gameName->text, "G1");
    tap(banner);
    EXPECT_EQ(banner.bannerText->text, "G2");
    EXPECT_EQ(icon.gameName->text, "G1");
    // A second banner continues the banners' rotation; the icons' is untouched.
    auto& second = tile<PromoBanner>("Banner2", "feed.xml");
    ASSERT_TRUE(settle());
    EXPECT_EQ(second.promoText, "G3");
    EXPECT_EQ(PromoIcon::pickGame, 1);
}

TEST_F(PromoFeed, TheFeedUrlFollowsTheRunningPlatform) {
    const std::string doc = feed("1", {game(1)});
    write("ios.xml", doc);
    write("android.xml", doc);
    write("web.xml", doc);
    struct Case {
        engine::RuntimePlatform platform;
        const char* file;
    } cases[] = {{engine::RuntimePlatform::Android, "android.xml"},
                 {engine::RuntimePlatform::IPhonePlayer, "ios.xml"},
                 {engine::RuntimePlatform::Desktop, "web.xml"},
                 {engine::RuntimePlatform::Editor, "web.xml"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        engine::Application::setPlatform(c.platform);
        const size_t before = requests(c.file);
        auto& banner = tile<PromoBanner>("Banner", "web.xml");
        banner.crossPromoXMLUrlIOS = url("ios.xml");
        banner.crossPromoXMLUrlAndroid = url("android.xml");
        ASSERT_TRUE(settle());
        EXPECT_EQ(requests(c.file), before + 1);
        engine::Destroy(&banner.gameObject());
        frames(1);
    }
    EXPECT_EQ(requests("ios.xml"), 1u);
    EXPECT_EQ(requests("android.xml"), 1u);
    EXPECT_EQ(requests("web.xml"), 2u);
}

// Links from the feed go through the URL opener's checks; a refused one is logged and the rotation
// still moves on. A tap before any game was chosen opens nothing.
TEST_F(PromoFeed, UnsafeOrMissingLinksAreNotOpened) {
    G bad = game(1);
    bad.link = "javascript:alert(1)";
    G dash = game(2);
    dash.link = "-market://details?id=x";
    write("feed.xml", feed("3", {bad, dash, game(3)}));
    auto& banner = tile<PromoBanner>("Banner", "feed.xml");
    banner.goPromoGame(); // nothing chosen yet; this tap's fetch runs besides the first frame's
    EXPECT_TRUE(log->contains("PromoBanner: no game chosen yet, nothing to open"));
    ASSERT_TRUE(settle());
    ASSERT_EQ(banner.link, "-market://details?id=x");
    tap(banner);
    EXPECT_TRUE(log->contains("PromoBanner: store link not opened: -market://details?id=x"));
    EXPECT_EQ(banner.promoText, "G3");
    tap(banner);
    EXPECT_EQ(banner.link, "javascript:alert(1)");
    tap(banner);
    EXPECT_TRUE(log->contains("PromoBanner: store link not opened: javascript:alert(1)"));
    EXPECT_EQ(engine::UrlOpener::opened(), std::vector<std::string>{store(3)});
}

// Feed fields are outside text: a line break or a direction override in a link or a picture URL never
// starts a log line of its own or reorders one, whichever component logs it. (XML itself forbids the
// other control characters.)
TEST_F(PromoFeed, FeedTextNeverForgesALogLine) {
    G g = game(1);
    g.link = "market://details?id=x&#10;[Error] KeyValueStore: forged&#13;&#x202E;gnp.exe";
    g.thumb = pic(1) + "&#10;forged";
    write("feed.xml", feed("1", {g}));
    auto& banner = tile<PromoBanner>("Banner", "feed.xml");
    ASSERT_TRUE(settle());
    ASSERT_EQ(banner.link, "market://details?id=x\n[Error] KeyValueStore: forged\r\u202Egnp.exe");
    tap(banner);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(
        log->contains("PromoBanner: store link not opened: "
                      "market://details?id=x\\x0a[Error] KeyValueStore: forged\\x0d\\u{202e}gnp.exe"));
    EXPECT_TRUE(log->contains("starting thumb setting : " + pic(1) + "\\x0aforged"));
    size_t pictureLines = 0;
    for (const auto& t : log->texts()) {
        EXPECT_EQ(t.find_first_of("\n\r"), std::string::npos) << t;
        EXPECT_EQ(t.find("\u202E"), std::string::npos) << t;
        pictureLines += t.rfind("PromoBanner: promotion picture not shown: ", 0) == 0;
    }
    EXPECT_GE(pictureLines, 1u) << "the bad picture URL was refused and said so";
    EXPECT_TRUE(engine::UrlOpener::opened().empty());
}

// The shipped prefabs load and their feeds point at the local feed server.
TEST_F(PromoFeed, ShippedPrefabsCarryTheirComponentsAndLoopbackFeeds) {
    for (const char* path :
         {"prefabs/promo_banner.json", "prefabs/promo_icon.json", "prefabs/cross_promo.json"}) {
        SCOPED_TRACE(path);
        auto prefab = engine::Prefab::load(path);
        ASSERT_TRUE(prefab);
        engine::GameObject* root = engine::Instantiate(*prefab);
        ASSERT_TRUE(root);
        auto* feedComp = root->GetComponentInChildren<ads::PromoFeedComponent>(true);
        ASSERT_TRUE(feedComp);
        for (const std::string& u : {feedComp->crossPromoXMLUrlIOS, feedComp->crossPromoXMLUrlAndroid,
                                     feedComp->crossPromoXMLUrlWeb})
            EXPECT_EQ(u.rfind("http://127.0.0.1:8765/feeds/", 0), 0u) << u;
        EXPECT_TRUE(feedComp->gameObject().GetComponent<engine::CanvasGroup>());
        engine::DestroyImmediate(root);
    }
}

} // namespace
