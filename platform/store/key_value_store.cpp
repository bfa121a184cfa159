#include "platform/store/key_value_store.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

#include "platform/core/log.hpp"
#include "platform/core/log_text.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/parse_number.hpp"
#include "platform/core/paths.hpp"

namespace engine {

// The text for a value outside the enumerators is "?".
const char* toString(StoreProblem p) {
    switch (p) {
    case StoreProblem::None:
        return "None";
    case StoreProblem::Locked:
        return "Locked";
    case StoreProblem::DiskFull:
        return "DiskFull";
    case StoreProblem::ReadOnly:
        return "ReadOnly";
    case StoreProblem::PermissionDenied:
        return "PermissionDenied";
    case StoreProblem::Damaged:
        return "Damaged";
    case StoreProblem::IoError:
        return "IoError";
    }
    return "?";
}

namespace {

namespace fs = std::filesystem;

// Marks a database file as one of ours ("DZKV"); a valid SQLite file with another id is foreign.
constexpr int kApplicationId = 0x445A4B56;

// Compared character for character with the stored schema, so a table of the same name with another
// layout is noticed.
constexpr const char* kCreateTable =
    "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL CHECK(typeof(value) = "
    "'integer' AND value BETWEEN -2147483648 AND 2147483647)) WITHOUT ROWID";

// Files SQLite keeps beside the database under the same name. They have to move with it, or a new
// database at the old path would find a log that belongs to another file.
constexpr const char* kSiblingSuffixes[] = {"-wal", "-journal", "-shm"};

// One prepared statement, finalized on scope exit.
class Statement {
public:
    // When preparing fails the pointer stays null, and finalizing null does nothing, so the
    // destructor needs no check.
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // The pointer is tested too, because SQLite returns OK with a null statement for empty SQL.
    bool ok() const { return rc_ == SQLITE_OK && stmt_; }
    int prepareCode() const { return rc_; }
    int step() { return sqlite3_step(stmt_); }
    sqlite3_stmt* get() const { return stmt_; }
    std::string text(int col) const {
        auto* p = sqlite3_column_text(stmt_, col);
        return p ? reinterpret_cast<const char*>(p) : "";
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

// Runs a statement that returns at most one row; the first column's text goes to `out`.
int queryText(sqlite3* db, const char* sql, std::string* out) {
    // `out` is left unchanged when there is no row; openWritable relies on this to see a missing
    // table as an empty string.
    Statement st(db, sql);
    if (!st.ok()) return st.prepareCode();
    int rc = st.step();
    if (rc == SQLITE_ROW) {
        if (out) *out = st.text(0);
        // Steps to the end, so that an error after the first row is still noticed.
        while ((rc = st.step()) == SQLITE_ROW) {
        }
    }
    // Turns the normal end, SQLITE_DONE, into SQLITE_OK, so callers have one success code to
    // compare with.
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// What a failed call means for the file. Only SQLite's own verdict that the file is not a database or
// is corrupt counts as damage; everything else is a condition that may pass.
StoreProblem classify(sqlite3* db, int rc) {
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517 or 0x205,
    // becomes 5, SQLITE_BUSY.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StoreProblem::Locked;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return StoreProblem::Damaged;
    case SQLITE_FULL:
        return StoreProblem::DiskFull;
    case SQLITE_READONLY:
        return StoreProblem::ReadOnly;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return StoreProblem::PermissionDenied;
    default:
        break;
    }
    // The remaining codes, such as a failed open or a general I/O error, do not name the cause, so
    // the operating system's errno decides.
    switch (db ? sqlite3_system_errno(db) : 0) {
    case ENOSPC:
    case EDQUOT:
        return StoreProblem::DiskFull;
    case EROFS:
        return StoreProblem::ReadOnly;
    case EACCES:
    case EPERM:
        return StoreProblem::PermissionDenied;
    default:
        return StoreProblem::IoError;
    }
}

// Sentence fragments for the middle of a log line, after "cannot open store file ...: " or "saving
// ... failed: ".
const char* describe(StoreProblem p) {
    switch (p) {
    case StoreProblem::Locked:
        return "it is locked by another process";
    case StoreProblem::DiskFull:
        return "the disk is full";
    case StoreProblem::ReadOnly:
        return "the file, its folder or its file system is read-only";
    case StoreProblem::PermissionDenied:
        return "permission denied";
    case StoreProblem::Damaged:
        return "the file is damaged";
    case StoreProblem::IoError:
        return "input/output error";
    case StoreProblem::None:
        break;
    }
    return "no problem";
}

// SQLite's errno is often that of a later probe (a missing -wal, say); when opening failed without a
// clear cause, ask the file system whether the file and its folder can be written at all.
StoreProblem probeWritable(const std::string& path, StoreProblem otherwise) {
    const std::string parent = fs::path(path).parent_path().string();
    // A bare file name has no parent part, so the current folder is tested instead. A path that
    // does not exist yet is skipped, which leaves the verdict to its folder.
    for (const std::string& p : {path, parent.empty() ? std::string(".") : parent}) {
        std::error_code ec;
        if (!fs::exists(p, ec)) continue;
        if (::access(p.c_str(), W_OK) == 0) continue;
        if (errno == EROFS) return StoreProblem::ReadOnly;
        if (errno == EACCES || errno == EPERM) return StoreProblem::PermissionDenied;
    }
    return otherwise;
}

// The steady clock, so that setting the system time neither delays a retry nor brings it forward.
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "file:" URI of a path, for the immutable read (which only a URI can ask for).
std::string fileUri(const std::string& path) {
    std::string out = "file:";
    for (char c : path) {
        // In a URI these would begin the query, the fragment or an escape. The path "a#b" becomes
        // "file:a%23b?immutable=1".
        if (c == '?' || c == '#' || c == '%') {
            static const char* hex = "0123456789ABCDEF";
            out += '%';
            out += hex[static_cast<unsigned char>(c) >> 4];
            out += hex[static_cast<unsigned char>(c) & 15];
        } else {
            out += c;
        }
    }
    return out + "?immutable=1";
}

// Leans towards true: something that is not a regular file counts as non-empty, and so does a file
// whose size cannot be read, since file_size then returns the largest value.
bool nonEmptyFile(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec) && (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > 0);
}

// Reads the connection's latest error, so it has to run before any other call on that connection.
// Without a connection only the general text for the code is available.
std::string errorText(sqlite3* db, int rc) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    std::string out = msg + " (code " + std::to_string(rc);
    if (int e = db ? sqlite3_system_errno(db) : 0) out += ", " + std::string(std::strerror(e));
    return out + ")";
}

std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &utc);
    return buf;
}

