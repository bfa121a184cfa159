#pragma once
// A private X server (Xvfb, software GL) for drawing tests: started once per test process on a free
// display number (Xvfb picks it and reports it through -displayfd), stopped when the process ends.
// Without Xvfb, the session's DISPLAY is used if there is one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace testing_support {

class VirtualDisplay {
public:
    // The display name once the server runs; empty with the reason in `why` when it cannot start.
    static const std::string& ensure(std::string* why) {
        asked() = true;
        static VirtualDisplay d;
        if (why) *why = d.why_;
        return d.name_;
    }

    // Whether this process asked for the display (and so may have loaded the GL driver).
    static bool& asked() {
        static bool a = false;
        return a;
    }

private:
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0) {
            why_ = "no pipe for Xvfb";
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen",  "0",
                              "1280x720x24", "-nolisten",  "tcp",      "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0); // its chatter
        const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            pid_ = 0;
            // No Xvfb: a desktop session's own display does as well.
            if (const char* display = std::getenv("DISPLAY"); display && *display) {
                name_ = display;
                return;
            }
            why_ = "Xvfb could not be started (is it installed?) and DISPLAY is not set";
            return;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) {
            why_ = "Xvfb started but reported no display";
            stop();
            return;
        }
        name_ = ":" + number;
        setenv("DISPLAY", name_.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    }
    ~VirtualDisplay() { stop(); }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }
    pid_t pid_ = 0;
    std::string name_, why_;
};

} // namespace testing_support
