#pragma once
// Facts about the running application and its device: platform kind, bundle identifier, product name,
// debug-build flag, quit request, screen sleep time-out, screen size and orientation, device orientation
// and today's local date.
//
// Every value has a setter so headless runs and tests can play a phone (`setPlatform(Android)`,
// `setScreenOrientation(Portrait)`, ...). `resetForTests()` puts every value back to its build default.
// All functions are thread-safe; game code calls them from the main thread.
#include <string>
#include <string_view>

namespace engine {

// The platform the game runs on. `Android` and `IPhonePlayer` are the phones; `Desktop` is a native
// desktop build (Linux, Windows, macOS); `Editor` is a development run inside tools.
enum class RuntimePlatform { Android, IPhonePlayer, Desktop, Editor };

const char* toString(RuntimePlatform p); // "Android", "IPhonePlayer", "Desktop", "Editor"

// How the screen is drawn. `LandscapeLeft` is the one landscape orientation whose name is
// "Landscape" (see `screenOrientationName`); the flip test of the banner reloader compares names.
enum class ScreenOrientation {
    Unknown,
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    AutoRotation
};

// Names: "Unknown", "Portrait", "PortraitUpsideDown", "Landscape", "LandscapeRight", "AutoRotation".
const char* screenOrientationName(ScreenOrientation o);

// How the device is physically held.
enum class DeviceOrientation {
    Unknown,
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    FaceUp,
    FaceDown
};

// Names: "Unknown", "Portrait", "PortraitUpsideDown", "LandscapeLeft", "LandscapeRight", "FaceUp",
// "FaceDown".
const char* deviceOrientationName(DeviceOrientation o);

// Screen sleep time-out values besides a positive number of seconds.
struct SleepTimeout {
    static constexpr int NeverSleep = -1;    // the screen stays on
    static constexpr int SystemSetting = -2; // the device's own setting (start value)
};

// A calendar day in local time. month 1..12, day 1..31.
struct LocalDate {
    int year = 1970;
    int month = 1;
    int day = 1;
    friend bool operator==(const LocalDate&, const LocalDate&) = default;
};

class Application {
public:
    static RuntimePlatform platform();
    static bool isAndroid() { return platform() == RuntimePlatform::Android; }
    static bool isIPhone() { return platform() == RuntimePlatform::IPhonePlayer; }
    static bool isMobilePlatform() { return isAndroid() || isIPhone(); }

    static std::string identifier();  // bundle identifier, e.g. "com.studio.game"
    static std::string productName(); // the product name shown to players
    static bool isDebugBuild();       // default: true unless built with NDEBUG

    // Records that the game wants to end. The frame loop reads `quitRequested()` and stops after the
    // current frame; nothing is torn down here.
    static void Quit();
    static bool quitRequested();
    static void clearQuitRequest();

    // Opens a URL in the system browser or store; same as `UrlOpener::open` (see url_opener.hpp for
    // what is accepted). False when refused.
    static bool OpenURL(std::string_view url);

    // Screen sleep time-out: seconds, or a `SleepTimeout` value. Starts at `SystemSetting`.
    static int sleepTimeout();
    static void setSleepTimeout(int value);

    // Screen size in pixels (set by the window back end; 1280 x 720 until then).
    static int screenWidth();
    static int screenHeight();
    static void setScreenSize(int width, int height);

    static ScreenOrientation screenOrientation();
    static void setScreenOrientation(ScreenOrientation o);
    static DeviceOrientation deviceOrientation();
    static void setDeviceOrientation(DeviceOrientation o);

    // Today's date in local time; the system clock unless a date was set.
    static LocalDate today();
    static void setToday(LocalDate date);
    static void clearToday(); // back to the system clock

    static void setPlatform(RuntimePlatform p);
    static void setIdentifier(std::string id);
    static void setProductName(std::string name);
    static void setDebugBuild(bool debug);

    // Every value back to its build default; clears the quit request and a set date.
    static void resetForTests();
};

} // namespace engine