std::unique_ptr<KeyValueStore>& defaultStore() {
    // The frame pollers' list is made first, so it is destroyed after the store, whose destructor
    // takes its retry off that list.
    static std::unique_ptr<KeyValueStore> s = [] {
        FramePollers::remove(FramePollers::add([] {}));
        return std::unique_ptr<KeyValueStore>();
    }();
    return s;
}

std::string& defaultPathSetting() {
    static std::string p;
    return p;
}

} // namespace

struct KeyValueStore::Attempt {
    enum class Result { Ok, Damaged, Failed };
    Result result = Result::Failed;
    StoreProblem problem = StoreProblem::IoError;
    std::string reason;
    std::map<std::string, int> stored;
    bool fresh = false; // a new file: no table yet

    // Must be called while the connection is still open and before another call on it, because
    // both the class of the problem and the text come from its last error.
    Attempt& fail(sqlite3* db, int rc) {
        problem = classify(db, rc);
        result = problem == StoreProblem::Damaged ? Result::Damaged : Result::Failed;
        reason = errorText(db, rc);
        return *this;
    }
    Attempt& damaged(std::string why) {
        result = Result::Damaged;
        problem = StoreProblem::Damaged;
        reason = std::move(why);
        return *this;
    }
};

KeyValueStore::~KeyValueStore() {
    close();
}

// The poller goes first, as its callback holds `this`. Nothing is saved here: changes still
// pending are lost when the store is destroyed or opened again.
void KeyValueStore::close() {
    cancelRetry();
    closeConnection();
    state_ = State::Closed;
}

void KeyValueStore::closeConnection() {
    finalizeStatements();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    storedKnown_ = false;
    tablePending_ = false;
}

