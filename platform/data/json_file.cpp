#include "platform/data/json_file.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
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
            // The character after a backslash is skipped, so \" does not end the string and
            // brackets inside strings are not counted.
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
            // With maxDepth 200 the 201st bracket open at once ends the scan. Unbalanced brackets
            // are left for the parser to report.
            if (++depth > maxDepth) return true;
        } else if (ch == ']' || ch == '}')
            --depth;
    }
    return false;
}

namespace {

// The reader of well-formed content files: a recursive descent straight into the tree, strings
// scanned in runs and numbers read with from_chars. It gives up (false) on anything it does not take
// exactly as nlohmann's parser does: \u escapes, numbers out of range, nesting deeper than 200
// levels, any error. The caller then hands the text to nlohmann's parser (after the depth scan), which
// gives the same tree or the message.
class CommonJsonReader {
public:
    CommonJsonReader(const char* p, size_t n) : p_(p), end_(p + n) {}

    bool document(nlohmann::json& out) {
        space();
        if (!value(out, 0)) return false;
        space();
        return p_ == end_;
    }

private:
    static bool digit(char c) { return c >= '0' && c <= '9'; }
    void space() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }
    bool literal(const char* word, size_t n) {
        if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
        p_ += n;
        return true;
    }

    bool value(nlohmann::json& out, int depth) {
        if (p_ == end_) return false;
        switch (*p_) {
        case '{':
            return depth < kMaxDepth && object(out, depth + 1);
        case '[':
            return depth < kMaxDepth && array(out, depth + 1);
        case '"': {
            std::string s;
            if (!string(s)) return false;
            out = std::move(s);
            return true;
        }
        case 't':
            if (!literal("true", 4)) return false;
            out = true;
            return true;
        case 'f':
            if (!literal("false", 5)) return false;
            out = false;
            return true;
        case 'n':
            if (!literal("null", 4)) return false;
            out = nullptr;
            return true;
        default:
            return number(out);
        }
    }

    bool object(nlohmann::json& out, int depth) {
        ++p_;
        out = nlohmann::json::object();
        auto& members = out.get_ref<nlohmann::json::object_t&>();
        space();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            space();
            std::string key;
            if (p_ == end_ || *p_ != '"' || !string(key)) return false;
            space();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            space();
            nlohmann::json v;
            if (!value(v, depth)) return false;
            members.insert_or_assign(std::move(key), std::move(v)); // a repeated key: the last one
            space();
            if (p_ == end_) return false;
            if (*p_ == '}') {
                ++p_;
                return true;
            }
            if (*p_++ != ',') return false;
        }
    }

    bool array(nlohmann::json& out, int depth) {
        ++p_;
        out = nlohmann::json::array();
        auto& items = out.get_ref<nlohmann::json::array_t&>();
        space();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            space();
            if (!value(items.emplace_back(), depth)) return false;
            space();
            if (p_ == end_) return false;
            if (*p_ == ']') {
                ++p_;
                return true;
            }
            if (*p_++ != ',') return false;
        }
    }

    // Bytes of one well-formed UTF-8 sequence at p (the ranges of RFC 3629), 0 when it is not one.
    size_t utf8Sequence(const unsigned char* p) const {
        const size_t left = static_cast<size_t>(reinterpret_cast<const unsigned char*>(end_) - p);
        const unsigned char c = p[0];
        unsigned char lo = 0x80, hi = 0xBF;
        size_t n;
        if (c >= 0xC2 && c <= 0xDF)
            n = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else
            return 0;
        if (left < n || p[1] < lo || p[1] > hi) return 0;
        for (size_t i = 2; i < n; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF) return 0;
        return n;
    }

    bool string(std::string& s) {
        ++p_;
        const char* run = p_;
        while (p_ < end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                s.append(run, p_);
                ++p_;
                return true;
            }
            if (c == '\\') {
                s.append(run, p_);
                if (++p_ == end_) return false;
                switch (*p_) {
                case '"':
                    s += '"';
                    break;
                case '\\':
                    s += '\\';
                    break;
                case '/':
                    s += '/';
                    break;
                case 'b':
                    s += '\b';
                    break;
                case 'f':
                    s += '\f';
                    break;
                case 'n':
                    s += '\n';
                    break;
                case 'r':
                    s += '\r';
                    break;
                case 't':
                    s += '\t';
                    break;
                default:
                    return false; // \u and bad escapes
                }
                run = ++p_;
            } else if (c < 0x20) {
                return false;
            } else if (c < 0x80) {
                ++p_;
            } else {
                const size_t n = utf8Sequence(reinterpret_cast<const unsigned char*>(p_));
                if (n == 0) return false;
                p_ += n;
            }
        }
        return false;
    }

    bool number(nlohmann::json& out) {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_ || !digit(*p_)) return false;
        if (*p_ == '0')
            ++p_;
        else
            while (p_ < end_ && digit(*p_))
                ++p_;
        bool fraction = false;
        if (p_ < end_ && *p_ == '.') {
            if (++p_ == end_ || !digit(*p_)) return false;
            while (p_ < end_ && digit(*p_))
                ++p_;
            fraction = true;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !digit(*p_)) return false;
            while (p_ < end_ && digit(*p_))
                ++p_;
            fraction = true;
        }
        // Out of range (an integer past 64 bits, a float past double) is for nlohmann's parser.
        if (!fraction && negative) {
            std::int64_t v = 0;
            const auto r = std::from_chars(start, p_, v);
            if (r.ec != std::errc() || r.ptr != p_) return false;
            out = v;
        } else if (!fraction) {
            std::uint64_t v = 0;
            const auto r = std::from_chars(start, p_, v);
            if (r.ec != std::errc() || r.ptr != p_) return false;
            out = v;
        } else {
#ifdef __cpp_lib_to_chars
            double v = 0;
            const auto r = std::from_chars(start, p_, v);
            if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(v)) return false;
            out = v;
