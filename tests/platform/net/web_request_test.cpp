// Real HTTP over loopback against the in-process feed server.
#include <gtest/gtest.h>

#include <memory>

#include "platform/net/web_request.hpp"
#include "tests/platform/net/net_test_support.hpp"

using engine::HttpSettings;
using engine::ResponseKind;
using engine::WebRequest;
using nettest::runFramesUntil;

namespace {

const char* kFeed = "<games><count id=\"3\"/><game id=\"1\"><promoText>One</promoText></game></games>\n";

class WebRequestTest : public ::testing::Test {
protected:
    // A folder beside the served one, named per process: ctest runs test cases as parallel processes.
    static std::string outsideName() { return "dz-net-outside-" + std::to_string(::getpid()); }

    static void SetUpTestSuite() {
        dir_ = new nettest::TempDir;
        dir_->write("feed.xml", kFeed);
        dir_->write("pic.png", nettest::makePng(3, 2, nettest::samplePixels()));
        dir_->write("huge-dims.png", nettest::makePng(1, 1, {1, 2, 3, 4}, 5000, 5000));
        dir_->write("many-pixels.png", nettest::makePng(1, 1, {1, 2, 3, 4}, 3000, 3000));
        dir_->write("big.xml", "<games>" + std::string(5000, ' ') + "</games>");
        dir_->write("drip.txt", std::string(20, 'd'));
        dir_->write("long-drip.txt", std::string(100000, 'd'));
        dir_->write("claims-huge.png", nettest::makePng(1, 1, {1, 2, 3, 4}, 100000, 100000));
        std::filesystem::create_directories(dir_->path().parent_path() / outsideName());
        std::ofstream(dir_->path().parent_path() / outsideName() / "secret.txt") << "secret";
        std::filesystem::create_symlink(dir_->path().parent_path() / outsideName() / "secret.txt",
                                        dir_->path() / "link-out.txt");
        tools::FeedServerOptions o;
        o.root = dir_->path().string();
        o.dripMs = 300;
        o.stallSeconds = 10;
        server_ = new tools::FeedServer(o);
        std::string err;
        ASSERT_TRUE(server_->start(&err)) << err;
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(dir_->path().parent_path() / outsideName(), ec);
        delete dir_;
        dir_ = nullptr;
    }
    void TearDown() override {
        server_->setFault({});
        // Nothing may be left running between tests.
        runFramesUntil([] { return engine::Http::inFlight() == 0; }, std::chrono::seconds(5));
    }

    // Quick limits so failing transfers end within a second or two.
    static HttpSettings fast() {
        HttpSettings s;
        s.connectTimeoutMs = 2000;
        s.lowSpeedBytesPerSec = 64;
        s.lowSpeedSeconds = 1;
        s.maxRedirects = 3;
        return s;
    }

    static std::shared_ptr<WebRequest>
    fetch(const std::string& path, ResponseKind kind = ResponseKind::Document, HttpSettings s = fast()) {
        auto r = WebRequest::Get(server_->url(path), kind, s);
        runFramesUntil([&] { return r->isDone(); });
        return r;
    }

    static nettest::TempDir* dir_;
    static tools::FeedServer* server_;
};
nettest::TempDir* WebRequestTest::dir_ = nullptr;
tools::FeedServer* WebRequestTest::server_ = nullptr;

TEST_F(WebRequestTest, DocumentArrivesWithFullProgress) {
    auto r = WebRequest::Get(server_->url("/feed.xml"), ResponseKind::Document, fast());
    EXPECT_FALSE(r->isDone()) << "a request turns done only inside a poll";
    runFramesUntil([&] { return r->isDone(); });
    ASSERT_TRUE(r->isDone());
    EXPECT_EQ(r->error(), "");
    EXPECT_EQ(r->text(), kFeed);
    EXPECT_EQ(r->responseCode(), 200);
    EXPECT_EQ(r->progress(), 1.0f);
}

TEST_F(WebRequestTest, PictureIsDecodedToRgba) {
    auto r = fetch("/pic.png", ResponseKind::Picture);
    ASSERT_EQ(r->error(), "");
    auto tex = r->texture();
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width, 3);
    EXPECT_EQ(tex->height, 2);
    EXPECT_EQ(tex->rgba, nettest::samplePixels());
    EXPECT_EQ(tex->source, server_->url("/pic.png"));
    EXPECT_EQ(r->progress(), 1.0f);