// Setting each pointer to null makes a second call harmless.
void KeyValueStore::finalizeStatements() {
    for (auto** st : {&upsert_, &erase_, &eraseAll_}) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
}

void KeyValueStore::setBusyTimeoutMs(int ms) {
    busyTimeoutMs_ = ms;
}

// Sleeps in growing steps while another connection holds the lock, until the current operation's
// budget is spent; SQLite then reports the lock as busy.
int KeyValueStore::onBusy(void* self, int count) {
    auto* store = static_cast<KeyValueStore*>(self);
    static constexpr int kStepsMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kLastStep = static_cast<int>(std::size(kStepsMs)) - 1;
    if (count == 0) store->waitedMs_ = 0;
    const int left = store->waitBudgetMs_ - store->waitedMs_;
    if (left <= 0) return 0;
    const int step = std::min(kStepsMs[std::min(count, kLastStep)], left);
    ++store->busyWaits_;
    store->busyWaitMs_ += step;
    store->waitedMs_ += step;
    ::usleep(static_cast<useconds_t>(step) * 1000);
    return 1;
}

// Starts over with an empty view and drops changes that were pending for the previous file. False
// does not make the store unusable: values can still be set and read in memory, and with a path
// set the open is retried.
bool KeyValueStore::open(const std::string& path) {
    close();
    path_ = path;
    values_.clear();
    pending_.clear();
    clearAll_ = false;
    problem_ = StoreProblem::None;
    state_ = State::Unavailable;
    return tryOpen(busyTimeoutMs_);
}

bool KeyValueStore::tryOpen(int busyMs) {
    if (db_) return true;
    if (path_.empty()) {
        Debug::LogError("KeyValueStore: no store file set");
        return false;
    }
    std::error_code ec;
    fs::path parent = fs::path(path_).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);

    Attempt a = openWritable(busyMs);
    if (a.result == Attempt::Result::Damaged) {
        moveAside(a.reason);
        a = openWritable(busyMs);
    }
    if (a.result == Attempt::Result::Ok) {
        tablePending_ = a.fresh;
        stored_ = a.stored;
        storedKnown_ = true;
        std::string version;
        dataVersion_ = queryText(db_, "PRAGMA data_version", &version) == SQLITE_OK
                           ? parseWhole<long long>(version).value_or(-1)
                           : -1;
        adopt(std::move(a.stored), State::Open);
        // With changes pending, only a save shows that the file is usable again.
        if (problem_ != StoreProblem::None && !hasPendingChanges()) recovered("opened for writing");
        return true;
    }
    if (a.problem == StoreProblem::IoError) a.problem = probeWritable(path_, a.problem);
    closeConnection();
    if (state_ != State::Open && state_ != State::ReadOnly) {
        std::string how;
        readWithoutWriting(how);
    }
    if (a.result == Attempt::Result::Damaged) a.problem = StoreProblem::IoError; // could not be moved aside
    report(a.problem, "cannot open store file \"" + escapeForLog(path_) + "\": " + describe(a.problem) +
                          ": " + escapeForLog(a.reason));
    scheduleRetry();
    return false;
}

