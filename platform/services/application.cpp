/*
 * Keeps one process-wide set of facts about the application and its device and hands out copies of
 * them. The values live in a single State behind one mutex, and the accessors reach it through
 * locked(), so a reader gets a whole value and never a reference into the shared state. The quit
 * request stands apart as an atomic flag, read and written without that mutex. Values set at run
 * time replace the build defaults until resetForTests brings the defaults back.
 */
#include "platform/services/application.hpp"

#include "platform/core/recording.hpp"
#include "platform/services/url_opener.hpp"

#include <atomic>
#include <ctime>
#include <mutex>
#include <optional>
#include <utility>

// The build may name the application; these are the fall-backs for development builds.
#ifndef DZ_BUNDLE_ID
#define DZ_BUNDLE_ID "com.deadzone.game"
#endif
#ifndef DZ_PRODUCT_NAME
#define DZ_PRODUCT_NAME "Dead Zone"
#endif

namespace engine {

namespace {

// iOS needs both __APPLE__ and DZ_IOS, so a macOS build without DZ_IOS comes out as Desktop.
// Editor is never chosen here; it has to be set through setPlatform.
RuntimePlatform buildPlatform() {
#if defined(__ANDROID__)
    return RuntimePlatform::Android;
#elif defined(__APPLE__) && defined(DZ_IOS)
    return RuntimePlatform::IPhonePlayer;
#else
    return RuntimePlatform::Desktop;
#endif
}

bool buildIsDebug() {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

// The member initialisers are the build defaults, and resetForTests relies on them: it assigns a
// fresh State. A new field needs its default here to be covered by the reset.
struct State {
    RuntimePlatform platform = buildPlatform();
    std::string identifier = DZ_BUNDLE_ID;
    std::string productName = DZ_PRODUCT_NAME;
    bool debug = buildIsDebug();
    int sleepTimeout = SleepTimeout::SystemSetting;
    int width = 1280;
    int height = 720;
    ScreenOrientation screen = ScreenOrientation::LandscapeLeft;
    DeviceOrientation device = DeviceOrientation::Unknown;
    // Empty means that today() asks the system clock.
    std::optional<LocalDate> today;
};

std::mutex mutex;
State& state() {
    static State s;
    return s;
}
std::atomic<bool> quit{false};

// Runs f on the state with the mutex held. The plain auto return type drops references, so the
// result is a value of its own, made before the lock is released. The mutex is not recursive: f
// must not call an Application function that locks, or the thread would block on itself.
template <class F> auto locked(F&& f) {
    std::lock_guard lock(mutex);
    return f(state());
}

} // namespace

const char* toString(RuntimePlatform p) {
    switch (p) {
    case RuntimePlatform::Android:
        return "Android";
    case RuntimePlatform::IPhonePlayer:
        return "IPhonePlayer";
    case RuntimePlatform::Desktop:
        return "Desktop";
    case RuntimePlatform::Editor:
        return "Editor";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "Unknown";
}

const char* screenOrientationName(ScreenOrientation o) {
    switch (o) {
    case ScreenOrientation::Unknown:
        return "Unknown";
    case ScreenOrientation::Portrait:
        return "Portrait";
    case ScreenOrientation::PortraitUpsideDown:
        return "PortraitUpsideDown";
    case ScreenOrientation::LandscapeLeft:
        return "Landscape";
    case ScreenOrientation::LandscapeRight:
        return "LandscapeRight";
    case ScreenOrientation::AutoRotation:
        return "AutoRotation";
    }
    return "Unknown";
}

const char* deviceOrientationName(DeviceOrientation o) {
    switch (o) {
    case DeviceOrientation::Unknown:
        return "Unknown";
    case DeviceOrientation::Portrait:
        return "Portrait";
    case DeviceOrientation::PortraitUpsideDown:
        return "PortraitUpsideDown";
    // Unlike screenOrientationName, which says "Landscape" here, this gives the full name, so the
    // strings of the two functions do not match for this case.
    case DeviceOrientation::LandscapeLeft:
        return "LandscapeLeft";
    case DeviceOrientation::LandscapeRight:
        return "LandscapeRight";
    case DeviceOrientation::FaceUp:
        return "FaceUp";
    case DeviceOrientation::FaceDown:
        return "FaceDown";
    }
    return "Unknown";
}

RuntimePlatform Application::platform() {
    return locked([](State& s) { return s.platform; });
}
std::string Application::identifier() {
    return locked([](State& s) { return s.identifier; });
}
std::string Application::productName() {
    return locked([](State& s) { return s.productName; });
}
bool Application::isDebugBuild() {
    return locked([](State& s) { return s.debug; });
}

// Only raises the flag, and repeated calls change nothing more; it stays up until clearQuitRequest
// or resetForTests lowers it.
void Application::Quit() {
    quit = true;
}
bool Application::quitRequested() {
    return quit;
}
void Application::clearQuitRequest() {
    quit = false;
}

int Application::sleepTimeout() {
    return locked([](State& s) { return s.sleepTimeout; });
}
void Application::setSleepTimeout(int value) {
    locked([&](State& s) { s.sleepTimeout = value; });
}

int Application::screenWidth() {
    return locked([](State& s) { return s.width; });
}
int Application::screenHeight() {
    return locked([](State& s) { return s.height; });
}
void Application::setScreenSize(int width, int height) {
    // Noted before the size is stored and outside the mutex, so the recording code does not run
    // with the state locked.
    if (Recording::recording()) Recording::note(Recording::event(RecordKind::AppSize, {width, height}));
    const Recording::Outer outer;
    locked([&](State& s) {
        s.width = width;
        s.height = height;
    });
}

ScreenOrientation Application::screenOrientation() {
    return locked([](State& s) { return s.screen; });
}
void Application::setScreenOrientation(ScreenOrientation o) {
    locked([&](State& s) { s.screen = o; });
}
DeviceOrientation Application::deviceOrientation() {
    return locked([](State& s) { return s.device; });
}
void Application::setDeviceOrientation(DeviceOrientation o) {
    locked([&](State& s) { s.device = o; });
}

LocalDate Application::today() {
    // A set date wins. The optional is copied out under the lock, and the clock is read only after
    // the lock is released.
    if (auto set = locked([](State& s) { return s.today; })) return *set;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm counts years from 1900 and months from 0: tm_year 124, tm_mon 1 and tm_mday 29 become
    // year 2024, month 2, day 29.
    return LocalDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}
void Application::setToday(LocalDate date) {
    locked([&](State& s) { s.today = date; });
}
void Application::clearToday() {
    locked([](State& s) { s.today.reset(); });
}

void Application::setPlatform(RuntimePlatform p) {
    locked([&](State& s) { s.platform = p; });
}
void Application::setIdentifier(std::string id) {
    locked([&](State& s) { s.identifier = std::move(id); });
}
void Application::setProductName(std::string name) {
    locked([&](State& s) { s.productName = std::move(name); });
}
void Application::setDebugBuild(bool debug) {
    locked([&](State& s) { s.debug = debug; });
}

void Application::resetForTests() {
    // Assigning State{} also empties the set date. The quit flag lies outside State, so it is
    // lowered separately.
    locked([](State& s) { s = State{}; });
    quit = false;
}

} // namespace engine
