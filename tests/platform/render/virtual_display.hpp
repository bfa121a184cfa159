#pragma once
// A private X server (Xvfb, software GL) for drawing tests: started once per test process on a free
// display number, stopped when the process ends. Without Xvfb, the session's DISPLAY is used if
// there is one.
#include <cstdlib>
#include <string>

#include "support/xvfb_server.hpp"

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
        if (!server_.display().empty()) {
            name_ = server_.display();
            setenv("DISPLAY", name_.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            return;
        }
        // No Xvfb: a desktop session's own display does as well.
        if (const char* display = std::getenv("DISPLAY"); server_.missing() && display && *display) {
            name_ = display;
            return;
        }
        why_ = server_.missing() ? server_.why() + " and DISPLAY is not set" : server_.why();
    }
    XvfbServer server_;
    std::string name_, why_;
};

} // namespace testing_support
