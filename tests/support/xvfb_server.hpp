#pragma once
// A private X server (Xvfb) for tests that draw: each instance starts its own server on a display
// number Xvfb itself finds free (it takes the number's lock file and reports the number through
// -displayfd), so test runs of several checkouts at once never race for a number. Stopped with the
// instance. Safe to start from several threads at once, also while other threads start processes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

extern char** environ;

namespace testing_support {

class XvfbServer {
public:
    // `screen` as Xvfb's -screen 0 argument. Tries a few times: a server can die while starting.
    explicit XvfbServer(const std::string& screen = "1280x720x24") {
        for (int attempt = 0; attempt < 3 && name_.empty() && !missing_; ++attempt)
            start(screen);
    }
    ~XvfbServer() { stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N" once the server runs; empty, with the reason in why(), when it could not start.
    const std::string& display() const { return name_; }
    const std::string& why() const { return why_; }
    // Whether Xvfb could be started at all (false: not installed), as far as the last try tells.
    bool missing() const { return missing_; }

private:
    void start(const std::string& screen) {
        int fds[2];
        // Close-on-exec, so processes other threads start meanwhile keep no copy of the write end
        // (a copy would hide the end of a server that dies before it reports).
        if (pipe2(fds, O_CLOEXEC) != 0) {
            why_ = "no pipe for Xvfb";
            return;
        }
        // The server's copy of the write end, on a descriptor of its own without close-on-exec.
        const int childFd = fds[1] == 3 ? 4 : 3;
        const std::string fd = std::to_string(childFd);
        const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen",  "0",
                              screen.c_str(), "-nolisten",  "tcp",      "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], childFd);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0); // its chatter
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            pid_ = 0;
            missing_ = true;
            why_ = "Xvfb could not be started (is it installed?)";
            return;
        }
        missing_ = false;
        // The number and a newline once the server accepts clients; end of file if it dies first.
        // The wait is long: a loaded machine can take many seconds to bring a server up.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool line = false, died = false;
        while (!line && !died) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{fds[0], POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
            char c = 0;
            if (read(fds[0], &c, 1) != 1)
                died = true;
            else if (c == '\n')
                line = true;
            else
                number += c;
        }
        close(fds[0]);
        if (!line || number.empty()) {
            why_ = died ? "Xvfb ended without reporting a display" : "Xvfb reported no display in time";
            stop();
            return;
        }
        name_ = ":" + number;
        why_.clear();
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }

    pid_t pid_ = 0;
    std::string name_, why_;
    bool missing_ = false;
};

} // namespace testing_support
