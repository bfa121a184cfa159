// The server ad switch over real downloads from the in-process feed server.
#include "tests/ads/promo/promo_test_support.hpp"

namespace {

using ads::MerrowServerAds;
using promotest::feed;
using promotest::G;

// Fixture for feeds that carry only bundleId and adsEnabled. A test that needs several decisions
// must reset pickGame and the registered instance and destroy the old switch between them, because
// a switch outlives its decision and a later copy removes itself.
class ServerAds : public promotest::PromoTest {
protected:
    // The kNone fields leave promoText, thumbURL and Link out of the element. The default "false"
    // means that a match on this entry shows up as ads turned off.
    G entry(int id, const std::string& bundle, const std::string& ads = "false") {
        return G{std::to_string(id), promotest::kNone, promotest::kNone, promotest::kNone, bundle, ads};
    }
    // The decision for a document served as "switch.xml".
    bool decide(const std::string& doc) {
        write("switch.xml", doc);
        auto& s = serverSwitch("switch.xml");
        EXPECT_TRUE(settle());
        return s.adsEnabling;
    }
};

// Entry 1 says "false" for another application, so ads go off only if entry 2, which names the
// running one, holds exactly that word. Case and surrounding spaces count.
TEST_F(ServerAds, OnlyTheExactWordFalseTurnsAdsOff) {
    struct Case {
        const char* value;
        bool enabled;
    } cases[] = {{"false", false}, {"False", true}, {" false ", true},
                 {"", true},       {"FALSE", true}, {"no", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("adsEnabled '") + c.value + "'");
        MerrowServerAds::pickGame = 0;
        MerrowServerAds::ResetInstanceForTests();
        EXPECT_EQ(decide(feed("2", {entry(1, "com.other.one", "false"), entry(2, kApp, c.value)})),
                  c.enabled);
        EXPECT_EQ(MerrowServerAds::Instance()->adsValue, c.value);
        // The lookup falls back to a search by type, so the old switch has to be gone before the
        // next round; the frame lets the removal take effect.
        engine::Destroy(&MerrowServerAds::Instance()->gameObject());
        frames(1);
    }
}

// Game 1 does not match, which puts ads on for the time being. Game 2 matches because its bundle
// contains the application's identifier, and its "false" then decides. No "id : 3" line follows,
// so game 3 is not looked at.
TEST_F(ServerAds, TheWalkComparesEachGameInTurnAndLogsItsProgress) {
    EXPECT_FALSE(decide(feed("3", {entry(1, "com.other.one", "false"), entry(2, std::string(kApp) + ".hd"),
                                   entry(3, "com.other.three", "true")})));
    const std::vector<std::string> expected{"id : 1", "finding next game id",
                                            "game not found so enablind default ads true", "id : 2",
                                            "Bundle Identifier matched"};
    EXPECT_EQ(log->texts(), expected);
    EXPECT_EQ(MerrowServerAds::Instance()->promoText, std::string(kApp) + ".hd");
}

// The wanted id moves on by one with each element: 1 against 2, 2 against 1, 3 against 3. The
// application's own "false" entry is therefore passed over and ads stay on.
TEST_F(ServerAds, GamesOutOfIdOrderAreOnlyComparedWhereIdAndPlaceAgree) {
    // Listed 2, 1, 3: only the third element (id 3) is compared.
    for (int appGame : {1, 2}) {
        SCOPED_TRACE(appGame);
        MerrowServerAds::pickGame = 0;
        MerrowServerAds::ResetInstanceForTests();
        log->clear();
        auto bundle = [&](int id) {
            return id == appGame ? std::string(kApp) : "com.other." + std::to_string(id);
        };
        EXPECT_TRUE(decide(feed("3", {entry(2, bundle(2)), entry(1, bundle(1)), entry(3, bundle(3))})));
        EXPECT_EQ(log->count("finding next game id"), 1u);
        EXPECT_EQ(MerrowServerAds::Instance()->promoText, "com.other.3");
        engine::Destroy(&MerrowServerAds::Instance()->gameObject());
        frames(1);
    }
    // With a count of 1 the walk stays at id 1: a later game with id 1 is still compared.
    MerrowServerAds::pickGame = 0;
    MerrowServerAds::ResetInstanceForTests();
    log->clear();
    EXPECT_FALSE(decide(feed("1", {entry(1, "com.other.1"), entry(2, kApp), entry(1, kApp)})));
    // The line gives the wanted id, not the element's, so it appears for the entry with id 2 as
    // well.
    EXPECT_EQ(log->count("id : 1"), 3u);
}

TEST_F(ServerAds, BadDocumentsAndDownloadErrorsLeaveAdsOn) {
    std::string decimalId = feed("2", {entry(1, "com.other.1")});
    // A count of 2 keeps the count element from matching this search, so the game's id is the one
    // replaced.
    decimalId.replace(decimalId.find("id=\"1\""), 6, "id=\"1.0\"");
    struct Case {
        std::string doc, part;
    } cases[] = {{"<games><count id=\"2\"", "feed document"},
                 {feed("2", {entry(1, kApp, promotest::kNone)}), "no \"adsEnabled\" element"},
                 {feed("2", {G{"1"}}), "no \"bundleId\" element"},
                 {decimalId, "not an integer"}};
    // The log is not cleared between cases, so each one looks for a message of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        MerrowServerAds::pickGame = 0;
        MerrowServerAds::ResetInstanceForTests();
        EXPECT_TRUE(decide(c.doc));
        EXPECT_TRUE(hasErrorContaining(c.part));
        engine::Destroy(&MerrowServerAds::Instance()->gameObject());
        frames(1);
    }
    MerrowServerAds::ResetInstanceForTests();
    auto& s = serverSwitch("missing.xml");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(s.adsEnabling);
    EXPECT_EQ(countLinesStartingWith("Tovik icon ERROR: "), 1u);
}

TEST_F(ServerAds, OneSwitchSurvivesAndLaterCopiesRemoveThemselves) {
    EXPECT_EQ(MerrowServerAds::Instance(), nullptr); // none registered, none in the scene
    write("switch.xml", feed("1", {entry(1, kApp)}));
    auto& first = serverSwitch("switch.xml", "First");
    auto& second = serverSwitch("switch.xml", "Second");
    EXPECT_EQ(MerrowServerAds::Instance(), &first);
    // From here on "second" refers to a removed component and must not be used.
    ASSERT_TRUE(settle());
    EXPECT_FALSE(engine::GameObject::Find("Second"));
    EXPECT_EQ(requests("switch.xml"), 1u); // the copy never fetched
    EXPECT_FALSE(first.adsEnabling);
    EXPECT_NE(first.gameObject().scene(), engine::SceneManager::GetActiveScene()); // kept across loads
    (void)second;

    // Found by type when nothing is registered.
    MerrowServerAds::ResetInstanceForTests();
    EXPECT_EQ(MerrowServerAds::Instance(), &first);
}

} // namespace