KeyValueStore::Attempt KeyValueStore::openWritable(int busyMs) {
    closeConnection();
    Attempt a;
    std::error_code ec;
    auto status = fs::status(path_, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) return a.damaged("not a regular file");

    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return a.fail(db_, rc);
    sqlite3_extended_result_codes(db_, 1);
    waitBudgetMs_ = busyMs;
    sqlite3_busy_handler(db_, &KeyValueStore::onBusy, this);

    // The first read replays a hot journal or recovers a WAL.
    std::string check;
    if ((rc = queryText(db_, "PRAGMA quick_check(1)", &check)) != SQLITE_OK) return a.fail(db_, rc);
    if (check != "ok") {
        // The check reports one problem per line; the log wants one line.
        for (size_t pos; (pos = check.find('\n')) != std::string::npos;)
            check.replace(pos, 1, "; ");
        return a.damaged("integrity check failed: " + check);
    }

    std::string appId, objects, tableSql;
    if ((rc = queryText(db_, "PRAGMA application_id", &appId)) != SQLITE_OK ||
        (rc = queryText(db_, "SELECT count(*) FROM sqlite_master", &objects)) != SQLITE_OK ||
        (rc = queryText(db_, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'kv'",
                        &tableSql)) != SQLITE_OK)
        return a.fail(db_, rc);
    const bool fresh = appId == "0" && objects == "0";
    if (!fresh) {
        if (appId != std::to_string(kApplicationId))
            return a.damaged("not a store file (application id " + appId + ")");
        if (tableSql != kCreateTable)
            return a.damaged(tableSql.empty() ? "store table missing" : "store table has an unknown layout");
    }

    // Switching a new file to WAL writes its header, so that waits for the first save too.
    if (!fresh && (rc = configureJournal()) != SQLITE_OK) return a.fail(db_, rc);

    // A new file holds nothing; its table is made by the first save that writes something.
    a.fresh = fresh;
    if (!fresh && !loadFrom(db_, a.stored, a.reason)) {
        if (a.reason.rfind("entry ", 0) == 0) return a.damaged(a.reason);
        std::string reason = a.reason;
        a.fail(db_, sqlite3_extended_errcode(db_));
        return a;
    }
    if (!fresh && !prepareStatements()) return a.fail(db_, sqlite3_extended_errcode(db_));
    a.result = Attempt::Result::Ok;
    a.problem = StoreProblem::None;
    return a;
}

// The writable open failed for a reason that is not damage: read what can be read without writing.
// A missing file holds nothing, which is a record too. A file locked by a writer is not read at all
// (an immutable read could see a half-written state).
bool KeyValueStore::readWithoutWriting(std::string& how) {
    std::error_code ec;
    // With an error set it is unknown whether the file exists, so that case must not pass for an
    // empty store.
    if (!fs::exists(path_, ec) && !ec) {
        adopt({}, State::ReadOnly);
        how = "no file yet";
        return true;
    }
    std::map<std::string, int> stored;
    std::string reason;
    sqlite3* ro = nullptr;
    int rc = sqlite3_open_v2(path_.c_str(), &ro, SQLITE_OPEN_READONLY, nullptr);
    bool ok = false;
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(ro, 1);
        ok = loadFrom(ro, stored, reason);
        // The error code has to be taken before the connection is closed.
        if (!ok && classify(ro, sqlite3_extended_errcode(ro)) == StoreProblem::Locked) {
            sqlite3_close_v2(ro);
            return false;
        }
    }
    sqlite3_close_v2(ro);
    ro = nullptr;
    if (ok) {
        adopt(std::move(stored), State::ReadOnly);
        how = "read-only";
        return true;
    }
    // Without its -shm file (which a full disk or a read-only folder keeps from being made), a WAL
    // database can still be read as an immutable file, without its log.
    rc = sqlite3_open_v2(fileUri(path_).c_str(), &ro, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK) ok = loadFrom(ro, stored, reason);
    sqlite3_close_v2(ro);
    if (!ok) return false;
    // An immutable read ignores both log files. If the -wal file has content or a -journal exists,
    // the entries may be out of date or half written, so they are marked Provisional and read
    // again later.
    const bool complete = !nonEmptyFile(path_ + "-wal") && !fs::exists(path_ + "-journal", ec);
    adopt(std::move(stored), complete ? State::ReadOnly : State::Provisional);
    how = complete ? "immutable" : "provisional";
    return true;
}

bool KeyValueStore::loadFrom(sqlite3* db, std::map<std::string, int>& out, std::string& reason) {
    out.clear();
    Statement st(db, "SELECT key, value FROM kv");
    if (!st.ok()) {
        reason = errorText(db, st.prepareCode());
        // A database without any table yet (a new file no save has written to) holds nothing.
        std::string objects;
        return queryText(db, "SELECT count(*) FROM sqlite_master", &objects) == SQLITE_OK && objects == "0";
    }
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        sqlite3_int64 v = sqlite3_column_int64(st.get(), 1);
        if (sqlite3_column_type(st.get(), 1) != SQLITE_INTEGER || v < INT_MIN || v > INT_MAX) {
            reason = "entry \"" + escapeForLog(st.text(0)) + "\" does not hold a 32-bit integer";
            out.clear();
            return false;
        }
        out[st.text(0)] = static_cast<int>(v);
    }
    if (rc != SQLITE_DONE) {
        reason = errorText(db, rc);
        out.clear();
        return false;
    }
    return true;
}