#else
            return false; // a C++ library without from_chars for floats (the browser build's)
#endif
        }
        return true;
    }

    const char* p_;
    const char* end_;
};

} // namespace

bool parseCommonJson(const char* text, size_t size, nlohmann::json& out) {
    CommonJsonReader reader(text, size);
    return reader.document(out);
}

std::optional<nlohmann::json> parseJsonText(std::string_view text, const std::string& displayName,
                                            std::string& error) {
    // A tree the common reader builds is nested no deeper than the cap: the scan for depth is for the
    // texts it leaves.
    if (nlohmann::json doc; parseCommonJson(text.data(), text.size(), doc)) return doc;
    if (jsonNestedDeeperThan(text.data(), text.size(), kMaxDepth)) {
        error = displayName + ": nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return std::nullopt;
    }
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        error = displayName + ": invalid JSON at byte " + std::to_string(e.byte) + ": " +
                cutOutsideText(e.what());
        return std::nullopt;
    } catch (const nlohmann::json::exception& e) { // a number too large for any type, and the like
        error = displayName + ": invalid JSON: " + cutOutsideText(e.what());
        return std::nullopt;
    }
}

namespace {

// The file's size in `size` with `fd` open on it, or why it cannot be read (`fd` closed).
FileRead openForRead(const std::string& path, size_t maxBytes, int& fd, size_t& size) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // a FIFO must not block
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
    size = result == FileRead::Ok ? static_cast<size_t>(st.st_size) : 0;
    if (result != FileRead::Ok) ::close(fd);
    return result;
}

// Reads `size` bytes and closes `fd`; TooLarge stands for a file that shrank or cannot be read through.
FileRead readAndClose(int fd, char* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got == size ? FileRead::Ok : FileRead::TooLarge;
}

// Files from this size on (the game scene) are read into memory of their own, handed back to the
// system as soon as the tree is built: on the heap the text would leave a hole of its size under the
// scene's objects.
constexpr size_t kOwnMappingBytes = 256u << 10;

} // namespace

// One open, one fstat and reads straight into memory of the file's size: a stream and a string
// stream cost a locale set-up per file and two growing copies of it (4.7 MB of heap for the 1.8 MB
// game scene).
FileRead readFileText(const std::string& path, std::string& out, size_t maxBytes) {
    out.clear();
    int fd = -1;
    size_t size = 0;
    if (const FileRead opened = openForRead(path, maxBytes, fd, size); opened != FileRead::Ok) return opened;
    out.resize(size);
    const FileRead read = readAndClose(fd, out.data(), size);
    if (read != FileRead::Ok) out.clear();
    return read;
}

std::optional<nlohmann::json> readJsonFile(const std::string& path, const std::string& displayName,
                                           std::string& error, size_t maxBytes) {
    int fd = -1;
    size_t size = 0;
    FileRead read = openForRead(path, maxBytes, fd, size);
    std::optional<nlohmann::json> doc;
    if (read == FileRead::Ok && size >= kOwnMappingBytes) {
        void* text = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (text == MAP_FAILED) {
            ::close(fd);
            read = FileRead::TooLarge;
        } else {
            read = readAndClose(fd, static_cast<char*>(text), size);
            if (read == FileRead::Ok)
                doc =
                    parseJsonText(std::string_view(static_cast<const char*>(text), size), displayName, error);
            ::munmap(text, size);
        }
    } else if (read == FileRead::Ok) {
        std::string text(size, '\0');
        read = readAndClose(fd, text.data(), size);
        if (read == FileRead::Ok) doc = parseJsonText(text, displayName, error);
    }
    switch (read) {
    case FileRead::Ok:
        return doc;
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
