// feed-server --web: the browser build's page and the feeds from one origin, over real loopback HTTP.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "apps/feed-server/feed_server.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

// Each test starts a FeedServer on a fresh temporary folder and talks to it as a browser would,
// over a plain loopback socket. The fixture lays out a content folder, a web folder and one file
// outside both, then starts the server on them, so its port is known before the first request. A
// request goes out through get(), which sends raw HTTP and splits the answer into this struct. The
// tests compare those parts with the files written: types and isolation headers, compression on
// request, and refusal to leave the served folders.
struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// One GET with the given extra header lines; the server closes the connection after the answer.
Reply get(int port, const std::string& target, const std::string& extra = "") {
    Reply r;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return r;
    }
    // The last "\r\n" is the blank line that ends the request, so each line in extra must bring
    // its own "\r\n".
    const std::string req =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra + "\r\n";
    if (::send(fd, req.data(), req.size(), 0) != static_cast<ssize_t>(req.size())) {
        ::close(fd);
        return r;
    }
    std::string all;
    char buf[65536];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        all.append(buf, static_cast<size_t>(n));
    ::close(fd);
    const size_t end = all.find("\r\n\r\n");
    if (end == std::string::npos) return r;
    // "HTTP/1.1 " is nine characters long, so in "HTTP/1.1 200 OK" the three characters from index
    // 9 are "200".
    r.status = std::stoi(all.substr(9, 3));
    size_t pos = all.find("\r\n") + 2;
    // The last header line ends exactly at end, which moves pos to end + 2 and stops the loop
    // before the body.
    while (pos < end) {
        const size_t eol = all.find("\r\n", pos);
        const std::string line = all.substr(pos, eol - pos);
        const size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A header sent twice keeps its last value.
        r.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        pos = eol + 2;
    }
    r.body = all.substr(end + 4);
    return r;
}

// The temporary stream closes at the end of its statement, so the file is complete on return.
// Binary mode keeps the NUL bytes of the wasm body as they are.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class FeedServerWeb : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing_support::makeTempFolder("dz-feed-web-");
        write(dir_ / "content/feeds/android.xml", "<feed/>");
        write(dir_ / "web/deadzone.html", "<!doctype html><title>page</title>");
        // A wasm-like body that compresses well.
        wasm_ = std::string("\0asm\1\0\0\0", 8) + std::string(200000, 'x');
        write(dir_ / "web/deadzone.wasm", wasm_);
        write(dir_ / "web/deadzone.js", "var Module=Module||{};" + std::string(5000, ';'));
        write(dir_ / "secret.txt", "not for the browser");
        // The link's own path lies inside the web folder and only its target lies outside, so
        // checking the requested path alone would not catch it.
        fs::create_symlink(dir_ / "secret.txt", dir_ / "web/escape.txt");
        tools::FeedServerOptions o;
        o.root = (dir_ / "content").string();
        o.webRoot = (dir_ / "web").string();
        server_ = std::make_unique<tools::FeedServer>(o);
        ASSERT_TRUE(server_->start());
    }
    void TearDown() override {
        // The server goes before the folder it serves from.
        server_.reset();
        fs::remove_all(dir_);
    }
    fs::path dir_;
    // Kept to compare with replies: 8 header bytes plus 200000 of 'x'. The header's explicit
    // length matters, as a plain C string would end at its leading NUL.
    std::string wasm_;
    std::unique_ptr<tools::FeedServer> server_;
};

TEST_F(FeedServerWeb, ServesThePageItsFilesAndTheFeedsIsolatedFromOtherOrigins) {
    struct Case {
        const char* target;
        const char* type;
    };
    for (const Case& c :
         {Case{"/", "text/html; charset=utf-8"}, Case{"/deadzone.wasm", "application/wasm"},
          Case{"/deadzone.js", "text/javascript"}, Case{"/feeds/android.xml", "application/xml"}}) {
        SCOPED_TRACE(c.target);
        Reply r = get(server_->port(), c.target);
        EXPECT_EQ(r.status, 200);
        // A missing header reads as an empty string here, so it fails the comparison.
        EXPECT_EQ(r.headers["content-type"], c.type);
        // Without these the browser gives the threaded page no SharedArrayBuffer.
        EXPECT_EQ(r.headers["cross-origin-opener-policy"], "same-origin");
        EXPECT_EQ(r.headers["cross-origin-embedder-policy"], "require-corp");
        EXPECT_EQ(r.headers.count("content-encoding"), 0u); // the client did not ask for it
    }
    EXPECT_EQ(get(server_->port(), "/").body, "<!doctype html><title>page</title>");
    EXPECT_EQ(get(server_->port(), "/deadzone.wasm").body, wasm_);
}

TEST_F(FeedServerWeb, CompressesTheBuildOnlyForABrowserThatTakesGzip) {
    Reply r = get(server_->port(), "/deadzone.wasm", "Accept-Encoding: gzip, deflate, br\r\n");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-encoding"], "gzip");
    EXPECT_EQ(r.headers["content-type"], "application/wasm");
    ASSERT_GE(r.body.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(r.body[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(r.body[1]), 0x8b);
    // 200008 / 20 is 10000, so the compressed body must be under 10000 bytes.
    EXPECT_LT(r.body.size(), wasm_.size() / 20);
    // A second request gets the same bytes (compressed once), a script a single encoding.
    EXPECT_EQ(get(server_->port(), "/deadzone.wasm", "Accept-Encoding: gzip\r\n").body, r.body);
    Reply js = get(server_->port(), "/deadzone.js", "Accept-Encoding: gzip, br\r\n");
    EXPECT_EQ(js.headers["content-encoding"], "gzip");
    // The compressed script has another type than the plain one, which the test above expects as
    // text/javascript.
    EXPECT_EQ(js.headers["content-type"], "application/x-javascript");
}

TEST_F(FeedServerWeb, KeepsToItsFolders) {
    EXPECT_EQ(get(server_->port(), "/escape.txt").status, 403); // a symlink out of the web folder
    // The target is sent with its ".." intact, as no client library tidies it first. Whatever the
    // status, the file's text must not come back.
    EXPECT_NE(get(server_->port(), "/../secret.txt").body, "not for the browser");
    EXPECT_EQ(get(server_->port(), "/missing.wasm").status, 404);
}

} // namespace
