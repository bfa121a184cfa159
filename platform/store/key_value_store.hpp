#pragma once
// Persistent store of 32-bit integers by string key, kept in one SQLite file.
//
// Reads and writes work on memory. Save() writes every change made since the last successful Save in
// one transaction and returns once that transaction is durable on disk. A Save() whose changes would
// leave the stored record as it is (the same values set again, a value changed and changed back) skips
// the transaction and touches no file; a new file is only given its table, and WAL mode, by the first
// Save() that changes something, so opening and reading a store writes nothing.
//
// Durability and crash safety: the file runs in WAL journal mode with synchronous=FULL. A commit is
// durable once the write-ahead log has been fsynced (one fsync per commit); a process kill or a power
// cut at any moment leaves either the old or the new state, never a half-written one. Rollback-journal
// DELETE mode would need synchronous=EXTRA (a directory fsync after the journal is unlinked) to keep a
// committed transaction across a power cut, and costs more fsyncs per commit. If the file system cannot
// do WAL, the store falls back to DELETE with synchronous=EXTRA.
//
// Damaged files: only a file that SQLite reports as not a database or as corrupt, that fails
// PRAGMA quick_check, or that is another program's database (application id, table layout) is renamed
// to "<name>.corrupt-<timestamp>" together with its -wal/-journal/-shm siblings; an error naming both
// files is logged and the store starts empty. A zero-length file is an empty database and is used as is.
//
// Files that cannot be used for now: a lock held by another process (waited for up to the busy
// time-out at open, at most kSaveWaitMs at a first save attempt, not at all by a retry), a full disk, a
// read-only file, folder or mount, a permission error or any other I/O failure leaves the file untouched. The
// problem is logged once, as what it is, and the store carries on:
// - It reads what it can. When the writable open fails, the file is read without writing (read-only,
//   then as an immutable file, which needs no -shm file and no free space). If a write-ahead log or a
//   journal beside the file could not be read with it, what was read is provisional: shown, but not
//   taken as the stored record.
// - Until the stored record has been read (isLoaded()), nothing is written over it: Save() fails and
//   keeps the changes pending. Once it can be read, the changes made meanwhile are applied on top of
//   what is stored (a DeleteAll first, then every SetInt and DeleteKey), never the other way round.
// - Opening and saving are retried in the background (a frame poller, every retryIntervalMs) and at
//   every Save(); a retry never waits for a lock. Reload listeners hear of every (re)read of the file.
//
// Not thread-safe: used from the game's main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// Why the store could not open or save its file; the last problem is logged once per kind.
enum class StoreProblem { None, Locked, DiskFull, ReadOnly, PermissionDenied, Damaged, IoError };
const char* toString(StoreProblem p);

class KeyValueStore {
public:
    // File name of the default store inside Paths::userDataDir().
    static constexpr const char* kDefaultFileName = "progress.db";

    enum class State {
        Closed,      // no file set, or close() called
        Open,        // writable connection; values are the stored record plus pending changes
        ReadOnly,    // the stored record was read, but the file cannot be written for now
        Provisional, // only the main file could be read (its log or journal could not): shown, not saved
        Unavailable, // nothing could be read; values are the pending changes only
    };

    KeyValueStore() = default; // not open: call open(path)
    explicit KeyValueStore(const std::string& path) { open(path); }
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // Opens (or creates) the store file, discarding unsaved changes of a previously open file. A lock
    // is waited for up to the busy time-out. Returns false when the file cannot be opened for writing;
    // the store then works from what it could read (see above) and retries.
    bool open(const std::string& path);
    // Closes the file without saving pending changes.
    void close();
    bool isOpen() const { return db_ != nullptr; }
    State state() const { return state_; }
    // True when the values reflect the stored record (Open or ReadOnly).
    bool isLoaded() const { return state_ == State::Open || state_ == State::ReadOnly; }
    // The problem logged last; None once the file opened and saved again.
    StoreProblem problem() const { return problem_; }
    const std::string& path() const { return path_; }

