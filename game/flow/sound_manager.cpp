/*
 * Plays one of four sound sources chosen by cue name, and publishes the component through a static
 * reference so other code can reach it.
 */
#include "game/flow/sound_manager.hpp"

namespace game {

// ---- SoundManager ---------------------------------------------------------------------------------

void SoundManager::Awake() {
    // A SoundManager that awakes later replaces the earlier one here.
    Instance_SoundManager = this;
}

void SoundManager::PlaySound(const std::string& soundName) {
    auto play = [](const engine::Ref<engine::AudioSource>& s) {
        if (s) s->Play();
    };
    auto silence = [](const engine::Ref<engine::AudioSource>& s) {
        if (s) s->setEnabled(false);
    };
    if (soundName == "PlayerHurt") {
        play(PlayerHurt);
    } else if (soundName == "PlayerDeath") {
        play(PlayerDeath);
        // Silencing disables the source instead of stopping one playback, and nothing in this
        // class enables it again; PlayerDeath itself stays enabled.
        silence(PlayerHurt);
        silence(EnemyHurt);
        silence(EnemyDeath);
    } else if (soundName == "EnemyHurt") {
        play(EnemyHurt);
    } else if (soundName == "EnemyDeath") {
        play(EnemyDeath);
    }
}

void SoundManager::reflect(engine::TypeBuilder<SoundManager>& t) {
    t.field("PlayerHurt", &SoundManager::PlayerHurt)
        .field("PlayerDeath", &SoundManager::PlayerDeath)
        .field("EnemyHurt", &SoundManager::EnemyHurt)
        .field("EnemyDeath", &SoundManager::EnemyDeath)
        .method("PlaySound", &SoundManager::PlaySound);
}

} // namespace game
