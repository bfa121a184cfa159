/*
 * Enters the flow components in the engine's type registry, each class under a fixed string name,
 * and then installs the front end's UI feedback. No component is created here; the classes only
 * become known to the registry by name, so a new flow component needs a line of its own.
 */
#include "game/flow/briefing.hpp"
#include "game/flow/dont_destroy_on_load.hpp"
#include "game/flow/front_end_audio.hpp"
#include "game/flow/game_manager.hpp"
#include "game/flow/level_end.hpp"
#include "game/flow/level_manager.hpp"
#include "game/flow/match_parts.hpp"
#include "game/flow/screens.hpp"
#include "game/flow/settings.hpp"
#include "game/flow/sound_manager.hpp"

namespace game {

// Registers the screens, match controller, level set-up and level-end components.
void registerFlowComponents() {
    // Goes first because KeyPressPaused, registered further down, has KeyCode fields, and those
    // take key names in scene data. It is idempotent, so another caller does no harm.
    registerKeyCodeNames();
    engine::registerType<PrivacyPolicyController>("PrivacyPolicyController");
    engine::registerType<SplashScene>("SplashScene");
    engine::registerType<MainMenuUI>("MainMenuUI");
    engine::registerType<SelectionHandler>("SelectionHandler");
    engine::registerType<LevelSelection>("LevelSelection");
    engine::registerType<LoadingScene>("LoadingScene");
    engine::registerType<DontDestroyOnLoad>("DontDestroyOnLoad");
    engine::registerType<LevelManager>("LevelManager");
    engine::registerType<GameManager>("GameManager");
    engine::registerType<LevelComplete>("LevelComplete");
    engine::registerType<TimerScript>("TimerScript");
    engine::registerType<KeyPressPaused>("KeyPressPaused");
    engine::registerType<SoundManager>("SoundManager");
    engine::registerType<MissionUI>("MissionUI");
    engine::registerType<AutoType>("AutoType");
    engine::registerType<SettingsPanel>("SettingsPanel");
    engine::registerType<SceneMusic>("SceneMusic");
    FrontEndAudio::installUiFeedback();
}

} // namespace game