// The stored record becomes the view, with the changes made since the last save on top of it.
void KeyValueStore::adopt(std::map<std::string, int> stored, State state) {
    // Same order as in writePending: first the wipe, then the single changes. With a=1 and b=2
    // stored, DeleteAll followed by SetInt("a", 5) gives a view with only a=5.
    if (clearAll_) stored.clear();
    for (auto& [key, value] : pending_) {
        // A pending entry without a value stands for a deleted key.
        if (value)
            stored[key] = *value;
        else
            stored.erase(key);
    }
    values_ = std::move(stored);
    state_ = state;
    // By index: a listener may add or remove listeners.
    for (size_t i = 0; i < listeners_.size(); ++i) {
        // Called through a copy, because a listener that adds or removes listeners may move or
        // destroy the stored function while it runs.
        auto fn = listeners_[i].second;
        if (fn) fn();
    }
}

// If one fails, those already prepared stay in their members and are released by closeConnection.
bool KeyValueStore::prepareStatements() {
    return sqlite3_prepare_v3(db_,
                              "INSERT INTO kv(key, value) VALUES(?1, ?2) "
                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                              -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v3(db_, "DELETE FROM kv WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT, &erase_,
                              nullptr) == SQLITE_OK &&
           sqlite3_prepare_v3(db_, "DELETE FROM kv", -1, SQLITE_PREPARE_PERSISTENT, &eraseAll_, nullptr) ==
               SQLITE_OK;
}

// The connection is closed before the renames, so that SQLite no longer works on these files. A
// counter is added when the name is taken, as with two damaged files in the same second: "...-1",
// then "...-2".
void KeyValueStore::moveAside(const std::string& reason) {
    closeConnection();
    std::string aside = path_ + ".corrupt-" + timestamp();
    std::error_code ec;
    for (int n = 1; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n)
        aside = path_ + ".corrupt-" + timestamp() + "-" + std::to_string(n);

    // The database goes first. If it cannot be moved, its log files stay beside it and the set
    // remains together.
    fs::rename(path_, aside, ec);
    if (ec) {
        Debug::LogError("KeyValueStore: store file \"" + escapeForLog(path_) + "\" is damaged (" +
                        escapeForLog(reason) + ") and could not be moved aside: " + ec.message());
        return;
    }
    for (const char* suffix : kSiblingSuffixes) {
        // Its own error code: a log file that cannot be moved does not undo the move of the
        // database.
        std::error_code sibling;
        if (fs::exists(path_ + suffix, sibling)) fs::rename(path_ + suffix, aside + suffix, sibling);
    }
    Debug::LogError("KeyValueStore: store file \"" + escapeForLog(path_) + "\" is damaged (" +
                    escapeForLog(reason) + "); moved it to \"" + escapeForLog(aside) +
                    "\" and started an empty store");
}

// One line per kind of problem, however often the retries meet it.
void KeyValueStore::report(StoreProblem p, const std::string& what) {
    // `problem_` holds the last reported kind until a recovery or a new open() resets it, so
    // Locked, Locked, DiskFull gives two lines.
    if (p == problem_) return;
    problem_ = p;
    std::string then;
    // The text depends on state_, so callers must settle the state before they report.
    switch (state_) {
    case State::Open:
    case State::ReadOnly:
        then = "the saved progress was read; the changes stay pending and are saved once the file can be "
               "written";
        break;
    case State::Provisional:
        then = "the file was read without its log, which could not be read; changes are kept in memory and "
               "nothing is written over the file until it can be read in full";
        break;
    default:
        then = "nothing could be read yet; changes are kept in memory and nothing is written over the file "
               "until it can be read";
        break;
    }
    Debug::LogError("KeyValueStore: " + what + "; " + then + " (retrying)");
}

void KeyValueStore::recovered(const char* what) {
    Debug::Log("KeyValueStore: store file \"" + escapeForLog(path_) + "\" usable again (" + what + ")");
    problem_ = StoreProblem::None;
}

// Moves the deadline on each call but registers the poller only once. The widening comes before
// the multiplication, since 5000 ms is already 5000000000 ns, too much for a 32-bit int.
void KeyValueStore::scheduleRetry() {
    nextRetryNs_ = nowNs() + static_cast<int64_t>(retryIntervalMs_) * 1000000;
    if (!retryPoller_) retryPoller_ = FramePollers::add([this] { backgroundRetry(); });
}

// An id of 0 means that no poller is registered, which makes repeated calls harmless.
void KeyValueStore::cancelRetry() {
    if (retryPoller_) FramePollers::remove(retryPoller_);
    retryPoller_ = 0;
}

// Runs with the frame pollers and does nothing before the deadline. The flag stops a nested run,
// because an attempt can call reload listeners, which are free to do anything.
void KeyValueStore::backgroundRetry() {
    if (inBackgroundRetry_ || nowNs() < nextRetryNs_) return;
    inBackgroundRetry_ = true;
    retryNow();
    inBackgroundRetry_ = false;
}

// True once the file is open and nothing is left to save; only then does the poller stop. The
// deadline moves before the attempt, so a failure waits a full interval. It may be called
// directly, without regard to the deadline.
bool KeyValueStore::retryNow() {
    nextRetryNs_ = nowNs() + static_cast<int64_t>(retryIntervalMs_) * 1000000;
    // A timeout of 0, so that a locked file does not hold up the frame.
    if (!db_ && !tryOpen(0)) return false;
    if (hasPendingChanges() && !Save()) return false;
    cancelRetry();
    return true;
}

// Ids count upwards, so the id of a removed listener is not given to a later one.
KeyValueStore::ListenerId KeyValueStore::addReloadListener(std::function<void()> fn) {
    listeners_.emplace_back(nextListener_, std::move(fn));
    return nextListener_++;
}

void KeyValueStore::removeReloadListener(ListenerId id) {
    for (auto& l : listeners_)
        if (l.first == id) l.second = nullptr;
    std::erase_if(listeners_, [](const auto& l) { return !l.second; });
}

// Answers from the view, which includes unsaved changes; the file is not touched.
int KeyValueStore::GetInt(const std::string& key, int defaultValue) const {
    auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
}

bool KeyValueStore::HasKey(const std::string& key) const {
    return values_.count(key) != 0;
}

// Changes memory only. A later change to the same key replaces the pending one, so Save writes
// just the last value.
void KeyValueStore::SetInt(const std::string& key, int value) {
    values_[key] = value;
    pending_[key] = value;
}

void KeyValueStore::DeleteKey(const std::string& key) {
    values_.erase(key);
    // Noted even when the view lacks the key: the file may not have been read yet and could still
    // hold it.
    pending_[key] = std::nullopt;
}

// Earlier changes are pointless after a wipe and are dropped. Changes made afterwards collect in
// pending_ again and are applied on top of it.
void KeyValueStore::DeleteAll() {
    values_.clear();
    pending_.clear();
    clearAll_ = true;
}

// Another connection may have written since the record was read: read it again (a read, no write).
void KeyValueStore::refreshStored() {
    std::string text;
    const std::optional<long long> version = queryText(db_, "PRAGMA data_version", &text) == SQLITE_OK
                                                 ? parseWhole<long long>(text)
                                                 : std::nullopt;
    if (!version) {
        storedKnown_ = false;
        return;
    }
    if (storedKnown_ && *version == dataVersion_) return;
    std::string table, reason;
    std::map<std::string, int> stored;
    storedKnown_ =
        queryText(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'kv'", &table) == SQLITE_OK &&
        (table == "0" || loadFrom(db_, stored, reason));
    if (storedKnown_) {
        stored_ = std::move(stored);
        dataVersion_ = *version;
    }
}

bool KeyValueStore::Save() {
    if (!hasPendingChanges()) return true;
    // A retry (a save or open that failed before is still due) never waits for a lock: the frame goes
    // on and the background tries again. A first attempt waits only a few milliseconds, enough for
    // another connection's short write to end.
    const bool retrying = retryPoller_ != 0;
    if (!db_ && !tryOpen(0)) return false;
    waitBudgetMs_ = retrying ? 0 : std::min(busyTimeoutMs_, kSaveWaitMs);
    // The record the file would hold after this save; when it is the one stored, nothing is written.
    refreshStored();
    std::map<std::string, int> target;
    if (storedKnown_) {
        if (!clearAll_) target = stored_;
        for (const auto& [key, value] : pending_) {
            if (value)
                target[key] = *value;
            else
                target.erase(key);
        }
    }
    if (!storedKnown_ || target != stored_) {
        if (!writePending()) return false;
        ++commits_;
        if (storedKnown_) stored_ = std::move(target);
    }
    pending_.clear();
    clearAll_ = false;
    if (problem_ != StoreProblem::None) recovered("saved");
    cancelRetry();
#ifdef __EMSCRIPTEN__
    // In the browser the file lives in memory: the page copies it to IndexedDB (one transaction, so a
    // tab closed mid-copy keeps the previous whole file).
    EM_ASM({
        if (Module.persist) Module.persist();
    });
#endif
    return true;
}

bool KeyValueStore::writePending() {
    auto run = [&](sqlite3_stmt* st) {
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return rc;
    };
    int rc = tablePending_ ? configureJournal() : SQLITE_OK;
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && !ensureTable()) rc = sqlite3_extended_errcode(db_);
    if (rc == SQLITE_OK && clearAll_) rc = run(eraseAll_) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db_);
    for (auto it = pending_.begin(); rc == SQLITE_OK && it != pending_.end(); ++it) {
        const auto& [key, value] = *it;
        sqlite3_stmt* st = value ? upsert_ : erase_;
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (value) sqlite3_bind_int(st, 2, *value);
        rc = run(st) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db_);
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;

    const int code = sqlite3_extended_errcode(db_);
    const StoreProblem problem = classify(db_, code);
    std::string error = errorText(db_, code);
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // The next attempt opens the file afresh: a connection that met a read-only log or a full disk
    // keeps failing even after the cause is gone.
    closeConnection();
    state_ = State::ReadOnly;
    report(problem, "saving \"" + escapeForLog(path_) + "\" failed: " + describe(problem) + ": " +
                        escapeForLog(error));
    scheduleRetry();
    return false;
}

