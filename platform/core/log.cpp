/*
 * Debug passes each line to every registered sink, in the order they were added, while holding one
 * global mutex. Sinks are shared pointers, so the list keeps them alive until they are removed.
 * Because that mutex isn't recursive and stays locked during the calls, a sink's write must not
 * log or add or remove sinks.
 */
#include "platform/core/log.hpp"

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {
std::mutex& sinksMutex() {
    static std::mutex m;
    return m;
}
// A function-local static is built on first use, so logging also works during static
// initialisation of other source files.
std::vector<std::shared_ptr<LogSink>>& sinks() {
    static std::vector<std::shared_ptr<LogSink>> s;
    return s;
}
} // namespace

void CaptureSink::write(LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(text)});
}

std::vector<LogLine> CaptureSink::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> CaptureSink::texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(lines_.size());
    for (auto& l : lines_)
        out.push_back(l.text);
    return out;
}

bool CaptureSink::contains(std::string_view text) const {
    // Takes no lock here: count locks the same non-recursive mutex.
    return count(text) > 0;
}

size_t CaptureSink::count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

void CaptureSink::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

void ConsoleSink::write(LogLevel level, std::string_view text) {
    std::FILE* out = level == LogLevel::Info ? stdout : stderr;
    // Written by size, since a string_view need not end in a null character.
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    if (level != LogLevel::Info) std::fflush(out);
}

FileSink::FileSink(const std::string& path) {
    // Append mode keeps earlier contents. If opening fails, file_ stays null and write drops its
    // lines.
    file_ = std::fopen(path.c_str(), "a");
}

FileSink::~FileSink() {
    if (file_) std::fclose(file_);
}

void FileSink::write(LogLevel level, std::string_view text) {
    if (!file_) return;
    if (level == LogLevel::Error) std::fputs("ERROR: ", file_);
    if (level == LogLevel::Warning) std::fputs("WARNING: ", file_);
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
    // Flushing after each line hands it to the system, so it survives a later crash of the
    // process.
    std::fflush(file_);
}

void Debug::Log(std::string_view text) {
    write(LogLevel::Info, text);
}
void Debug::LogWarning(std::string_view text) {
    write(LogLevel::Warning, text);
}
void Debug::LogError(std::string_view text) {
    write(LogLevel::Error, text);
}

void Debug::write(LogLevel level, std::string_view text) {
    std::lock_guard lock(sinksMutex());
    for (auto& s : sinks())
        s->write(level, text);
}

void Debug::addSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(sinksMutex());
    sinks().push_back(std::move(sink));
}

void Debug::removeSink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard lock(sinksMutex());
    auto& s = sinks();
    // Compares pointers and erases every match, so a sink added twice is gone after one call.
    s.erase(std::remove(s.begin(), s.end(), sink), s.end());
}

void Debug::clearSinks() {
    std::lock_guard lock(sinksMutex());
    sinks().clear();
}

ScopedCapture::ScopedCapture() : sink_(std::make_shared<CaptureSink>()) {
    Debug::addSink(sink_);
}
ScopedCapture::~ScopedCapture() {
    Debug::removeSink(sink_);
}

} // namespace engine
