/*
 * Turns a JSON list of timed steps into calls on the input, on-screen controls and UI systems, so
 * that a run can be played without a person. load and parse check the steps and append them to
 * steps_; the game loop then calls runDue with the run time before each frame, and runDue hands
 * the steps that have come due to apply, in list order. Checking comes first so that apply and
 * touch can read the JSON values without testing their types again. A step that fails while
 * running is logged and counted, and the steps after it still run.
 */
#include "headless_script.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/app/screen_press.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/stand_still.hpp"
#include "platform/data/json_file.hpp"
#include "platform/input/controls.hpp"
#include "platform/input/input.hpp"
#include "platform/services/application.hpp"
#include "platform/ui/ui.hpp"

namespace app {

using nlohmann::json;

bool HeadlessScript::load(const std::string& path, std::string& error) {
    auto doc = engine::readJsonFile(path, path, error);
    return doc && parse(*doc, path, error);
}

// Stops at the first fault and names its place, as in "run.json: /steps/3/key: ...". Steps
// accepted before the fault stay in steps_, so a script that returned false here must not be run.
// An empty array is valid and gives a script that is finished from the start.
bool HeadlessScript::parse(const json& doc, const std::string& name, std::string& error) {
    if (!doc.is_object() || !doc.contains("steps") || !doc["steps"].is_array()) {
        error = name + ": /steps: expected an array of steps";
        return false;
    }
    // A new action needs its name here, or parse refuses the step as having an unknown key, and
    // its handling in apply.
    static const char* kActions[] = {"press",   "key",   "release", "axis",     "button",
                                     "pointer", "touch", "log",     "logInput", "quit"};
    for (size_t i = 0; i < doc["steps"].size(); ++i) {
        const json& s = doc["steps"][i];
        const std::string where = name + ": /steps/" + std::to_string(i);
        if (!s.is_object()) {
            error = where + ": expected an object";
            return false;
        }
        Step step;
        for (auto it = s.begin(); it != s.end(); ++it) {
            const std::string& k = it.key();
            const json& v = it.value();
            if (k == "at" || k == "after") {
                // Negative times are refused, so a step with "after" never falls due before the
                // moment it counts from.
                if (!v.is_number() || v.get<double>() < 0) {
                    error = where + "/" + k + ": expected a number of seconds >= 0";
                    return false;
                }
                if (k == "at") {
                    // A flag of its own, because 0 is a valid "at" and cannot stand for a missing
                    // one.
                    step.hasAt = true;
                    step.at = v.get<double>();
                } else {
                    step.after = v.get<double>();
                }
            } else if (k == "scene" || k == "ifScene") {
                if (!v.is_string()) {
                    error = where + "/" + k + ": expected a scene name";
                    return false;
                }
                (k == "scene" ? step.scene : step.ifScene) = v.get<std::string>();
            } else if (k == "down") {
                // Checked only, not stored: apply reads it from the body beside "pointer", where a
                // value of another type would throw.
                if (!v.is_boolean()) {
                    error = where + "/down: expected a boolean";
                    return false;
                }
            } else if (std::find(std::begin(kActions), std::end(kActions), k) == std::end(kActions)) {
                error = where + "/" + k +
                        ": unknown key (expected at, after, scene, press, key, release, axis, "
                        "button, pointer, down, touch, log, logInput or quit)";
                return false;
            }
        }
        if (s.contains("press") && !s["press"].is_string()) {
            error = where + "/press: expected an object path";
            return false;
        }
        // The string test comes first because get would throw on another type. An unknown name
        // comes back as None and is refused here, so apply can use the key code unchecked.
        for (const char* k : {"key", "release"})
            if (s.contains(k) && (!s[k].is_string() || engine::keyCodeFromName(s[k].get<std::string>()) ==
                                                           engine::KeyCode::None)) {
                error = where + "/" + k + ": expected a key name such as \"Alpha7\" or \"Escape\"";
                return false;
            }
        // any_of goes over the values, not the axis names. An empty object passes and sets
        // nothing.
        if (s.contains("axis") &&
            (!s["axis"].is_object() ||
             std::any_of(s["axis"].begin(), s["axis"].end(), [](const json& x) { return !x.is_number(); }))) {
            error = where + "/axis: expected {\"<axis name>\": number}";
            return false;
        }
        if (s.contains("button") &&
            (!s["button"].is_object() || std::any_of(s["button"].begin(), s["button"].end(),
                                                     [](const json& x) { return !x.is_boolean(); }))) {
            error = where + "/button: expected {\"<button name>\": true|false}";
            return false;
        }
        if (s.contains("pointer") && !(s["pointer"].is_array() && s["pointer"].size() == 2 &&
                                       s["pointer"][0].is_number() && s["pointer"][1].is_number())) {
            error = where + "/pointer: expected [x, y]";
            return false;
        }
        if (s.contains("logInput") && !s["logInput"].is_boolean()) {
            error = where + "/logInput: expected a boolean";
            return false;
        }
        if (s.contains("touch") && !checkTouch(s["touch"], where + "/touch", error)) return false;
        // The whole object is kept, so one step may carry several actions; it is stored only after
        // all its checks have passed.
        step.body = s;
        steps_.push_back(std::move(step));
    }
    return true;
}

namespace {

bool isPair(const json& v) {
    return v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number();
}

glm::vec2 pairOf(const json& v) {
    return {v[0].get<float>(), v[1].get<float>()};
}

// Script fingers use ids of their own, far from any real device's.
uint64_t scriptFinger(int finger) {
    // The cast comes before the shift, since shifting a 32-bit int by 40 would be undefined.
    // Finger 3 becomes 1099511627776 + 3 = 1099511627779.
    return (uint64_t{1} << 40) + static_cast<uint64_t>(finger);
}

} // namespace

bool HeadlessScript::checkTouch(const json& t, const std::string& where, std::string& error) {
    if (!t.is_object()) {
        error = where + ": expected {\"finger\": n, \"widget\": path | \"at\": [x, y] | \"up\": true}";
        return false;
    }
    // Counts the keys that say what the finger does. {"finger": 1} gives 0 and "widget" together
    // with "at" gives 2; both are refused, so touch never has to choose between them.
    int targets = 0;
    for (auto it = t.begin(); it != t.end(); ++it) {
        const std::string& k = it.key();
        const json& v = it.value();
        bool ok = true;
        if (k == "widget" || k == "at" || k == "up") ++targets;
        if (k == "finger") {
            // The integer test refuses 1.0 as well as text, before get reads the number.
            ok = v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= 9;
        } else if (k == "widget") {
            ok = v.is_string();
        } else if (k == "at") {
            ok = isPair(v);
        } else if (k == "up") {
            // Only true is accepted, so touch can go by the key's presence alone.
            ok = v.is_boolean() && v.get<bool>();
        } else if (k == "offset") {
            ok = isPair(v) && t.contains("widget");
        } else {
            error = where + "/" + k + ": unknown key (expected finger, widget, offset, at or up)";
            return false;
        }
        if (!ok) {
            error = where + "/" + k + ": expected " +
                    (k == "finger"   ? "a finger number 0-9"
                     : k == "widget" ? "an object path"
                     : k == "up"     ? "true"
                     : k == "offset" ? "[x, y] beside a widget"
                                     : "[x, y] in screen pixels");
            return false;
        }
    }
    if (targets != 1) {
        error = where + ": expected exactly one of widget, at or up";
        return false;
    }
    return true;
}

// Needs an object that checkTouch has accepted. fingersDown_ decides whether a point is a first
// touch or a move; false means that nothing was sent for the finger, and a warning was logged.
bool HeadlessScript::touch(const json& t) {
    const int finger = t.value("finger", 0);
    const auto down = std::find(fingersDown_.begin(), fingersDown_.end(), finger);
    engine::Controls::setScreenSize({static_cast<float>(engine::Application::screenWidth()),
                                     static_cast<float>(engine::Application::screenHeight())});
    if (t.contains("up")) {
        if (down == fingersDown_.end()) {
            engine::Debug::LogWarning("script: touch: finger " + std::to_string(finger) + " is not down");
            return false;
        }
        engine::Controls::touchUp(scriptFinger(finger), engine::Input::mousePosition());
        // Forgetting the finger makes its next touch a touchDown again instead of a touchMove.
        fingersDown_.erase(down);
        return true;
    }
    glm::vec2 point;
    if (t.contains("at")) {
        point = pairOf(t["at"]);
    } else {
        const std::string path = t["widget"].get<std::string>();
        // Inactive objects are searched too, so the warning can tell a widget that is switched off
        // from a path with no widget at all.
        engine::GameObject* go = engine::GameObject::FindByPathIncludingInactive(path);
        auto* widget = go ? go->GetComponent<engine::ControlWidget>() : nullptr;
        glm::vec4 r;
        if (!widget || !widget->isActiveAndEnabled() || !engine::Controls::widgetRect(*widget, r)) {
            engine::Debug::LogWarning(
                "script: touch " + path +
                (widget ? ": the widget cannot take touches now" : ": no controls widget there"));
            return false;
        }
        const glm::vec2 offset = t.contains("offset") ? pairOf(t["offset"]) : glm::vec2(0.0f);
        // r holds the corner in x, y and the size in z, w. With r = (100, 50, 200, 80), offset (0,
        // 0) gives the centre (200, 90), (1, 0) the right edge (300, 90) and (-1, -1) the corner
        // (100, 50).
        point = glm::vec2(r.x, r.y) + glm::vec2(r.z, r.w) * 0.5f * (glm::vec2(1.0f) + offset);
    }
    if (down == fingersDown_.end()) {
        engine::Controls::touchDown(scriptFinger(finger), point);
        fingersDown_.push_back(finger);
    } else {
        engine::Controls::touchMove(scriptFinger(finger), point);
    }
    return true;
}

// Actions run in the order written here, whatever their order in the JSON. A failed press does not
// stop the others, and a step counts as one failure even if both its press and its touch fail.
bool HeadlessScript::apply(const Step& step) {
    const json& s = step.body;
    bool ok = true;
    if (s.contains("press")) {
        const std::string path = s["press"].get<std::string>();
        // A full-screen ad takes the presses headless too: only the ad and its close control.
        if (onScreen_ || engine::StandStill::covered() || path == "Ad" || path == "Ad/Close") {
            const glm::vec2 size{static_cast<float>(engine::Application::screenWidth()),
                                 static_cast<float>(engine::Application::screenHeight())};
            std::string why;
            const auto r = engine::ScreenPress::press(path, size, &why);
            if (r != engine::UI::PressResult::Pressed) {
                engine::Debug::LogWarning("script: press " + path + ": " + why);
                ok = false;
            }
        } else if (const auto r = engine::UI::press(path); r != engine::UI::PressResult::Pressed) {
            engine::Debug::LogWarning("script: press " + path + ": " + engine::UI::describe(r));
            ok = false;
        }
    }
    // Input and Controls are both told, and "release" below must mirror this, or one of them would
    // be left with the key down.
    if (s.contains("key")) {
        const engine::KeyCode k = engine::keyCodeFromName(s["key"].get<std::string>());
        engine::Input::pressKey(k);
        engine::Controls::key(k, true);
    }
    if (s.contains("release")) {
        const engine::KeyCode k = engine::keyCodeFromName(s["release"].get<std::string>());
        engine::Input::releaseKey(k);
        engine::Controls::key(k, false);
    }
    if (s.contains("axis"))
        for (auto it = s["axis"].begin(); it != s["axis"].end(); ++it)
            engine::Input::setAxis(it.key(), it.value().get<float>());
    if (s.contains("button"))
        for (auto it = s["button"].begin(); it != s["button"].end(); ++it)
            engine::Input::setButton(it.key(), it.value().get<bool>());
    // Without "down" the pointer is sent as not pressed, so a drag has to repeat "down": true in
    // each of its steps.
    if (s.contains("pointer"))
        engine::Input::setPointer({s["pointer"][0].get<float>(), s["pointer"][1].get<float>()},
                                  s.value("down", false));
    // touch stands on the left of && so that it runs even when the press above has failed.
    if (s.contains("touch")) ok = touch(s["touch"]) && ok;
    // dump writes any JSON value, so a text appears in the log with its quotes.
    if (s.contains("log")) engine::Debug::Log("script: " + s["log"].dump());
    if (s.value("logInput", false)) {
        char line[256];
        const glm::vec2 p = engine::Input::mousePosition();
        std::snprintf(line, sizeof line,
                      "script: input Horizontal=%.2f Vertical=%.2f Mouse X=%.2f Mouse Y=%.2f Fire1=%s "
                      "pointer=%.0f,%.0f",
                      engine::Input::GetAxis("Horizontal"), engine::Input::GetAxis("Vertical"),
                      engine::Input::GetAxis("Mouse X"), engine::Input::GetAxis("Mouse Y"),
                      engine::Input::GetButton("Fire1") ? "held" : "up", p.x, p.y);
        engine::Debug::Log(line);
    }
    // parse does not check the type of "quit", so it is tested here before get; anything but true
    // does nothing. Coming last, it lets the step's other actions run first.
    if (s.contains("quit") && s["quit"].is_boolean() && s["quit"].get<bool>()) engine::Application::Quit();
    return ok;
}

// Runs several steps in one call when they are due together, but never passes over a waiting one:
// a later step with a smaller "at" still waits its turn. True is also returned when no steps are
// left, so the run then goes on to its own end.
bool HeadlessScript::runDue(double now) {
    while (next_ < steps_.size()) {
        const Step& step = steps_[next_];
        double base = lastRan_;
        if (!step.scene.empty()) {
            auto* scene = engine::SceneManager::GetActiveScene();
            // A scene that is active while another load is pending does not count as reached.
            // Clearing sceneSeenAt_ makes the delay start afresh when the scene is next seen.
            if (!scene || scene->name() != step.scene || engine::SceneManager::hasPendingLoad()) {
                sceneSeenAt_ = -1;
                return true;
            }
            if (sceneSeenAt_ < 0) sceneSeenAt_ = now;
            // If the previous step ran at 3.0 and the scene is first seen at 5.0, "after": 0.5
            // falls due at 5.5, not 3.5.
            base = std::max(base, sceneSeenAt_);
        }
        // "at" overrides "after", yet a step that also names a scene has still had to wait for it
        // above.
        const double due = step.hasAt ? step.at : base + step.after;
        // The small margin absorbs rounding in summed frame times: at 0.9999999999 a step due at
        // 1.0 runs now, not a frame late.
        if (now + 1e-9 < due) return true;
        const auto* active = engine::SceneManager::GetActiveScene();
        // Judged once, at the due moment: unlike "scene", "ifScene" does not wait.
        const bool skip = !step.ifScene.empty() && (!active || active->name() != step.ifScene);
        if (!skip && !apply(step)) ++failures_;
        // Set to the time of this call, not the due time, and for skipped steps too, so the next
        // "after" counts from here either way.
        lastRan_ = now;
        sceneSeenAt_ = -1;
        ++next_;
        // Asks the application rather than the step, so a quit that a press brought about ends the
        // script as well.
        if (engine::Application::quitRequested()) return false;
    }
    return true;
}

} // namespace app
