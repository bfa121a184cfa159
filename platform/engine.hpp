#pragma once
// Whole-engine set-up and tear-down shared by the game executable, the tools and the tests.
#include <string>

namespace engine {

struct HeadlessOptions {
    std::string contentDir;  // empty: the default content folder
    std::string userDataDir; // empty: the default user data folder
};

class Engine {
public:
    // Headless services: null audio, recorded URL opening. Registers the built-in components.
    static void initHeadless(const HeadlessOptions& options = {});
    // Back to a clean state between tests: no objects, no scenes, clock at zero, default time scale,
    // input cleared, audio listener un-paused and the null back end's record cleared, URL record and
    // application settings reset. The store is left alone (tests choose their own file).
    static void resetForTests();
};

} // namespace engine
