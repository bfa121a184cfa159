#pragma once
// The game's window: runWindowed from the window module. On the desktop that module
// (deadzone-window.so beside the executable: SDL2, OpenGL and the windowed loop) is loaded here, when a
// window is first wanted, so a headless run never maps SDL2 and the libraries it pulls in; the browser
// build links it in.
#include <string>

#include "platform/app/window_runner.hpp"

namespace app {

// As engine::runWindowed; false with the reason in `error` also when the module cannot be loaded.
bool runWindowedGame(const engine::WindowedOptions& options, std::string* error);

} // namespace app
