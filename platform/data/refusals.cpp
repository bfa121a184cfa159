/*
 * Answers whether a content file is still the one that failed to load, trying the cheap test
 * first. recall goes from the stamp comparison in unchanged to a full read and the hash comparison
 * in sameBytes. remember and rememberFile fill the map those lookups read, and an entry is dropped
 * when its file turns out to hold other bytes or recall cannot read it.
 */
#include "platform/data/refusals.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace engine {

namespace {

namespace fs = std::filesystem;

// The error_code overloads keep a missing file from throwing. The time is a raw tick count of the
// filesystem clock, good for equality tests but not as a date.
bool stamp(const std::string& file, uintmax_t& size, int64_t& mtime) {
    std::error_code ec;
    size = fs::file_size(file, ec);
    if (ec) return false;
    const auto t = fs::last_write_time(file, ec);
    if (ec) return false;
    mtime = static_cast<int64_t>(t.time_since_epoch().count());
    return true;
}

std::optional<std::string> readAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

uint64_t contentHash(std::string_view bytes) {
    // FNV-1a over 8-byte words, then a final mix: fast enough for tens of megabytes.
    uint64_t h = 0xcbf29ce484222325ull ^ bytes.size();
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t w = 0;
        // The lowest index becomes the lowest byte, so the word does not depend on host byte
        // order: 01 02 and six zeros give 0x0201.
        for (int k = 7; k >= 0; --k)
            w = (w << 8) | static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
        h = (h ^ w) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    // The last 0 to 7 bytes go in singly; 19 bytes make two words and three single steps.
    for (; i < bytes.size(); ++i)
        h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

std::optional<std::string> RefusalMemory::unchanged(const std::string& file) const {
    const auto it = entries_.find(file);
    if (it == entries_.end()) return std::nullopt;
    uintmax_t size = 0;
    int64_t mtime = 0;
    if (!stamp(file, size, mtime) || size != it->second.size || mtime != it->second.mtime)
        return std::nullopt;
    return it->second.error;
}

std::optional<std::string> RefusalMemory::sameBytes(const std::string& file, std::string_view bytes) {
    const auto it = entries_.find(file);
    if (it == entries_.end()) return std::nullopt;
    if (contentHash(bytes) != it->second.hash) {
        entries_.erase(it);
        return std::nullopt;
    }
    stamp(file, it->second.size, it->second.mtime);
    return it->second.error;
}

void RefusalMemory::remember(const std::string& file, std::string_view bytes, const std::string& error) {
    Entry e;
    e.hash = contentHash(bytes);
    e.error = error;
    stamp(file, e.size, e.mtime);
    entries_[file] = std::move(e);
}

void RefusalMemory::rememberFile(const std::string& file, const std::string& error) {
    const auto bytes = readAll(file);
    remember(file, bytes ? *bytes : std::string(), error);
}

std::optional<std::string> RefusalMemory::recall(const std::string& file) {
    if (!entries_.contains(file)) return std::nullopt;
    if (auto e = unchanged(file)) return e;
    const auto bytes = readAll(file);
    if (!bytes) {
        entries_.erase(file);
        return std::nullopt;
    }
    return sameBytes(file, *bytes);
}

} // namespace engine
