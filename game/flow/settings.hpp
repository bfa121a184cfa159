#pragma once
// The player's settings: music and effects volume, look sensitivity, the on-screen controls' size and
// side, and full screen. Kept in a file of their own, "settings.json" in the user's config folder
// ($XDG_CONFIG_HOME/deadzone, else ~/.config/deadzone), apart from the saved progress. Every change
// is applied at once (sound volumes, the controls kit's look sensitivity, AppSettings for the window and
// the on-screen controls) and written at once.
//
// A file that cannot be read as settings (not JSON, a wrong type, a value out of range) is left as it
// is until the next change overwrites it: the defaults apply and one line says why
// ("Settings: <file> is damaged (<why>); using the defaults"). A missing file is a first start.
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/data/registry.hpp"
#include "platform/ui/ui.hpp"

namespace game {

struct SettingsValues {
    float musicVolume = 0.6f;     // 0..1
    float effectsVolume = 0.8f;   // 0..1
    float lookSensitivity = 1.0f; // 0.25..3, multiplies the look speed
    float controlsSize = 1.0f;    // 0.6..1.6, scale of the on-screen controls
    bool controlsOnLeft = false;  // joystick on the right, fire buttons on the left
    bool fullscreen = false;      // desktop only

    bool operator==(const SettingsValues&) const = default;
};

class GameSettings {
public:
    static constexpr float kMinSensitivity = 0.25f, kMaxSensitivity = 3.0f;
    static constexpr float kMinControlsSize = 0.6f, kMaxControlsSize = 1.6f;

    // The values in force (loaded on first use).
    static const SettingsValues& current();
    // Replaces the values, applies them and writes the file. Out-of-range values are clamped.
    static void set(const SettingsValues& values);
    // Reads the file again (defaults when missing or damaged) and applies it.
    static void load();
    // Pushes the values to the sound channels, the controls kit (look sensitivity) and the window
    // (AppSettings).
    static void apply();

    // Where the file lives; setPath overrides it (tests), an empty path returns to the default.
    static std::string path();
    static void setPath(std::string path);
};

// The settings panel (a prefab on the main menu and under the pause panel). Its buttons step a value
// and show it in the matching label; every step is applied and saved at once.
class SettingsPanel : public engine::Component {
public:
    engine::Ref<engine::GameObject> panel; // shown by open(), hidden by close()
    engine::Ref<engine::Text> musicLabel;
    engine::Ref<engine::Text> effectsLabel;
    engine::Ref<engine::Text> sensitivityLabel;
    engine::Ref<engine::Text> controlsSizeLabel;
    engine::Ref<engine::Text> controlsSideLabel;
    engine::Ref<engine::Text> fullscreenLabel;
    engine::Ref<engine::GameObject> fullscreenRow; // hidden on phones

    void Start() override;
    void open();
    void close();
    void musicDown();
    void musicUp();
    void effectsDown();
    void effectsUp();
    void sensitivityDown();
    void sensitivityUp();
    void controlsSmaller();
    void controlsBigger();
    void toggleControlsSide();
    void toggleFullscreen();
    // Writes the current values into the labels.
    void refresh();
    static void reflect(engine::TypeBuilder<SettingsPanel>& t);

private:
    void change(void (*edit)(SettingsValues&));
};

} // namespace game
