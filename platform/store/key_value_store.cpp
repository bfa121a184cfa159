#include "platform/store/key_value_store.hpp"

#include <sqlite3.h>

#include <climits>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"

namespace engine {

namespace {

namespace fs = std::filesystem;

// Marks a database file as one of ours ("DZKV"); a valid SQLite file with another id is foreign.
constexpr int kApplicationId = 0x445A4B56;

// Compared character for character with the stored schema, so a table of the same name with another
// layout is noticed.
constexpr const char* kCreateTable =
    "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL CHECK(typeof(value) = "
    "'integer' AND value BETWEEN -2147483648 AND 2147483647)) WITHOUT ROWID";

constexpr const char* kSiblingSuffixes[] = {"-wal", "-journal", "-shm"};

// One prepared statement, finalized on scope exit.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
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
    Statement st(db, sql);
    if (!st.ok()) return st.prepareCode();
    int rc = st.step();
    if (rc == SQLITE_ROW) {
        if (out) *out = st.text(0);
        while ((rc = st.step()) == SQLITE_ROW) {
        }
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool isLockError(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::string errorText(sqlite3* db, int rc) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return msg + " (code " + std::to_string(rc) + ")";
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
    static std::unique_ptr<KeyValueStore> s;
    return s;
}

std::string& defaultPathSetting() {
    static std::string p;
    return p;
}

} // namespace

KeyValueStore::~KeyValueStore() {
    close();
}

void KeyValueStore::close() {
    finalizeStatements();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void KeyValueStore::finalizeStatements() {
    for (auto** st : {&upsert_, &erase_, &eraseAll_}) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
}

void KeyValueStore::setBusyTimeoutMs(int ms) {
    busyTimeoutMs_ = ms;
    if (db_) sqlite3_busy_timeout(db_, ms);
}

bool KeyValueStore::open(const std::string& path) {
    close();
    path_ = path;
    values_.clear();
    pending_.clear();
    clearAll_ = false;
    return ensureOpen();
}

bool KeyValueStore::ensureOpen() {
    if (db_) return true;
    if (path_.empty()) {
        Debug::LogError("KeyValueStore: no store file set");
        return false;
    }
    std::error_code ec;
    fs::path parent = fs::path(path_).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);

    std::string reason;
    OpenResult result = openFile(reason);
    if (result == OpenResult::Damaged) {
        moveAside(reason);
        result = openFile(reason);
    }
    if (result != OpenResult::Ok) {
        close();
        Debug::LogError("KeyValueStore: cannot open store file \"" + path_ + "\": " + reason +
                        "; keeping changes in memory until a save succeeds");
        return false;
    }
    // Changes made while the file was unavailable win over what the file holds.
    if (clearAll_) values_.clear();
    for (auto& [key, value] : pending_) {
        if (value)
            values_[key] = *value;
        else
            values_.erase(key);
    }
    return true;
}

KeyValueStore::OpenResult KeyValueStore::openFile(std::string& reason) {
    close();
    std::error_code ec;
    auto status = fs::status(path_, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        reason = "not a regular file";
        return OpenResult::Damaged;
    }

    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        reason = errorText(db_, rc);
        return OpenResult::Failed;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMs_);

    // The first read replays a hot journal or recovers a WAL; any failure here, other than a lock held
    // by someone else, means the file or its journal is unusable.
    std::string check;
    rc = queryText(db_, "PRAGMA quick_check(1)", &check);
    if (rc != SQLITE_OK) {
        reason = errorText(db_, rc);
        return isLockError(rc) ? OpenResult::Failed : OpenResult::Damaged;
    }
    if (check != "ok") {
        // The check reports one problem per line; the log wants one line.
        for (size_t pos; (pos = check.find('\n')) != std::string::npos;)
            check.replace(pos, 1, "; ");
        reason = "integrity check failed: " + check;
        return OpenResult::Damaged;
    }

    std::string appId, objects, tableSql;
    if ((rc = queryText(db_, "PRAGMA application_id", &appId)) != SQLITE_OK ||
        (rc = queryText(db_, "SELECT count(*) FROM sqlite_master", &objects)) != SQLITE_OK ||
        (rc = queryText(db_, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'kv'",
                        &tableSql)) != SQLITE_OK) {
        reason = errorText(db_, rc);
        return isLockError(rc) ? OpenResult::Failed : OpenResult::Damaged;
    }
    const bool fresh = appId == "0" && objects == "0";
    if (!fresh) {
        if (appId != std::to_string(kApplicationId)) {
            reason = "not a store file (application id " + appId + ")";
            return OpenResult::Damaged;
        }
        if (tableSql != kCreateTable) {
            reason = tableSql.empty() ? "store table missing" : "store table has an unknown layout";
            return OpenResult::Damaged;
        }
    }

