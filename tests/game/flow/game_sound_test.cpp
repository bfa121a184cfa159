// The game scene's sound on the real content, as the null back end of headless runs records it:
// the four cues play through the scene's SoundManager while the match runs, the match controller's
// global audio pause at the level's end keeps them (and the music) from being heard, and the next
// game scene is heard again.
#include "flow_fixture.hpp"

#include "game/flow/game_manager.hpp"
#include "game/flow/sound_manager.hpp"
#include "platform/audio/audio.hpp"
#include "platform/core/scene.hpp"
#include "support/briefings_seen.hpp"

namespace {

class GameSound : public flow_testing::FlowTest {};

TEST_F(GameSound, CuesAreHeardUntilTheMatchPausesTheSoundAtTheLevelsEnd) {
    installRealContent();
    testing_support::markBriefingsSeen();
    std::string err;
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GamePlay", &err)) << err;
    frames(2);
    auto* null = engine::Audio::nullBackend();
    ASSERT_NE(null, nullptr);
    ASSERT_TRUE(game::SoundManager::Instance_SoundManager);
    ASSERT_TRUE(game::GameManager::Instance);
    const std::vector<std::pair<std::string, std::string>> cues = {{"PlayerHurt", "sounds/player_hurt.wav"},
                                                                   {"EnemyHurt", "sounds/enemy_hurt.wav"},
                                                                   {"EnemyDeath", "sounds/enemy_death.wav"}};
    for (const auto& [cue, clip] : cues) {
        game::SoundManager::Instance_SoundManager->PlaySound(cue);
        EXPECT_EQ(null->heardCount(clip), 1u) << cue;
    }

    game::GameManager::Instance->LevelComplete();
    seconds(2.5);
    ASSERT_TRUE(engine::AudioListener::pause());
    EXPECT_TRUE(null->paused());
    for (const auto& [cue, clip] : cues) {
        game::SoundManager::Instance_SoundManager->PlaySound(cue);
        EXPECT_EQ(null->playCount(clip), 2u) << cue;
        EXPECT_EQ(null->heardCount(clip), 1u) << cue << " is silent under the pause";
    }

    // The next game scene un-pauses: its cues are heard.
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GamePlay", &err)) << err;
    frames(2);
    EXPECT_FALSE(null->paused());
    game::SoundManager::Instance_SoundManager->PlaySound("PlayerDeath");
    EXPECT_EQ(null->heardCount("sounds/player_death.wav"), 1u);
}

} // namespace
