// The window shell's entry point when it is loaded as a module (the desktop game's deadzone-window.so):
// one C name the game looks up, with the same contract as runWindowed.
#ifndef __EMSCRIPTEN__
#include <string>

#include "platform/app/window_runner.hpp"

extern "C" __attribute__((visibility("default"))) bool
deadzone_run_windowed(const engine::WindowedOptions* options, std::string* error) {
    return engine::runWindowed(*options, error);
}
#endif
