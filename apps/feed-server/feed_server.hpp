#pragma once
// A small HTTP server for tests and the demo: serves the files of one folder on 127.0.0.1 only, and
// misbehaves on request.
//
// Faults, by URL path (the rest of the path names the file the fault applies to, where it needs one):
//   /fault/refuse/...          connection closed at once, nothing read or sent (same as drop)
//   /fault/drop/...            connection closed at once, nothing read or sent
//   /fault/reset/...           request read, then the connection is reset (TCP RST)
//   /fault/stall/...           request read, nothing ever sent (until the client leaves or the server
//                              stops, at most stallSeconds)
//   /fault/drip/<file>         the file, one byte every dripMs milliseconds (?ms=N overrides)
//   /fault/status/<code>/...   that status with a short text body (e.g. /fault/status/404/feed.xml)
//   /fault/truncate/<file>     Content-Length of the whole file, half the bytes sent, then closed
//   /fault/oversize/...        200 with an endless chunked body (up to oversizeBytes)
//   /fault/notpicture/...      200, Content-Type image/png, bytes that are not a picture
//   /fault/hugepicture/...     200, a PNG whose header claims 100000x100000 pixels
//   /fault/hugeheader/...      200 with one 4 MB response header line
//   /fault/redirect/<n>/<file> a chain of n redirects ending at /<file>
//   /_redirect?to=<url>        one redirect to any URL (other schemes included)
// At run time (applies to every request except /_admin/):
//   POST /_admin/fault?kind=<kind>[&code=N][&ms=N][&seconds=N]   kind "none" clears it (send a
//        Content-Length, e.g. curl -d ''; GET with the same parameters works too)
//   GET  /_admin/fault                                           the current fault
// The run-time kind "refuse" closes the listening socket, so new connections are refused; it ends
// after `seconds` (when given) or when setFault() changes it, and the same port is opened again.
//
// With a web root (FeedServerOptions::webRoot), a path names a file of that folder first, then one of
// the feed folder.
//
// Files: only regular files inside the root folder are served; "..", absolute paths and symlinks that
// lead outside the folder are refused with 403.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

enum class FaultKind {
    None,
    Refuse,
    Drop,
    Reset,
    Stall,
    Drip,
    Status,
    Truncate,
    Oversize,
    NotPicture,
    HugePicture,
    HugeHeader
};

std::optional<FaultKind> parseFaultKind(std::string_view name);
const char* faultName(FaultKind kind);

struct Fault {
    FaultKind kind = FaultKind::None;
    int status = 500; // Status
    int dripMs = 0;   // Drip; 0: the server's dripMs
    int seconds = 0;  // Refuse: ends by itself after this long; 0: until changed
};

struct FeedServerOptions {
    std::string root;                              // folder to serve
    int port = 0;                                  // 0: any free port
    int dripMs = 200;                              // default pause between dripped bytes
    int stallSeconds = 60;                         // longest a stalled connection is held
    unsigned long long oversizeBytes = 1ull << 30; // length of the oversize stream
    bool logRequests = false;                      // one line per request on stdout
    // The browser build's folder (deadzone.html, .js, .wasm, .data): its files are served from the
    // same origin as the feeds, "/" is deadzone.html, and every answer carries the cross-origin
    // isolation headers the threaded WebAssembly page needs. Empty: feeds only.
    std::string webRoot;
};

class FeedServer {
public:
    explicit FeedServer(FeedServerOptions options);
    ~FeedServer(); // stops
    FeedServer(const FeedServer&) = delete;
    FeedServer& operator=(const FeedServer&) = delete;

    // Binds 127.0.0.1:<port> and starts serving on background threads. False with a reason when the
    // root is not a folder or the port cannot be bound.
    bool start(std::string* error = nullptr);
    // Closes every connection (stalled ones included) and joins all threads. Idempotent.
    void stop();

    int port() const { return port_; }
    std::string baseUrl() const;                  // "http://127.0.0.1:<port>"
    std::string url(std::string_view path) const; // baseUrl() + path (path starts with '/')

    // Run-time fault; takes effect for connections accepted after the call returns.
    void setFault(const Fault& fault);
    Fault fault() const;

    // Request targets seen (path and query), in order of arrival; admin requests included.
    std::vector<std::string> requests() const;
    size_t requestCount(std::string_view target) const;
    void clearRequests();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

} // namespace tools
