#pragma once
// Fixture for the promotion tests: the engine headless, an in-process feed server on loopback serving a
// temporary folder, feed document builders and a frame loop that waits in real time for downloads.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ads/promo/cross_promo.hpp"
#include "ads/promo/merrow_server_ads.hpp"
#include "ads/promo/promo_banner.hpp"
#include "apps/feed-server/feed_server.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/world.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/net/web_request.hpp"
#include "platform/services/application.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/engine_fixture.hpp"

namespace promotest {

// One "game" element. Empty optional strings leave the child out (kNone).
inline const std::string kNone = "\x01";
struct G {
    std::string id;
    std::string text = kNone;
    std::string thumb = kNone;
    std::string link = kNone;
    std::string bundle = kNone;
    std::string ads = kNone;
};

inline std::string child(const char* name, const std::string& v) {
    return v == kNone ? std::string() : "<" + std::string(name) + ">" + v + "</" + name + ">";
}

// A feed document; count "" leaves the count element out.
inline std::string feed(const std::string& count, const std::vector<G>& games, const char* root = "games") {
    std::string s = "<?xml version=\"1.0\"?>\n<" + std::string(root) + ">";
    if (!count.empty()) s += "<count id=\"" + count + "\"/>";
    for (const G& g : games)
        s += "<game id=\"" + g.id + "\">" + child("promoText", g.text) + child("thumbURL", g.thumb) +
             child("Link", g.link) + child("bundleId", g.bundle) + child("adsEnabled", g.ads) + "</game>";
    return s + "</" + root + ">\n";
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class PromoTest : public testing_support::EngineTest {
protected:
    static constexpr const char* kApp = "com.deadzone.game";

    void SetUp() override {
        EngineTest::SetUp();
        ads::CrossPromo::pickGame = 0;
        ads::PromoBanner::pickGame = 0;
        ads::PromoIcon::pickGame = 0;
        ads::MerrowServerAds::pickGame = 0;
        ads::MerrowServerAds::ResetInstanceForTests();
        engine::Application::setPlatform(engine::RuntimePlatform::Desktop);
        engine::Application::setIdentifier(kApp);
        savedHttp_ = engine::Http::defaultSettings();
        engine::HttpSettings s = savedHttp_;
        s.connectTimeoutMs = 2000;
        s.lowSpeedSeconds = 1;          // stalls and drips end within about a second
        s.maxDocumentBytes = 16 * 1024; // the oversize fault trips quickly
        engine::Http::setDefaultSettings(s);

        www_ = dir() / "www";
        std::filesystem::create_directories(www_);
        const auto pictures = std::filesystem::path(DZ_SOURCE_DIR) / "content/feeds/pictures";
        for (int i = 1; i <= 5; ++i)
            write("p" + std::to_string(i) + ".png",
                  readFile(pictures / ("game" + std::to_string(i) + ".png")));
        tools::FeedServerOptions o;
        o.root = www_.string();
        o.dripMs = 100;
        o.stallSeconds = 5;
        o.oversizeBytes = 1u << 20; // still far over the document cap
        server_ = std::make_unique<tools::FeedServer>(o);
        std::string err;
        ASSERT_TRUE(server_->start(&err)) << err;
    }
    void TearDown() override {
        engine::Engine::resetForTests(); // ends coroutines, which drops their requests
        settle(std::chrono::seconds(3));
        server_.reset();
        engine::Http::setDefaultSettings(savedHttp_);
        ads::MerrowServerAds::ResetInstanceForTests();
        EngineTest::TearDown();
    }

    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(www_ / name, std::ios::binary) << bytes;
    }
    std::string url(const std::string& path) const { return server_->url("/" + path); }
    // Picture URL of game n.
    std::string pic(int n) const { return url("p" + std::to_string(n) + ".png"); }
    // Store link of a promoted game n.
    static std::string store(int n) { return "market://details?id=com.example.game" + std::to_string(n); }
    // A plain game n: text "Gn", picture pn.png, store link n.
    G game(int n) const { return G{std::to_string(n), "G" + std::to_string(n), pic(n), store(n)}; }

    // Steps one frame (so new components start), then frames until nothing is scheduled or downloading.
    bool settle(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        frames(1);
        return stepUntil([] { return engine::World::scheduledCount() == 0 && engine::Http::inFlight() == 0; },
                         limit);
    }
    bool stepUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Canvas "<name>Canvas" > "<name>" with a CanvasGroup, the component, and "Text" / "Picture" children.
    template <class T> T& tile(const std::string& name, const std::string& feedFile) {
        auto& canvasObj = engine::GameObject::Create(name + "Canvas");
        canvasObj.AddComponent<engine::Canvas>();
        auto& go = engine::GameObject::Create(name, &canvasObj);
        go.AddComponent<engine::CanvasGroup>();
        auto& c = go.AddComponent<T>();
        c.crossPromoXMLUrlWeb = url(feedFile);
        auto& text = engine::GameObject::Create("Text", &go).AddComponent<engine::Text>();
        c.promoImage = &engine::GameObject::Create("Picture", &go).AddComponent<engine::RawImage>();
        if constexpr (std::is_same_v<T, ads::PromoBanner>)
            c.bannerText = &text;
        else
            c.gameName = &text;
        return c;
    }

    // The interstitial as the game ships it, pointed at a feed of the test server.
    ads::CrossPromo& crossPromo(const std::string& feedFile) {
        auto prefab = engine::Prefab::load("prefabs/cross_promo.json");
        EXPECT_TRUE(prefab);
        engine::GameObject* root = engine::Instantiate(*prefab);
        EXPECT_TRUE(root);
        auto* cp = root->GetComponentInChildren<ads::CrossPromo>(true);
        EXPECT_TRUE(cp);
        cp->crossPromoXMLUrlWeb = url(feedFile);
        return *cp;
    }

    ads::MerrowServerAds& serverSwitch(const std::string& feedFile, const std::string& name = "ServerAds") {
        auto& c = engine::GameObject::Create(name).AddComponent<ads::MerrowServerAds>();
        c.crossPromoXMLUrlWeb = url(feedFile);
        return c;
    }

    size_t requests(const std::string& file) const { return server_->requestCount("/" + file); }
    size_t countLinesStartingWith(const std::string& prefix) {
        size_t n = 0;
        for (const auto& t : log->texts())
            n += t.rfind(prefix, 0) == 0;
        return n;
    }
    bool hasErrorContaining(const std::string& part) {
        for (const auto& l : log->lines())
            if (l.level == engine::LogLevel::Error && l.text.find(part) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<tools::FeedServer> server_;
    std::filesystem::path www_;
    engine::HttpSettings savedHttp_;
};

} // namespace promotest