    // The same bytes fetched as a document decode on demand.
    auto doc = fetch("/pic.png", ResponseKind::Document);
    ASSERT_NE(doc->texture(), nullptr);
    EXPECT_EQ(doc->texture()->rgba, nettest::samplePixels());
    // A document that is no picture has no texture, and says why.
    auto feed = fetch("/feed.xml");
    EXPECT_EQ(feed->texture(), nullptr);
    EXPECT_NE(feed->textureError(), "");
}

// Where no decoding thread can be started the picture is decoded on the polling thread instead, to
// the same texture.
TEST_F(WebRequestTest, PictureIsDecodedInlineWhenNoThreadCanStart) {
    engine::Http::setDecodeThreadsForTests(false);
    auto r = fetch("/pic.png", ResponseKind::Picture);
    engine::Http::setDecodeThreadsForTests(true);
    ASSERT_TRUE(r->isDone());
    ASSERT_EQ(r->error(), "");
    ASSERT_NE(r->texture(), nullptr) << r->textureError();
    EXPECT_EQ(r->texture()->rgba, nettest::samplePixels());
}

struct FaultCase {
    const char* name;
    std::string path;
    ResponseKind kind;
    std::string errorPart; // expected somewhere in error()
};

TEST_F(WebRequestTest, EveryFaultEndsInAnErrorWhileFramesKeepRunning) {
    const FaultCase cases[] = {
        {"drop", "/fault/drop/feed.xml", ResponseKind::Document, "Empty reply"},
        {"reset", "/fault/reset/feed.xml", ResponseKind::Document, "reset"},
        {"stall", "/fault/stall/feed.xml", ResponseKind::Document, "too slow"},
        {"drip", "/fault/drip/feed.xml", ResponseKind::Document, "too slow"},
        {"status 500", "/fault/status/500/feed.xml", ResponseKind::Document,
         "HTTP/1.1 500 Internal Server Error"},
        {"missing file", "/nothing-here.xml", ResponseKind::Document, "HTTP/1.1 404 Not Found"},
        {"truncated", "/fault/truncate/feed.xml", ResponseKind::Document, "transfer closed"},
        {"endless body", "/fault/oversize/feed.xml", ResponseKind::Document,
         "response larger than 2097152 bytes"},
        {"not a picture", "/fault/notpicture/pic.png", ResponseKind::Picture, "picture"},
        {"oversize picture stream", "/fault/oversize/pic.png", ResponseKind::Picture,
         "response larger than 8388608 bytes"},
        {"4 MB header line", "/fault/hugeheader/feed.xml", ResponseKind::Document,
         "response header too large"},
        {"301 without a location", "/fault/status/301/feed.xml", ResponseKind::Document,
         "redirect without a location (HTTP/1.1 301 Moved Permanently)"},
    };
    // All at once: the frame loop carries every request together. Only the stall and drip cases rely
    // on the 1-second low-speed abort; the others get a wide window, so a loaded machine that is slow to
    // poll cannot turn their size-cap or server errors into "too slow".
    std::vector<std::shared_ptr<WebRequest>> reqs;
    for (const auto& c : cases) {
        HttpSettings s = fast();
        if (c.errorPart != "too slow") s.lowSpeedSeconds = 30;
        reqs.push_back(WebRequest::Get(server_->url(c.path), c.kind, s));
    }
    int frames = runFramesUntil([&] {
        for (auto& r : reqs)
            if (!r->isDone()) return false;
        return true;
    });
    // The stalled and dripping requests take a second to be given up; frames kept coming meanwhile
    // (hundreds on an idle machine, dozens on a loaded one; a loop held up by them steps one or two).
    EXPECT_GT(frames, 10);
    for (size_t i = 0; i < reqs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(reqs[i]->isDone());
        EXPECT_NE(reqs[i]->error().find(cases[i].errorPart), std::string::npos) << reqs[i]->error();
        EXPECT_LT(reqs[i]->progress(), 1.0f);
        if (cases[i].kind == ResponseKind::Picture) {
            EXPECT_EQ(reqs[i]->texture(), nullptr);
        }
    }
    EXPECT_EQ(reqs[4]->responseCode(), 500);
    EXPECT_EQ(reqs[5]->responseCode(), 404);
    EXPECT_LE(reqs[7]->bytesReceived(), 2097152u);
}

