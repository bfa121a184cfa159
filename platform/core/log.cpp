/*
 * Fans each log line out to a process-wide list of sinks, under one mutex held for the whole
 * round, so lines logged from several threads reach the sinks one at a time and in one order.
 * Changes to the list take the same mutex and end by recomputing an atomic copy of the lowest
 * wanted level, which lets `wants()` answer without a lock. The mutex is not recursive, so a
 * sink's `write` must not log or change the list itself.
 */
#include "platform/core/log.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace engine {

namespace {
// Function-local, like the list below, so it exists from its first use on: static objects in other
// files may log or add sinks before main().
std::mutex& sinksMutex() {
    static std::mutex m;
    return m;
}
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

// Takes no lock here: count() locks the mutex, and locking it twice on one thread is not allowed.
bool CaptureSink::contains(std::string_view text) const {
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
    const bool quiet = level == LogLevel::Info || level == LogLevel::Debug;
    std::FILE* out = quiet ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    if (!quiet) std::fflush(out);
}

// The cap is at least 64 bytes, so the longest prefix ("WARNING: ", 9 bytes) and the newline
// always leave room for text and the subtraction in write() cannot wrap.
FileSink::FileSink(const std::string& path, size_t maxBytes, LogLevel minimum)
    : LogSink(minimum), path_(path), maxBytes_(std::max<size_t>(maxBytes, 64)) {
    file_ = std::fopen(path.c_str(), "a");
    if (!file_) return;
    std::error_code ec;
    const auto existing = std::filesystem::file_size(path, ec);
    size_ = ec ? 0 : static_cast<size_t>(existing);
    // A file left full by an earlier run starts this run on a fresh one.
    if (size_ >= maxBytes_) rotate();
}

FileSink::~FileSink() {
    if (file_) std::fclose(file_);
}

void FileSink::rotate() {
    if (file_) std::fclose(file_);
    std::error_code ec;
    std::filesystem::rename(path_, path_ + ".1", ec); // replaces the old file where the system allows
    // Where a rename will not replace an existing file, the old one is removed first and the
    // rename tried again.
    if (ec) {
        std::filesystem::remove(path_ + ".1", ec);
        std::filesystem::rename(path_, path_ + ".1", ec);
    }
    // Without a rename the file is emptied instead, so the cap holds either way.
    file_ = std::fopen(path_.c_str(), "w");
    size_ = 0;
}

void FileSink::write(LogLevel level, std::string_view text) {
    if (!file_) return;
    const std::string_view prefix = level == LogLevel::Error     ? "ERROR: "
                                    : level == LogLevel::Warning ? "WARNING: "
                                                                 : "";
    // With a cap of 64 an error line keeps 64 - 7 - 1 = 56 bytes of its text.
    if (prefix.size() + text.size() + 1 > maxBytes_) text = text.substr(0, maxBytes_ - prefix.size() - 1);
    const size_t bytes = prefix.size() + text.size() + 1;
    // A line that fills the file exactly still fits: at a cap of 64, 40 + 24 stays and 40 + 25
    // rotates.
    if (size_ + bytes > maxBytes_) {
        rotate();
        if (!file_) return;
    }
    std::fwrite(prefix.data(), 1, prefix.size(), file_);
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
    // Flushed per line, so what was logged has left the process even if it crashes right after.
    std::fflush(file_);
    size_ += bytes;
}

void Debug::LogDebug(std::string_view text) {
    if (!wants(LogLevel::Debug)) return;
    write(LogLevel::Debug, text);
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
        if (level >= s->minimum()) s->write(level, text);
}

// With no sinks the result is Error + 1, so `wants()` is false for every level; with one sink at
// Info and one at Debug it is Debug.
void Debug::refreshLowest() {
    int lowest = static_cast<int>(LogLevel::Error) + 1;
    for (auto& s : sinks())
        lowest = std::min(lowest, static_cast<int>(s->minimum()));
    lowestWanted_.store(lowest, std::memory_order_relaxed);
}

void Debug::addSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(sinksMutex());
    sinks().push_back(std::move(sink));
    refreshLowest();
}

void Debug::removeSink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard lock(sinksMutex());
    auto& s = sinks();
    // Compares pointers, so a sink added twice goes entirely and one that was never added changes
    // nothing.
    s.erase(std::remove(s.begin(), s.end(), sink), s.end());
    refreshLowest();
}

void Debug::clearSinks() {
    std::lock_guard lock(sinksMutex());
    sinks().clear();
    refreshLowest();
}

ScopedCapture::ScopedCapture() : sink_(std::make_shared<CaptureSink>()) {
    Debug::addSink(sink_);
}
ScopedCapture::~ScopedCapture() {
    Debug::removeSink(sink_);
}

} // namespace engine
