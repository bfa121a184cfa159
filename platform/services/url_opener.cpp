/*
 * Checks a URL against a short list of schemes and then either records it or hands it to an
 * external program or browser tab. open() runs the check first, so a refused URL is logged and
 * reaches neither the record nor the opener. The headless flag, the record and the opener name are
 * process-wide and guarded by one mutex. That mutex is released before a process is started, so a
 * slow start does not block the other calls.
 */
#include "platform/services/url_opener.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

#include "platform/core/log.hpp"
#include "platform/core/log_text.hpp"

namespace engine {

namespace {

constexpr size_t kMaxUrlLength = 4096;

struct Scheme {
    std::string_view prefix;
    bool needsHost;
};
constexpr Scheme kSchemes[] = {
    {"http://", true},
    {"https://", true},
    {"market://", false},
    {"itms-apps://", false},
};

std::mutex mutex;
bool headlessMode = true;
std::vector<std::string> record;
std::string opener = "xdg-open";

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Starts `program url` detached: the child forks the grandchild that execs and exits at once, so the
// parent reaps the child here and the grandchild is adopted by init. A close-on-exec pipe tells the
// parent whether exec succeeded (EOF) or failed (errno written by the grandchild).
bool spawnDetached(const std::string& program, const std::string& url) {
#ifdef __EMSCRIPTEN__
    // In the browser: a new tab with no way back to the game's page (the URL was checked already).
    (void)program;
    EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener,noreferrer"); }, url.c_str());
    return true;
#endif
    // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
    std::string prog = program;
    // execvp takes non-const char pointers, so argv points into these local copies, which must
    // outlive the fork.
    std::string arg = url;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;

    pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (child == 0) {
        ::close(fds[0]);
        ::setsid();
        // The second fork comes after setsid, so the grandchild is in the new session without
        // leading it and cannot gain a controlling terminal just by opening one.
        pid_t grandchild = ::fork();
        if (grandchild < 0) {
            int err = errno;
            [[maybe_unused]] auto n = ::write(fds[1], &err, sizeof err);
            ::_exit(1);
        }
        if (grandchild == 0) {
            int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                ::dup2(devnull, STDIN_FILENO);
                ::dup2(devnull, STDOUT_FILENO);
                // If standard descriptors were closed at entry, open may return 0, 1 or 2; closing
                // that number would undo the redirection.
                if (devnull > STDERR_FILENO) ::close(devnull);
            }
            ::execvp(argv[0], argv);
            // errno is copied first because write may change it.
            int err = errno;
            [[maybe_unused]] auto n = ::write(fds[1], &err, sizeof err);
            ::_exit(127);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    // A signal can interrupt the wait, so it is repeated; otherwise the exited child could stay a
    // zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    do {
        // Blocks until every write end is closed. The parent's own copy had to be closed above, or
        // end of file would never come.
        n = ::read(fds[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(fds[0]);
    if (n > 0) {
        Debug::LogWarning("UrlOpener: could not start " + escapeForLog(program) + ": " + std::strerror(err));
        return false;
    }
    return true;
}

} // namespace

// The first failed check sets the reason; on success the reason is left untouched.
bool UrlOpener::isAllowed(std::string_view url, std::string* reason) {
    auto refuse = [&](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    if (url.empty()) return refuse("empty");
    if (url.size() > kMaxUrlLength) return refuse("too long");
    if (url.front() == '-') return refuse("leading dash");
    // The bytes are read as unsigned, since a signed char from 0x80 up would be negative and be
    // reported as a control character. A tab (0x09) is caught by the first test, so only a space
    // gives "whitespace".
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) return refuse("control character");
        if (c == ' ') return refuse("whitespace");
        if (c >= 0x80) return refuse("non-ASCII byte");
    }
    // A NUL written as %00 would end the URL early in whatever opens it.
    for (size_t i = 0; i + 2 < url.size(); ++i)
        if (url[i] == '%' && url[i + 1] == '0' && url[i + 2] == '0') return refuse("encoded NUL");
    for (const auto& s : kSchemes) {
        if (!startsWithNoCase(url, s.prefix)) continue;
        std::string_view rest = url.substr(s.prefix.size());
        if (rest.empty()) return refuse("nothing after the scheme");
        if (s.needsHost && (rest.front() == '/' || rest.front() == '?' || rest.front() == '#'))
            return refuse("no host");
        return true;
    }
    return refuse("scheme not allowed");
}

bool UrlOpener::open(std::string_view url) {
    std::string reason;
    if (!isAllowed(url, &reason)) {
        Debug::LogWarning("UrlOpener: refused URL (" + reason + "): " + escapeForLog(url, 200));
        return false;
    }
    std::string program;
    {
        std::lock_guard lock(mutex);
        if (headlessMode) {
            record.emplace_back(url);
            return true;
        }
        // Copied under the lock, so setDesktopOpener on another thread cannot change the string
        // while it is in use.
        program = opener;
    }
    return spawnDetached(program, std::string(url));
}

void UrlOpener::setHeadless(bool h) {
    std::lock_guard lock(mutex);
    headlessMode = h;
}

bool UrlOpener::headless() {
    std::lock_guard lock(mutex);
    return headlessMode;
}

// Returns a copy, which later open or clear calls do not alter.
std::vector<std::string> UrlOpener::opened() {
    std::lock_guard lock(mutex);
    return record;
}

void UrlOpener::clear() {
    std::lock_guard lock(mutex);
    record.clear();
}

void UrlOpener::setDesktopOpener(std::string program) {
    std::lock_guard lock(mutex);
    opener = std::move(program);
}

std::string UrlOpener::desktopOpener() {
    std::lock_guard lock(mutex);
    return opener;
}

} // namespace engine