TEST_F(WebRequestTest, RunTimeFaultsApplyToPlainPaths) {
    tools::Fault f;
    f.kind = tools::FaultKind::Status;
    f.status = 503;
    server_->setFault(f);
    auto r = fetch("/feed.xml");
    EXPECT_EQ(r->error(), "HTTP/1.1 503 Service Unavailable");

    f.kind = tools::FaultKind::Refuse;
    server_->setFault(f);
    r = fetch("/feed.xml");
    EXPECT_NE(r->error().find("connect"), std::string::npos) << r->error();

    server_->setFault({});
    r = fetch("/feed.xml");
    EXPECT_EQ(r->error(), "");
    EXPECT_EQ(r->text(), kFeed);
}

TEST_F(WebRequestTest, SizeCapsRefuseBeforeDecoding) {
    HttpSettings s = fast();
    s.maxDocumentBytes = 1000;
    auto big = fetch("/big.xml", ResponseKind::Document, s);
    EXPECT_EQ(big->error(), "response larger than 1000 bytes");
    EXPECT_LE(big->bytesReceived(), 1000u);

    auto dims = fetch("/huge-dims.png", ResponseKind::Picture);
    EXPECT_EQ(dims->error(), "picture too large: 5000x5000 (limit 4096x4096, 16777216 pixels)");
    EXPECT_EQ(dims->texture(), nullptr);

    // A claim past what the decoder itself accepts still names the size, not "unknown image type".
    auto claim = fetch("/claims-huge.png", ResponseKind::Picture);
    EXPECT_EQ(claim->error(), "picture too large: 100000x100000 (limit 4096x4096, 16777216 pixels)");
    auto served = fetch("/fault/hugepicture/x.png", ResponseKind::Picture);
    EXPECT_EQ(served->error(), "picture too large: 100000x100000 (limit 4096x4096, 16777216 pixels)");

    s = fast();
    s.picture.maxPixels = 4'000'000; // 3000x3000 fits each side but not the total
    auto pixels = fetch("/many-pixels.png", ResponseKind::Picture, s);
    EXPECT_NE(pixels->error().find("picture too large: 3000x3000"), std::string::npos) << pixels->error();
}

TEST_F(WebRequestTest, OnlyHttpAndHttpsAreFetched) {
    const std::string refused[] = {"ftp://127.0.0.1/feed.xml", "file:///etc/passwd", "gopher://127.0.0.1/",
                                   "127.0.0.1/feed.xml", ""};
    for (const auto& url : refused) {
        SCOPED_TRACE(url);
        auto r = WebRequest::Get(url, ResponseKind::Document, fast());
        EXPECT_FALSE(r->isDone());
        runFramesUntil([&] { return r->isDone(); });
        ASSERT_TRUE(r->isDone());
        EXPECT_NE(r->error(), "");
        EXPECT_EQ(r->responseCode(), 0);
    }
    auto ftp = WebRequest::Get("FTP://127.0.0.1/x", ResponseKind::Document, fast());
    runFramesUntil([&] { return ftp->isDone(); });
    EXPECT_EQ(ftp->error(), "unsupported URL scheme \"ftp\" (only http and https): FTP://127.0.0.1/x");
}

TEST_F(WebRequestTest, RedirectsAreCappedAndStayOnHttp) {
    auto ok = fetch("/fault/redirect/2/feed.xml");
    EXPECT_EQ(ok->error(), "");
    EXPECT_EQ(ok->text(), kFeed);

    auto tooMany = fetch("/fault/redirect/4/feed.xml");
    EXPECT_NE(tooMany->error().find("redirects"), std::string::npos) << tooMany->error();

    for (const char* target : {"file:///etc/passwd", "ftp://127.0.0.1/feed.xml"}) {
        SCOPED_TRACE(target);
        auto r = fetch(std::string("/_redirect?to=") + target);
        EXPECT_NE(r->error(), "");
        EXPECT_EQ(r->text(), "");
    }
}

