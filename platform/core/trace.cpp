/*
 * Builds each event as JSON text in one shared buffer and writes it to the file as a whole line. A
 * Line locks the mutex in its constructor and writes the stamps, key and put append the fields,
 * and the destructor closes the object, writes it out and unlocks. The appenders therefore take no
 * lock themselves, and a thread must not open, close or start another Line while it holds one.
 */
#include "platform/core/trace.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/core/time.hpp"

namespace engine {

namespace {
struct Writer {
    std::mutex mutex;
    std::FILE* file = nullptr;
    std::string buffer; // the line being built; keeps its capacity between lines
};
Writer& writer() {
    static Writer w;
    return w;
}

void appendEscaped(std::string& out, std::string_view s) {
    out += '"';
    for (const char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x",
                              static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += esc;
            } else {
                out += c; // UTF-8 bytes pass through as they are
            }
        }
    }
    out += '"';
}

void appendNumber(std::string& out, double d, const char* format) {
    // JSON has no literal for NaN or infinity.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, format, d);
    out += buf;
}
} // namespace

bool Trace::open(const std::string& path, std::string* error) {
    // Runs before the lock is taken because close() locks the same mutex; it also leaves tracing
    // disabled if the open below fails.
    close();
    Writer& w = writer();
    std::lock_guard lock(w.mutex);
    w.file = std::fopen(path.c_str(), "w");
    if (!w.file) {
        if (error) *error = "cannot write the trace file " + path + ": " + std::strerror(errno);
        return false;
    }
    w.buffer.reserve(256);
    enabled_ = true;
    return true;
}

void Trace::close() {
    Writer& w = writer();
    // Waits for a Line in progress, so the file is not closed in the middle of a write.
    std::lock_guard lock(w.mutex);
    enabled_ = false;
    if (w.file) std::fclose(w.file);
    w.file = nullptr;
}

Trace::Line::Line(std::string_view kind) {
    Writer& w = writer();
    // Locked by hand because the lock has to outlast this constructor; the destructor releases it.
    w.mutex.lock();
    std::string& out = w.buffer;
    out.clear();
    out += "{\"frame\":";
    out += std::to_string(Time::frameCount());
    out += ",\"time\":";
    appendNumber(out, Time::time(), "%.4f");
    out += ",\"run\":";
    appendNumber(out, Time::unscaledTime(), "%.4f");
    out += ",\"event\":";
    appendEscaped(out, kind);
}

Trace::Line::~Line() {
    Writer& w = writer();
    w.buffer += "}\n";
    // Closed meanwhile by another thread: the line goes nowhere.
    if (w.file) {
        std::fwrite(w.buffer.data(), 1, w.buffer.size(), w.file);
        std::fflush(w.file); // a designer can watch the file grow; a crash keeps every line before it
    }
    w.mutex.unlock();
}

void Trace::Line::key(std::string_view name) {
    std::string& out = writer().buffer;
    // A comma is right even for the first field, since the constructor has already written the
    // event kind: ..."event":"shot" becomes ..."event":"shot","hit": here.
    out += ',';
    appendEscaped(out, name);
    out += ':';
}

void Trace::Line::put(std::string_view s) {
    appendEscaped(writer().buffer, s);
}
void Trace::Line::put(bool b) {
    writer().buffer += b ? "true" : "false";
}
void Trace::Line::put(long long i) {
    writer().buffer += std::to_string(i);
}
void Trace::Line::put(unsigned long long i) {
    writer().buffer += std::to_string(i);
}
void Trace::Line::put(double d) {
    // Six significant digits hide the noise of a widened float: 0.1f prints as 0.1, and 1234567.0
    // as 1.23457e+06.
    appendNumber(writer().buffer, d, "%.6g");
}
void Trace::Line::put(const glm::vec3& v) {
    std::string& out = writer().buffer;
    out += '[';
    appendNumber(out, v.x, "%.6g");
    out += ',';
    appendNumber(out, v.y, "%.6g");
    out += ',';
    appendNumber(out, v.z, "%.6g");
    out += ']';
}

} // namespace engine
