// Store files damaged in various ways: the game must start, the progress record must fall back to its
// defaults where the file was unusable, and the unusable file must be kept aside and reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "game/progress/preferences.hpp"
#include "platform/core/log.hpp"
#include "platform/store/key_value_store.hpp"
#include "tests/platform/store/store_test_files.hpp"

using engine::KeyValueStore;
using game::Preferences;
namespace fs = std::filesystem;

namespace {

constexpr int kPageSize = 4096; // SQLite's default page size

void flipBytes(const std::string& path, size_t offset, size_t count) {
    std::string bytes = storetest::readBytes(path);
    ASSERT_GE(bytes.size(), offset + count);
    for (size_t i = offset; i < offset + count; ++i)
        bytes[i] = static_cast<char>(~bytes[i]);
    storetest::writeBytes(path, bytes);
}

std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

// A database of another program in WAL mode; returns its log while the log still holds all changes.
std::string foreignWal(const fs::path& dir) {
    const std::string other = (dir / "other.db").string();
    storetest::RawDb db(other);
    db.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE notes(t TEXT);"
            "INSERT INTO notes VALUES('hello')");
    std::string wal = storetest::readBytes(other + "-wal");
    EXPECT_GT(wal.size(), 0u);
    return wal;
}

enum class Outcome {
    Damaged, // the file must be moved aside and the record start from defaults
    Usable,  // the file is used as it is
    Blocked, // the file is left untouched and its progress shown; saving waits until the fault is gone
};

struct DamageCase {
    const char* name;
    std::function<void(const std::string& path, const fs::path& dir)> damage;
    Outcome outcome;
    std::function<void(const std::string& path)> repair = nullptr; // for Blocked: takes the fault away
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

const DamageCase kCases[] = {
    {"HeaderMagicFlipped", [](auto& p, auto&) { flipBytes(p, 0, 6); }, Outcome::Damaged},
    {"HeaderPageSizeFlipped", [](auto& p, auto&) { flipBytes(p, 16, 2); }, Outcome::Damaged},
    {"TablePageHeaderFlipped", [](auto& p, auto&) { flipBytes(p, kPageSize, 8); }, Outcome::Damaged},
    {"TruncatedToHalf", [](auto& p, auto&) { fs::resize_file(p, fs::file_size(p) / 2); }, Outcome::Damaged},
    {"RandomGarbage", [](auto& p, auto&) { storetest::writeBytes(p, randomBytes(3 * kPageSize, 7)); },
     Outcome::Damaged},
    {"TextFile", [](auto& p, auto&) { storetest::writeBytes(p, "level=3\nlevelUnlock=4\n"); },
     Outcome::Damaged},
    {"ForeignDatabase",
     [](auto& p, auto&) {
         fs::remove(p);
         storetest::RawDb(p).exec("CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('x')");
     },
     Outcome::Damaged},
    {"ForeignWalNextToGoodFile", [](auto& p, auto& d) { storetest::writeBytes(p + "-wal", foreignWal(d)); },
     Outcome::Damaged},
    // SQLite cannot open the journal, which is no verdict on the file: it stays, and what it holds is
    // shown until the journal can be dealt with.
    {"UnreadableJournalNextToGoodFile", [](auto& p, auto&) { fs::create_directory(p + "-journal"); },
     Outcome::Blocked, [](auto& p) { fs::remove(p + "-journal"); }},
    {"ZeroLength", [](auto& p, auto&) { fs::resize_file(p, 0); }, Outcome::Usable},
    {"GarbageJournalNextToGoodFile",
     [](auto& p, auto&) { storetest::writeBytes(p + "-journal", randomBytes(2 * kPageSize, 3)); },
     Outcome::Usable},
    {"GarbageWalNextToGoodFile",
     [](auto& p, auto&) { storetest::writeBytes(p + "-wal", randomBytes(2 * kPageSize, 5)); },
     Outcome::Usable},
};

class DamagedStoreTest : public ::testing::TestWithParam<DamageCase> {
protected:
    void TearDown() override {
        Preferences::ResetInstanceForTests();
        KeyValueStore::ResetDefaultForTests();
    }
    void launch() {
        Preferences::ResetInstanceForTests();
        KeyValueStore::ResetDefaultForTests(path);
    }

    storetest::TempDir dir;
    std::string path = dir.file("progress.db");
};

TEST_P(DamagedStoreTest, GameStartsAndUnusableFileIsKeptAside) {
    const DamageCase& c = GetParam();
    // A healthy store of several pages with progress in it, closed cleanly.
    launch();
    Preferences::Instance().SetLevel(4);
    for (int i = 0; i < 300; ++i)
        KeyValueStore::Default().SetInt("pad" + std::to_string(i), i);
    Preferences::Instance().SetLevelUnlock(5);
    launch();
    ASSERT_EQ(Preferences::Instance().LevelUnlock(), 5);
    KeyValueStore::ResetDefaultForTests(path); // closes the file
    const bool unusable = c.outcome == Outcome::Damaged;
    const bool empty = unusable || std::string(c.name) == "ZeroLength";

    c.damage(path, dir.path());
    engine::ScopedCapture cap;
    launch();
    auto& prefs = Preferences::Instance();

    EXPECT_EQ(prefs.Level(), empty ? 1 : 4);
    EXPECT_EQ(prefs.LevelUnlock(), empty ? 1 : 5);
    EXPECT_EQ(prefs.RateUs(), 1);
    EXPECT_EQ(KeyValueStore::Default().HasKey("pad7"), !empty);
    const auto aside = dir.asideFiles();
    if (unusable) {
        ASSERT_FALSE(aside.empty()) << "damaged file not kept";
        EXPECT_EQ(aside.front().rfind("progress.db.corrupt-", 0), 0u) << aside.front();
        EXPECT_TRUE(storetest::loggedError(*cap, {"\"" + path + "\" is damaged", aside.front()}));
        for (auto& line : cap->texts())
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    } else if (c.outcome == Outcome::Usable) {
        EXPECT_TRUE(aside.empty());
        EXPECT_FALSE(storetest::anyError(*cap));
    } else {
        EXPECT_TRUE(aside.empty());
        EXPECT_TRUE(storetest::loggedError(*cap, {"cannot open store file \"" + path + "\""}));
        // Waiting for the fault to go: a change is kept, nothing is written over the file.
        prefs.SetPlayer1(1);
        EXPECT_EQ(prefs.Level(), 4);
        EXPECT_EQ(prefs.Player1(), 1);
        c.repair(path);
        EXPECT_TRUE(KeyValueStore::Default().retryNow());
        EXPECT_EQ(prefs.Level(), 4) << "stored progress read once the fault is gone";
        EXPECT_EQ(prefs.LevelUnlock(), 5);
        EXPECT_EQ(prefs.Player1(), 1) << "the change made meanwhile is applied on top";
    }

    // The store in place works: progress is saved and read back on the next launch.
    prefs.SetPlayer1(1);
    launch();
    EXPECT_EQ(Preferences::Instance().Player1(), 1);
    EXPECT_EQ(storetest::RawDb(path).text("PRAGMA integrity_check"), "ok");
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedStoreTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
