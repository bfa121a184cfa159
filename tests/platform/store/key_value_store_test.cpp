/*
 * Checks the key-value store against a real SQLite file: changes stay in memory until a save, a
 * failed save keeps them, and a locked file is left in place. Tests drive the store through its
 * public calls and read the file back through a separate RawDb connection, so a value held only in
 * memory cannot pass for a written one. The same class takes the locks that make saving and
 * opening fail on demand. The default store is shared by the whole process, so the test that
 * redirects it also resets it.
 */
#include "platform/store/key_value_store.hpp"

#include <gtest/gtest.h>

#include <climits>

#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "tests/platform/store/store_test_files.hpp"

using engine::KeyValueStore;
using storetest::RawDb;
using storetest::TempDir;

namespace {

class KeyValueStoreTest : public ::testing::Test {
protected:
    TempDir dir;
    // Must stay below dir: members are initialised in declaration order and this one calls
    // dir.file().
    std::string path = dir.file("progress.db");
};

TEST_F(KeyValueStoreTest, ChangesReachTheFileOnlyOnSaveAndSurviveReopening) {
    {
        KeyValueStore store(path);
        ASSERT_TRUE(store.isOpen());
        // Reading an absent key returns the fallback without storing it, so HasKey must still be
        // false afterwards.
        EXPECT_EQ(store.GetInt("level", 7), 7);
        EXPECT_FALSE(store.HasKey("level"));

        store.SetInt("level", 3);
        store.SetInt("min", INT_MIN);
        store.SetInt("max", INT_MAX);
        EXPECT_EQ(store.GetInt("level", 7), 3);
        EXPECT_TRUE(store.HasKey("level"));
        // RawDb::entries() also gives an empty map when the kv table cannot be queried, so this
        // holds whether or not the table exists yet.
        EXPECT_TRUE(RawDb(path).entries().empty()) << "written before Save";

        ASSERT_TRUE(store.Save());
        EXPECT_FALSE(store.hasPendingChanges());
        EXPECT_EQ(RawDb(path).entries(),
                  (std::map<std::string, long long>{{"level", 3}, {"max", INT_MAX}, {"min", INT_MIN}}));

        store.DeleteKey("min");
        EXPECT_FALSE(store.HasKey("min"));
        EXPECT_EQ(RawDb(path).entries().count("min"), 1u) << "deleted before Save";
        ASSERT_TRUE(store.Save());
    }
    KeyValueStore reopened(path);
    EXPECT_EQ(reopened.GetInt("level"), 3);
    EXPECT_EQ(reopened.GetInt("max"), INT_MAX);
    EXPECT_FALSE(reopened.HasKey("min"));
}

TEST_F(KeyValueStoreTest, DeleteAllErasesEveryEntryButKeepsLaterWrites) {
    {
        KeyValueStore store(path);
        store.SetInt("a", 1);
        store.SetInt("b", 2);
        ASSERT_TRUE(store.Save());
        store.SetInt("c", 3); // unsaved, erased by DeleteAll too
        store.DeleteAll();
        EXPECT_FALSE(store.HasKey("a"));
        EXPECT_FALSE(store.HasKey("c"));
        // Set after the erase but saved together with it: the save must drop a, b and c and still
        // write d.
        store.SetInt("d", 4);
        ASSERT_TRUE(store.Save());
    }
    EXPECT_EQ(RawDb(path).entries(), (std::map<std::string, long long>{{"d", 4}}));
}

TEST_F(KeyValueStoreTest, FileIsCrashSafeAndChecksOut) {
    KeyValueStore store(path);
    store.SetInt("a", 1);
    ASSERT_TRUE(store.Save());
    RawDb raw(path);
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.text("PRAGMA integrity_check"), "ok");
}

TEST_F(KeyValueStoreTest, FailedSaveKeepsChangesForTheNextSave) {
    engine::ScopedCapture cap;
    KeyValueStore store(path);
    // Keeps the failing save below short, as the lock is held until the test itself commits.
    store.setBusyTimeoutMs(20);
    store.SetInt("kept", 1);
    ASSERT_TRUE(store.Save());

    RawDb other(path);
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE")); // holds the write lock
    store.SetInt("late", 2);
    store.DeleteKey("kept");
    EXPECT_FALSE(store.Save());
    EXPECT_TRUE(store.hasPendingChanges());
    EXPECT_TRUE(storetest::loggedError(*cap, {"saving \"" + path + "\" failed", "pending"}));
    EXPECT_EQ(store.GetInt("late"), 2) << "memory keeps the change";

    ASSERT_TRUE(other.exec("COMMIT"));
    // Nothing is set again before this call, so both the new key and the deletion must come from
    // the changes kept after the failure.
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(RawDb(path).entries(), (std::map<std::string, long long>{{"late", 2}}));
}

TEST_F(KeyValueStoreTest, FileLockedAtOpenIsLeftAloneAndLaterSaveMergesIntoIt) {
    {
        KeyValueStore seed(path);
        seed.SetInt("old", 1);
        seed.SetInt("overwritten", 1);
        ASSERT_TRUE(seed.Save());
    }
    engine::ScopedCapture cap;
    auto locker = std::make_unique<RawDb>(path);
    // In WAL mode BEGIN EXCLUSIVE alone still lets other connections read; exclusive locking mode
    // shuts them out too, so opening the store fails.
    ASSERT_TRUE(locker->exec("PRAGMA locking_mode=EXCLUSIVE"));
    ASSERT_TRUE(locker->exec("BEGIN EXCLUSIVE"));

    KeyValueStore store;
    store.setBusyTimeoutMs(20);
    EXPECT_FALSE(store.open(path)); // returns instead of waiting for the lock
    EXPECT_FALSE(store.isOpen());
    EXPECT_TRUE(storetest::loggedError(*cap, {"cannot open store file \"" + path + "\""}));
    EXPECT_TRUE(dir.asideFiles().empty()) << "a locked file is not damaged";

    store.SetInt("overwritten", 2);
    store.SetInt("new", 3);
    EXPECT_FALSE(store.Save());

    // Closing the connection ends its transaction and frees the lock.
    locker.reset();
    // No open() comes in between, so Save() itself has to get the file open. The stored old=1 is
    // kept, while the pending overwritten=2 wins over the stored 1.
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(store.GetInt("old"), 1) << "file contents are read once it opens";
    EXPECT_EQ(RawDb(path).entries(),
              (std::map<std::string, long long>{{"new", 3}, {"old", 1}, {"overwritten", 2}}));
}

TEST_F(KeyValueStoreTest, DefaultStoreOpensLazilyOnTheConfiguredPath) {
    KeyValueStore::ResetDefaultForTests();
    EXPECT_EQ(KeyValueStore::defaultPath(),
              (std::filesystem::path(engine::Paths::userDataDir()) / "progress.db").string());

    KeyValueStore::ResetDefaultForTests(path);
    EXPECT_FALSE(std::filesystem::exists(path)) << "opened before first use";
    KeyValueStore::Default().SetInt("x", 5);
    EXPECT_TRUE(KeyValueStore::Default().Save());
    EXPECT_EQ(KeyValueStore::Default().path(), path);

    KeyValueStore::ResetDefaultForTests(path); // reopen from the file
    EXPECT_EQ(KeyValueStore::Default().GetInt("x"), 5);
    // Leaves later tests without a default path into this test's folder, which is removed with the
    // fixture.
    KeyValueStore::ResetDefaultForTests();
}

} // namespace
