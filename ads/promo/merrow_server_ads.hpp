#pragma once
// MerrowServerAds: reads from the publisher's server whether the publisher's ads are on for the running
// application, and publishes the decision in adsEnabling. A singleton that survives scene loads: the
// first one created registers itself; a later copy destroys its own object.
//
// The document has the promotion feed's shape; of each "game" it reads "bundleId" and "adsEnabled"
// ("false" exactly switches the application's ads off). Downloaded once, on the first frame.
#include <cstdint>
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/coroutine.hpp"
#include "platform/core/object.hpp"
#include "platform/data/registry.hpp"
#include "platform/xml/xml_document.hpp"

namespace ads {

class MerrowServerAds : public engine::Component {
public:
    bool adsEnabling = true; // true: the publisher's ads are on

private:
    static engine::Ref<MerrowServerAds> _instance;

public:
    std::string promoText; // "bundleId" of the last game compared
    std::string adsValue;  // "adsEnabled" of the matched game
    std::string crossPromoXMLUrlIOS;
    std::string crossPromoXMLUrlWeb;
    std::string crossPromoXMLUrlAndroid;
    int32_t countAds = 3;
    static double pickGame; // running id of the walk; never reset

    // The registered switch; when none is registered, the first one in the loaded scenes (registered
    // and kept across scene loads from then on). Null when there is none.
    static MerrowServerAds* Instance();

    void Awake() override;
    void Start() override;

    engine::Task fetchFeed();
    void ProcessGamesCount(const engine::XmlNodeList& nodes);
    void ProcessGames(const engine::XmlNodeList& nodes);

    // Forgets the registered switch (tests).
    static void ResetInstanceForTests() { _instance.reset(); }

    static void reflect(engine::TypeBuilder<MerrowServerAds>& t);
};

} // namespace ads
