#pragma once
// The debug log: plain text lines. Behavioural log texts are passed through unchanged; sinks decide how
// to present them (the console adds nothing, the file sink adds nothing, the capture sink keeps the
// exact text so tests can compare lines).
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(LogLevel level, std::string_view text) = 0;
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

// Writes to stdout (info) or stderr (warnings and errors), one line each.
class ConsoleSink : public LogSink {
public:
    void write(LogLevel level, std::string_view text) override;
};

// Appends lines to a file; errors get an "ERROR: " prefix in the file only.
class FileSink : public LogSink {
public:
    explicit FileSink(const std::string& path);
    ~FileSink() override;
    bool ok() const { return file_ != nullptr; }
    void write(LogLevel level, std::string_view text) override;

private:
    std::FILE* file_ = nullptr;
};

class Debug {
public:
    static void Log(std::string_view text);
    static void LogWarning(std::string_view text);
    static void LogError(std::string_view text);
    static void write(LogLevel level, std::string_view text);

    static void addSink(std::shared_ptr<LogSink> sink);
    static void removeSink(const std::shared_ptr<LogSink>& sink);
    static void clearSinks();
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
