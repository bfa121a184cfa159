#pragma once
// Timed input for headless runs, read from a JSON file:
//   {"steps": [
//     {"scene": "MainMenu", "after": 0.5, "press": "Canvas/Play"},   // once MainMenu is loaded, 0.5 s later
//     {"at": 12.0, "key": "Alpha7"},                                  // at 12 s of run time
//     {"after": 1, "axis": {"Horizontal": 1.0}, "button": {"Fire1": true}},
//     {"after": 1, "pointer": [640, 360], "down": true},
//     {"after": 1, "log": "reached the game"},
//     {"at": 1, "ifScene": "Consent", "press": "Consent/Continue"},  // skipped unless Consent is showing
//     {"after": 2, "quit": true}
//   ]}
// In a window (setOnScreen), "press" follows the rules of a tap on what is on screen (ScreenPress):
// a full-screen ad or a panel on top keeps it from the button; "Ad/Close" closes the test ad.
// Steps run in order. "at" counts seconds of run time (unscaled) from the start; "after" counts from
// the moment the previous step ran (and, with "scene", from the moment that scene is active).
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
    std::vector<Step> steps_;
    size_t next_ = 0;
    double lastRan_ = 0;
    double sceneSeenAt_ = -1;
    int failures_ = 0;
    bool onScreen_ = false;
};

} // namespace app
