#pragma once
// A record of every call the game makes on the simulated ad clients and of every event they raise, in
// order. Tests read it; it can also be written as JSON lines (one object per entry) to a file, either
// at the end (`writeJsonLines`) or as entries arrive (`streamTo`).
//
// Entry JSON:
// {"seq":N,"tick":T,"time":S,"kind":"call"|"event"|"decision"|"user","client":"admob","call":"...","args":{...}}
// ("decision": the ad controller's journal of each ShowSequence, client "mediation", written in order
// with the calls it caused; "user": what the player did on a shown ad, client "screen", "ClickAd".)
// `tick` is the number of SimulatedAds::tick calls so far and `time` the simulated seconds, so two runs
// with the same seed and the same calls give byte-identical lines. Ids in args are masked objects
// {"masked":"ca-a***56","hash":"1a2b3c4d"}, never the whole id.
//
// Thread-safe. Memory is capped: past `capacity()` entries the oldest are dropped (and counted) while a
// stream file still receives every entry. A record keeps kDefaultCapacity entries, enough for what
// tests and the screens look back on; a run asked to write the whole record at exit (the game's
// --ad-record) raises the capacity of the records made after it with setDefaultCapacity.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

struct CallEntry {
    std::uint64_t seq = 0;
    std::uint64_t tick = 0;
    double time = 0;
    std::string kind; // "call", "event", "decision" or "user"
    std::string client;
    std::string call;
    nlohmann::json args = nlohmann::json::object();

    nlohmann::json toJson() const;
};

class CallRecord {
public:
    static constexpr size_t kDefaultCapacity = 4096;
    static constexpr size_t kRecordingCapacity = 100000;

    CallRecord();
    ~CallRecord();
    CallRecord(const CallRecord&) = delete;
    CallRecord& operator=(const CallRecord&) = delete;

    void add(std::string kind, std::string client, std::string call, nlohmann::json args, std::uint64_t tick,
             double time);

    std::vector<CallEntry> entries() const;
    // Entries of one client and call (any kind); empty client or call matches all.
    std::vector<CallEntry> find(std::string_view client, std::string_view call) const;
    size_t count(std::string_view client, std::string_view call) const;
    size_t size() const;
    size_t dropped() const;
    size_t capacity() const;
    // At least 10 entries.
    void setCapacity(size_t maxEntries);
    // Capacity of the records created from now on in this process.
    static void setDefaultCapacity(size_t maxEntries);
    void clear();

    std::string toJsonLines() const;
    bool writeJsonLines(const std::string& path) const;
    // Appends every later entry to the file as it is added; empty path stops streaming.
    bool streamTo(const std::string& path);

private:
    mutable std::mutex mutex_;
    std::vector<CallEntry> entries_;
    std::uint64_t nextSeq_ = 1;
    size_t dropped_ = 0;
    size_t capacity_;
    std::FILE* stream_ = nullptr;
};

} // namespace engine
