#pragma once
// One fuzz input through the promotion feed passes, shared by the libFuzzer target and the replay test
// of the normal test run. The input is any document: it goes through three successive fetches' worth
// of count and pick passes (so the rotation wraps and restarts), then the server switch's walk.
// Returns 0; a broken invariant aborts.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ads/promo/promo_feed.hpp"
#include "platform/xml/xml_document.hpp"

namespace promofuzz {

inline void check(bool ok) {
    if (!ok) std::abort();
}

inline int runOne(const uint8_t* data, size_t size) {
    const std::string_view doc(reinterpret_cast<const char*>(data), size);
    // The bundle id comes from the input's first bytes too, so self entries are reachable.
    const std::string_view bundle = doc.substr(0, std::min<size_t>(size, 3));

    int32_t countAds = 3;
    double pickGame = 0;
    ads::FeedGame game;
    int chosen = 0, self = 0;
    ads::PickHandlers handlers{[&] { ++chosen; }, [&] { ++self; }};
    const engine::XmlDocument parsed = engine::XmlDocument::parse(doc);
    for (int fetch = 0; fetch < 3 && parsed.ok(); ++fetch) {
        try {
            ads::countPass(parsed.root().selectNodes("games/count"), countAds);
        } catch (const ads::FeedError&) {
            break; // the fetch ends before the pick pass
        }
        try {
            ads::pickPass(parsed.root().selectNodes("games/game"), pickGame, countAds, game, bundle,
                          handlers);
        } catch (const ads::FeedError&) {
        }
        // The rotation step comes first, so every pick pass leaves a whole id in 1..max(countAds, 1).
        check(pickGame == std::floor(pickGame) && pickGame >= 1 &&
              pickGame <= std::max<int32_t>(countAds, 1));
    }
    // The combined entry point agrees on whether the document is readable.
    bool threw = false;
    try {
        int32_t c = 3;
        double p = 0;
        ads::FeedGame g;
        ads::runFeedPasses(doc, c, p, g, bundle, {});
    } catch (const ads::FeedError&) {
        threw = true;
    }
    check(parsed.ok() || threw);
    check(self <= 3);

    int32_t switchCount = 3;
    double switchPick = 0;
    ads::SwitchState state;
    try {
        ads::runSwitchPasses(doc, switchCount, switchPick, state, bundle);
    } catch (const ads::FeedError&) {
    }
    check(switchPick == std::floor(switchPick) && switchPick >= 0);
    check(state.adsEnabling || state.adsValue == "false");
    return 0;
}

} // namespace promofuzz
