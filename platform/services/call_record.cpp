/*
 * Keeps a capped, numbered list of call entries in memory and, while a stream file is open, also
 * writes each new entry there. One mutex guards the list, the counters and the file, so numbering,
 * streaming and storing an entry happen as one step. Readers get copies or text, never references
 * into the list. The starting cap comes from a process-wide default, read once when a record is
 * constructed.
 */
#include "platform/services/call_record.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>

namespace engine {

nlohmann::json CallEntry::toJson() const {
    // nlohmann::json keeps object keys sorted, so a dumped line begins with "args" whatever the
    // order written here.
    return nlohmann::json{{"seq", seq},       {"tick", tick}, {"time", time}, {"kind", kind},
                          {"client", client}, {"call", call}, {"args", args}};
}

namespace {
// Built on first use, so a record constructed during static initialisation still finds a valid
// default.
std::atomic<size_t>& defaultCapacity() {
    static std::atomic<size_t> n{CallRecord::kDefaultCapacity};
    return n;
}
} // namespace

CallRecord::CallRecord() : capacity_(defaultCapacity().load()) {}

void CallRecord::setDefaultCapacity(size_t maxEntries) {
    // The floor of 10 matters to add(), which drops a tenth of the capacity: below 10 that tenth
    // would round to 0 and the list would grow past its cap.
    defaultCapacity() = std::max<size_t>(maxEntries, 10);
}

size_t CallRecord::capacity() const {
    std::lock_guard lock(mutex_);
    return capacity_;
}

void CallRecord::setCapacity(size_t maxEntries) {
    std::lock_guard lock(mutex_);
    capacity_ = std::max<size_t>(maxEntries, 10);
    // Trims exactly the excess from the old end: 50 entries cut to a capacity of 20 lose 30, and
    // dropped_ grows by 30.
    if (entries_.size() > capacity_) {
        const size_t n = entries_.size() - capacity_;
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(n));
        dropped_ += n;
    }
}

CallRecord::~CallRecord() {
    if (stream_) std::fclose(stream_);
}

void CallRecord::add(std::string kind, std::string client, std::string call, nlohmann::json args,
                     std::uint64_t tick, double time) {
    std::lock_guard lock(mutex_);
    CallEntry e{nextSeq_++, tick, time, std::move(kind), std::move(client), std::move(call), std::move(args)};
    // Streamed before e is moved into the list, while it still holds its strings. The flush after
    // each entry keeps it from waiting in the buffer if the process ends abruptly.
    if (stream_) {
        auto line = e.toJson().dump() + "\n";
        std::fwrite(line.data(), 1, line.size(), stream_);
        std::fflush(stream_);
    }
    if (entries_.size() >= capacity_) {
        // Drop the oldest tenth at once so trimming stays cheap.
        size_t n = capacity_ / 10;
        // With a capacity of 4096 a full list loses 409 entries and then takes the new one, which
        // leaves 3688.
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(n));
        dropped_ += n;
    }
    entries_.push_back(std::move(e));
}

std::vector<CallEntry> CallRecord::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<CallEntry> CallRecord::find(std::string_view client, std::string_view call) const {
    std::lock_guard lock(mutex_);
    std::vector<CallEntry> out;
    for (const auto& e : entries_)
        if ((client.empty() || e.client == client) && (call.empty() || e.call == call)) out.push_back(e);
    return out;
}

size_t CallRecord::count(std::string_view client, std::string_view call) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& e : entries_)
        if ((client.empty() || e.client == client) && (call.empty() || e.call == call)) ++n;
    return n;
}

size_t CallRecord::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

size_t CallRecord::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void CallRecord::clear() {
    std::lock_guard lock(mutex_);
    // nextSeq_ and the stream file are left alone, so numbering goes on: after three entries and a
    // clear, the next one is 4.
    entries_.clear();
    dropped_ = 0;
}

std::string CallRecord::toJsonLines() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& e : entries_) {
        out += e.toJson().dump();
        out += '\n';
    }
    return out;
}

bool CallRecord::writeJsonLines(const std::string& path) const {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    // toJsonLines takes the mutex itself, so this method must not hold it.
    f << toJsonLines();
    return static_cast<bool>(f);
}

bool CallRecord::streamTo(const std::string& path) {
    std::lock_guard lock(mutex_);
    // The old file is closed first, so a failed open leaves streaming off. Append mode keeps what
    // the new file already holds.
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (path.empty()) return true;
    stream_ = std::fopen(path.c_str(), "ab");
    return stream_ != nullptr;
}

} // namespace engine
