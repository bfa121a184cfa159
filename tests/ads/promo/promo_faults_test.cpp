// Every misbehaviour of the feed server, met by each promotion component: the component stays hidden,
// logs its error prefix with the error text, and the frame loop keeps stepping while the fault lasts.
#include "tests/ads/promo/promo_test_support.hpp"

#include "platform/core/time.hpp"

namespace {

using promotest::feed;

enum class Kind { Banner, Icon, Interstitial, Switch };

struct Subject {
    const char* prefix;
    std::function<bool()> visible; // shown, or for the switch: ads turned off
};

class PromoFaults : public promotest::PromoTest {
protected:
    Subject make(Kind k, const std::string& feedPath) {
        switch (k) {
        case Kind::Banner: {
            auto& c = tile<ads::PromoBanner>("Banner", feedPath);
            return {"Tovik icon ERROR: ", [&c] { return c.isShown(); }};
        }
        case Kind::Icon: {
            auto& c = tile<ads::PromoIcon>("Icon", feedPath);
            return {"ICON ERROR: ", [&c] { return c.isShown(); }};
        }
        case Kind::Interstitial: {
            auto& c = crossPromo(feedPath);
            return {"Tovik Interstitial ERROR: ", [&c] {
                        c.showTovikAds(); // as the ad controller would, every frame
                        return c.state() == ads::CrossPromoState::Shown;
                    }};
        }
        case Kind::Switch: {
            ads::MerrowServerAds::ResetInstanceForTests();
            auto& c = serverSwitch(feedPath);
            return {"Tovik icon ERROR: ", [&c] { return !c.adsEnabling; }};
        }
        }
        return {};
    }

    struct Outcome {
        bool everVisible = false;
        int framesInFlight = 0;          // frames stepped while the download was under way
        std::vector<std::string> errors; // texts after the prefix
    };

