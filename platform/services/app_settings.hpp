#pragma once
// The player's display and control settings as the windowed shell applies them. The game owns the
// settings file and writes here whenever a value changes; the window reads these every frame.
//
// - controlsScale (0.6..1.6) and controlsOnLeft size and place the on-screen joystick and buttons:
//   with controlsOnLeft the joystick goes to the right and the fire buttons to the left.
// - fullscreen switches the desktop window to a borderless full-screen window and back.
// The look sensitivity is not here: it goes to the controls kit (ControlsSettings::lookSensitivity),
// which windowed and headless runs share.
namespace engine {

struct AppSettings {
    float controlsScale = 1.0f;
    bool controlsOnLeft = false;
    bool fullscreen = false;

    static AppSettings& current();
};

inline AppSettings& AppSettings::current() {
    static AppSettings s;
    return s;
}

} // namespace engine
