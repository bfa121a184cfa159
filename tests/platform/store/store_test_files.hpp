/*
 * Gives tests a private folder, whole-file reads and writes, a direct SQLite connection and
 * searches over captured log lines. A test typically puts a store file in a TempDir, lets the
 * store work on it, then opens a RawDb on the same path to compare contents or hold a lock. RawDb
 * reports failures as false, an error text or an empty map, so they surface as failed expectations
 * rather than exceptions.
 */
#pragma once
// Helpers for tests that work on real store files in a temporary folder.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/core/log.hpp"

namespace storetest {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at scope exit.
class TempDir {
public:
    TempDir() {
        // The process id separates test programs running at once and the counter separates folders
        // within one: process 4120 gets dz-store-4120-0, then dz-store-4120-1.
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("dz-store-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are reused, so an earlier run that was killed may have left a folder of this
        // name.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        // With an error code a failed removal does not throw, which in a destructor would end the
        // program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Names of the entries in the folder, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(path_))
            out.push_back(e.path().filename().string());
        // Directory iteration has no specified order.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> asideFiles() const {
        std::vector<std::string> out;
        for (auto& name : entries())
            if (name.find(".corrupt-") != std::string::npos) out.push_back(name);
        return out;
    }

private:
    fs::path path_;
};

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A plain SQLite connection, independent of the store's own code.
class RawDb {
public:
    explicit RawDb(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails, and it must still be
            // closed.
            sqlite3_close(db_);
            db_ = nullptr;
        }
        if (db_) sqlite3_busy_timeout(db_, 2000);
    }
    // Closing a null handle does nothing, so a failed open needs no check here.
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    sqlite3* get() const { return db_; }

    bool exec(const std::string& sql) {
        return db_ && sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // First column of the first row, or "<error: ...>".
    std::string text(const std::string& sql) {
        if (!db_) return "<error: not open>";
        sqlite3_stmt* st = nullptr;
        std::string out;
        // A failed prepare leaves no statement, so there is nothing to finalize on this return.
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return std::string("<error: ") + sqlite3_errmsg(db_) + ">";
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            auto* p = sqlite3_column_text(st, 0);
            // The text belongs to the statement, so it is copied before the finalize. NULL becomes
            // an empty string, the same result as a query without rows.
            out = p ? reinterpret_cast<const char*>(p) : "";
        } else if (rc != SQLITE_DONE) {
            out = std::string("<error: ") + sqlite3_errmsg(db_) + ">";
        }
        sqlite3_finalize(st);
        return out;
    }

    // Every entry of the store table.
    std::map<std::string, long long> entries() {
        std::map<std::string, long long> out;
        sqlite3_stmt* st = nullptr;
        // A missing table and an empty one look alike to the caller: both give an empty map.
        if (!db_ || sqlite3_prepare_v2(db_, "SELECT key, value FROM kv", -1, &st, nullptr) != SQLITE_OK)
            return out;
        while (sqlite3_step(st) == SQLITE_ROW)
            out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] = sqlite3_column_int64(st, 1);
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// True if a captured error line contains every one of the given fragments.
inline bool loggedError(engine::CaptureSink& sink, std::initializer_list<std::string> fragments) {
    for (auto& line : sink.lines()) {
        if (line.level != engine::LogLevel::Error) continue;
        // Fragments may appear in any order but must share one line; matches spread over two error
        // lines do not count.
        bool all = true;
        for (auto& f : fragments)
            all = all && line.text.find(f) != std::string::npos;
        if (all) return true;
    }
    return false;
}

inline bool anyError(engine::CaptureSink& sink) {
    for (auto& line : sink.lines())
        if (line.level == engine::LogLevel::Error) return true;
    return false;
}

} // namespace storetest
