#pragma once
// The simulated ad set on screen in windowed mode: a shown full-screen ad is a labelled test-ad panel
// over the whole window with a close control; visible banners are labelled strips at their anchors.
//
// Taps (screen pixels, origin bottom-left) reach the overlay before the game UI. While a full-screen
// ad shows it takes every tap: on the close control it calls closeShownAd(), elsewhere clickShownAd()
// (the ad was tapped: the panel then says the advertiser's page is opening). A tap on a banner calls
// clickBanner(). Layout and taps need no window, so they
// run headless too; draw() needs an ImGui frame.
#include <vector>

#include <glm/glm.hpp>

#include "platform/ui/ui.hpp"

struct ImFont;

namespace engine {

class SimulatedAds;

class AdOverlay {
public:
    struct Layout {
        bool fullScreen = false;
        Rect panel;                // the full-screen ad (when fullScreen)
        Rect close;                // its close control
        std::vector<Rect> banners; // one per SimulatedAds::visibleBanners() entry, same order
    };
    static Layout layout(const SimulatedAds& ads, glm::vec2 screenSize);
    // True when the tap hit an ad (and was handled); false leaves it to the game UI.
    static bool tap(SimulatedAds& ads, glm::vec2 screenPoint, glm::vec2 screenSize);
    // Draws on ImGui's foreground list, above the game UI.
    static void draw(const SimulatedAds& ads, glm::vec2 screenSize, ImFont* font);
};

} // namespace engine
