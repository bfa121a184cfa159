/*
 * Exercises a store of integer keys held in an SQLite file, where changes live in memory until
 * Save compares them with the file and commits only a real difference. Most tests change a
 * KeyValueStore, then look at the file through RawDb, a separate connection that sees only what
 * was committed. The lock tests turn that second connection into a rival which holds the file
 * while the store tries to open or save. Tests that check durability end the first store's scope
 * before reopening, so the values can only come from disk.
 */
#include "platform/store/key_value_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/paths.hpp"
#include "tests/platform/store/store_test_files.hpp"

using engine::KeyValueStore;
using storetest::RawDb;
using storetest::TempDir;

namespace {

class KeyValueStoreTest : public ::testing::Test {
protected:
    // Must stay declared before path, whose initialiser calls dir.file; members are initialised in
    // declaration order. GoogleTest builds a new fixture for each test, so no test sees another's
    // directory.
    TempDir dir;
    std::string path = dir.file("progress.db");
};

TEST_F(KeyValueStoreTest, ChangesReachTheFileOnlyOnSaveAndSurviveReopening) {
    {
        KeyValueStore store(path);
        ASSERT_TRUE(store.isOpen());
        // The fallback 7 is returned but not stored: HasKey stays false afterwards.
        EXPECT_EQ(store.GetInt("level", 7), 7);
        EXPECT_FALSE(store.HasKey("level"));

        store.SetInt("level", 3);
        // The two ends of the int range; the raw entries are compared as long long, so a truncated
        // or wrapped value would show.
        store.SetInt("min", INT_MIN);
        store.SetInt("max", INT_MAX);
        EXPECT_EQ(store.GetInt("level", 7), 3);
        EXPECT_TRUE(store.HasKey("level"));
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

// The bytes of the store file and its log: what a save would have to change on disk.
std::string fileAndLog(const std::string& path) {
    // In write-ahead mode SQLite can put a commit in the "-wal" file and leave the main file as it
    // was, so comparing the main file alone could miss a write.
    return storetest::readBytes(path) + "|" + storetest::readBytes(path + "-wal");
}

TEST_F(KeyValueStoreTest, SaveThatLeavesTheRecordAsStoredWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(KeyValueStore&)> change;
        // Whether Save has to commit: the store's commitCount must then be 1, otherwise 0 with the
        // bytes on disk unchanged.
        bool writes;
        std::map<std::string, long long> after;
    };
    const std::map<std::string, long long> stored{{"a", 1}, {"b", 2}};
    const Case cases[] = {
        {"same value", [](KeyValueStore& s) { s.SetInt("a", 1); }, false, stored},
        {"changed and changed back",
         [](KeyValueStore& s) {
             s.SetInt("a", 9);
             s.SetInt("a", 1);
         },
         false, stored},
        {"deleting a missing key", [](KeyValueStore& s) { s.DeleteKey("zz"); }, false, stored},
        {"everything erased and set again",
         [](KeyValueStore& s) {
             // The end result equals the stored record, so no commit is expected: what counts is
             // the final contents, not the operations or their order.
             s.DeleteAll();
             s.SetInt("b", 2);
             s.SetInt("a", 1);
         },
         false, stored},
        {"a changed value", [](KeyValueStore& s) { s.SetInt("a", 5); }, true, {{"a", 5}, {"b", 2}}},
        {"a new key", [](KeyValueStore& s) { s.SetInt("c", 0); }, true, {{"a", 1}, {"b", 2}, {"c", 0}}},
        {"a deleted key", [](KeyValueStore& s) { s.DeleteKey("b"); }, true, {{"a", 1}}},
        {"everything erased", [](KeyValueStore& s) { s.DeleteAll(); }, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the file and its log from the previous case, so each one starts from exactly a=1,
        // b=2.
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        {
            KeyValueStore seed(path);
            seed.SetInt("a", 1);
            seed.SetInt("b", 2);
            ASSERT_TRUE(seed.Save());
        }
        KeyValueStore store(path);
        // Taken after the store has opened, so the comparison covers only the change and the Save.
        const std::string before = fileAndLog(path);
        c.change(store);
        // Save reports success even when there was nothing to write; only commitCount tells the
        // two apart.
        ASSERT_TRUE(store.Save());
        EXPECT_FALSE(store.hasPendingChanges());
        EXPECT_EQ(store.commitCount(), c.writes ? 1u : 0u);
        if (!c.writes) {
            EXPECT_EQ(fileAndLog(path), before) << "a file was touched";
        }
        store.close();
        EXPECT_EQ(RawDb(path).entries(), c.after) << "durable after reopening";
    }
}

TEST_F(KeyValueStoreTest, NewFileStaysEmptyUntilTheFirstSaveThatChangesSomething) {
    {
        KeyValueStore store(path);
        ASSERT_TRUE(store.isOpen());
        // Setting and deleting the same key leaves an empty record, equal to the empty file, so
        // Save has nothing to commit.
        store.SetInt("a", 1);
        store.DeleteKey("a");
        ASSERT_TRUE(store.Save());
        EXPECT_EQ(store.commitCount(), 0u);
    }
    // SQLite leaves a new database at zero bytes until its first write, so any table or journal
    // setup done on opening would make the size non-zero.
    EXPECT_EQ(std::filesystem::file_size(path), 0u) << "opening and reading wrote nothing";
    {
        KeyValueStore store(path);
        EXPECT_EQ(store.state(), KeyValueStore::State::Open);
        store.SetInt("a", 1);
        ASSERT_TRUE(store.Save());
        EXPECT_EQ(store.commitCount(), 1u);
    }
    RawDb raw(path);
    // Write-ahead mode is recorded in the database file itself, which is why a fresh connection
    // reports it too.
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.entries(), (std::map<std::string, long long>{{"a", 1}}));
}

TEST_F(KeyValueStoreTest, SaveComparesWithWhatAnotherConnectionWroteMeanwhile) {
    {
        KeyValueStore seed(path);
        seed.SetInt("a", 1);
        ASSERT_TRUE(seed.Save());
    }
    KeyValueStore store(path);
    // The store read a=1 before this update. If Save compared only with its own memory, 1 against
    // 1, it would skip the write and leave 7 in the file.
    ASSERT_TRUE(RawDb(path).exec("UPDATE kv SET value = 7 WHERE key = 'a'"));
    store.SetInt("a", 1); // equal to what this store read, not to what the file holds now
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(store.commitCount(), 1u);
    EXPECT_EQ(RawDb(path).entries(), (std::map<std::string, long long>{{"a", 1}}));
    store.SetInt("a", 1);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(store.commitCount(), 1u) << "nothing changed since its own write";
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
        // Set after DeleteAll, so it must survive: the erase covers what came before it, not the
        // whole batch up to Save.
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
    // Keeps the expected failure short, as the lock below is not released until after Save has
    // returned.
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
    EXPECT_TRUE(store.Save());
    // Both pending changes landed: "late" was added and "kept" was deleted, so the failed Save
    // lost neither.
    EXPECT_EQ(RawDb(path).entries(), (std::map<std::string, long long>{{"late", 2}}));
}

// Another process writes for a while (here a second connection on its own thread, which SQLite locks
// against exactly as it would another process) while the game goes on saving every few frames: only
// the first save attempt may wait, and only a few milliseconds; every retry returns at once, and the
// progress reaches the file once the lock is released.
TEST_F(KeyValueStoreTest, SavesDuringAForeignLockNeverWaitForItAndLandAfterTheRelease) {
    {
        const std::string& file = path;
        engine::ScopedCapture cap;
        KeyValueStore store(file);
        store.setRetryIntervalMs(0); // the background retries at every frame
        store.SetInt("Level", 1);
        ASSERT_TRUE(store.Save());
        ASSERT_EQ(store.busyWaits(), 0);

        // Shared between the two threads. lockTaken is stored before locked, so once the main
        // thread sees locked, lockTaken holds the final answer.
        std::atomic<bool> locked{false}, lockTaken{false}, release{false}, released{false};
        std::thread other([&] {
            RawDb db(file);
            // The 9 is a competing value: after the release the store's own 2 must replace it.
            bool ok = db.exec("BEGIN EXCLUSIVE") && db.exec("UPDATE kv SET value = 9 WHERE key = 'Level'");
            lockTaken = ok;
            locked = true;
            while (ok && !release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            released = true;
            db.exec("COMMIT");
        });
        while (!locked)
            std::this_thread::yield();
        if (!lockTaken) {
            // The thread has to be let go and joined before FAIL returns from the test, since
            // destroying a joinable std::thread terminates the process.
            release = true;
            other.join();
            FAIL() << "the other connection could not take the lock";
        }

        store.SetInt("Level", 2);
        EXPECT_FALSE(store.Save()) << "the lock is held";
        EXPECT_LE(store.busyWaitMs(), KeyValueStore::kSaveWaitMs) << "first attempt waits only briefly";
        // The baseline for the frames below: only the first attempt may add to this count.
        const long long waitsAfterFirst = store.busyWaits();

        // Frames while the lock is held: pollers every frame, a save call every tenth.
        for (int frame = 0; frame < 300; ++frame) {
            // Runs the store's background retry on this thread. With the retry interval at 0 it is
            // due on every one of the 300 frames, next to 30 explicit Save calls.
            engine::FramePollers::runAll();
            if (frame % 10 == 0) {
                EXPECT_FALSE(store.Save());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(store.busyWaits(), waitsAfterFirst) << "a retry waited for the lock";
        EXPECT_TRUE(store.hasPendingChanges());

        release = true;
        // The join guarantees that the other thread's COMMIT has finished before the retries below
        // are expected to succeed.
        other.join();
        ASSERT_TRUE(released);
        // No Save call here: the pollers alone must write the change. The limit of 100 frames
        // turns a retry that never succeeds into a failed check instead of an endless loop.
        for (int frame = 0; frame < 100 && store.hasPendingChanges(); ++frame)
            engine::FramePollers::runAll();
        EXPECT_FALSE(store.hasPendingChanges()) << "the background retry saved after the release";
        EXPECT_EQ(store.busyWaits(), waitsAfterFirst);
        EXPECT_EQ(RawDb(file).entries(), (std::map<std::string, long long>{{"Level", 2}}));
        EXPECT_EQ(store.problem(), engine::StoreProblem::None);
    }
}

TEST_F(KeyValueStoreTest, FileLockedAtOpenIsLeftAloneAndLaterSaveMergesIntoIt) {
    {
        KeyValueStore seed(path);
        seed.SetInt("old", 1);
        seed.SetInt("overwritten", 1);
        ASSERT_TRUE(seed.Save());
    }
    engine::ScopedCapture cap;
    // Held by pointer so that the reset below can close the connection, and with it drop the lock,
    // in the middle of the test.
    auto locker = std::make_unique<RawDb>(path);
    // In write-ahead mode BEGIN EXCLUSIVE alone still admits readers; exclusive locking mode keeps
    // them out as well, so even opening the file fails.
    ASSERT_TRUE(locker->exec("PRAGMA locking_mode=EXCLUSIVE"));
    ASSERT_TRUE(locker->exec("BEGIN EXCLUSIVE"));

    KeyValueStore store;
    store.setBusyTimeoutMs(20);
    EXPECT_FALSE(store.open(path)); // returns instead of waiting for the lock
    EXPECT_FALSE(store.isOpen());
    EXPECT_TRUE(storetest::loggedError(*cap, {"cannot open store file \"" + path + "\""}));
    EXPECT_TRUE(dir.asideFiles().empty()) << "a locked file is not damaged";

    // Changes are accepted while the store is not open and wait in memory.
    store.SetInt("overwritten", 2);
    store.SetInt("new", 3);
    EXPECT_FALSE(store.Save());

    locker.reset();
    // This Save also opens the file, then merges: "old" comes from disk, the pending 2 beats the
    // stored 1 for "overwritten", and "new" is added.
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(store.GetInt("old"), 1) << "file contents are read once it opens";
    EXPECT_EQ(RawDb(path).entries(),
              (std::map<std::string, long long>{{"new", 3}, {"old", 1}, {"overwritten", 2}}));
}

TEST_F(KeyValueStoreTest, DefaultStoreOpensLazilyOnTheConfiguredPath) {
    KeyValueStore::ResetDefaultForTests();
    EXPECT_EQ(KeyValueStore::defaultPath(),
              (std::filesystem::path(engine::Paths::userDataDir()) / "progress.db").string());

    // Only sets the path; the file must not appear until Default() is first used.
    KeyValueStore::ResetDefaultForTests(path);
    EXPECT_FALSE(std::filesystem::exists(path)) << "opened before first use";
    KeyValueStore::Default().SetInt("x", 5);
    EXPECT_TRUE(KeyValueStore::Default().Save());
    EXPECT_EQ(KeyValueStore::Default().path(), path);

    KeyValueStore::ResetDefaultForTests(path); // reopen from the file
    EXPECT_EQ(KeyValueStore::Default().GetInt("x"), 5);
    // The default store is shared by the whole process, so the temporary path is dropped before
    // other tests run.
    KeyValueStore::ResetDefaultForTests();
}

} // namespace
