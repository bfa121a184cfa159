/*
 * Runs a small HTTP server on the loopback address that serves files from one or two folders and
 * can spoil its answers on request. An accept thread owns the listening socket and gives each
 * accepted connection a thread. That thread peeks at the request head, carries out faults that act
 * on the bare socket, and otherwise passes the untouched bytes to httplib, whose routes end in
 * serveGet for content faults and files. The current fault, the request log and the connection
 * list are shared under one mutex. A condition variable reports a stop, and tells setFault that
 * the listening socket has been closed or reopened.
 */
#include "apps/feed-server/feed_server.hpp"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <thread>

namespace tools {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct KindName {
    FaultKind kind;
    const char* name;
};
// parseFaultKind and faultName both search this table. A kind without a row here cannot be asked
// for by name, and faultName reports it as "none".
constexpr KindName kKinds[] = {
    {FaultKind::None, "none"},
    {FaultKind::Refuse, "refuse"},
    {FaultKind::Drop, "drop"},
    {FaultKind::Reset, "reset"},
    {FaultKind::Stall, "stall"},
    {FaultKind::Drip, "drip"},
    {FaultKind::Status, "status"},
    {FaultKind::Truncate, "truncate"},
    {FaultKind::Oversize, "oversize"},
    {FaultKind::NotPicture, "notpicture"},
    {FaultKind::HugePicture, "hugepicture"},
    {FaultKind::HugeHeader, "hugeheader"},
};

// The CRC-32 that PNG puts after each chunk, worked out bit by bit without a table; the inputs
// here are 17 and 68 bytes long.
uint32_t crc32(const std::string& bytes) {
    uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        // The subtraction turns the low bit into a mask: 1 becomes all ones and applies the
        // polynomial, 0 becomes zero and leaves a plain shift.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// PNG stores integers with the most significant byte first: 100000 is 0x000186a0 and goes out as
// 00 01 86 a0.
void putBigEndian(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((v >> shift) & 0xff);
}

// A well-formed PNG start whose header claims a picture far beyond any decoder's limit.
std::string hugePicture() {
    // The type letters are kept together with the data because a chunk's checksum covers both, but
    // not its length field.
    std::string ihdr = "IHDR";
    // Width, then height: 100000 by 100000 pixels at four bytes each would take 40 GB once
    // decoded, from a file of little more than a hundred bytes.
    putBigEndian(ihdr, 100000);
    putBigEndian(ihdr, 100000);
    // The explicit length keeps the zero bytes; without it the string would end at the first of
    // them.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // The length counts the data alone: 4 for the width, 4 for the height and 5 for the format
    // bytes, without the four type letters.
    putBigEndian(png, 13);
    png += ihdr;
    putBigEndian(png, crc32(ihdr));
    std::string idat = "IDAT" + std::string(64, '\0');
    putBigEndian(png, 64);
    png += idat;
    putBigEndian(png, crc32(idat));
    return png;
}

// substr clamps its count, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Goes by what follows the last dot, in any letter case. A name without a dot or with an unlisted
// extension gets the generic binary type.
std::string contentTypeFor(std::string_view path) {
    auto dot = path.rfind('.');
    std::string ext = dot == std::string_view::npos ? "" : std::string(path.substr(dot + 1));
    // The parameter is unsigned because tolower is undefined for negative values, which a plain
    // char can hold for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "xml") return "application/xml";
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "txt") return "text/plain";
    if (ext == "json") return "application/json";
    if (ext == "html") return "text/html; charset=utf-8";
    if (ext == "js") return "text/javascript";
    if (ext == "wasm") return "application/wasm";
    if (ext == "css") return "text/css";
    return "application/octet-stream";
}

// What a request asks for once the fault prefix (or the run-time fault) is applied.
struct Route {
    // Set for the control paths. Their fault stays None, so a server that is dropping or stalling
    // requests can still be told to stop doing so.
    bool admin = false;
    bool redirect = false; // /fault/redirect/<n>/<file>
    int redirectsLeft = 0;
    Fault fault;
    std::string file; // path below the root, without a leading '/'
};

// Decides what a path asks for, in this order: control path, plain path with the run-time fault,
// then "/fault/<kind>/...", where the path's own fault replaces the run-time one.
// "/fault/status/503/feed.xml" gives Status, code 503 and file "feed.xml". It is called twice per
// ordinary request, by handleConnection for the socket faults and by serveGet for the rest.
Route resolve(std::string_view path, const Fault& runtime) {
    Route r;
    if (startsWith(path, "/_admin/") || path == "/_redirect") {
        r.admin = true;
        return r;
    }
    if (!startsWith(path, "/fault/")) {
        r.fault = runtime;
        r.file = std::string(path.substr(1));
        return r;
    }
    std::string_view rest = path.substr(7);
    auto slash = rest.find('/');
    std::string_view name = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // Takes one segment off `rest` whether or not it is a number. "/fault/status/feed.xml"
    // therefore uses up "feed.xml" as the code, falls back to 500 and leaves the file empty.
    auto takeNumber = [&rest](int fallback) {
        auto s = rest.find('/');
        std::string num(rest.substr(0, s));
        rest = s == std::string_view::npos ? std::string_view() : rest.substr(s + 1);
        try {
            return std::stoi(num);
        } catch (...) {
            return fallback;
        }
    };
    if (name == "redirect") {
        r.redirect = true;
        r.redirectsLeft = std::clamp(takeNumber(1), 0, 1000);
        r.file = std::string(rest);
        return r;
    }
    auto kind = parseFaultKind(name);
    // An unknown kind is answered with 404 instead of the file, so a misspelt fault shows up at
    // once.
    if (!kind) {
        r.fault.kind = FaultKind::Status;
        r.fault.status = 404;
        return r;
    }
    r.fault.kind = *kind;
    if (*kind == FaultKind::Status) r.fault.status = std::clamp(takeNumber(500), 100, 599);
    r.file = std::string(rest);
    return r;
}

// httplib's Stream over a connected socket, with a time-out on every wait.
class FdStream : public httplib::Stream {
public:
    // The descriptor is borrowed: whoever holds the Connection entry closes it, after the thread
    // using this stream has been joined.
    FdStream(int fd, int timeoutMs) : fd_(fd), timeoutMs_(timeoutMs) {}
    bool is_readable() const override { return wait(POLLIN); }
    bool is_writable() const override { return wait(POLLOUT); }
    // Returns 0 when the client has closed its side, and -1 on a time-out or an error.
    ssize_t read(char* ptr, size_t size) override {
        if (!wait(POLLIN)) return -1;
        return ::recv(fd_, ptr, size, 0);
    }
    ssize_t write(const char* ptr, size_t size) override {
        // send may accept only part of the data, so the loop goes on until all of it is out. The
        // time-out applies to each wait, so a slow client that keeps reading is not cut off.
        size_t sent = 0;
        while (sent < size) {
            if (!wait(POLLOUT)) return -1;
            // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise
            // SIGPIPE, which ends the process by default.
            ssize_t n = ::send(fd_, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return -1;
            }
            sent += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(sent);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    socket_t socket() const override { return fd_; }

private:
    bool wait(short events) const {
        pollfd p{fd_, events, 0};
        int rc;
        do
            rc = ::poll(&p, 1, timeoutMs_);
        while (rc < 0 && errno == EINTR);
        // A hang-up or error counts as ready, so that the recv or send that follows reports it at
        // once.
        return rc > 0 && (p.revents & (events | POLLHUP | POLLERR));
    }
    // Leaves `ip` and `port` as they were when the socket has no such address, for example after
    // the client has gone.
    void address(bool remote, std::string& ip, int& port) const {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        int rc = remote ? ::getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len)
                        : ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        if (rc != 0) return;
        char buf[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
        ip = buf;
        port = ntohs(a.sin_port);
    }
    int fd_;
    int timeoutMs_;
};

// httplib's routing and response writing, driven by our own accept loop so that faults can act on
// the raw socket before httplib sees the request.
class HttpCore : public httplib::Server {
public:
    // Handles one request and then ends: with close_connection set, httplib does not offer
    // keep-alive, so one connection thread matches one request.
    bool serve(httplib::Stream& strm) {
        bool closed = false;
        return process_request(strm, /*close_connection=*/true, closed,
                               std::function<void(httplib::Request&)>());
    }
    // httplib's content providers keep writing only while its server socket looks open.
    void markRunning(socket_t placeholder) { svr_sock_ = placeholder; }
    // Makes long-running content providers, such as a slow drip, give up when the server stops.
    void markStopped() { svr_sock_ = INVALID_SOCKET; }
};

// Returns the listening descriptor, or -1 with the reason in `why`. With port 0 the system picks a
// free port, and `boundPort` receives the number actually in use.
int openListener(int port, int& boundPort, std::string& why) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // Lets the port be bound again while earlier connections on it still linger in TIME_WAIT,
    // which matters when a refusal ends and the accept loop reopens the same port.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // loopback only, never all interfaces
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 128) != 0) {
        why = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    boundPort = ntohs(a.sin_port);
    return fd;
}

} // namespace

