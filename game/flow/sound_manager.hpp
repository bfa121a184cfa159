#pragma once
#include <string>

#include "platform/audio/audio.hpp"
#include "platform/core/component.hpp"
#include "platform/data/registry.hpp"

namespace game {

// The game scene's sound cue player. After "PlayerDeath" the other three sources are disabled for the
// rest of the scene.
class SoundManager : public engine::Component {
public:
    engine::Ref<engine::AudioSource> PlayerHurt;
    engine::Ref<engine::AudioSource> PlayerDeath;
    engine::Ref<engine::AudioSource> EnemyHurt;
    engine::Ref<engine::AudioSource> EnemyDeath;

    // The current game scene's cue player; tests false once that scene has ended. Set on creation.
    inline static engine::Ref<SoundManager> Instance_SoundManager;

    void Awake() override;
    // "PlayerHurt", "PlayerDeath", "EnemyHurt" or "EnemyDeath" (exact); any other name is ignored.
    void PlaySound(const std::string& soundName);
    static void reflect(engine::TypeBuilder<SoundManager>& t);
};

} // namespace game