    std::string mode;
    rc = queryText(db_, "PRAGMA journal_mode=WAL", &mode);
    if (rc != SQLITE_OK) {
        reason = errorText(db_, rc);
        return isLockError(rc) ? OpenResult::Failed : OpenResult::Damaged;
    }
    // Without WAL, a rollback journal needs EXTRA to keep a commit across a power cut.
    const char* sync = "PRAGMA synchronous=FULL";
    if (mode != "wal") {
        queryText(db_, "PRAGMA journal_mode=DELETE", nullptr);
        sync = "PRAGMA synchronous=EXTRA";
        Debug::LogWarning("KeyValueStore: WAL not available for \"" + path_ + "\", using a rollback journal");
    }
    if ((rc = queryText(db_, sync, nullptr)) != SQLITE_OK) {
        reason = errorText(db_, rc);
        return OpenResult::Failed;
    }

    if (fresh) {
        char* err = nullptr;
        std::string sql = std::string("BEGIN IMMEDIATE; ") + kCreateTable +
                          "; PRAGMA application_id=" + std::to_string(kApplicationId) + "; COMMIT;";
        rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            reason = std::string("cannot create the store table: ") + (err ? err : sqlite3_errstr(rc));
            sqlite3_free(err);
            if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return OpenResult::Failed;
        }
    }

    if (!loadAll(reason)) return OpenResult::Damaged;
    if (!prepareStatements()) {
        reason = errorText(db_, sqlite3_errcode(db_));
        return OpenResult::Failed;
    }
    return OpenResult::Ok;
}

bool KeyValueStore::loadAll(std::string& reason) {
    values_.clear();
    Statement st(db_, "SELECT key, value FROM kv");
    if (!st.ok()) {
        reason = errorText(db_, st.prepareCode());
        return false;
    }
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        sqlite3_int64 v = sqlite3_column_int64(st.get(), 1);
        if (sqlite3_column_type(st.get(), 1) != SQLITE_INTEGER || v < INT_MIN || v > INT_MAX) {
            reason = "entry \"" + st.text(0) + "\" does not hold a 32-bit integer";
            return false;
        }
        values_[st.text(0)] = static_cast<int>(v);
    }
    if (rc != SQLITE_DONE) {
        reason = errorText(db_, rc);
        values_.clear();
        return false;
    }
    return true;
}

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

void KeyValueStore::moveAside(const std::string& reason) {
    close();
    std::string aside = path_ + ".corrupt-" + timestamp();
    std::error_code ec;
    for (int n = 1; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n)
        aside = path_ + ".corrupt-" + timestamp() + "-" + std::to_string(n);

    fs::rename(path_, aside, ec);
    if (ec) {
        Debug::LogError("KeyValueStore: store file \"" + path_ + "\" is damaged (" + reason +
                        ") and could not be moved aside: " + ec.message());
        return;
    }
    for (const char* suffix : kSiblingSuffixes) {
        std::error_code sibling;
        if (fs::exists(path_ + suffix, sibling)) fs::rename(path_ + suffix, aside + suffix, sibling);
    }
    Debug::LogError("KeyValueStore: store file \"" + path_ + "\" is damaged (" + reason +
                    "); moved it to \"" + aside + "\" and started an empty store");
}

int KeyValueStore::GetInt(const std::string& key, int defaultValue) const {
    auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
}

bool KeyValueStore::HasKey(const std::string& key) const {
    return values_.count(key) != 0;
}

void KeyValueStore::SetInt(const std::string& key, int value) {
    values_[key] = value;
    pending_[key] = value;
}

void KeyValueStore::DeleteKey(const std::string& key) {
    values_.erase(key);
    pending_[key] = std::nullopt;
}

void KeyValueStore::DeleteAll() {
    values_.clear();
    pending_.clear();
    clearAll_ = true;
}

bool KeyValueStore::Save() {
    if (!hasPendingChanges()) return true;
    if (!ensureOpen()) return false;
    if (!writePending()) return false;
    pending_.clear();
    clearAll_ = false;
    return true;
}

bool KeyValueStore::writePending() {
    auto run = [&](sqlite3_stmt* st) {
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return rc;
    };
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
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

    std::string error = errorText(db_, rc);
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    Debug::LogError("KeyValueStore: saving \"" + path_ + "\" failed: " + error +
                    "; the changes stay pending for the next save");
    return false;
}

KeyValueStore& KeyValueStore::Default() {
    auto& store = defaultStore();
    if (!store) {
        store = std::make_unique<KeyValueStore>();
        store->open(defaultPath());
    }
    return *store;
}

void KeyValueStore::SetDefaultPath(std::string path) {
    defaultPathSetting() = std::move(path);
}

std::string KeyValueStore::defaultPath() {
    const auto& p = defaultPathSetting();
    if (!p.empty()) return p;
    return (fs::path(Paths::userDataDir()) / kDefaultFileName).string();
}

void KeyValueStore::ResetDefaultForTests(std::string path) {
    defaultStore().reset();
    defaultPathSetting() = std::move(path);
}

} // namespace engine
