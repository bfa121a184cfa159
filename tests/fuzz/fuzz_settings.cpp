// Feeds arbitrary bytes as the settings file: whatever it holds, the values in force stay within their
// ranges (a damaged file gives the defaults), never a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/flow/settings.hpp"
#include "platform/engine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        engine::Engine::initHeadless();
        const auto p = std::filesystem::temp_directory_path() /
                       ("deadzone-fuzz-settings-" + std::to_string(getpid()) + ".json");
        game::GameSettings::setPath(p.string());
        return p.string();
    }();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    game::GameSettings::load();
    const game::SettingsValues& v = game::GameSettings::current();
    const auto in = [](float x, float lo, float hi) { return x >= lo && x <= hi; };
    if (!in(v.musicVolume, 0, 1) || !in(v.effectsVolume, 0, 1) ||
        !in(v.lookSensitivity, game::GameSettings::kMinSensitivity, game::GameSettings::kMaxSensitivity) ||
        !in(v.controlsSize, game::GameSettings::kMinControlsSize, game::GameSettings::kMaxControlsSize))
        std::abort();
    return 0;
}
