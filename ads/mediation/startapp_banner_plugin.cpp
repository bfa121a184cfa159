/*
 * Detects orientation flips by polling: Start seeds currentOrientation from the device, and Update
 * compares it with the screen's orientation name. A flip rewrites that string and makes Update
 * call reloadStartAppBanners, which works on the shared StartApp client. While the string holds
 * neither name, no comparison can match.
 */
#include "ads/mediation/startapp_banner_plugin.hpp"

#include <string_view>

#include "platform/services/ad_clients.hpp"
#include "platform/services/application.hpp"

namespace ads {

using engine::Application;
using engine::StartAppBannerPosition;
using engine::StartAppBannerType;

void StartAppBannerPlugin::reflect(engine::TypeBuilder<StartAppBannerPlugin>&) {}

void StartAppBannerPlugin::Start() {
    const auto device = Application::deviceOrientation();
    if (device == engine::DeviceOrientation::LandscapeLeft)
        currentOrientation = "Landscape";
    else if (device == engine::DeviceOrientation::Portrait)
        currentOrientation = "Portrait";
}

void StartAppBannerPlugin::Update() {
    if (hasOrientationChanged()) reloadStartAppBanners();
}

bool StartAppBannerPlugin::hasOrientationChanged() {
    const std::string_view name = engine::screenOrientationName(Application::screenOrientation());
    // The new name is stored before returning true, so one flip gives one reload: with "Portrait"
    // stored and "Landscape" on screen, this call returns true and the next one false.
    if (name == "Landscape" && currentOrientation == "Portrait") {
        currentOrientation = "Landscape";
        return true;
    }
    if (name == "Portrait" && currentOrientation == "Landscape") {
        currentOrientation = "Portrait";
        return true;
    }
    return false;
}

void StartAppBannerPlugin::reloadStartAppBanners() {
    auto& startApp = engine::AdClients::startApp();
    if (startApp.IsBannerExist(StartAppBannerPosition::Bottom)) {
        // The old banner is removed first, so its replacement does not meet it at the same
        // position.
        startApp.RemoveBanner(StartAppBannerPosition::Bottom);
        startApp.AddBanner(StartAppBannerType::Automatic, StartAppBannerPosition::Bottom);
    }
    if (startApp.IsBannerExist(StartAppBannerPosition::Top)) {
        startApp.RemoveBanner(StartAppBannerPosition::Top);
        startApp.AddBanner(StartAppBannerType::Automatic, StartAppBannerPosition::Top);
    }
}

} // namespace ads
