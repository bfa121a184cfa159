#include "platform/data/json_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/log_text.hpp"

namespace engine {

namespace {
constexpr int kMaxDepth = 200;
} // namespace

bool jsonNestedDeeperThan(const char* text, size_t size, int maxDepth) {
    int depth = 0;
    bool inString = false, escape = false;
    for (size_t i = 0; i < size; ++i) {
        const char ch = text[i];
        if (inString) {
            if (escape)
                escape = false;
            else if (ch == '\\')
                escape = true;
            else if (ch == '"')
                inString = false;
            continue;
        }
        if (ch == '"')
            inString = true;
        else if (ch == '[' || ch == '{') {
            if (++depth > maxDepth) return true;
        } else if (ch == ']' || ch == '}')
            --depth;
    }
    return false;
}

std::optional<nlohmann::json> parseJsonText(const std::string& text, const std::string& displayName,
                                            std::string& error) {
    if (jsonNestedDeeperThan(text.data(), text.size(), kMaxDepth)) {
        error = displayName + ": nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return std::nullopt;
    }
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        error = displayName + ": invalid JSON at byte " + std::to_string(e.byte) + ": " +
                cutOutsideText(e.what());
        return std::nullopt;
    } catch (const nlohmann::json::exception& e) { // a number too large for any type, and the like
        error = displayName + ": invalid JSON: " + cutOutsideText(e.what());
        return std::nullopt;
    }
}

FileRead readFileText(const std::string& path, std::string& out, size_t maxBytes) {
    // One open, one fstat and reads straight into a string of the file's size: a stream and a
    // string stream cost a locale set-up per file and two growing copies of it (4.7 MB of heap for
    // the 1.8 MB game scene).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // a FIFO must not block
    if (fd < 0) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? FileRead::CannotOpen
                                                                     : FileRead::NotFound;
    }
    struct stat st {};
    FileRead result = FileRead::Ok;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        result = FileRead::NotFound;
    else if (static_cast<unsigned long long>(st.st_size) > maxBytes)
        result = FileRead::TooLarge;
    else {
        out.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (got < out.size()) result = FileRead::TooLarge; // shrank or unreadable while read
    }
    ::close(fd);
    if (result != FileRead::Ok) out.clear();
    return result;
}

std::optional<nlohmann::json> readJsonFile(const std::string& path, const std::string& displayName,
                                           std::string& error, size_t maxBytes) {
    std::string text;
    switch (readFileText(path, text, maxBytes)) {
    case FileRead::Ok:
        return parseJsonText(text, displayName, error);
    case FileRead::NotFound:
        error = displayName + ": file not found";
        break;
    case FileRead::TooLarge:
        error = displayName + ": file too large or unreadable";
        break;
    case FileRead::CannotOpen:
        error = displayName + ": cannot open file";
        break;
    }
    return std::nullopt;
}

} // namespace engine