int KeyValueStore::configureJournal() {
    std::string mode;
    int rc = queryText(db_, "PRAGMA journal_mode=WAL", &mode);
    if (rc != SQLITE_OK) return rc;
    // Without WAL, a rollback journal needs EXTRA to keep a commit across a power cut.
    const char* sync = "PRAGMA synchronous=FULL";
    if (mode != "wal") {
        queryText(db_, "PRAGMA journal_mode=DELETE", nullptr);
        sync = "PRAGMA synchronous=EXTRA";
        Debug::LogWarning("KeyValueStore: WAL not available for \"" + escapeForLog(path_) +
                          "\", using a rollback journal");
    }
    return queryText(db_, sync, nullptr);
}

// Inside the write transaction: a new file gets its table and id with the first write (unless another
// connection made them meanwhile), then the statements that need the table are prepared.
bool KeyValueStore::ensureTable() {
    if (tablePending_) {
        std::string objects;
        if (queryText(db_, "SELECT count(*) FROM sqlite_master", &objects) != SQLITE_OK) return false;
        if (objects == "0") {
            const std::string sql =
                std::string(kCreateTable) + "; PRAGMA application_id=" + std::to_string(kApplicationId) + ";";
            if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return false;
        }
        tablePending_ = false;
    }
    return upsert_ || prepareStatements();
}

// Created and opened on first use. The result of open() is not needed here: on failure the store
// works from memory and retries.
KeyValueStore& KeyValueStore::Default() {
    auto& store = defaultStore();
    if (!store) {
        store = std::make_unique<KeyValueStore>();
        store->open(defaultPath());
    }
    return *store;
}

// Used when the default store is next created; one that already exists keeps its file.
void KeyValueStore::SetDefaultPath(std::string path) {
    defaultPathSetting() = std::move(path);
}

std::string KeyValueStore::defaultPath() {
    const auto& p = defaultPathSetting();
    if (!p.empty()) return p;
    return (fs::path(Paths::userDataDir()) / kDefaultFileName).string();
}

void KeyValueStore::ResetDefaultForTests(std::string path) {
    // The old store is closed before the path changes, without saving its pending changes. The
    // next Default() opens a new one.
    defaultStore().reset();
    defaultPathSetting() = std::move(path);
}

} // namespace engine
