#pragma once
// PromoBanner and PromoIcon: small in-screen promotions. Each shows one game of the promotion feed (a
// picture and a text) by itself as soon as that game's picture has arrived, and on a tap opens the
// game's store link and moves on to the next game of its class-wide rotation.
//
// The component's object carries a CanvasGroup (alpha 0 hidden, 1 shown); the tap control calls
// goPromoGame. The two classes differ only in the text widget's field name, their log texts and their
// rotation, which each class keeps for the whole process.
#include "ads/promo/promo_feed.hpp"
#include "platform/core/object.hpp"
#include "platform/ui/ui.hpp"

namespace ads {

class PromoTile : public PromoFeedComponent {
public:
    engine::Ref<engine::RawImage> promoImage; // the chosen game's picture

    void Start() override;
    // Opens the chosen game's store link and fetches the next game (which hides the tile at once).
    void goPromoGame();
    engine::Task setThumb() override;
    // Alpha of the canvas group is 1.
    bool isShown() const;

protected:
    virtual engine::Text* textWidget() const = 0;
    void prepare() override;
};

// PromoBanner::pickGame: the rotation shared by every PromoBanner of the process.
class PromoBanner : public ClassRotation<PromoBanner, PromoTile> {
public:
    engine::Ref<engine::Text> bannerText;

    static void reflect(engine::TypeBuilder<PromoBanner>& t);

protected:
    const Texts& texts() const override;
    engine::Text* textWidget() const override { return bannerText.get(); }
};

// PromoIcon::pickGame: the rotation shared by every PromoIcon of the process.
class PromoIcon : public ClassRotation<PromoIcon, PromoTile> {
public:
    engine::Ref<engine::Text> gameName;

    static void reflect(engine::TypeBuilder<PromoIcon>& t);

protected:
    const Texts& texts() const override;
    engine::Text* textWidget() const override { return gameName.get(); }
};

} // namespace ads
