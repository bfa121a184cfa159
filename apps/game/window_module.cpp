/*
 * Passes a window request to engine::runWindowed directly in the browser build, and elsewhere to
 * an entry point looked up in a shared library on the first call.
 */
#include "window_module.hpp"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#endif

namespace app {

#ifdef __EMSCRIPTEN__

bool runWindowedGame(const engine::WindowedOptions& options, std::string* error) {
    return engine::runWindowed(options, error);
}

#else

namespace {

constexpr const char* kModuleName = "deadzone-window.so";
using RunWindowed = bool (*)(const engine::WindowedOptions*, std::string*);

// The module's entry, loaded once; null with the reason in `why`.
RunWindowed loadModule(std::string& why) {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The folder of the running executable is used, so the working directory does not matter. If
    // the link cannot be read, the bare name leaves the search to the dynamic loader.
    const std::string path = ec ? std::string(kModuleName) : (exe.parent_path() / kModuleName).string();
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* e = ::dlerror();
        why = "cannot load the window module " + path + ": " + (e ? e : "not found");
        return nullptr;
    }
    auto run = reinterpret_cast<RunWindowed>(::dlsym(module, "deadzone_run_windowed"));
    if (!run) why = path + " has no deadzone_run_windowed";
    return run;
}

} // namespace

bool runWindowedGame(const engine::WindowedOptions& options, std::string* error) {
    static std::string why;
    // Runs once per process, so a failed load is not retried. `why` is static too, so later calls
    // report the same reason.
    static const RunWindowed run = loadModule(why);
    if (!run) {
        if (error) *error = why;
        return false;
    }
    return run(&options, error);
}

#endif

} // namespace app
