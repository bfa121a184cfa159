#pragma once
// StartAppBannerPlugin watches the screen orientation and, in the frame it flips between portrait and
// landscape, re-creates every StartApp banner on screen (bottom first, then top) as an automatic-type
// banner at the same position. It never adds a banner that did not exist.
//
// The starting orientation comes from the device on the first frame: landscape-left gives
// "Landscape", portrait gives "Portrait", anything else leaves "Unknown", from which no flip is ever
// seen. Flips compare the screen orientation's name; only "Landscape" counts as landscape.
#include <string>

#include "platform/core/component.hpp"
#include "platform/data/registry.hpp"

namespace ads {

class StartAppBannerPlugin : public engine::Component {
public:
    static void reflect(engine::TypeBuilder<StartAppBannerPlugin>& t);

    void Start() override;
    void Update() override;

    const std::string& orientation() const { return currentOrientation; }

private:
    bool hasOrientationChanged();
    void reloadStartAppBanners();

    std::string currentOrientation = "Unknown";
};

} // namespace ads
