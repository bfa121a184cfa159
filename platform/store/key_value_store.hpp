#pragma once
// Persistent store of 32-bit integers by string key, kept in one SQLite file.
//
// Reads and writes work on memory. Save() writes every change made since the last successful Save in
// one transaction and returns once that transaction is durable on disk.
//
// Durability and crash safety: the file runs in WAL journal mode with synchronous=FULL. A commit is
// durable once the write-ahead log has been fsynced (one fsync per commit); a process kill or a power
// cut at any moment leaves either the old or the new state, never a half-written one. Rollback-journal
// DELETE mode would need synchronous=EXTRA (a directory fsync after the journal is unlinked) to keep a
// committed transaction across a power cut, and costs more fsyncs per commit. If the file system cannot
// do WAL, the store falls back to DELETE with synchronous=EXTRA.
//
// Damaged files: at open the file is checked (SQLite header, PRAGMA quick_check, an application id and
// the table layout). A file that fails any check, or that SQLite cannot open at all (for instance
// because of a journal next to it that it cannot read), is renamed to "<name>.corrupt-<timestamp>"
// together with its -wal/-journal/-shm siblings, an error naming both files is logged, and the store
// starts empty. A zero-length file is an empty database and is used as is. A file that is locked by
// another process is not touched: the store starts empty in memory and Save() retries the open.
//
// Not thread-safe: used from the game's main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class KeyValueStore {
public:
    // File name of the default store inside Paths::userDataDir().
    static constexpr const char* kDefaultFileName = "progress.db";

    KeyValueStore() = default; // not open: call open(path)
    explicit KeyValueStore(const std::string& path) { open(path); }
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // Opens (or creates) the store file, discarding unsaved changes of a previously open file. Returns
    // false only if no usable file could be opened; the store then works in memory and Save() retries.
    bool open(const std::string& path);
    // Closes the file without saving pending changes.
    void close();
    bool isOpen() const { return db_ != nullptr; }
    const std::string& path() const { return path_; }

    int GetInt(const std::string& key, int defaultValue = 0) const;
    void SetInt(const std::string& key, int value);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();
    // Writes all pending changes in one durable transaction. On failure logs an error, keeps the changes
    // pending for the next call and returns false.
    bool Save();
    bool hasPendingChanges() const { return clearAll_ || !pending_.empty(); }

    // How long a statement waits for a lock held by another connection before failing.
    void setBusyTimeoutMs(int ms);

    // The process-wide store, opened on first use at defaultPath().
    static KeyValueStore& Default();
    // Path used for Default(); takes effect if called before the default store is first used.
    static void SetDefaultPath(std::string path);
    static std::string defaultPath();
    // Tests: drops the default store (unsaved changes are lost) so the next Default() opens `path`
    // (empty: the normal default location).
    static void ResetDefaultForTests(std::string path = {});

private:
    enum class OpenResult { Ok, Damaged, Failed };
    OpenResult openFile(std::string& reason);
    bool prepareStatements();
    bool loadAll(std::string& reason);
    void finalizeStatements();
    void moveAside(const std::string& reason);
    bool ensureOpen();
    bool writePending();

    std::string path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* eraseAll_ = nullptr;
    int busyTimeoutMs_ = 1000;

    std::map<std::string, int> values_;                 // current view, saved or not
    std::map<std::string, std::optional<int>> pending_; // unsaved: value or deletion
    bool clearAll_ = false;                             // DeleteAll since the last save
};

} // namespace engine
