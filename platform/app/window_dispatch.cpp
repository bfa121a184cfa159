// Taps and menu presses of the windowed shells (the desktop window and the browser page), in the order
// a player means them: the full-screen ad first, then the link panel, then the game UI.
#include <optional>

#include <glm/glm.hpp>

#include "platform/app/link_overlay.hpp"
#include "platform/app/window_ad_overlay.hpp"
#include "platform/app/window_runner.hpp"
#include "platform/app/window_sdl.hpp"
#include "platform/core/recording.hpp"
#include "platform/core/scene.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/ui/navigation.hpp"

namespace engine {

namespace {

// One navigation press: the full-screen ad first (Enter or Escape close it), then the link panel,
// then the game UI under the rules of a tap.
void navigate(Window::Nav n, glm::vec2 screen) {
    const bool confirmOrBack = n == Window::Nav::Submit || n == Window::Nav::Back;
    if (SimulatedAds* ads = AdClients::simulated(); ads && ads->currentlyShowing()) {
        if (confirmOrBack) ads->closeShownAd();
        return;
    }
    if (LinkOverlay::showing()) {
        if (confirmOrBack) LinkOverlay::close();
        return;
    }
    switch (n) {
    case Window::Nav::Up:
        UiNavigation::move(UiNavigation::Direction::Up, screen);
        break;
    case Window::Nav::Down:
        UiNavigation::move(UiNavigation::Direction::Down, screen);
        break;
    case Window::Nav::Left:
        UiNavigation::move(UiNavigation::Direction::Left, screen);
        break;
    case Window::Nav::Right:
        UiNavigation::move(UiNavigation::Direction::Right, screen);
        break;
    case Window::Nav::Submit:
        UiNavigation::submit(screen);
        break;
    case Window::Nav::Back:
        UiNavigation::back(screen);
        break;
    case Window::Nav::Info:
        UiNavigation::info(screen);
        break;
    }
}

// What a press began on: a tap is only for the screen that saw its press.
struct Surface {
    bool ad = false;
    bool link = false;
    unsigned long long scene = 0;
    bool operator==(const Surface&) const = default;
};

Surface surfaceNow() {
    const SimulatedAds* ads = AdClients::simulated();
    return {ads && ads->currentlyShowing().has_value(), LinkOverlay::showing(), SceneManager::loadCount()};
}

std::optional<Surface> pressedOn;

} // namespace

void dispatchWindowPointer(glm::vec2 at, bool release, glm::vec2 screen) {
    if (!release) {
        pressedOn = surfaceNow();
        return;
    }
    const bool sameSurface = pressedOn && *pressedOn == surfaceNow();
    pressedOn.reset();
    if (sameSurface) dispatchWindowTap(at, screen);
}

void dispatchWindowTap(glm::vec2 tap, glm::vec2 screen) {
    if (Recording::recording())
        Recording::note(Recording::event(RecordKind::Tap, {}, {tap.x, tap.y, screen.x, screen.y}));
    const Recording::Outer outer;
    SimulatedAds* ads = AdClients::simulated();
    if (ads && AdOverlay::tap(*ads, tap, screen)) return;
    if (LinkOverlay::tap(tap, screen)) return;
    UiNavigation::tapAt(tap, screen);
}

void dispatchWindowNav(int nav, glm::vec2 screen) {
    if (Recording::recording())
        Recording::note(Recording::event(RecordKind::Nav, {nav}, {screen.x, screen.y}));
    const Recording::Outer outer;
    navigate(static_cast<Window::Nav>(nav), screen);
}

} // namespace engine
