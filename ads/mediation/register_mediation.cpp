/*
 * Gives the engine's registry the names of the ad enums and components, so that scene data can
 * refer to them as text. It has to run before a scene using them is read, because the ad codecs
 * translate names through the registered enum tables.
 */
#include "ads/mediation/admob_native_advance.hpp"
#include "ads/mediation/merrow_sdk.hpp"
#include "ads/mediation/startapp_banner_plugin.hpp"
#include "ads/mediation/test_promo.hpp"
#include "platform/data/registry.hpp"

namespace ads {

// Registers the ad controller's components and the enumerations its scene data uses.
void registerMediationComponents() {
    // Each number must equal its enumerator in the header, since the codec casts it straight to
    // the enum: "APPLOVIN" is read as 4. A value left out here would be warned about as unnamed.
    engine::registerEnum<AdNetwork>({{"EMPTY", 0},
                                     {"ADMOBINTERSTITIAL", 1},
                                     {"MERROWINTERSTITIAL", 2},
                                     {"ADMOBREWARDEDVIDEO", 3},
                                     {"APPLOVIN", 4},
                                     {"NIMBOADS", 5}});
    engine::registerEnum<BannerSize>(
        {{"Banner", 0}, {"MediumRectangle", 1}, {"IABBanner", 2}, {"Leaderboard", 3}, {"SmartBanner", 4}});
    engine::registerEnum<AndroidStore>({{"Google", 0}, {"Amazon", 1}});
    engine::registerEnum<BannerAdnetwork>({{"Admob", 0}, {"StartApp", 1}});
    engine::registerEnum<engine::AdPosition>({{"Top", 0},
                                              {"Bottom", 1},
                                              {"TopLeft", 2},
                                              {"TopRight", 3},
                                              {"BottomLeft", 4},
                                              {"BottomRight", 5},
                                              {"Center", 6}});
    engine::registerEnum<engine::StartAppBannerType>({{"Automatic", 0}, {"Standard", 1}, {"ThreeD", 2}});
    engine::registerEnum<engine::StartAppBannerPosition>({{"Bottom", 0}, {"Top", 1}});

    // The string is the component's name in scene data and must stay the same even if the class is
    // renamed.
    engine::registerType<MerrowSdk>("MerrowSdk");
    engine::registerType<AdMobNativeAdvance>("AdMobNativeAdvance");
    engine::registerType<StartAppBannerPlugin>("StartAppBannerPlugin");
    engine::registerType<TestPromo>("TestPromo");
}

} // namespace ads
