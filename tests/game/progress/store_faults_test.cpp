// Store files that are fine but cannot be used for now, each fault made for real: a lock held by
// another connection through the game's start, a full file system, a read-only folder, a write-ahead
// log the game cannot write. None of them may move the store aside or leave the player with defaults
// while the progress can be read; the changes made during the fault land on top of the stored record
// once the fault is gone.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game/progress/preferences.hpp"
#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/store/key_value_store.hpp"
#include "tests/platform/store/store_test_files.hpp"

using engine::KeyValueStore;
using game::Preferences;
namespace fs = std::filesystem;

namespace {

// A fault on the store folder `data` (holding the store file `path`), made in two steps around the
// seeding of the progress, and taken away again.
class Fault {
public:
    virtual ~Fault() = default;
    // Before the progress is written (for faults that replace the folder). False to skip the case,
    // with the reason in `skip`.
    virtual bool prepare(const fs::path& data, std::string& skip) {
        (void)data;
        (void)skip;
        return true;
    }
    virtual bool apply(const std::string& path, std::string& skip) = 0;
    virtual void release(const std::string& path) = 0;
};

bool runAs(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Another connection takes an exclusive lock and keeps it until released.
class HeldLock : public Fault {
public:
    bool apply(const std::string& path, std::string&) override {
        locker_ = std::make_unique<storetest::RawDb>(path);
        return locker_->exec("PRAGMA locking_mode=EXCLUSIVE") && locker_->exec("BEGIN EXCLUSIVE") &&
               locker_->text("SELECT count(*) FROM kv") != "";
    }
    void release(const std::string&) override {
        locker_->exec("COMMIT");
        locker_.reset();
    }

private:
    std::unique_ptr<storetest::RawDb> locker_;
};

// The folder is a small tmpfs, filled to the brim once the progress is in it.
class FullDisk : public Fault {
public:
    ~FullDisk() override {
        if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
    }
    bool prepare(const fs::path& data, std::string& skip) override {
        fs::create_directories(data);
        if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=512k") != 0) {
            skip = std::string("cannot mount a tmpfs here (") + std::strerror(errno) +
                   "); a full disk needs root or CAP_SYS_ADMIN";
            return false;
        }
        mounted_ = data.string();
        return true;
    }
    bool apply(const std::string& path, std::string&) override {
        fill_ = (fs::path(path).parent_path() / "fill").string();
        std::ofstream out(fill_, std::ios::binary);
        const std::string block(4096, '\0');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
        // Even single bytes: nothing is left.
        std::ofstream tail(fill_ + "2", std::ios::binary);
        while (tail.put('\0') && tail.flush()) {
        }
        return true;
    }
    void release(const std::string&) override {
        fs::remove(fill_);
        fs::remove(fill_ + "2");
    }

private:
    std::string mounted_;
    std::string fill_;
};

// The folder becomes read-only: a read-only bind mount of itself (which stops root too), or without
// the rights to mount, its write permission taken away (which stops everyone else).
class ReadOnlyFolder : public Fault {
public:
    ~ReadOnlyFolder() override {
        if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
        if (!chmodded_.empty()) ::chmod(chmodded_.c_str(), 0755);
    }
    bool apply(const std::string& path, std::string& skip) override {
        const std::string data = fs::path(path).parent_path().string();
        if (::mount(data.c_str(), data.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            mounted_ = data;
            if (::mount(nullptr, data.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0)
                return true;
            skip = std::string("cannot remount read-only: ") + std::strerror(errno);
            return false;
        }
        if (::geteuid() == 0) {
            skip = "running as root without the right to mount: permission bits would not stop the game";
            return false;
        }
        chmodded_ = data;
        return ::chmod(data.c_str(), 0555) == 0;
    }
    void release(const std::string&) override {
        if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
        mounted_.clear();
        if (!chmodded_.empty()) ::chmod(chmodded_.c_str(), 0755);
        chmodded_.clear();
    }

private:
    std::string mounted_;
    std::string chmodded_;
};

// The store's write-ahead log, holding the latest saves, is left by another user: the game may read
// it but not write it (made immutable, which stops root too, or read-only for everyone else).
class ForeignWal : public Fault {
public:
    ~ForeignWal() override {
        if (!wal_.empty()) release(wal_);
    }
    bool apply(const std::string& path, std::string& skip) override {
        wal_ = path + "-wal";
        if (!fs::exists(wal_) || fs::file_size(wal_) == 0) {
            skip = "the seeded store left no write-ahead log";
            return false;
        }
        if (::geteuid() == 0) {
            if (runAs("chattr +i '" + wal_ + "'")) return true;
            skip = "running as root and chattr +i is not available here: permission bits would not stop "
                   "the game";
            wal_.clear();
            return false;
        }
        return ::chmod(wal_.c_str(), 0444) == 0;
    }
    void release(const std::string&) override {
        if (wal_.empty()) return;
        if (::geteuid() == 0) runAs("chattr -i '" + wal_ + "'");
        ::chmod(wal_.c_str(), 0644);
        wal_.clear();
    }

private:
    std::string wal_;
};

struct FaultCase {
    const char* name;
    std::function<std::unique_ptr<Fault>()> make;
    bool progressShownAtStart; // false: nothing can be read while the fault lasts
    const char* logged;        // part of the one error line
    bool leaveLog;             // seed with a crash that leaves the latest saves in the -wal
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

const FaultCase kFaults[] = {
    {"LockHeldThroughTheStart", [] { return std::make_unique<HeldLock>(); }, false,
     "locked by another process", false},
    {"FullDisk", [] { return std::make_unique<FullDisk>(); }, true, "the disk is full", false},
    {"ReadOnlyFolder", [] { return std::make_unique<ReadOnlyFolder>(); }, true, "read-only", false},
    {"WalOfAnotherUser", [] { return std::make_unique<ForeignWal>(); }, true, "read-only", true},
};

class StoreFaultTest : public ::testing::TestWithParam<FaultCase> {
protected:
    void TearDown() override {
        Preferences::ResetInstanceForTests();
        KeyValueStore::ResetDefaultForTests();
    }
    void launch() {
        Preferences::ResetInstanceForTests();
        KeyValueStore::ResetDefaultForTests(path);
        KeyValueStore::Default().setRetryIntervalMs(0);
    }
    // Frames of the game while the fault lasts: the store retries on every one.
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            engine::FramePollers::runAll();
    }
    size_t errorsContaining(engine::CaptureSink& sink, const std::string& part) {
        size_t n = 0;
        for (auto& line : sink.lines())
            n += line.level == engine::LogLevel::Error && line.text.find(part) != std::string::npos;
        return n;
    }

    storetest::TempDir dir;
    fs::path data = dir.path() / "data";
    std::string path = (data / "progress.db").string();
};

// A writer that saves the progress and dies without closing, so its last saves stay in the -wal.
void seedLeavingTheLog(const std::string& path) {
    pid_t pid = ::fork();
    if (pid == 0) {
        KeyValueStore store(path);
        store.SetInt("level", 2);
        store.SetInt("levelUnlock", 7);
        store.SetInt("score", 1234);
        ::_exit(store.Save() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_P(StoreFaultTest, ProgressIsKeptAndChangesLandOnTopOnceTheFaultIsGone) {
    const FaultCase& c = GetParam();
    auto fault = c.make();
    std::string skip;
    if (!fault->prepare(data, skip)) GTEST_SKIP() << skip;
    fs::create_directories(data);

    if (c.leaveLog) {
        seedLeavingTheLog(path);
    } else {
        launch();
        auto& prefs = Preferences::Instance();
        prefs.SetLevel(2);
        prefs.SetLevelUnlock(7);
        prefs.SetScore(1234);
        Preferences::ResetInstanceForTests();
        KeyValueStore::ResetDefaultForTests(); // closes the file
    }
    if (!fault->apply(path, skip)) GTEST_SKIP() << skip;

    engine::ScopedCapture cap;
    launch();
    auto& prefs = Preferences::Instance();
    EXPECT_EQ(prefs.LevelUnlock(), c.progressShownAtStart ? 7 : 1);
    EXPECT_EQ(prefs.Score(), c.progressShownAtStart ? 1234 : 0);

    // Play on during the fault: two changes, and the store retrying on every frame.
    prefs.SetLevel(3);
    frames(3);
    prefs.SetPlayer1(1);
    frames(3);
    EXPECT_EQ(prefs.Level(), 3);
    EXPECT_EQ(prefs.Player1(), 1);
    EXPECT_TRUE(dir.asideFiles().empty()) << "a readable store was moved aside";
    EXPECT_EQ(errorsContaining(*cap, c.logged), 1u) << "logged once, as what it is";
    EXPECT_EQ(errorsContaining(*cap, "damaged"), 0u);
    for (auto& t : cap->texts())
        EXPECT_EQ(t.find('\n'), std::string::npos) << t;
    EXPECT_TRUE(KeyValueStore::Default().hasPendingChanges());

    fault->release(path);
    frames(1);
    EXPECT_FALSE(KeyValueStore::Default().hasPendingChanges()) << "saved by the background retry";
    EXPECT_EQ(KeyValueStore::Default().problem(), engine::StoreProblem::None);
    EXPECT_EQ(prefs.LevelUnlock(), 7) << "stored progress, never defaults over it";
    EXPECT_EQ(prefs.Score(), 1234);
    EXPECT_EQ(prefs.Level(), 3) << "the changes made meanwhile on top";
    EXPECT_EQ(prefs.Player1(), 1);
    EXPECT_TRUE(
        cap->contains("KeyValueStore: store file \"" + path + "\" usable again (saved)") ||
        cap->contains("KeyValueStore: store file \"" + path + "\" usable again (opened for writing)"));

    launch();
    EXPECT_EQ(Preferences::Instance().LevelUnlock(), 7);
    EXPECT_EQ(Preferences::Instance().Level(), 3);
    EXPECT_EQ(Preferences::Instance().Player1(), 1);
    Preferences::ResetInstanceForTests();
    KeyValueStore::ResetDefaultForTests();
    auto entries = storetest::RawDb(path).entries();
    EXPECT_EQ(entries["levelUnlock"], 7);
    EXPECT_EQ(entries["score"], 1234);
    EXPECT_EQ(entries["level"], 3);
    EXPECT_EQ(entries["player1"], 1);
    EXPECT_TRUE(dir.asideFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, StoreFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