TEST_F(WebRequestTest, AbortEndsAStalledRequestAtTheNextPoll) {
    auto r = WebRequest::Get(server_->url("/fault/stall/feed.xml"), ResponseKind::Document, fast());
    for (int i = 0; i < 5; ++i)
        nettest::stepFrame();
    r->abort();
    EXPECT_FALSE(r->isDone());
    nettest::stepFrame();
    EXPECT_TRUE(r->isDone());
    EXPECT_EQ(r->error(), "aborted");
    r->abort(); // no effect once done
    EXPECT_EQ(r->error(), "aborted");
}

TEST_F(WebRequestTest, DroppingTheLastReferenceCancels) {
    size_t before = engine::Http::inFlight();
    {
        auto r = WebRequest::Get(server_->url("/fault/stall/feed.xml"), ResponseKind::Document, fast());
        nettest::stepFrame();
        EXPECT_EQ(engine::Http::inFlight(), before + 1);
    }
    EXPECT_EQ(engine::Http::inFlight(), before);
    nettest::stepFrame(); // nothing dangles
}

TEST_F(WebRequestTest, ProgressClimbsWhileBytesTrickleIn) {
    HttpSettings s = fast();
    s.lowSpeedBytesPerSec = 1;
    s.lowSpeedSeconds = 5;
    auto r = WebRequest::Get(server_->url("/fault/drip/drip.txt?ms=15"), ResponseKind::Document, s);
    bool sawPartial = false;
    runFramesUntil([&] {
        float p = r->progress();
        if (p > 0.0f && p < 1.0f) sawPartial = true;
        return r->isDone();
    });
    ASSERT_EQ(r->error(), "");
    EXPECT_TRUE(sawPartial);
    EXPECT_EQ(r->progress(), 1.0f);
    EXPECT_EQ(r->text(), std::string(20, 'd'));
}

TEST_F(WebRequestTest, ADripJustAboveTheLowSpeedLimitEndsAtTheOverallDeadline) {
    // A byte every millisecond (up to 1000 a second, a few hundred on a loaded machine) stays far above
    // the 8 bytes a second the low-speed check asks for; its 2-second window (wide enough for a loaded
    // machine's stalls) gets two seconds to trip before the deadline, and 100000 bytes cannot arrive
    // by then. Only the overall deadline can end it.
    HttpSettings s = fast();
    s.lowSpeedBytesPerSec = 8;
    s.lowSpeedSeconds = 2;
    s.totalTimeoutMs = 4000;
    auto r = WebRequest::Get(server_->url("/fault/drip/long-drip.txt?ms=1"), ResponseKind::Document, s);
    const int frames = runFramesUntil([&] { return r->isDone(); });
    ASSERT_TRUE(r->isDone());
    EXPECT_NE(r->error().find("timed out"), std::string::npos) << r->error();
    EXPECT_EQ(r->error().find("too slow"), std::string::npos) << r->error();
    EXPECT_GT(r->bytesReceived(), 4u * 8u) << "it was making progress all along";
    EXPECT_LT(r->progress(), 1.0f);
    EXPECT_GT(frames, 10) << "frames kept coming while it dripped";
    EXPECT_EQ(HttpSettings{}.totalTimeoutMs, 120000) << "every request has a deadline by default";
}

TEST_F(WebRequestTest, ServerKeepsToItsFolder) {
    const std::string encodedDotDot = "/%2e%2e/" + outsideName() + "/secret.txt";
    const std::pair<std::string, long> cases[] = {
        {"/link-out.txt", 403}, // symlink leading outside
        {encodedDotDot, 403},   // encoded ".." reaches the server as ".."
        {"/", 404},
    };
    for (const auto& [path, code] : cases) {
        SCOPED_TRACE(path);
        auto r = fetch(path);
        EXPECT_EQ(r->responseCode(), code);
        EXPECT_EQ(r->text().find("secret"), std::string::npos);
    }
}

TEST(HttpResolver, NameLookupsRunOffTheMainThread) {
    EXPECT_TRUE(engine::Http::asyncResolver());
}

} // namespace
