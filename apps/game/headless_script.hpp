#pragma once
// Timed input for headless runs, read from a JSON file:
//   {"steps": [
//     {"scene": "MainMenu", "after": 0.5, "press": "Canvas/Play"},   // once MainMenu is loaded, 0.5 s later
//     {"at": 12.0, "key": "Alpha7"},                                  // at 12 s of run time
//     {"after": 1, "axis": {"Horizontal": 1.0}, "button": {"Fire1": true}},
//     {"after": 1, "pointer": [640, 360], "down": true},
//     {"after": 1, "touch": {"finger": 0, "widget": "Hud/Joystick", "offset": [0, 1]}}, // down, or a move
//     {"after": 1, "touch": {"finger": 1, "at": [900, 400]}},      // screen pixels, origin bottom-left
//     {"after": 1, "touch": {"finger": 0, "up": true}},
//     {"after": 1, "logInput": true},                                  // logs the axes, Fire1, pointer
//     {"after": 1, "log": "reached the game"},
//     {"at": 1, "ifScene": "Consent", "press": "Consent/Continue"},  // skipped unless Consent is showing
//     {"after": 2, "quit": true}
//   ]}
// In a window (setOnScreen), and headless while a full-screen ad covers the game, "press" follows the
// rules of a tap on what is on screen (ScreenPress): a full-screen ad or a panel on top keeps it from
// the button; "Ad/Close" closes the test ad and "Ad" taps it (headless too).
// Steps run in order. "at" counts seconds of run time (unscaled) from the start; "after" counts from
// the moment the previous step ran (and, with "scene", from the moment that scene is active).
// "key" and "release" are the keyboard as a player's: the game's keys and the controls' mapping (W/A/S/D,
// arrows, Space). A "touch" works the on-screen controls like a finger: the first touch of a finger puts
// it down, later ones move it, "up" lifts it. "widget" aims at a widget's rect: "offset" [-1..1, -1..1]
// from its centre in half-sizes (default the centre); a widget that cannot take touches fails the step.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace app {

class HeadlessScript {
public:
    // False with `error` ("<file>: /steps/3: ...") when the file is not a valid script.
    bool load(const std::string& path, std::string& error);
    bool parse(const nlohmann::json& doc, const std::string& name, std::string& error);
    // Runs every step that is due at run time `now`; returns false once a quit step has run.
    bool runDue(double now);
    bool finished() const { return next_ >= steps_.size(); }
    int failures() const { return failures_; }
    // Presses as taps on the window's screen rather than by path alone.
    void setOnScreen(bool onScreen) { onScreen_ = onScreen; }

private:
    struct Step {
        nlohmann::json body;
        bool hasAt = false;
        double at = 0;
        double after = 0;
        std::string scene;
        std::string ifScene; // when due, the step runs only if this scene is active
    };
    bool apply(const Step& step);
    static bool checkTouch(const nlohmann::json& touch, const std::string& where, std::string& error);
    bool touch(const nlohmann::json& touch);
    std::vector<Step> steps_;
    size_t next_ = 0;
    double lastRan_ = 0;
    double sceneSeenAt_ = -1;
    int failures_ = 0;
    std::vector<int> fingersDown_;
    bool onScreen_ = false;
};

} // namespace app
