// URL opening: which URLs pass the check, what headless mode records, and that the desktop path starts
// the opener program with the URL as one untouched argument and leaves no child behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/core/log.hpp"
#include "platform/services/url_opener.hpp"

namespace {

using engine::UrlOpener;

// Checks a URL opener whose mode, opener program and list of opened URLs are static and so outlive
// a single test. A URL first has to pass the allow check; then headless mode records it, while
// desktop mode starts a separate program with it. The base fixture keeps tests headless, and the
// derived one switches to desktop mode with a small shell script as the opener. That script writes
// what it received to files, which the tests wait for and compare.
struct UrlCase {
    const char* url;
    bool allowed;
};

// Resets the static state on both sides of a test. Headless mode is the resting state, so a test
// that forgets to choose a mode does not start a real program.
class UrlOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        UrlOpener::setHeadless(true);
        UrlOpener::clear();
    }
    void TearDown() override {
        UrlOpener::setHeadless(true);
        // SetUp does not touch the opener program, so it has to be put back here, or later tests
        // would inherit a script path that no longer exists.
        UrlOpener::setDesktopOpener("xdg-open");
        UrlOpener::clear();
    }
};

TEST_F(UrlOpenerTest, AllowsOnlyWebAndStoreSchemes) {
    const UrlCase cases[] = {
        {"https://play.google.com/store/apps/details?id=com.studio.game", true},
        {"http://example.com/", true},
        {"HTTPS://Example.com/Path?q=1#frag", true},
        {"market://details?id=com.studio.game", true},
        {"itms-apps://itunes.apple.com/app/id123456789", true},
        {"https://example.com/?a=1;touch${IFS}x&b=$(id)", true}, // shell characters are plain text here
        {"", false},
        {"-https://example.com", false},
        {"--help", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"intent://scan/#Intent;scheme=zxing;end", false},
        {"ftp://example.com/", false},
        {"example.com", false},
        {"https://", false},
        {"https:///path", false},
        {"market://", false},
        {"https://example.com/\nsecond", false},
        {"https://example.com/\r", false},
        {"https://exa\tmple.com", false},
        {"https://example.com/\x7f", false},
        {"https://example.com/a b", false},
        {"https://ex\xc3\xa4mple.com", false},
        {" https://example.com", false},
        {"market://details?id=com.example.game%00.evil", false}, // an encoded NUL
        {"https://example.com/%2500", true},                     // a percent sign, then "00"
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlOpener::isAllowed(c.url), c.allowed) << c.url;

    // The prefix is 20 characters, which makes 5020 in all. The URL is well formed otherwise, so
    // its length is the reason for refusal.
    std::string longUrl = "https://example.com/" + std::string(5000, 'a');
    EXPECT_FALSE(UrlOpener::isAllowed(longUrl));
    // The explicit length of 22 counts the 20 visible characters, the NUL and the "x". Without it
    // the string would end at the NUL and become an acceptable URL.
    std::string withNul("https://example.com/\0x", 22);
    EXPECT_FALSE(UrlOpener::isAllowed(withNul));
}

TEST_F(UrlOpenerTest, HeadlessRecordsAcceptedUrlsAndLogsRefusals) {
    engine::ScopedCapture cap;
    EXPECT_TRUE(UrlOpener::open("market://details?id=com.studio.game"));
    EXPECT_FALSE(UrlOpener::open("file:///etc/passwd"));
    EXPECT_FALSE(UrlOpener::open("https://example.com/\x1b[31m"));
    EXPECT_TRUE(UrlOpener::open("https://example.com/more"));

    // Accepted URLs keep their order, and the two refusals between them leave no entry.
    EXPECT_EQ(UrlOpener::opened(),
              (std::vector<std::string>{"market://details?id=com.studio.game", "https://example.com/more"}));
    EXPECT_TRUE(cap->contains("UrlOpener: refused URL (scheme not allowed): file:///etc/passwd"));
    // Control bytes are escaped in the log line, never written raw.
    EXPECT_TRUE(cap->contains("UrlOpener: refused URL (control character): https://example.com/\\x1b[31m"));

    UrlOpener::clear();
    EXPECT_TRUE(UrlOpener::opened().empty());
}

