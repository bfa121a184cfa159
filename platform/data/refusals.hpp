#pragma once
// Remembered load failures of content files, so a file that was refused once is refused again at once
// at every later reference instead of being read and parsed anew. A refusal is kept per full file
// name together with the file's size, modification time and a hash of its bytes: an unchanged file
// (same size and time) gets the refusal without being opened; a touched file with the same bytes gets
// it after one read, without a parse; a file with new bytes is loaded again.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class RefusalMemory {
public:
    // The remembered refusal when the file is unchanged since (size and modification time).
    std::optional<std::string> unchanged(const std::string& file) const;
    // The remembered refusal when the file holds the same bytes as when it was refused (`bytes` as
    // just read); the file's times are updated so the next check needs no read.
    std::optional<std::string> sameBytes(const std::string& file, std::string_view bytes);
    void remember(const std::string& file, std::string_view bytes, const std::string& error);
    // Same, reading the file's bytes itself (for loaders that read the file through another function).
    void rememberFile(const std::string& file, const std::string& error);
    // Either check, reading the file only when its size or time changed.
    std::optional<std::string> recall(const std::string& file);
    void forget(const std::string& file) { entries_.erase(file); }
    void clear() { entries_.clear(); }

private:
    struct Entry {
        uintmax_t size = 0;
        int64_t mtime = 0;
        uint64_t hash = 0;
        std::string error;
    };
    std::map<std::string, Entry> entries_;
};

// Hash of a file's bytes for RefusalMemory (not cryptographic).
uint64_t contentHash(std::string_view bytes);

} // namespace engine
