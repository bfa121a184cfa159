#pragma once
// AdMobNativeAdvance fills one raw image of the interface with a native ad of AdMob's custom-template
// kind: the client delivers the ad's assets by name, the component draws the "Image2" picture itself
// and forwards a tap on it as a click on "MainImage". It loads exactly one ad, on its first frame.
//
// The loaded handler only stores the ad and sets `adLoaded`; reading the assets, setting the texture
// and clearing the flag happen in Update, so each delivered ad is processed once, on the first frame
// after it arrives. The application id, unit and template ids are settings
// (content/settings/mediation.json).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/object.hpp"
#include "platform/data/registry.hpp"
#include "platform/image/texture.hpp"
#include "platform/services/admob_client.hpp"
#include "platform/ui/ui.hpp"

namespace ads {

class AdMobNativeAdvance : public engine::Component {
public:
    AdMobNativeAdvance();
    ~AdMobNativeAdvance() override;

    static void reflect(engine::TypeBuilder<AdMobNativeAdvance>& t);

    void Start() override;
    void Update() override;

    // For the button over imgMain: reports a click on "MainImage" and an impression.
    void AdClicked();

    void HandleCustomNativeAdLoaded(std::shared_ptr<engine::admob::CustomNativeTemplateAd> ad);
    void HandleNativeAdFailedToLoad(const engine::admob::AdFailedToLoadEventArgs& args);

    engine::Ref<engine::RawImage> imgMain; // shows the ad's image

    // The two known templates and what the loader asks for (from the settings).
    const std::int32_t NATIVE_AD_TEMPLATE_1;
    const std::int32_t NATIVE_AD_TEMPLATE_2;
    const std::string AdUnitId;
    const std::string TemplateId; // decimal text of NATIVE_AD_TEMPLATE_2

    bool isAdLoaded() const { return adLoaded; }
    const std::string& lastHeadline() const { return headline; }

private:
    void RequestNativeAd();

    bool adLoaded = false;
    std::shared_ptr<engine::admob::CustomNativeTemplateAd> customNativeTemplateAd;
    std::shared_ptr<engine::Texture> mainImageTexture;
    std::string headline;
    std::shared_ptr<engine::admob::AdLoader> adLoader_;
    std::shared_ptr<AdMobNativeAdvance*> self_; // handlers test it; cleared on destruction
};

} // namespace ads
