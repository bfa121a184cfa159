#include "ads/promo/promo_feed.hpp"

#include <algorithm>

#include "platform/core/log.hpp"
#include "platform/core/log_text.hpp"
#include "platform/net/web_request.hpp"
#include "platform/services/application.hpp"
#include "platform/ui/ui.hpp"

namespace ads {

FeedError::FeedError(std::string_view what) : std::runtime_error(engine::escapeForLog(what)) {}

namespace {

int16_t requireId(const engine::XmlNode& node, const char* what) {
    std::string err;
    const auto id = node.attributeInt16("id", &err);
    if (!id) throw FeedError(std::string(what) + ": " + err);
    return *id;
}

// Whole text of the node's first child element of that name; a missing one is bad data.
std::string requireChild(const engine::XmlNode& node, const char* name, int16_t id) {
    const engine::XmlNode c = node.child(name);
    if (!c) throw FeedError("games/game id " + std::to_string(id) + ": no \"" + name + "\" element");
    return c.text();
}

engine::XmlDocument parseDocument(std::string_view document) {
    auto doc = engine::XmlDocument::parse(document);
    if (!doc.ok()) throw FeedError("feed document: " + doc.error());
    return doc;
}

} // namespace

bool namesApplication(std::string_view text, std::string_view bundleId) {
    return !bundleId.empty() && text.find(bundleId) != std::string_view::npos;
}

void countPass(const engine::XmlNodeList& nodes, int32_t& countAds) {
    for (const engine::XmlNode& node : nodes)
        countAds = requireId(node, "games/count");
}

void pickPass(const engine::XmlNodeList& nodes, double& pickGame, int32_t countAds, FeedGame& game,
              std::string_view bundleId, const PickHandlers& handlers) {
    if (pickGame < countAds)
        pickGame += 1;
    else
        pickGame = 1;
    for (const engine::XmlNode& node : nodes) {
        const int16_t id = requireId(node, "games/game");
        if (id != pickGame) continue;
        game.promoText = engine::shortenedForDisplay(requireChild(node, "promoText", id), kMaxPromoTextBytes);
        game.thumbURL = requireChild(node, "thumbURL", id);
        game.link = requireChild(node, "Link", id);
        if (namesApplication(game.link, bundleId)) {
            if (handlers.onSelfEntry) handlers.onSelfEntry();
            return;
        }
        if (handlers.onChosen) handlers.onChosen();
    }
}

void switchWalk(const engine::XmlNodeList& nodes, double& pickGame, int32_t countAds, SwitchState& state,
                std::string_view bundleId) {
    for (const engine::XmlNode& node : nodes) {
        if (pickGame < countAds) pickGame += 1;
        engine::Debug::Log("id : " + std::to_string(static_cast<long long>(pickGame)));
        const int16_t id = requireId(node, "games/game");
        if (id != pickGame) continue;
        state.promoText = requireChild(node, "bundleId", id);
        if (namesApplication(state.promoText, bundleId)) {
            engine::Debug::Log("Bundle Identifier matched");
            state.adsValue = requireChild(node, "adsEnabled", id);
            state.adsEnabling = state.adsValue != "false";
            return;
        }
        engine::Debug::Log("finding next game id");
        engine::Debug::Log("game not found so enablind default ads true");
        state.adsEnabling = true;
    }
}

void runFeedPasses(std::string_view document, int32_t& countAds, double& pickGame, FeedGame& game,
                   std::string_view bundleId, const PickHandlers& handlers) {
    const engine::XmlDocument doc = parseDocument(document);
    countPass(doc.root().selectNodes("games/count"), countAds);
    pickPass(doc.root().selectNodes("games/game"), pickGame, countAds, game, bundleId, handlers);
}

void runSwitchPasses(std::string_view document, int32_t& countAds, double& pickGame, SwitchState& state,
                     std::string_view bundleId) {
    const engine::XmlDocument doc = parseDocument(document);
    countPass(doc.root().selectNodes("games/count"), countAds);
    switchWalk(doc.root().selectNodes("games/game"), pickGame, countAds, state, bundleId);
}

std::string feedUrlForPlatform(const std::string& ios, const std::string& android, const std::string& web) {
    switch (engine::Application::platform()) {
    case engine::RuntimePlatform::Android:
        return android;
    case engine::RuntimePlatform::IPhonePlayer:
        return ios;
    default:
        return web;
    }
}

// ---- PromoFeedComponent -----------------------------------------------------------------------------

engine::Task PromoFeedComponent::fetchFeed() {
    prepare();
    auto www = engine::WebRequest::Get(
        feedUrlForPlatform(crossPromoXMLUrlIOS, crossPromoXMLUrlAndroid, crossPromoXMLUrlWeb));
    co_await www;
    if (!www->error().empty()) {
        engine::Debug::Log(std::string(texts().errorPrefix) + engine::escapeForLog(www->error()));
        co_return;
    }
    const engine::XmlDocument doc = parseDocument(www->text());
    ProcessGamesCount(doc.root().selectNodes("games/count"));
    ProcessGames(doc.root().selectNodes("games/game"));
    complete();
}

void PromoFeedComponent::ProcessGamesCount(const engine::XmlNodeList& nodes) {
    countPass(nodes, countAds);
}

void PromoFeedComponent::ProcessGames(const engine::XmlNodeList& nodes) {
    FeedGame game{promoText, thumbURL, link};
    PickHandlers handlers;
    // The fields follow every assignment of the pass, so a failing read leaves the earlier ones set.
    auto store = [&] {
        promoText = game.promoText;
        thumbURL = game.thumbURL;
        link = game.link;
    };
    handlers.onChosen = [&] {
        store();
        ownEntryStreak() = 0;
        if (texts().logThumb)
            engine::Debug::Log("starting thumb setting : " + engine::escapeForLog(thumbURL));
        StartCoroutine(setThumb(), "setThumb");
    };
    handlers.onSelfEntry = [&] {
        store();
        onSelfEntry();
    };
    try {
        pickPass(nodes, rotation(), countAds, game, engine::Application::identifier(), handlers);
    } catch (...) {
        store();
        throw;
    }
}

void PromoFeedComponent::reportPictureFailure(const engine::WebRequest& request) const {
    if (request.error().empty()) return;
    engine::Debug::LogWarning(std::string(texts().component) +
                              ": promotion picture not shown: " + engine::escapeForLog(request.url(), 200) +
                              ": " + engine::escapeForLog(request.error()));
}

void PromoFeedComponent::startFetch() {
    ownEntryStreak() = 0;
    StartCoroutine(fetchFeed(), "fetchFeed");
}

// The running application's own entry was picked: fetch again so the rotation moves on. A feed whose
// rotation holds nothing but that entry would restart without end, so restarting stops once one full
// turn of the rotation (countAds picks in a row, at least 1) met only that entry. The run is counted on
// the class-wide rotation: a game that another instance of the class picked in between ends it, so a
// component goes on restarting while the rotation still holds another game. The stop is logged and the
// next trigger (a tap, a close, a request, a new component) starts a new count.
void PromoFeedComponent::onSelfEntry() {
    engine::Debug::Log(texts().selfEntry);
    int& streak = ownEntryStreak();
    if (++streak >= std::max<int32_t>(countAds, 1)) {
        engine::Debug::LogWarning(std::string(texts().component) +
                                  ": one full turn of the promotion rotation found only the running "
                                  "application's own entry; waiting for the next request");
        streak = 0;
        return;
    }
    StartCoroutine(fetchFeed(), "fetchFeed");
}

} // namespace ads
