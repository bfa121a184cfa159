// Application facts that headless runs set to play a phone, and their reset.
#include <gtest/gtest.h>

#include "platform/services/application.hpp"

namespace {

using namespace engine;

// Sets every fact a headless run can fake about the application, reads them back, then resets and
// checks that the defaults return. The values are static and shared by the process, so the test
// resets first, to record true defaults, and again before the final checks, which also leaves
// nothing behind for later tests.
TEST(Application, SettersPlayAPhoneAndResetRestoresBuildDefaults) {
    Application::resetForTests();
    const auto defaultId = Application::identifier();
    const auto defaultPlatform = Application::platform();

    // The platform is the one input here; the iPhone, Android and mobile answers below all follow
    // from it.
    Application::setPlatform(RuntimePlatform::IPhonePlayer);
    Application::setIdentifier("com.studio.test");
    Application::setProductName("Test Game");
    Application::setDebugBuild(true);
    Application::setSleepTimeout(SleepTimeout::NeverSleep);
    Application::setScreenOrientation(ScreenOrientation::Portrait);
    Application::setDeviceOrientation(DeviceOrientation::FaceUp);
    Application::setToday({2026, 3, 14});
    // Quit records a request and returns, so the test carries on and can read the flag.
    Application::Quit();

    EXPECT_TRUE(Application::isIPhone());
    EXPECT_FALSE(Application::isAndroid());
    EXPECT_TRUE(Application::isMobilePlatform());
    EXPECT_EQ(Application::identifier(), "com.studio.test");
    EXPECT_EQ(Application::productName(), "Test Game");
    EXPECT_TRUE(Application::isDebugBuild());
    EXPECT_EQ(Application::sleepTimeout(), SleepTimeout::NeverSleep);
    EXPECT_EQ(Application::screenOrientation(), ScreenOrientation::Portrait);
    EXPECT_EQ(Application::deviceOrientation(), DeviceOrientation::FaceUp);
    EXPECT_EQ(Application::today(), (LocalDate{2026, 3, 14}));
    EXPECT_TRUE(Application::quitRequested());

    Application::resetForTests();
    EXPECT_EQ(Application::platform(), defaultPlatform);
    EXPECT_EQ(Application::identifier(), defaultId);
    EXPECT_EQ(Application::sleepTimeout(), SleepTimeout::SystemSetting);
    EXPECT_FALSE(Application::quitRequested());
    const auto today = Application::today(); // the system clock again
    // The date now comes from the real clock, so it is checked against loose bounds instead of a
    // fixed day.
    EXPECT_GE(today.year, 2024);
    EXPECT_GE(today.month, 1);
    EXPECT_LE(today.month, 12);
}

// The banner reloader compares orientation names; only the left landscape orientation is "Landscape".
TEST(Application, OrientationNames) {
    EXPECT_STREQ(screenOrientationName(ScreenOrientation::LandscapeLeft), "Landscape");
    EXPECT_STREQ(screenOrientationName(ScreenOrientation::LandscapeRight), "LandscapeRight");
    EXPECT_STREQ(screenOrientationName(ScreenOrientation::Portrait), "Portrait");
    EXPECT_STREQ(screenOrientationName(ScreenOrientation::PortraitUpsideDown), "PortraitUpsideDown");
    // The device name for the same orientation is "LandscapeLeft", where the screen name is
    // "Landscape", so the two functions cannot stand in for one another.
    EXPECT_STREQ(deviceOrientationName(DeviceOrientation::LandscapeLeft), "LandscapeLeft");
    EXPECT_STREQ(deviceOrientationName(DeviceOrientation::FaceDown), "FaceDown");
}

} // namespace
