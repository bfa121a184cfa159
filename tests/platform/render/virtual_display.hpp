#pragma once
// Private X servers (Xvfb, software GL) for drawing tests and for runs of the game in a window.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

extern char** environ;

namespace testing_support {

// One Xvfb server on a free display number (Xvfb picks it and reports it through -displayfd), stopped
// when the object goes. Several programs that must each keep their window's focus need a server each.
class XServer {
public:
    // The running server, or null with the reason in `why`.
    static std::unique_ptr<XServer> start(std::string* why) {
        std::unique_ptr<XServer> s(new XServer);
        int fds[2];
        if (pipe(fds) != 0) {
            if (why) *why = "no pipe for Xvfb";
            return nullptr;
        }
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen",  "0",
                              "1280x720x24", "-nolisten",  "tcp",      "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0); // its chatter
        const int rc = posix_spawnp(&s->pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            s->pid_ = 0;
            if (why) *why = "Xvfb could not be started (is it installed?)";
            return nullptr;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) {
            if (why) *why = "Xvfb started but reported no display";
            return nullptr; // the destructor stops it
        }
        s->display_ = ":" + number;
        return s;
    }
    ~XServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display() const { return display_; }

private:
    XServer() = default;
    pid_t pid_ = 0;
    std::string display_;
};

// A private X server (Xvfb, software GL) for drawing tests: started once per test process, stopped
// when the process ends, and made this process's DISPLAY. Without Xvfb, the session's DISPLAY is used
// if there is one.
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
        std::string why;
        server_ = XServer::start(&why);
        if (!server_) {
            // No Xvfb: a desktop session's own display does as well.
            if (const char* display = std::getenv("DISPLAY"); display && *display) {
                name_ = display;
                return;
            }
            why_ = why + " and DISPLAY is not set";
            return;
        }
        name_ = server_->display();
        setenv("DISPLAY", name_.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    }
    std::unique_ptr<XServer> server_;
    std::string name_, why_;
};

} // namespace testing_support
