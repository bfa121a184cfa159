#pragma once
// A script's press by object path in the window, under the rules of a tap on what is on screen: it
// reaches the button only when a tap at the button's centre would, so a full-screen ad, the link
// panel or a panel drawn on top keeps it from the button underneath. The overlays have paths of
// their own: "Ad/Close" closes the full-screen test ad, "Ad" taps it, "LinkPanel/Close" closes the
// link panel. Runs headless too (the overlays' layout needs no window).
#include <string>

#include <glm/glm.hpp>

#include "platform/ui/ui.hpp"

namespace engine {

class ScreenPress {
public:
    // Pressed when the press acted; otherwise why not in `why` (a refused locked button shows its
    // message as a toast and answers NotInteractable).
    static UI::PressResult press(const std::string& path, glm::vec2 screen, std::string* why = nullptr);
};

} // namespace engine
