/*
 * Holds the player's settings for the whole process, keeps them in a JSON file and passes them on
 * to audio, controls and application settings. The file is read on the first call to
 * GameSettings::current(), or again after setPath(). A button on the panel edits a copy of the
 * values and hands it to GameSettings::set(), which limits, applies and saves it, after which the
 * panel rewrites its labels from the stored result. The values, the path override and the loaded
 * flag are function-local statics shared by all callers.
 */
#include "game/flow/settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/audio/audio.hpp"
#include "platform/core/log.hpp"
#include "platform/core/log_text.hpp"
#include "platform/data/json_file.hpp"
#include "platform/input/controls.hpp"
#include "platform/services/app_settings.hpp"
#include "platform/services/application.hpp"

namespace game {

namespace {

// Size limit handed to readJsonFile(): 65536 bytes.
constexpr size_t kMaxSettingsBytes = 64 * 1024;

// While this is empty, path() works out the location from the environment.
std::string& overridePath() {
    static std::string p;
    return p;
}

SettingsValues& values() {
    static SettingsValues v;
    return v;
}

// True once values() holds something that current() may return. load() and set() raise it,
// setPath() lowers it.
bool& loaded() {
    static bool l = false;
    return l;
}

// Works on its own copy, so the caller's values stay as they were. Used for values that come from
// set(); numbers read from the file are refused when out of range, not limited.
SettingsValues clamped(SettingsValues v) {
    v.musicVolume = std::clamp(v.musicVolume, 0.0f, 1.0f);
    v.effectsVolume = std::clamp(v.effectsVolume, 0.0f, 1.0f);
    v.lookSensitivity =
        std::clamp(v.lookSensitivity, GameSettings::kMinSensitivity, GameSettings::kMaxSensitivity);
    v.controlsSize =
        std::clamp(v.controlsSize, GameSettings::kMinControlsSize, GameSettings::kMaxControlsSize);
    return v;
}

// Reads one number in [lo, hi]; false with `why` when it is missing, not a number or out of range.
bool readNumber(const nlohmann::json& doc, const char* key, float lo, float hi, float& out,
                std::string& why) {
    if (!doc.contains(key)) return true; // an older file without this key keeps the default
    const auto& v = doc[key];
    if (!v.is_number()) {
        why = std::string(key) + " is not a number";
        return false;
    }
    const double d = v.get<double>();
    // The small margin lets a limit pass that was rounded on its way through float and text: for a
    // range of 0 to 1, 1.0000005 is accepted and 1.00001 is not.
    if (!std::isfinite(d) || d < lo - 1e-6 || d > hi + 1e-6) {
        why = std::string(key) + " is out of range";
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

// All or nothing: the values gather in a local copy that starts from the defaults, and `out` is
// written only after every check has passed. One bad entry therefore rejects the whole file, while
// unknown keys are ignored.
bool parse(const nlohmann::json& doc, SettingsValues& out, std::string& why) {
    if (!doc.is_object()) {
        why = "not an object";
        return false;
    }
    SettingsValues v;
    // The chain stops at the first failure, so `why` names the first bad key.
    if (!readNumber(doc, "musicVolume", 0, 1, v.musicVolume, why) ||
        !readNumber(doc, "effectsVolume", 0, 1, v.effectsVolume, why) ||
        !readNumber(doc, "lookSensitivity", GameSettings::kMinSensitivity, GameSettings::kMaxSensitivity,
                    v.lookSensitivity, why) ||
        !readNumber(doc, "controlsSize", GameSettings::kMinControlsSize, GameSettings::kMaxControlsSize,
                    v.controlsSize, why))
        return false;
    if (doc.contains("controlsSide")) {
        const auto& side = doc["controlsSide"];
        if (!side.is_string() || (side != "left" && side != "right")) {
            why = "controlsSide is not \"left\" or \"right\"";
            return false;
        }
        v.controlsOnLeft = side == "left";
    }
    if (doc.contains("fullscreen")) {
        if (!doc["fullscreen"].is_boolean()) {
            why = "fullscreen is not true or false";
            return false;
        }
        v.fullscreen = doc["fullscreen"].get<bool>();
    }
    out = v;
    return true;
}

// Written beside the file and renamed over it, so a crash mid-write leaves the old file whole.
void save(const SettingsValues& v) {
    const std::filesystem::path file = GameSettings::path();
    std::error_code ec;
    // The error code is not looked at here; if the folder could not be made, opening the temporary
    // file fails and the flush check below reports it.
    std::filesystem::create_directories(file.parent_path(), ec);
    const nlohmann::json doc = {{"musicVolume", v.musicVolume},
                                {"effectsVolume", v.effectsVolume},
                                {"lookSensitivity", v.lookSensitivity},
                                {"controlsSize", v.controlsSize},
                                {"controlsSide", v.controlsOnLeft ? "left" : "right"},
                                {"fullscreen", v.fullscreen}};
    // In the same folder as the target, so the rename does not have to cross file systems.
    const std::filesystem::path temp = file.string() + ".tmp";
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << doc.dump(2) << "\n";
        // Catches a failed open as well as a failed write, and returns before the rename, so the
        // previous file stays in place.
        if (!out.flush()) {
            engine::Debug::LogWarning("Settings: cannot write " + engine::escapeForLog(temp.string()));
            return;
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec)
        engine::Debug::LogWarning("Settings: cannot write " + engine::escapeForLog(file.string()) + ": " +
                                  ec.message());
}

} // namespace

// The override comes first, then XDG_CONFIG_HOME, then .config under HOME, and last the temporary
// folder. A variable that is set but empty counts as not set.
std::string GameSettings::path() {
    if (!overridePath().empty()) return overridePath();
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = std::filesystem::temp_directory_path();
    return (base / "deadzone" / "settings.json").string();
}

// Reads nothing yet: lowering the flag makes the next current() load from the new path.
void GameSettings::setPath(std::string p) {
    overridePath() = std::move(p);
    loaded() = false;
}

void GameSettings::load() {
    // Raised before reading, so a missing or damaged file is not tried again at every current().
    loaded() = true;
    // Starts from the defaults, which stay in force without a warning when there is no file. A
    // damaged file is left on disk as it is until the next set() replaces it.
    SettingsValues v;
    const std::string file = path();
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        std::string error;
        auto doc = engine::readJsonFile(file, file, error, kMaxSettingsBytes);
        std::string why;
        if (!doc)
            why = error;
        else if (!parse(*doc, v, why))
            v = SettingsValues{};
        if (!why.empty())
            engine::Debug::LogWarning("Settings: " + engine::escapeForLog(file) + " is damaged (" +
                                      engine::escapeForLog(why) + "); using the defaults");
    }
    values() = v;
    apply();
}

const SettingsValues& GameSettings::current() {
    if (!loaded()) load();
    return values();
}

// Marks the values as loaded, so that a later current() does not replace them with the file's.
// They are applied before saving and thus take effect even if the file cannot be written.
void GameSettings::set(const SettingsValues& v) {
    loaded() = true;
    values() = clamped(v);
    apply();
    save(values());
}

// Copies the values out to the engine and saves nothing. A new setting has to be added here as
// well as in parse(), save() and, if it is a number, clamped().
void GameSettings::apply() {
    const SettingsValues& v = values();
    engine::Audio::setVolume(engine::AudioChannel::Music, v.musicVolume);
    engine::Audio::setVolume(engine::AudioChannel::Effects, v.effectsVolume);
    engine::Controls::settings().lookSensitivity = v.lookSensitivity;
    engine::AppSettings& app = engine::AppSettings::current();
    app.controlsScale = v.controlsSize;
    app.controlsOnLeft = v.controlsOnLeft;
    app.fullscreen = v.fullscreen;
}

// ---- Panel ----------------------------------------------------------------------------------------

namespace {
// Rounds to the nearest whole percent: 0.456 gives 46%.
std::string percent(float v) {
    return std::to_string(static_cast<int>(std::lround(v * 100.0f))) + "%";
}
std::string factor(float v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2fx", static_cast<double>(v));
    return buf;
}
// Steps land on whole multiples so repeated presses give round values.
float stepped(float v, float step, int dir, float lo, float hi) {
    // The value is first rounded to a multiple of the step, then moved by one. With a step of 0.1,
    // going up from 0.33 gives 3 + 1 = 4 and so 0.4, while 1.0 would reach 1.1 and is held at
    // `hi`.
    const float n = std::round(v / step) + static_cast<float>(dir);
    return std::clamp(n * step, lo, hi);
}
} // namespace

// refresh() goes through GameSettings::current(), so this may be what first loads the file.
void SettingsPanel::Start() {
    const engine::RuntimePlatform p = engine::Application::platform();
    const bool desktop = p == engine::RuntimePlatform::Desktop || p == engine::RuntimePlatform::Editor;
    if (fullscreenRow) fullscreenRow->SetActive(desktop);
    refresh();
}

// Labels are rewritten before the panel appears, in case the settings changed while it was closed.
void SettingsPanel::open() {
    refresh();
    if (panel) panel->SetActive(true);
}

void SettingsPanel::close() {
    if (panel) panel->SetActive(false);
}

// The common path of all the setting buttons. It edits a copy because current() returns a const
// reference, and refresh() then shows what set() kept after limiting. Each press writes the file.
// The plain function pointer accepts only lambdas without captures.
void SettingsPanel::change(void (*edit)(SettingsValues&)) {
    SettingsValues v = GameSettings::current();
    edit(v);
    GameSettings::set(v);
    refresh();
}

void SettingsPanel::musicDown() {
    change([](SettingsValues& v) { v.musicVolume = stepped(v.musicVolume, 0.1f, -1, 0, 1); });
}
void SettingsPanel::musicUp() {
    change([](SettingsValues& v) { v.musicVolume = stepped(v.musicVolume, 0.1f, 1, 0, 1); });
}
void SettingsPanel::effectsDown() {
    change([](SettingsValues& v) { v.effectsVolume = stepped(v.effectsVolume, 0.1f, -1, 0, 1); });
}
void SettingsPanel::effectsUp() {
    change([](SettingsValues& v) { v.effectsVolume = stepped(v.effectsVolume, 0.1f, 1, 0, 1); });
}
void SettingsPanel::sensitivityDown() {
    // Moves in quarters: from 1.1, which rounds to 4 quarters, one press down gives 0.75 if the
    // limits allow it.
    change([](SettingsValues& v) {
        v.lookSensitivity = stepped(v.lookSensitivity, 0.25f, -1, GameSettings::kMinSensitivity,
                                    GameSettings::kMaxSensitivity);
    });
}
void SettingsPanel::sensitivityUp() {
    change([](SettingsValues& v) {
        v.lookSensitivity = stepped(v.lookSensitivity, 0.25f, 1, GameSettings::kMinSensitivity,
                                    GameSettings::kMaxSensitivity);
    });
}
void SettingsPanel::controlsSmaller() {
    change([](SettingsValues& v) {
        v.controlsSize =
            stepped(v.controlsSize, 0.1f, -1, GameSettings::kMinControlsSize, GameSettings::kMaxControlsSize);
    });
}
void SettingsPanel::controlsBigger() {
    change([](SettingsValues& v) {
        v.controlsSize =
            stepped(v.controlsSize, 0.1f, 1, GameSettings::kMinControlsSize, GameSettings::kMaxControlsSize);
    });
}
void SettingsPanel::toggleControlsSide() {
    change([](SettingsValues& v) { v.controlsOnLeft = !v.controlsOnLeft; });
}
void SettingsPanel::toggleFullscreen() {
    // Changes only the stored wish; apply() hands it to AppSettings.
    change([](SettingsValues& v) { v.fullscreen = !v.fullscreen; });
}

void SettingsPanel::refresh() {
    // The reference points to the one static object, so it shows the latest values. Labels the
    // scene does not supply are skipped.
    const SettingsValues& v = GameSettings::current();
    if (musicLabel) musicLabel->text = percent(v.musicVolume);
    if (effectsLabel) effectsLabel->text = percent(v.effectsVolume);
    if (sensitivityLabel) sensitivityLabel->text = factor(v.lookSensitivity);
    if (controlsSizeLabel) controlsSizeLabel->text = factor(v.controlsSize);
    if (controlsSideLabel) controlsSideLabel->text = v.controlsOnLeft ? "Fire left" : "Fire right";
    if (fullscreenLabel) fullscreenLabel->text = v.fullscreen ? "On" : "Off";
}

void SettingsPanel::reflect(engine::TypeBuilder<SettingsPanel>& t) {
    // change() and refresh() are not listed, as they only serve the handlers, Start() and open().
    t.field("panel", &SettingsPanel::panel)
        .field("musicLabel", &SettingsPanel::musicLabel)
        .field("effectsLabel", &SettingsPanel::effectsLabel)
        .field("sensitivityLabel", &SettingsPanel::sensitivityLabel)
        .field("controlsSizeLabel", &SettingsPanel::controlsSizeLabel)
        .field("controlsSideLabel", &SettingsPanel::controlsSideLabel)
        .field("fullscreenLabel", &SettingsPanel::fullscreenLabel)
        .field("fullscreenRow", &SettingsPanel::fullscreenRow)
        .method("open", &SettingsPanel::open)
        .method("close", &SettingsPanel::close)
        .method("musicDown", &SettingsPanel::musicDown)
        .method("musicUp", &SettingsPanel::musicUp)
        .method("effectsDown", &SettingsPanel::effectsDown)
        .method("effectsUp", &SettingsPanel::effectsUp)
        .method("sensitivityDown", &SettingsPanel::sensitivityDown)
        .method("sensitivityUp", &SettingsPanel::sensitivityUp)
        .method("controlsSmaller", &SettingsPanel::controlsSmaller)
        .method("controlsBigger", &SettingsPanel::controlsBigger)
        .method("toggleControlsSide", &SettingsPanel::toggleControlsSide)
        .method("toggleFullscreen", &SettingsPanel::toggleFullscreen);
}

} // namespace game