    Outcome run(Kind k, const std::string& feedPath) {
        log->clear();
        Subject s = make(k, feedPath);
        Outcome o;
        const uint64_t startFrame = engine::Time::frameCount();
        frames(1);
        EXPECT_TRUE(stepUntil([&] {
            o.everVisible = o.everVisible || s.visible();
            if (engine::Http::inFlight() > 0) ++o.framesInFlight;
            return engine::World::scheduledCount() == 0 && engine::Http::inFlight() == 0;
        }));
        EXPECT_GT(engine::Time::frameCount(), startFrame + static_cast<uint64_t>(o.framesInFlight));
        const std::string prefix = s.prefix;
        for (const auto& t : log->texts())
            if (t.rfind(prefix, 0) == 0) o.errors.push_back(t.substr(prefix.size()));
        engine::World::reset();
        return o;
    }
};

const char* name(Kind k) {
    switch (k) {
    case Kind::Banner:
        return "banner";
    case Kind::Icon:
        return "icon";
    case Kind::Interstitial:
        return "interstitial";
    case Kind::Switch:
        return "switch";
    }
    return "?";
}

TEST_F(PromoFaults, QuickFaultsLeaveEveryComponentHiddenWithItsErrorLogged) {
    write("feed.xml", feed("1", {game(1)}));
    write("switch.xml", feed("1", {promotest::G{"1", promotest::kNone, promotest::kNone, promotest::kNone,
                                                kApp, "false"}}));
    struct Fault {
        const char* path; // {} stands for the served file name
        const char* errorPart;
    } faults[] = {
        {"fault/drop/{}", ""},
        {"fault/reset/{}", ""},
        {"fault/status/404/{}", "404"},
        {"fault/status/503/{}", "503"},
        {"fault/truncate/{}", ""},
        {"fault/oversize/{}", ""},
        {"fault/redirect/6/{}", ""},
        {"_redirect?to=file:///etc/passwd", ""},
        {"refuse:{}", ""}, // the listening socket closed at run time
    };
    for (Kind k : {Kind::Banner, Kind::Icon, Kind::Interstitial, Kind::Switch}) {
        const std::string file = k == Kind::Switch ? "switch.xml" : "feed.xml";
        for (const Fault& f : faults) {
            std::string path = f.path;
            const bool refuse = path.rfind("refuse:", 0) == 0;
            if (refuse) path = path.substr(7);
            if (auto at = path.find("{}"); at != std::string::npos) path.replace(at, 2, file);
            SCOPED_TRACE(std::string(name(k)) + " " + f.path);
            if (refuse) server_->setFault({tools::FaultKind::Refuse});
            const Outcome o = run(k, path);
            if (refuse) server_->setFault({});
            EXPECT_FALSE(o.everVisible);
            ASSERT_EQ(o.errors.size(), 1u);
            EXPECT_FALSE(o.errors[0].empty());
            EXPECT_NE(o.errors[0].find(f.errorPart), std::string::npos) << o.errors[0];
        }
    }
    // The same documents served plainly work, so the faults above were the only cause.
    EXPECT_TRUE(run(Kind::Banner, "feed.xml").everVisible);
    EXPECT_TRUE(run(Kind::Switch, "switch.xml").everVisible);
}

TEST_F(PromoFaults, StalledAndDrippingDownloadsNeverHoldUpTheFrameLoop) {
    write("feed.xml", feed("1", {game(1)}));
    struct Case {
        Kind kind;
        const char* path;
    } cases[] = {{Kind::Interstitial, "fault/stall/feed.xml"}, {Kind::Icon, "fault/drip/feed.xml?ms=100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome o = run(c.kind, c.path);
        EXPECT_FALSE(o.everVisible);
        ASSERT_EQ(o.errors.size(), 1u);
        EXPECT_FALSE(o.errors[0].empty());
        // The download lasted a second or more (the stall guard); frames kept coming all the while (a
        // loop held up by it would step one or two). Hundreds when the machine is idle, a few dozen
        // when it is loaded.
        EXPECT_GT(o.framesInFlight, 5);
    }
}

TEST_F(PromoFaults, APictureThatIsNoPictureKeepsBannerAndIconHidden) {
    write("feed.xml", feed("1", {promotest::G{"1", "G1", url("fault/notpicture/p1.png"), store(1)}}));
    for (Kind k : {Kind::Banner, Kind::Icon}) {
        SCOPED_TRACE(name(k));
        const Outcome o = run(k, "feed.xml");
        EXPECT_FALSE(o.everVisible);
        EXPECT_TRUE(o.errors.empty()); // the feed itself was fine
        EXPECT_EQ(countLinesStartingWith("starting thumb setting : "), 1u);
    }
}

// Every way a promotion picture can fail is logged with the request's own reason, by each component
// that shows pictures; the feed itself was fine, so no feed error is logged.
TEST_F(PromoFaults, AFailedPictureIsLoggedWithItsRealReason) {
    engine::HttpSettings http = engine::Http::defaultSettings();
    http.maxPictureBytes = 256 * 1024; // the fixture restores the defaults
    engine::Http::setDefaultSettings(http);
    write("big.png", std::string(300 * 1024, 'x'));
    struct Fault {
        const char* path;
        const char* reason; // a part of the logged error
    } faults[] = {
        {"fault/notpicture/p1.png", "a PNG start without an IHDR header"},
        {"fault/hugepicture/p1.png", "picture too large: 100000x100000"},
        {"fault/truncate/p1.png", "transfer closed"},
        {"fault/oversize/p1.png", "response larger than 262144 bytes"},
        {"big.png", "response larger than 262144 bytes"},
        {"_redirect?to=file:///etc/passwd", "\"file\""},
        {"fault/stall/p1.png", "too slow"},
        {"fault/status/404/p1.png", "404"},
        {"fault/reset/p1.png", ""},
    };
    for (Kind k : {Kind::Banner, Kind::Icon, Kind::Interstitial}) {
        const char* component = k == Kind::Banner ? "PromoBanner"
                                : k == Kind::Icon ? "PromoIcon"
                                                  : "CrossPromo";
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(name(k)) + " " + f.path);
            write("feed.xml", feed("1", {promotest::G{"1", "G1", url(f.path), store(1)}}));
            const Outcome o = run(k, "feed.xml");
            EXPECT_FALSE(k != Kind::Interstitial && o.everVisible);
            EXPECT_TRUE(o.errors.empty());
            const std::string prefix =
                std::string(component) + ": promotion picture not shown: " + url(f.path) + ": ";
            std::vector<std::string> lines;
            for (const auto& l : log->lines())
                if (l.text.rfind(prefix, 0) == 0) lines.push_back(l.text.substr(prefix.size()));
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_FALSE(lines[0].empty());
            EXPECT_NE(lines[0].find(f.reason), std::string::npos) << lines[0];
            EXPECT_EQ(lines[0].find("unknown image type"), std::string::npos) << lines[0];
        }
    }
}

} // namespace