class DesktopOpenerTest : public UrlOpenerTest {
protected:
    void SetUp() override {
        UrlOpenerTest::SetUp();
        // The process id keeps test programs running at the same time out of each other's
        // directory.
        dir_ = std::filesystem::temp_directory_path() / ("dz-url-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        script_ = dir_ / "opener.sh";
        // The unnamed stream closes at the end of this statement, so the script is complete before
        // it can be run. The script writes to .tmp names and renames them afterwards, so a file
        // that exists under its final name is already whole. Using printf '%s' adds no newline,
        // which allows exact comparison.
        std::ofstream(script_) << "#!/bin/sh\n"
                                  "printf '%s' \"$#\" > \""
                               << (dir_ / "argc.tmp").string() << "\"\n"
                               << "printf '%s' \"$1\" > \"" << (dir_ / "arg.tmp").string() << "\"\n"
                               << "mv \"" << (dir_ / "argc.tmp").string() << "\" \""
                               << (dir_ / "argc").string() << "\"\n"
                               << "mv \"" << (dir_ / "arg.tmp").string() << "\" \"" << (dir_ / "arg").string()
                               << "\"\n";
        std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
        // Has to follow the base SetUp, which turns headless mode on.
        UrlOpener::setHeadless(false);
    }
    void TearDown() override {
        UrlOpenerTest::TearDown();
        std::error_code ec;
        // The error code version does not throw, so a failed clean-up cannot fail the test.
        std::filesystem::remove_all(dir_, ec);
    }
    // The opener runs detached; wait for its output file (bounded, generously: a loaded machine can
    // take seconds to start a shell).
    std::string readWhenWritten(const char* name) {
        auto path = dir_ / name;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // After a timeout the file is missing, and the result is an empty string that fails the
        // caller's comparison.
        std::ifstream f(path);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    std::filesystem::path dir_;
    std::filesystem::path script_;
};

TEST_F(DesktopOpenerTest, StartsOpenerWithUrlAsOneArgumentAndLeavesNoChild) {
    UrlOpener::setDesktopOpener(script_.string());
    // Passed through a shell, this text would run "touch pwned" and leave that file in the working
    // directory.
    const std::string url = "https://example.com/?a=1;touch${IFS}pwned&b=$(id)|cat";
    ASSERT_TRUE(UrlOpener::open(url));

    EXPECT_EQ(readWhenWritten("argc"), "1");
    EXPECT_EQ(readWhenWritten("arg"), url);
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_TRUE(UrlOpener::opened().empty()); // not headless: nothing recorded

    // The intermediate child was reaped and the opener is not our child: nothing left to wait for.
    int status = 0;
    errno = 0;
    // With WNOHANG, a child still running would give 0 and an ended but unreaped one its process
    // id. -1 with ECHILD means there is no child at all, which also requires that the test program
    // has started none elsewhere.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(DesktopOpenerTest, MissingOpenerProgramFailsWithWarning) {
    engine::ScopedCapture cap;
    UrlOpener::setDesktopOpener((dir_ / "no-such-opener").string());
    // The false result shows that a failed start is known to the caller before open returns.
    EXPECT_FALSE(UrlOpener::open("https://example.com/"));
    bool warned = false;
    // Compares the beginning of the text only, as the rest may vary with the path.
    for (const auto& line : cap->lines())
        warned |=
            line.level == engine::LogLevel::Warning && line.text.rfind("UrlOpener: could not start ", 0) == 0;
    EXPECT_TRUE(warned);
}

TEST_F(DesktopOpenerTest, RefusedUrlNeverStartsTheOpener) {
    UrlOpener::setDesktopOpener(script_.string());
    EXPECT_FALSE(UrlOpener::open("-https://example.com"));
    EXPECT_FALSE(UrlOpener::open("file:///etc/passwd"));
    // A fixed short wait is used because readWhenWritten would spend its full 30 seconds on a file
    // that should never appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "argc"));
}

} // namespace
