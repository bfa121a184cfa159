/*
 * Downloads the feed once from Start and turns it into the adsEnabling decision. Awake and
 * Instance share _instance, and either may register the component first. fetchFeed runs the count
 * pass before the game walk, because the walk uses countAds as its upper limit.
 */
#include "ads/promo/merrow_server_ads.hpp"

#include "ads/promo/promo_feed.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/log_text.hpp"
#include "platform/net/web_request.hpp"
#include "platform/services/application.hpp"

namespace ads {

engine::Ref<MerrowServerAds> MerrowServerAds::_instance;
double MerrowServerAds::pickGame = 0;

MerrowServerAds* MerrowServerAds::Instance() {
    if (!_instance) {
        if (auto* found = engine::FindObjectOfType<MerrowServerAds>()) {
            _instance = found;
            engine::DontDestroyOnLoad(found->gameObject());
        }
    }
    return _instance.get();
}

void MerrowServerAds::Awake() {
    // Ads count as on until the feed says otherwise, so a failed download leaves them on. This
    // also replaces a value set on the field before Awake.
    adsEnabling = true;
    if (!_instance) {
        _instance = this;
        // The whole object is kept across scene loads, along with anything else it carries.
        engine::DontDestroyOnLoad(gameObject());
    } else if (_instance.get() != this) {
        engine::Destroy(&gameObject());
    }
}

void MerrowServerAds::Start() {
    StartCoroutine(fetchFeed(), "fetchFeed");
}

engine::Task MerrowServerAds::fetchFeed() {
    auto www = engine::WebRequest::Get(
        feedUrlForPlatform(crossPromoXMLUrlIOS, crossPromoXMLUrlAndroid, crossPromoXMLUrlWeb));
    co_await www;
    if (!www->error().empty()) {
        engine::Debug::Log("Tovik icon ERROR: " + engine::escapeForLog(www->error()));
        co_return;
    }
    const auto doc = engine::XmlDocument::parse(www->text());
    if (!doc.ok()) throw FeedError("feed document: " + doc.error());
    ProcessGamesCount(doc.root().selectNodes("games/count"));
    ProcessGames(doc.root().selectNodes("games/game"));
}

void MerrowServerAds::ProcessGamesCount(const engine::XmlNodeList& nodes) {
    countPass(nodes, countAds);
}

void MerrowServerAds::ProcessGames(const engine::XmlNodeList& nodes) {
    SwitchState s{adsEnabling, promoText, adsValue};
    try {
        // With pickGame at 0, countAds at 3 and games numbered 1, 2, 3, the walk compares each in
        // turn; if game 2 names this application, its "adsEnabled" decides and game 3 is not read.
        switchWalk(nodes, pickGame, countAds, s, engine::Application::identifier());
    } catch (...) {
        // Values assigned before the bad read are kept: a matching game without "adsEnabled"
        // updates promoText but leaves adsValue and adsEnabling as they were. Rethrowing still
        // ends the fetch with the error.
        adsEnabling = s.adsEnabling;
        promoText = s.promoText;
        adsValue = s.adsValue;
        throw;
    }
    adsEnabling = s.adsEnabling;
    promoText = s.promoText;
    adsValue = s.adsValue;
}

void MerrowServerAds::reflect(engine::TypeBuilder<MerrowServerAds>& t) {
    t.field("adsEnabling", &MerrowServerAds::adsEnabling)
        .field("crossPromoXMLUrlIOS", &MerrowServerAds::crossPromoXMLUrlIOS)
        .field("crossPromoXMLUrlWeb", &MerrowServerAds::crossPromoXMLUrlWeb)
        .field("crossPromoXMLUrlAndroid", &MerrowServerAds::crossPromoXMLUrlAndroid);
}

} // namespace ads
