/*
 * Switches the engine's static services to their headless form, registers the component types, and
 * puts the same process-wide state back to clean between tests. Both functions work through static
 * calls, so no engine object is kept.
 */
#include "platform/engine.hpp"

#include "platform/anim/anim.hpp"
#include "platform/audio/audio.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/world.hpp"
#include "platform/data/assets.hpp"
#include "platform/data/event_relay.hpp"
#include "platform/input/input.hpp"
#include "platform/input/input_event.hpp"
#include "platform/nav/navigation.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/render.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/application.hpp"
#include "platform/services/url_opener.hpp"
#include "platform/ui/ui.hpp"

namespace engine {

void Engine::initHeadless(const HeadlessOptions& options) {
    // An empty folder leaves the current Paths setting alone, so a later call with default options
    // does not undo an earlier one.
    if (!options.contentDir.empty()) Paths::setContentDir(options.contentDir);
    if (!options.userDataDir.empty()) Paths::setUserDataDir(options.userDataDir);
    Audio::setBackend(nullptr);
    UrlOpener::setHeadless(true);
    Input::installFramePhase();
    AudioListener::followStandStill();
    registerBuiltinComponents();
    Navigation::install();
    registerAnimComponents();
    registerRenderComponents();
    Physics::install();
    registerEventComponents();
    registerInputEvents();
}

void Engine::resetForTests() {
    World::reset();
    AudioListener::setPause(false);
    if (auto* a = Audio::nullBackend()) a->events.clear();
    UrlOpener::clear();
    // Set again so that a test which turned it off does not affect the next.
    UrlOpener::setHeadless(true);
    Application::resetForTests();
    AdClients::reset();
    clearAssetCache();
    clearAnimationCache();
    Physics::resetForTests();
}

} // namespace engine
