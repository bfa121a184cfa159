/*
 * Implements the tile behaviour that the banner and the icon share, with each class adding its
 * texts and its text widget. A fetch hides the tile in prepare, and the picked game's setThumb
 * fills the widgets and shows it again. A tap opens the current link and starts the next fetch, so
 * the tile stays hidden until another picture arrives.
 */
#include "ads/promo/promo_banner.hpp"

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/log_text.hpp"
#include "platform/net/web_request.hpp"
#include "platform/services/url_opener.hpp"

namespace ads {

void PromoTile::Start() {
    startFetch();
}

bool PromoTile::isShown() const {
    const auto* g = gameObject().GetComponent<engine::CanvasGroup>();
    // The exact comparison works for the alpha set here, which is either 0.0f or 1.0f; a value in
    // between counts as not shown.
    return g && g->alpha == 1.0f;
}

void PromoTile::prepare() {
    auto* g = gameObject().GetComponent<engine::CanvasGroup>();
    // Throwing here ends the fetch before any download is started.
    if (!g)
        throw FeedError(std::string(texts().component) + " on '" + gameObject().name +
                        "': no CanvasGroup on its object");
    g->alpha = 0.0f;
}

// Shows the tile only when the picture arrived in full; anything else leaves it hidden.
engine::Task PromoTile::setThumb() {
    auto request = engine::WebRequest::GetTexture(thumbURL);
    co_await request;
    reportPictureFailure(*request);
    // A request can end without full progress; leaving here keeps the alpha at the 0 that prepare
    // set.
    if (request->progress() != 1.0f) co_return;
    if (promoImage) promoImage->texture = request->texture();
    if (engine::Text* t = textWidget()) t->text = promoText;
    // The alpha is raised last, so the tile appears with its picture and text already in place. A
    // missing image or text widget is skipped and does not stop the tile from showing.
    if (auto* g = gameObject().GetComponent<engine::CanvasGroup>()) g->alpha = 1.0f;
}

void PromoTile::goPromoGame() {
    if (link.empty())
        engine::Debug::LogWarning(std::string(texts().component) + ": no game chosen yet, nothing to open");
    else if (!engine::UrlOpener::open(link))
        engine::Debug::LogWarning(std::string(texts().component) +
                                  ": store link not opened: " + engine::escapeForLog(link));
    // Runs after the link is opened, because the new fetch overwrites link. It also runs when
    // nothing could be opened, so a tap always asks for another game.
    startFetch();
}

const PromoFeedComponent::Texts& PromoBanner::texts() const {
    // The final true logs each picture URL before its picture step.
    static const Texts t{"PromoBanner", "Tovik icon ERROR: ", "tovik icon name matched", true};
    return t;
}

const PromoFeedComponent::Texts& PromoIcon::texts() const {
    static const Texts t{"PromoIcon", "ICON ERROR: ", "ICON name matched", true};
    return t;
}

namespace {
template <class T> void reflectTile(engine::TypeBuilder<T>& t) {
    // These fields are inherited, so their addresses have a base-class member-pointer type; the
    // field type is spelled out instead of being left to deduction.
    t.template field<std::string>("crossPromoXMLUrlIOS", &T::crossPromoXMLUrlIOS)
        .template field<std::string>("crossPromoXMLUrlAndroid", &T::crossPromoXMLUrlAndroid)
        .template field<std::string>("crossPromoXMLUrlWeb", &T::crossPromoXMLUrlWeb)
        .template field<engine::Ref<engine::RawImage>>("promoImage", &T::promoImage)
        .method("goPromoGame", &T::goPromoGame);
}
} // namespace

void PromoBanner::reflect(engine::TypeBuilder<PromoBanner>& t) {
    reflectTile(t);
    // The text widget is registered per class because its field name differs, while reflectTile
    // covers the shared fields.
    t.field("bannerText", &PromoBanner::bannerText);
}

void PromoIcon::reflect(engine::TypeBuilder<PromoIcon>& t) {
    reflectTile(t);
    t.field("gameName", &PromoIcon::gameName);
}

} // namespace ads
