// The log's sinks: the file's cap and its one old file, and which sink takes which level.
#include "platform/core/log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are on disk, with no newline translation. A missing file
// gives an empty string, not an error.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// gtest makes a new fixture for each test, so each one starts with its own folder and finds no log
// from another.
class LogFile : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testing_support::makeTempFolder("dz-log-"); }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

// "line 0007 ......" padded to 40 bytes with its newline.
std::string numbered(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "line %04d ", i);
    // 10 characters and 29 dots make 39; the sink's newline is the fortieth byte, so ten lines
    // come to exactly 400.
    return std::string(buf) + std::string(29, '.');
}

TEST_F(LogFile, RotatesAtTheCapKeepingOneOldFile) {
    const fs::path log = dir_ / "game.log";
    const fs::path old = dir_ / "game.log.1";
    constexpr size_t kCap = 400; // ten lines a file
    {
        engine::FileSink sink(log.string(), kCap);
        ASSERT_TRUE(sink.ok());
        for (int i = 0; i < 10; ++i)
            sink.write(engine::LogLevel::Info, numbered(i));
        // Measured while the sink is still open, so written lines must reach the file without
        // waiting for it to close.
        EXPECT_EQ(fs::file_size(log), 400u);
        EXPECT_FALSE(fs::exists(old)) << "the file is at its cap, not past it";

        // An eleventh line would make 440 bytes, so the sink rotates before writing it and the
        // line opens the new file.
        sink.write(engine::LogLevel::Info, numbered(10));
        // rfind with position 0 matches only at the start, so a result of 0 means "begins with".
        EXPECT_EQ(readAll(old).rfind(numbered(0) + "\n", 0), 0u) << "the full file became the old one";
        EXPECT_EQ(readAll(log), numbered(10) + "\n");

        // Past the cap again: the old file is replaced, the first ten lines are gone.
        for (int i = 11; i < 25; ++i)
            sink.write(engine::LogLevel::Info, numbered(i));
        const std::string older = readAll(old), newer = readAll(log);
        EXPECT_EQ(older.find(numbered(0)), std::string::npos);
        EXPECT_EQ(older.rfind(numbered(10) + "\n", 0), 0u);
        EXPECT_EQ(newer, numbered(20) + "\n" + numbered(21) + "\n" + numbered(22) + "\n" + numbered(23) +
                             "\n" + numbered(24) + "\n");

        // Many more lines, prefixes and a line far longer than the cap: each file stays within it.
        for (int i = 0; i < 500; ++i)
            sink.write(i % 3 == 0 ? engine::LogLevel::Error : engine::LogLevel::Warning, numbered(i));
        sink.write(engine::LogLevel::Error, std::string(5000, 'x'));
        EXPECT_LE(fs::file_size(log), kCap);
        EXPECT_LE(fs::file_size(old), kCap);
        // The sink's own count has to match the disk even after a cut line, prefixes and newlines
        // included.
        EXPECT_EQ(sink.size(), fs::file_size(log));
        EXPECT_EQ(readAll(log).rfind("ERROR: xxx", 0), 0u) << "the long line is cut, not dropped";
    }
    // Only the two files, whatever was written.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(LogFile, AFullFileFromAnEarlierRunStartsANewOne) {
    const fs::path log = dir_ / "game.log";
    // The temporary stream closes at the end of this statement, so all 501 bytes are on disk
    // before the sink opens the file.
    std::ofstream(log) << std::string(500, 'o') << "\n";
    {
        engine::FileSink sink(log.string(), 400);
        sink.write(engine::LogLevel::Info, "new run");
    }
    EXPECT_EQ(readAll(log), "new run\n");
    // The earlier file is moved aside whole, not trimmed to the 400-byte cap.
    EXPECT_EQ(fs::file_size(dir_ / "game.log.1"), 501u);

    // A file with room left is appended to.
    {
        // The file holds 8 bytes, well under the cap, so opening it neither rotates nor truncates.
        engine::FileSink sink(log.string(), 400);
        sink.write(engine::LogLevel::Info, "next run");
    }
    EXPECT_EQ(readAll(log), "new run\nnext run\n");
}

TEST(LogLevels, DebugLinesReachTheCaptureButNotTheConsoleOrFileByDefault) {
    const fs::path dir = testing_support::makeTempFolder("dz-log-levels-");
    struct Case {
        const char* name;
        engine::LogLevel lowest; // the console's and the file's
        bool debugShown;
    };
    for (const Case c :
         {Case{"default", engine::LogLevel::Info, false}, Case{"verbose", engine::LogLevel::Debug, true}}) {
        SCOPED_TRACE(c.name);
        // One file per case: a shared one would be appended to, and the second case would read the
        // first one's lines.
        const fs::path file = dir / (std::string(c.name) + ".log");
        // Made anew in each pass, so the line count below covers this case alone.
        engine::ScopedCapture capture;
        auto console = std::make_shared<engine::ConsoleSink>(c.lowest);
        auto fileSink =
            std::make_shared<engine::FileSink>(file.string(), engine::FileSink::kDefaultMaxBytes, c.lowest);
        engine::Debug::addSink(console);
        engine::Debug::addSink(fileSink);
        ::testing::internal::CaptureStdout();
        engine::Debug::LogDebug("InSide Outer IF");
        engine::Debug::Log("level 1");
        std::fflush(stdout);
        const std::string out = ::testing::internal::GetCapturedStdout();
        // Sinks are registered process-wide; one left in would also take the next case's lines.
        engine::Debug::removeSink(console);
        engine::Debug::removeSink(fileSink);

        // The capture sink keeps the debug line with its exact text and level.
        ASSERT_EQ(capture->lines().size(), 2u);
        EXPECT_EQ(capture->lines()[0].text, "InSide Outer IF");
        EXPECT_EQ(capture->lines()[0].level, engine::LogLevel::Debug);
        // Debug and Info lines carry no prefix, unlike the "ERROR: " of the rotation test, so the
        // bare text is compared.
        const std::string expected = c.debugShown ? "InSide Outer IF\nlevel 1\n" : "level 1\n";
        EXPECT_EQ(out, expected);
        // Drops the test's own reference after removeSink, so that the file is closed before it is
        // read.
        fileSink.reset();
        EXPECT_EQ(readAll(file), expected);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(LogLevels, DebugTextIsWantedOnlyWhileASinkTakesIt) {
    auto console = std::make_shared<engine::ConsoleSink>();
    engine::Debug::addSink(console);
    // Holds only while no other registered sink takes Debug, so a sink leaked by another test
    // could break it.
    EXPECT_FALSE(engine::Debug::wants(engine::LogLevel::Debug));
    EXPECT_TRUE(engine::Debug::wants(engine::LogLevel::Info));
    {
        // The capture takes Debug lines while it lives; leaving the scope unregisters it, and the
        // answer turns back to false.
        engine::ScopedCapture capture;
        EXPECT_TRUE(engine::Debug::wants(engine::LogLevel::Debug));
    }
    EXPECT_FALSE(engine::Debug::wants(engine::LogLevel::Debug));
    engine::Debug::removeSink(console);
}

} // namespace
