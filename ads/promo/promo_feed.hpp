#pragma once
// The promotion feed: the document passes shared by the promotion components, and the base component
// that downloads the feed and runs them.
//
// Document: element "games" with children "count" (attribute "id": number of games) and "game"
// (attribute "id": the game's number, from 1; children "promoText", "thumbURL", "Link", "bundleId",
// "adsEnabled"). Ids are 16-bit decimal integers (engine::parseInt16). Child values are their whole
// text content, untrimmed; a "promoText" past kMaxPromoTextBytes is cut there and ends in "..." (it is
// a title on a tile or a panel, and the feed is not ours to trust).
//
// The passes are plain functions over node lists so tests and the fuzz target can run them without a
// network or a scene. A pass that meets bad data throws FeedError; fields it assigned before the bad
// read keep their new values.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/core/coroutine.hpp"
#include "platform/net/web_request.hpp"
#include "platform/xml/xml_document.hpp"

namespace ads {

// Bad data in a feed document (malformed XML, a missing or non-numeric id, a chosen game without a
// required child). Thrown inside the fetch sequence, it ends that sequence and the frame loop logs it
// as an error. Its text quotes the document, so it is escaped for the log here (engine::escapeForLog).
class FeedError : public std::runtime_error {
public:
    explicit FeedError(std::string_view what);
};

constexpr size_t kMaxPromoTextBytes = 80;

// The chosen game of one component.
struct FeedGame {
    std::string promoText;
    std::string thumbURL;
    std::string link;
};

// True when `link` names the running application (exact, case-sensitive substring). An empty bundle
// identifier names nothing, so a build without one never skips every game.
bool namesApplication(std::string_view text, std::string_view bundleId);

// Count pass over the nodes of "games/count": the last node's id wins; no node leaves countAds as is.
void countPass(const engine::XmlNodeList& nodes, int32_t& countAds);

// What the pick pass met. `onChosen` runs after each node with the picked id that is not the running
// application (its values are in the FeedGame already); `onSelfEntry` when the picked node is the
// running application's own entry, after which the pass ends.
struct PickHandlers {
    std::function<void()> onChosen;
    std::function<void()> onSelfEntry;
};

// Pick pass over the nodes of "games/game": advances `pickGame` once (1..countAds, wrapping to 1), then
// assigns promoText, thumbURL and link (in that order) from every node whose id equals it.
void pickPass(const engine::XmlNodeList& nodes, double& pickGame, int32_t countAds, FeedGame& game,
              std::string_view bundleId, const PickHandlers& handlers);

// The server switch's walk over "games/game": advances `pickGame` per node (no wrap-around, stops at
// countAds), compares the node whose id equals it, and on the application's entry sets adsEnabling
// from "adsEnabled" ("false" exactly turns ads off). Logs its progress lines.
struct SwitchState {
    bool adsEnabling = true;
    std::string promoText; // "bundleId" of the last game compared
    std::string adsValue;  // "adsEnabled" of the matched game
};
void switchWalk(const engine::XmlNodeList& nodes, double& pickGame, int32_t countAds, SwitchState& state,
                std::string_view bundleId);

// Parse plus both passes, as one fetch runs them after a successful download. Throws FeedError.
void runFeedPasses(std::string_view document, int32_t& countAds, double& pickGame, FeedGame& game,
                   std::string_view bundleId, const PickHandlers& handlers);
void runSwitchPasses(std::string_view document, int32_t& countAds, double& pickGame, SwitchState& state,
                     std::string_view bundleId);

// The feed URL for the running platform: Android, iOS, or the web/desktop URL for everything else.
std::string feedUrlForPlatform(const std::string& ios, const std::string& android, const std::string& web);

// Base of CrossPromo, PromoBanner and PromoIcon: the feed state and the fetch sequence. Each derived
// class keeps its own class-wide rotation (`pickGame`, through ClassRotation below) and supplies its
// texts, its preparation, its completion and its picture step.
class PromoFeedComponent : public engine::Component {
public:
    // Feed URLs per platform (settings; the prefabs carry the values).
    std::string crossPromoXMLUrlIOS;
    std::string crossPromoXMLUrlAndroid;
    std::string crossPromoXMLUrlWeb;
    int32_t countAds = 3; // games in the feed, replaced by every count pass that finds a "count"
    std::string promoText;
    std::string thumbURL;
    std::string link;

    // The fetch sequence: prepare, download, count pass, pick pass, complete. Start it with
    // StartCoroutine(fetchFeed(), "fetchFeed") or through startFetch().
    engine::Task fetchFeed();
    void ProcessGamesCount(const engine::XmlNodeList& nodes);
    void ProcessGames(const engine::XmlNodeList& nodes);
    // The picture step of the chosen game, started by the pick pass.
    virtual engine::Task setThumb() = 0;

    // Own-entry picks in a row of this class's rotation (see onSelfEntry in the source).
    int selfEntryRestarts() const { return ownEntryStreak(); }

    // Logs a picture request that ended without a picture, with the request's own error:
    // "<Class>: promotion picture not shown: <url>: <error>" (a warning; outside text escaped).
    void reportPictureFailure(const engine::WebRequest& request) const;

protected:
    struct Texts {
        const char* component;   // class name, for messages
        const char* errorPrefix; // before the download error text
        const char* selfEntry;   // when the running application's entry is picked
        bool logThumb;           // log "starting thumb setting : <url>" before each picture step
    };
    virtual const Texts& texts() const = 0;
    virtual double& rotation() = 0; // the class-wide pickGame
    // Own-entry picks in a row of the class-wide rotation, by any instance of the class.
    virtual int& ownEntryStreak() const = 0;
    // Fetch step 1; throws FeedError when the component's widgets are missing.
    virtual void prepare() = 0;
    // Fetch step 8.
    virtual void complete() {}

    // A fetch started by a trigger (first frame, a tap, a close, a request): begins a new restart chain.
    void startFetch();

private:
    void onSelfEntry();
};

// The class-wide rotation of one component class, the one definition its classes share: `pickGame` and
// the run of own-entry picks, one pair per `Derived` class, shared by every instance of that class and
// kept for the life of the process. `Base` is PromoFeedComponent or a class derived from it.
template <class Derived, class Base> class ClassRotation : public Base {
public:
    static inline double pickGame = 0; // id of the game chosen last; never reset
    static int& classOwnEntryStreak() { return ownEntryStreak_; }

protected:
    double& rotation() override { return pickGame; }
    int& ownEntryStreak() const override { return ownEntryStreak_; }

private:
    static inline int ownEntryStreak_ = 0;
};

} // namespace ads
