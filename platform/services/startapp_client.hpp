#pragma once
// The StartApp client: its splash ad and its banners at the top or bottom of the screen. The client
// initialises itself on first use. Get it from `AdClients::startApp()`. Main thread only.
// (Orientation facts for the banner reloader come from `Application`.)
namespace engine {

// The numbers are the setting values.
enum class StartAppBannerPosition { Bottom = 0, Top = 1 };
enum class StartAppBannerType { Automatic = 0, Standard = 1, ThreeD = 2 };

const char* toString(StartAppBannerPosition p); // "Bottom", "Top"
const char* toString(StartAppBannerType t);     // "Automatic", "Standard", "ThreeD"

class StartAppClient {
public:
    virtual ~StartAppClient() = default;

    // Shows the splash ad. Cheap to call every frame: the splash shows at most once per run.
    virtual void ShowSplash() = 0;
    // Whether a banner exists at the position; false while the client holds none (also before any
    // other call).
    virtual bool IsBannerExist(StartAppBannerPosition position) = 0;
    virtual void RemoveBanner(StartAppBannerPosition position) = 0;
    virtual void AddBanner(StartAppBannerType type, StartAppBannerPosition position) = 0;
};

} // namespace engine
