#pragma once
// Music and interface sounds: one persistent object carries a looping music source (the music
// channel) and an effects source for clicks. Music keeps playing across scenes that ask for the same
// tune; a scene asking for another tune switches to it. Every press of a button (tap, keyboard or a
// script's press on screen) clicks; a press refused with a message (a locked item) plays a low tone.
// Volumes follow the settings through the sound channels (settings.hpp).
#include <memory>

#include "platform/audio/audio.hpp"
#include "platform/core/component.hpp"
#include "platform/data/registry.hpp"

namespace game {

inline constexpr const char* kClickSound = "sounds/click.wav";
inline constexpr const char* kDeniedSound = "sounds/denied.wav";

class FrontEndAudio {
public:
    // Starts `clip` on the music source unless it is already the tune playing; null stops the music.
    static void playMusic(const std::shared_ptr<engine::AudioClip>& clip);
    static void playEffect(const std::shared_ptr<engine::AudioClip>& clip);
    // The current tune, or null.
    static std::shared_ptr<engine::AudioClip> music();
    // Installs the click and refusal sounds as the UI's press feedback (idempotent).
    static void installUiFeedback();
};

// On each scene: its tune and the sound of arriving on the screen.
class SceneMusic : public engine::Component {
public:
    std::shared_ptr<engine::AudioClip> music;      // null: silence
    std::shared_ptr<engine::AudioClip> transition; // played once when the scene starts; may be null

    void Start() override;
    static void reflect(engine::TypeBuilder<SceneMusic>& t);
};

} // namespace game
