#pragma once
// CrossPromo: the publisher's own full-screen ad. It shows the picture and title of one game of the
// promotion feed and opens that game's store page when the user follows it.
//
// Structure (the template content/prefabs/cross_promo.json): an object with a Canvas, whose child
// carries this component and a CanvasGroup; a Text (txtTitle, or the object named "_t8t_title"), a
// RawImage (imgPromo512, or the object named "_promo512"), and controls bound to goPromoGame and
// closePromoGame. The ad controller instantiates the template as its own child and calls
// showTovikAds() when the publisher's interstitial has its turn.
//
// While it is shown the game stands still under it (StandStill), as under any full-screen ad; its
// own canvas and controls still take the player's taps and keys.
//
// Life cycle: the first frame starts a fetch; each fetch hides the interstitial, raises its canvas
// above every other canvas, downloads the feed, picks the next game of the class-wide rotation and
// starts that game's picture request. showTovikAds() presents a picture only once its request has
// completed; closing (or following) fetches the next game in the background.
//
//   if (crossPromo) crossPromo->showTovikAds();   // returns at once; shown or not
#include <memory>

#include <nlohmann/json.hpp>

#include "ads/promo/promo_feed.hpp"
#include "platform/core/object.hpp"
#include "platform/net/web_request.hpp"
#include "platform/ui/ui.hpp"

namespace ads {

// Waiting: no feed processed yet. Loading: a game is chosen, its picture has not arrived (or no
// request exists yet). Ready: the picture request has completed; hidden. Shown: on screen.
enum class CrossPromoState { Waiting, Loading, Ready, Shown };
const char* toString(CrossPromoState s);

// CrossPromo::pickGame: id of the game chosen last, shared by every CrossPromo of the process.
class CrossPromo : public ClassRotation<CrossPromo, PromoFeedComponent> {
public:
    engine::Ref<engine::Text> txtTitle;        // title; looked up as "_t8t_title" when not set
    engine::Ref<engine::RawImage> imgPromo512; // picture; looked up as "_promo512" when not set

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

    // Shows the interstitial if a game's picture is ready; otherwise logs "no ads available" (or
    // nothing while no feed has been processed). Never waits.
    void showTovikAds();
    // Opens the shown game's store link, then closes as closePromoGame.
    void goPromoGame();
    // Hides the interstitial and fetches the next game.
    void closePromoGame();
    // Starts a new fetch of the feed.
    void requestTovikAds();

    engine::Task setThumb() override;

    CrossPromoState state() const;
    // True once a fetch has run its pick pass (the availability mark); never cleared.
    bool isNetworkReady() const { return network; }
    // The picture request of the chosen game (null until the first picture step).
    const std::shared_ptr<engine::WebRequest>& pictureRequest() const { return www; }
    engine::Canvas* canvas() const { return thisCanv.get(); }

    // Replay checkpoints: the game chosen, the finished picture request (its bytes), the canvas and
    // the widgets as the fetches left them. "" with it in `out`, or why it cannot be saved now (shown,
    // or a fetch under way). A restored one does not fetch again at its start.
    std::string saveState(nlohmann::json& out) const;
    std::string restoreState(const nlohmann::json& state);

    static void reflect(engine::TypeBuilder<CrossPromo>& t);

protected:
    const Texts& texts() const override;
    void prepare() override;
    void complete() override { network = true; }

private:
    engine::CanvasGroup* group() const;

    std::shared_ptr<engine::WebRequest> www;
    engine::Ref<engine::Canvas> thisCanv;
    bool network = false;
    bool shown_ = false;
    bool restored_ = false;   // made again from a saved state: its first fetch ran in the recorded run
    unsigned standStill_ = 0; // StandStill source while enabled
};

} // namespace ads