// The match is exact and case-sensitive; an unknown name gives nullopt, which resolve turns into a
// 404 and the admin handler into a 400.
std::optional<FaultKind> parseFaultKind(std::string_view name) {
    for (const auto& k : kKinds)
        if (name == k.name) return k.kind;
    return std::nullopt;
}

const char* faultName(FaultKind kind) {
    for (const auto& k : kKinds)
        if (k.kind == kind) return k.name;
    return "none";
}

struct FeedServer::Impl {
    FeedServerOptions options;
    fs::path root;                                                 // canonical
    fs::path webRoot;                                              // canonical; empty: feeds only
    // Also guarded by `mutex`, although it stands above it. Entries for older versions of a file
    // are kept as long as this object lives.
    std::map<std::string, std::shared_ptr<std::string>> gzipCache; // web files, by path and version
    HttpCore http;
    int placeholderFd = -1;
    // start() sets it before the accept thread exists and afterwards only that thread touches it,
    // so it needs no lock.
    int listenFd = -1;
    // The port really bound, not the one asked for, so that the listener comes back under the same
    // number after a refusal even when port 0 was requested.
    int port = 0;

    std::thread acceptThread;
    // Atomic because the loops test it without the mutex. stop() still sets it under the mutex, so
    // a thread about to wait on `cv` cannot miss the wake-up.
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex; // guards everything below
    std::condition_variable cv;
    Fault fault;
    // The zero time point means no time limit: the refusal lasts until another fault is set.
    Clock::time_point refuseUntil{};
    bool listening = false; // what the accept thread has applied

