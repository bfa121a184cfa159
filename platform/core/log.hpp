#pragma once
// The debug log: plain text lines. Behavioural log texts are passed through unchanged; sinks decide how
// to present them (the console adds nothing, the file sink adds nothing, the capture sink keeps the
// exact text so tests can compare lines).
//
// Levels: `Debug` is for lines written every frame or physics step (their texts are kept word for word,
// but a player never needs them); `Info` for what happened; `Warning` and `Error` for trouble. Each sink
// has a lowest level it takes: the capture sink takes everything, the console and the file start at
// `Info` (a `--verbose` run lowers them to `Debug`).
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class LogSink {
public:
    explicit LogSink(LogLevel minimum = LogLevel::Debug) : minimum_(minimum) {}
    virtual ~LogSink() = default;
    virtual void write(LogLevel level, std::string_view text) = 0;
    // Lines below this level are not handed to the sink. Set it before the sink is added.
    LogLevel minimum() const { return minimum_; }
    void setMinimum(LogLevel level) { minimum_ = level; }

private:
    LogLevel minimum_;
};

// Keeps every line in memory; tests read it.
class CaptureSink : public LogSink {
public:
    void write(LogLevel level, std::string_view text) override;
    std::vector<LogLine> lines() const;
    std::vector<std::string> texts() const;     // texts only, in order
    bool contains(std::string_view text) const; // exact line match
    size_t count(std::string_view text) const;  // number of exact matches
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

// Writes to stdout (debug and info) or stderr (warnings and errors), one line each. Starts at `Info`.
class ConsoleSink : public LogSink {
public:
    explicit ConsoleSink(LogLevel minimum = LogLevel::Info) : LogSink(minimum) {}
    void write(LogLevel level, std::string_view text) override;
};

// Appends lines to a file; errors and warnings get an "ERROR: " / "WARNING: " prefix in the file only.
// The file is capped: a line that would take it past `maxBytes` first moves it to `path` + ".1" (the
// one old file kept, replacing the previous one) and starts an empty file, so the two together never
// hold more than twice the cap. A single line longer than the cap is cut to fit. Starts at `Info`.
class FileSink : public LogSink {
public:
    static constexpr size_t kDefaultMaxBytes = 4u << 20; // 4 MiB per file

    explicit FileSink(const std::string& path, size_t maxBytes = kDefaultMaxBytes,
                      LogLevel minimum = LogLevel::Info);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    bool ok() const { return file_ != nullptr; }
    void write(LogLevel level, std::string_view text) override;
    // Bytes in the current file.
    size_t size() const { return size_; }

private:
    void rotate();

    std::string path_;
    size_t maxBytes_;
    size_t size_ = 0;
    std::FILE* file_ = nullptr;
};

class Debug {
public:
    // A line written every frame or physics step: kept out of the console and the file unless asked
    // for. Costs one load when no sink takes debug lines; `wants(LogLevel::Debug)` lets a caller skip
    // building the text too.
    static void LogDebug(std::string_view text);
    static void Log(std::string_view text);
    static void LogWarning(std::string_view text);
    static void LogError(std::string_view text);
    static void write(LogLevel level, std::string_view text);
    // True when some sink takes lines of this level.
    static bool wants(LogLevel level) {
        return static_cast<int>(level) >= lowestWanted_.load(std::memory_order_relaxed);
    }

    static void addSink(std::shared_ptr<LogSink> sink);
    static void removeSink(const std::shared_ptr<LogSink>& sink);
    static void clearSinks();

private:
    static void refreshLowest(); // under the sinks' lock
    // The lowest level any sink takes; above every level while there is no sink.
    inline static std::atomic<int> lowestWanted_{static_cast<int>(LogLevel::Error) + 1};
};

// Installs a capture sink for the lifetime of the object (tests).
class ScopedCapture {
public:
    ScopedCapture();
    ~ScopedCapture();
    CaptureSink& operator*() { return *sink_; }
    CaptureSink* operator->() { return sink_.get(); }

private:
    std::shared_ptr<CaptureSink> sink_;
};

} // namespace engine