    int GetInt(const std::string& key, int defaultValue = 0) const;
    void SetInt(const std::string& key, int value);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();
    // Writes all pending changes in one durable transaction. On failure keeps the changes pending for
    // the next call (or the background retry) and returns false; the problem is logged once.
    bool Save();
    bool hasPendingChanges() const { return clearAll_ || !pending_.empty(); }
    // True when `key` was set or deleted (or everything was) since the last save.
    bool isPending(const std::string& key) const { return clearAll_ || pending_.count(key) != 0; }
    // Transactions this store has committed to its file. A Save() whose changes leave the stored record
    // as it is commits none (and touches no file).
    uint64_t commitCount() const { return commits_; }

    // How long open() waits for a lock held by another connection. A save waits at most kSaveWaitMs
    // (and this time-out if shorter) on its first attempt; a retry of a failed save or open never waits.
    static constexpr int kSaveWaitMs = 10;
    void setBusyTimeoutMs(int ms);
    // Lock waits so far: how many times a call slept for another connection's lock, and for how long
    // in all (milliseconds asked of the sleep).
    long long busyWaits() const { return busyWaits_; }
    long long busyWaitMs() const { return busyWaitMs_; }
    // Pause between background retries (milliseconds of wall time; 0: every frame).
    void setRetryIntervalMs(int ms) { retryIntervalMs_ = ms; }
    // One retry now, as the background would do it: open if not open, then save pending changes.
    // True when the file is open and nothing is left pending.
    bool retryNow();

    // Called after every read of the file that replaced the values (the first one included), on the
    // main thread, before the call that caused it returns. The id removes it.
    using ListenerId = unsigned;
    ListenerId addReloadListener(std::function<void()> fn);
    void removeReloadListener(ListenerId id);

    // The process-wide store, opened on first use at defaultPath().
    static KeyValueStore& Default();
    // Path used for Default(); takes effect if called before the default store is first used.
    static void SetDefaultPath(std::string path);
    static std::string defaultPath();
    // Tests: drops the default store (unsaved changes are lost) so the next Default() opens `path`
    // (empty: the normal default location).
    static void ResetDefaultForTests(std::string path = {});

private:
    struct Attempt;
    bool tryOpen(int busyMs);
    Attempt openWritable(int busyMs);
    bool readWithoutWriting(std::string& how);
    bool loadFrom(sqlite3* db, std::map<std::string, int>& out, std::string& reason);
    void adopt(std::map<std::string, int> stored, State state);
    bool prepareStatements();
    void finalizeStatements();
    void closeConnection();
    void moveAside(const std::string& reason);
    bool writePending();
    bool ensureTable();
    int configureJournal();
    void refreshStored();
    void report(StoreProblem p, const std::string& what);
    void recovered(const char* what);
    void scheduleRetry();
    void cancelRetry();
    void backgroundRetry();
    static int onBusy(void* self, int count);

    std::string path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* eraseAll_ = nullptr;
    int busyTimeoutMs_ = 1000;
    int waitBudgetMs_ = 0; // lock wait allowed to the current call
    int waitedMs_ = 0;     // of it, slept so far for the current lock
    long long busyWaits_ = 0;
    long long busyWaitMs_ = 0;
    int retryIntervalMs_ = 1000;
    State state_ = State::Closed;
    StoreProblem problem_ = StoreProblem::None;
    unsigned retryPoller_ = 0; // FramePollers id while a retry is due
    int64_t nextRetryNs_ = 0;  // steady clock
    bool inBackgroundRetry_ = false;

    std::map<std::string, int> values_;                 // current view, saved or not
    std::map<std::string, std::optional<int>> pending_; // unsaved: value or deletion
    bool clearAll_ = false;                             // DeleteAll since the last save

    // The record as it is in the file, known while the writable connection is open: a save that would
    // leave it unchanged is skipped. dataVersion_ tells when another connection has written meanwhile.
    std::map<std::string, int> stored_;
    bool storedKnown_ = false;
    long long dataVersion_ = -1;
    // A new file gets its table in its first write, so a store that is only read writes nothing.
    bool tablePending_ = false;
    uint64_t commits_ = 0;

    std::vector<std::pair<ListenerId, std::function<void()>>> listeners_;
    ListenerId nextListener_ = 1;
};

} // namespace engine
