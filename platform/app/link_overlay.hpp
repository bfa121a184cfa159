#pragma once
// A link that could not be opened (no system opener on this machine) shown to the player: a small
// panel with the address and a Close control, over the game UI and under a full-screen ad.
//
// The game calls show() with the address; taps reach the panel before the game UI and any tap
// outside Close is swallowed while it shows. Layout and taps run headless; draw() needs an ImGui frame.
#include <string>

#include <glm/glm.hpp>

#include "platform/ui/ui.hpp"

struct ImFont;

namespace engine {

class LinkOverlay {
public:
    static void show(std::string url);
    static void close();
    static bool showing();
    static const std::string& url();

    struct Layout {
        Rect panel;
        Rect close;
    };
    static Layout layout(glm::vec2 screen);
    // True when the panel is up (the tap was its own).
    static bool tap(glm::vec2 point, glm::vec2 screen);
    static void draw(glm::vec2 screen, ImFont* font, bool focusClose);
};

// Whether the desktop's URL opener program can be found (on PATH unless it holds a '/').
bool desktopOpenerAvailable(const std::string& program);

} // namespace engine