    // The descriptor outlives the thread and is closed only after the join, so its number cannot
    // pass to another connection while the thread still uses it.
    struct Connection {
        int fd = -1;
        std::thread thread;
        bool finished = false;
    };
    // A list because each thread keeps a reference to its own entry, which must stay valid while
    // others are added and removed.
    std::list<Connection> connections;
    // Request targets with their query, control requests included, in the order their heads were
    // read. It grows until clearRequests.
    std::vector<std::string> requests;

    // Sleeps up to `ms`; true when the server is stopping.
    bool pause(int ms) {
        std::unique_lock lock(mutex);
        // The predicate is checked again after every wake-up, so a notification about the
        // listening state does not cut the sleep short.
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
    }

    Fault currentFault() {
        std::lock_guard lock(mutex);
        return fault;
    }

    // Each turn ends an expired refusal, makes the listening socket match the fault, publishes the
    // result and accepts at most one connection. The waits last 20 ms, so a new fault or a stop is
    // noticed soon without a special wake-up.
    void acceptLoop() {
        while (!stopping) {
            bool refuse;
            {
                std::unique_lock lock(mutex);
                // A refusal with a time limit clears itself here, as no admin request can get
                // through while the port is closed.
                if (fault.kind == FaultKind::Refuse && refuseUntil != Clock::time_point{} &&
                    Clock::now() >= refuseUntil) {
                    fault = Fault{};
                    refuseUntil = {};
                }
                refuse = fault.kind == FaultKind::Refuse;
            }
            // With the socket closed, the system itself rejects new connections. Those already
            // accepted carry on.
            if (refuse && listenFd >= 0) {
                ::close(listenFd);
                listenFd = -1;
            } else if (!refuse && listenFd < 0) {
                int bound = 0;
                std::string why;
                listenFd = openListener(port, bound, why);
                // A failed reopening is not final: `listening` stays false and the next turn tries
                // again after a short pause.
                if (listenFd < 0) std::fprintf(stderr, "feed-server: %s\n", why.c_str());
            }
            {
                std::lock_guard lock(mutex);
                // Published only after the socket has really changed, because setFault waits for
                // this value before it returns.
                listening = listenFd >= 0;
                reapFinished();
            }
            cv.notify_all();
            if (listenFd < 0) {
                pause(20);
                continue;
            }
            pollfd p{listenFd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // `stopping` is tested again under the lock because stop() shuts down the listed
            // connections under the same lock. A connection added after that would not be woken,
            // and stop() would have to wait for it to finish by itself.
            std::lock_guard lock(mutex);
            if (stopping) {
                ::close(fd);
                break;
            }
            auto& c = connections.emplace_back();
            c.fd = fd;
            // The lock is still held here, so the new thread cannot set `finished`, nor can the
            // entry be reaped, before its thread member has been assigned.
            c.thread = std::thread([this, &c] {
                handleConnection(c.fd);
                std::lock_guard l(mutex);
                c.finished = true;
            });
        }
        if (listenFd >= 0) ::close(listenFd);
        listenFd = -1;
    }

    // Caller holds the mutex.
    void reapFinished() {
        for (auto it = connections.begin(); it != connections.end();) {
            if (it->finished) {
                it->thread.join(); // already past its last use of the mutex-protected state
                ::close(it->fd);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Waits for the request head without consuming it (httplib reads it afterwards).
    bool peekHead(int fd, std::string& head) {
        // Also the limit for the peek: a head that fills the buffer is taken as it is, cut at
        // 16384 bytes, since peeking again would return the same bytes.
        char buf[16384];
        auto deadline = Clock::now() + std::chrono::seconds(5);
        size_t last = 0;
        while (!stopping && Clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            ssize_t n = ::recv(fd, buf, sizeof buf, MSG_PEEK);
            // The client closed the connection or it failed. The caller then ends without an
            // answer and without logging a request.
            if (n <= 0) return false;
            head.assign(buf, static_cast<size_t>(n));
            if (head.find("\r\n\r\n") != std::string::npos || head.size() == sizeof buf) return true;
            if (static_cast<size_t>(n) == last) pause(5); // data present but incomplete: do not spin
            last = static_cast<size_t>(n);
        }
        return false;
    }

    // Closing a socket with unread input makes TCP send a reset rather than an ordinary end.
    // Emptying it first keeps Drop distinct from Reset.
    void drainInput(int fd) {
        char buf[4096];
        while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    }

    // Runs on the connection's own thread and does not close `fd`; the accept loop or stop() does
    // that after joining the thread.
    void handleConnection(int fd) {
        std::string head;
        if (!peekHead(fd, head)) return;
        // "GET /path?query HTTP/1.1"
        auto sp1 = head.find(' ');
        auto sp2 = sp1 == std::string::npos ? std::string::npos : head.find(' ', sp1 + 1);
        // For "GET /a.xml?x=1 HTTP/1.1" the spaces are at 3 and 14, so 10 characters from position
        // 4 give "/a.xml?x=1". Without a second space the target counts as "/".
        std::string target = sp2 == std::string::npos ? "/" : head.substr(sp1 + 1, sp2 - sp1 - 1);
        {
            std::lock_guard lock(mutex);
            // Logged before any fault is applied, so dropped, reset and stalled requests are
            // counted too.
            requests.push_back(target);
        }
        if (options.logRequests) std::printf("%s\n", head.substr(0, head.find("\r\n")).c_str());
        std::string path = target.substr(0, target.find('?'));
        Route route = resolve(path, currentFault());
        switch (route.admin ? FaultKind::None : route.fault.kind) {
        // Refuse can still turn up here, from a "/fault/refuse/" path or for a connection accepted
        // just before the port closed. It is too late to refuse it, so it is dropped.
        case FaultKind::Refuse:
        case FaultKind::Drop:
            drainInput(fd);
            ::shutdown(fd, SHUT_RDWR);
            return;
        case FaultKind::Reset: {
            // A zero linger makes the close (by the owner, right after this thread ends) send RST.
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            return;
        }
        case FaultKind::Stall:
            stall(fd);
            return;
        default:
            break;
        }
        FdStream strm(fd, 5000);
        // The shutdown that follows tells the client at once that the answer is over; the
        // descriptor itself stays open until the entry is reaped.
        http.serve(strm);
        ::shutdown(fd, SHUT_WR);
    }

    // Holds the connection without answering for the configured time, at least one second,
    // checking every 50 ms for a stop or for a client that has closed its side.
    void stall(int fd) {
        auto until = Clock::now() + std::chrono::seconds(std::max(1, options.stallSeconds));
        while (!stopping && Clock::now() < until) {
            // POLLIN is left out because the unread request is still in the socket and would make
            // every poll return immediately.
            pollfd p{fd, POLLRDHUP, 0};
            int rc = ::poll(&p, 1, 50);
            if (rc > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return; // client gave up
        }
    }

    // Maps a request path below the root to a file; empty with an HTTP status when refused.
    fs::path locate(const std::string& rel, int& status) { return locateIn(root, rel, status); }
    // `root` must be canonical, as the final comparison relies on it. `status` ends as 200 with a
    // path, 403 for a path leading outside the root, or 404 for anything else that cannot be
    // served.
    fs::path locateIn(const fs::path& root, const std::string& rel, int& status) {
        status = 404;
        if (rel.empty() || rel.find('\0') != std::string::npos || rel.find('\\') != std::string::npos)
            return {};
        fs::path p(rel);
        // Joining an absolute path to the root would discard the root, so a request such as
        // "//etc/x", whose relative part is "/etc/x", is refused here.
        if (p.is_absolute()) {
            status = 403;
            return {};
        }
        for (const auto& part : p) {
            if (part == "..") {
                status = 403;
                return {};
            }
        }
        std::error_code ec;
        fs::path full = fs::canonical(root / p, ec); // resolves symlinks
        if (ec) return {};
        // Compares whole path components, so with the root "/srv/feed" a link leading to
        // "/srv/feed2/a" is refused, although the text begins the same.
        auto [rootEnd, _] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
        if (rootEnd != root.end()) {
            status = 403;
            return {};
        }
        if (!fs::is_regular_file(full, ec)) return {};
        status = 200;
        return full;
    }

    // Reads the file afresh for each request, so edits show at once. The result is shared because
    // content providers still need it after serveGet has returned. Null when the file cannot be
    // opened.
    std::shared_ptr<std::string> readFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        if (!in) return nullptr;
        auto data = std::make_shared<std::string>((std::istreambuf_iterator<char>(in)),
                                                  std::istreambuf_iterator<char>());
        return data;
    }

    void setupRoutes() {
        // SharedArrayBuffer (the web build's threads) is only given to a cross-origin isolated page.
        if (!webRoot.empty())
            http.set_default_headers({{"Cross-Origin-Opener-Policy", "same-origin"},
                                      {"Cross-Origin-Embedder-Policy", "require-corp"},
                                      {"Cross-Origin-Resource-Policy", "same-origin"},
                                      {"Cache-Control", "no-cache"}});
        // POST sets the fault (GET with ?kind= too, for clients that cannot POST easily); GET without
        // parameters reads it.
        auto admin = [this](const httplib::Request& req, httplib::Response& res) {
            if (!req.has_param("kind")) {
                res.set_content(std::string("fault: ") + faultName(currentFault().kind) + "\n", "text/plain");
                return;
            }
            auto kind = parseFaultKind(req.get_param_value("kind"));
            if (!kind) {
                res.status = 400;
                res.set_content("unknown fault kind\n", "text/plain");
                return;
            }
            Fault f;
            f.kind = *kind;
            // A missing or non-numeric parameter gives the fallback.
            auto number = [&](const char* key, int fallback) {
                try {
                    return req.has_param(key) ? std::stoi(req.get_param_value(key)) : fallback;
                } catch (...) {
                    return fallback;
                }
            };
            f.status = std::clamp(number("code", 500), 100, 599);
            f.dripMs = std::max(0, number("ms", 0));
            f.seconds = std::max(0, number("seconds", 0));
            res.set_content(std::string("fault: ") + faultName(f.kind) + "\n", "text/plain");
            // Waits, for up to two seconds, until the accept loop has applied the change. The
            // answer goes out after that, even for "refuse", because this connection is already
            // accepted.
            owner->setFault(f);
        };
        http.Get("/_admin/fault", admin);
        http.Post("/_admin/fault", admin);
        http.Get("/_redirect", [](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect(req.get_param_value("to"), 302);
        });
        // Has to be registered last: httplib tries routes in order, and this pattern matches every
        // path.
        http.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { serveGet(req, res); });
    }

    void serveGet(const httplib::Request& req, httplib::Response& res) {
        // The fault is read again here, so it may differ from what handleConnection saw. A socket
        // fault set in between has no case below and the file is served normally.
        Route route = resolve(req.path, currentFault());
        if (route.redirect) {
            // "/fault/redirect/2/feed.xml" leads to ".../1/feed.xml", then ".../0/feed.xml", then
            // "/feed.xml": three redirects for the number 2.
            std::string next =
                route.redirectsLeft > 0
                    ? "/fault/redirect/" + std::to_string(route.redirectsLeft - 1) + "/" + route.file
                    : "/" + route.file;
            res.set_redirect(next, 302);
            return;
        }
        const Fault& f = route.fault;
        switch (f.kind) {
        case FaultKind::Status:
            res.status = f.status;
            res.set_content("fault: status " + std::to_string(f.status) + "\n", "text/plain");
            return;
        case FaultKind::Oversize: {
            const unsigned long long limit = options.oversizeBytes;
            // Sent in chunks, so no Content-Length warns the client of the size. Whole 64 KiB
            // blocks go out until the limit is reached: a limit of 100000 yields 131072 bytes.
            res.set_chunked_content_provider(contentTypeFor(route.file),
                                             [this, limit](size_t offset, httplib::DataSink& sink) {
                                                 static const std::string block(64 * 1024, 'x');
                                                 if (stopping || offset >= limit) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 return sink.write(block.data(), block.size());
                                             });
            return;
        }
        case FaultKind::NotPicture: {
            // A PNG signature followed by junk: passes a magic-number sniff, fails any real decoder.
            static const std::string junk = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, '\x5a');
            res.set_content(junk, "image/png");
            return;
        }
        case FaultKind::HugePicture:
            res.set_content(hugePicture(), "image/png");
            return;
        case FaultKind::HugeHeader:
            // 4 << 20 is 4194304, so this single header is 4 MiB long while the body is one short
            // line.
            res.set_header("X-Padding", std::string(4u << 20, 'a'));
            res.set_content("fault: huge header\n", "text/plain");
            return;
        default:
            break;
        }

        int status = 404;
        fs::path file;
        // The web folder is searched first, and "/" stands for its start page. The name is stored
        // back into the route so that the content type below is worked out from it.
        if (!webRoot.empty()) {
            file = locateIn(webRoot, route.file.empty() ? "deadzone.html" : route.file, status);
            if (status == 200 && route.file.empty()) route.file = "deadzone.html";
        }
        if (status == 404) file = locate(route.file, status); // a refusal there stays one
        std::shared_ptr<std::string> data = status == 200 ? readFile(file) : nullptr;
        if (!data) {
            // A file that was found but could not be opened gives 500; otherwise the status from
            // the lookup is kept.
            res.status = status == 200 ? 500 : status;
            res.set_content(status == 403 ? "forbidden\n" : "not found\n", "text/plain");
            return;
        }
        const std::string type = contentTypeFor(route.file);
        if (f.kind == FaultKind::Drip) {
            // The request's own "ms" comes first, then the fault's, then the option's; zero,
            // negative or non-numeric values fall through to the option.
            int ms = req.has_param("ms") ? std::atoi(req.get_param_value("ms").c_str()) : f.dripMs;
            if (ms <= 0) ms = options.dripMs;
            res.set_content_provider(data->size(), type,
                                     [this, data, ms](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (pause(ms)) return false;
                                         // One byte per call under the full announced length: at
                                         // 20 ms, a file of 500 bytes takes at least ten seconds.
                                         return sink.write(data->data() + offset, 1);
                                     });
            return;
        }
        if (f.kind == FaultKind::Truncate) {
            res.set_content_provider(data->size(), type,
                                     [data](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The full length is announced but only half is sent,
                                         // rounded down: 500 of 1001 bytes. The next call starts
                                         // at the half and abandons the response.
                                         const size_t half = data->size() / 2;
                                         if (offset >= half) return false; // abandon: the socket closes
                                         return sink.write(data->data() + offset, half - offset);
                                     });
            return;
        }
        // The web build's files are compressed here, once per file version, when the browser takes
        // gzip (the HTTP library's own compression would redo it on every request; it keeps only the
        // small page).
        if (!webRoot.empty() && file.parent_path() == webRoot && type.rfind("text/html", 0) != 0 &&
            req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos) {
            // If compression fails, the plain file is sent below.
            if (auto packed = gzipped(file, data)) {
                res.set_header("Content-Encoding", "gzip");
                res.set_header("Vary", "Accept-Encoding");
                // The library compresses text types again whatever the header says: scripts go out
                // under the other JavaScript type, which it leaves alone (browsers take both).
                res.set_content(*packed, type == "text/javascript" ? "application/x-javascript" : type);
                return;
            }
        }
        res.set_content(*data, type);
    }

    std::shared_ptr<std::string> gzipped(const fs::path& file, const std::shared_ptr<std::string>& data) {
        std::error_code ec;
        const auto stamp = fs::last_write_time(file, ec);
        // Path, modification time and size together identify a version, so a changed file gets a
        // new entry instead of stale data.
        const std::string key = file.string() + "@" + std::to_string(stamp.time_since_epoch().count()) + "#" +
                                std::to_string(data->size());
        // Held throughout the compression, so two simultaneous first requests do the work once.
        // Other threads that need the mutex wait meanwhile.
        std::lock_guard lock(mutex);
        if (auto it = gzipCache.find(key); it != gzipCache.end()) return it->second;
        auto out = std::make_shared<std::string>();
        httplib::detail::gzip_compressor gz;
        if (!gz.compress(data->data(), data->size(), true, [&](const char* p, size_t n) {
                out->append(p, n);
                return true;
            }))
            return nullptr;
        gzipCache[key] = out;
        return out;
    }

    // Lets the admin route call setFault. It is a plain address taken in the constructor, so the
    // server object must stay where it was built.
    FeedServer* owner = nullptr;
};

FeedServer::FeedServer(FeedServerOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->owner = this;
}

FeedServer::~FeedServer() {
    // A std::thread destroyed while still joinable would terminate the process. After an earlier
    // stop() this does nothing.
    stop();
}

bool FeedServer::start(std::string* error) {
    auto& im = *impl_;
    // Already running: reports success and changes nothing.
    if (im.acceptThread.joinable()) return true;
    std::error_code ec;
    im.root = fs::canonical(im.options.root, ec);
    if (ec || !fs::is_directory(im.root, ec)) {
        if (error) *error = "not a folder: " + im.options.root;
        return false;
    }
    if (!im.options.webRoot.empty()) {
        im.webRoot = fs::canonical(im.options.webRoot, ec);
        if (ec || !fs::is_directory(im.webRoot, ec)) {
            if (error) *error = "not a folder: " + im.options.webRoot;
            return false;
        }
    }
    std::string why;
    int bound = 0;
    // Opened here rather than on the accept thread, so that a port in use is reported to the
    // caller and the port is known when start() returns.
    im.listenFd = openListener(im.options.port, bound, why);
    if (im.listenFd < 0) {
        if (error) *error = why;
        return false;
    }
    im.port = port_ = bound;
    // httplib only needs to see a socket value that looks open, since accepting is done elsewhere.
    // The descriptor is kept until stop(), so its number is not reused in the meantime.
    im.placeholderFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    im.http.markRunning(im.placeholderFd);
    im.setupRoutes();
    im.stopping = false;
    im.listening = true;
    im.acceptThread = std::thread([&im] { im.acceptLoop(); });
    return true;
}

void FeedServer::stop() {
    auto& im = *impl_;
    if (!im.acceptThread.joinable()) return;
    {
        std::lock_guard lock(im.mutex);
        im.stopping = true;
        im.http.markStopped();
        for (auto& c : im.connections)
            ::shutdown(c.fd, SHUT_RDWR); // wakes blocked reads and writes
    }
    im.cv.notify_all();
    // The accept thread goes first because it alone adds connections; once it has ended, the list
    // can only be emptied.
    im.acceptThread.join();
    std::list<Impl::Connection> rest;
    {
        std::lock_guard lock(im.mutex);
        // Swapping keeps the entries at their addresses, which running threads still refer to. The
        // joins then happen without the mutex, which each thread needs once more to mark itself
        // finished.
        rest.swap(im.connections);
    }
    for (auto& c : rest) {
        c.thread.join();
        ::close(c.fd);
    }
    if (im.placeholderFd >= 0) ::close(im.placeholderFd);
    im.placeholderFd = -1;
}

std::string FeedServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string FeedServer::url(std::string_view path) const {
    return baseUrl() + std::string(path);
}

// Once this returns, new connections normally meet the new state: for Refuse the port is closed,
// for other kinds it is open. Before start() the fault is just stored.
void FeedServer::setFault(const Fault& fault) {
    auto& im = *impl_;
    std::unique_lock lock(im.mutex);
    im.fault = fault;
    im.refuseUntil = fault.kind == FaultKind::Refuse && fault.seconds > 0
                         ? Clock::now() + std::chrono::seconds(fault.seconds)
                         : Clock::time_point{};
    if (!im.acceptThread.joinable()) return;
    // Wait until the accept loop has closed or reopened the listening socket accordingly.
    const bool wantListening = fault.kind != FaultKind::Refuse;
    // The wait gives up after two seconds without reporting it, for example when the port cannot
    // be reopened.
    im.cv.wait_for(lock, std::chrono::seconds(2),
                   [&] { return im.stopping || im.listening == wantListening; });
}

Fault FeedServer::fault() const {
    return impl_->currentFault();
}

std::vector<std::string> FeedServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

// Compares the whole target, query included: "/a.xml" does not count a request for "/a.xml?x=1".
size_t FeedServer::requestCount(std::string_view target) const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<size_t>(std::count(impl_->requests.begin(), impl_->requests.end(), target));
}

void FeedServer::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

} // namespace tools
