/*
 * Resolves a path from the top layer down: the full-screen ad, then the link panel, then the
 * scene's objects. A layer that is up answers for its own paths and blocks those below it, so the
 * order of the checks is the rule itself. An object's button must also be what a tap at its centre
 * would reach before the press goes to UiNavigation.
 */
#include "platform/app/screen_press.hpp"

#include "platform/app/link_overlay.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/recording.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/simulated_ads.hpp"
#include "platform/ui/navigation.hpp"

namespace engine {

UI::PressResult ScreenPress::press(const std::string& path, glm::vec2 screen, std::string* why) {
    // Noted before any check, so a press that ends up refused is recorded too.
    if (Recording::recording())
        Recording::note(Recording::event(RecordKind::ScreenPress, {}, {screen.x, screen.y}, path));
    const Recording::Outer outer;
    // `why` is written on refusal alone; after Pressed it keeps whatever the caller had in it.
    auto refuse = [&](UI::PressResult r, const std::string& reason) {
        if (why) *why = reason;
        return r;
    };
    SimulatedAds* ads = AdClients::simulated();
    const bool adUp = ads && ads->currentlyShowing().has_value();
    if (path == "Ad/Close" || path == "Ad") {
        if (!adUp) return refuse(UI::PressResult::NotFound, "no full-screen ad is showing");
        if (path == "Ad")
            ads->clickShownAd();
        else
            ads->closeShownAd();
        return UI::PressResult::Pressed;
    }
    // This blocks "LinkPanel/Close" as well, since the ad lies over the link panel.
    if (adUp) return refuse(UI::PressResult::Blocked, "covered by the full-screen ad");
    if (path == "LinkPanel/Close") {
        if (!LinkOverlay::showing()) return refuse(UI::PressResult::NotFound, "no link panel is showing");
        LinkOverlay::close();
        return UI::PressResult::Pressed;
    }
    if (LinkOverlay::showing()) return refuse(UI::PressResult::Blocked, "covered by the link panel");

    GameObject* go = GameObject::FindByPathIncludingInactive(path);
    if (!go) return refuse(UI::PressResult::NotFound, UI::describe(UI::PressResult::NotFound));
    if (!go->activeInHierarchy())
        return refuse(UI::PressResult::Inactive, UI::describe(UI::PressResult::Inactive));
    Button* b = go->GetComponent<Button>();
    if (!b) return refuse(UI::PressResult::NoButton, UI::describe(UI::PressResult::NoButton));
    const RectTransform* rt = go->GetComponent<RectTransform>();
    if (!rt) return refuse(UI::PressResult::Blocked, "not on screen");
    const Rect r = UI::screenRectOf(*rt, screen);
    // The centre of a rect at (100, 200) sized 80x40 is (140, 220).
    GameObject* hit = UI::targetAt({r.x + r.width * 0.5f, r.y + r.height * 0.5f}, screen);
    // Buttons are compared, not objects, so hitting another object still counts if buttonFor gives
    // this same button.
    if (!hit || UI::buttonFor(*hit) != b)
        return refuse(UI::PressResult::Blocked, hit ? "covered by " + hit->path() : "not on screen");
    switch (UiNavigation::pressAsTap(*b, screen)) {
    case UiNavigation::Outcome::Pressed:
        return UI::PressResult::Pressed;
    case UiNavigation::Outcome::Refused:
        return refuse(UI::PressResult::NotInteractable, "locked (its message was shown)");
    case UiNavigation::Outcome::Nothing:
        break;
    }
    // Reached when the tap did nothing: canBePressed supplies the text, and the result is chosen
    // with a disabled component ranking before a non-interactable button.
    std::string reason;
    b->canBePressed(&reason);
    return refuse(!b->enabled()      ? UI::PressResult::Disabled
                  : !b->interactable ? UI::PressResult::NotInteractable
                                     : UI::PressResult::Blocked,
                  reason);
}

} // namespace engine
