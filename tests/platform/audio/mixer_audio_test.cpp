// Sound out through SDL2_mixer (SDL's dummy audio driver, so no sound card is needed): the game
// scene's four cues, the gun's shot and the menu sounds play on mixer channels at their source's
// volume times their channel's, the listener pause pauses every one of them (also one started while
// paused) and resumes them; and the null back end of headless runs records the same as heard or not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#if DZ_HAVE_SDL_MIXER
#include <SDL_mixer.h>
#include <dlfcn.h>
#endif

#include "platform/audio/audio.hpp"
#include "platform/audio/sdl_mixer_audio.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/world.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

const std::vector<std::string> kEffects = {"sounds/player_hurt.wav", "sounds/player_death.wav",
                                           "sounds/enemy_hurt.wav",  "sounds/enemy_death.wav",
                                           "sounds/gun_shot.wav",    "sounds/click.wav"};

class SoundOut : public testing_support::EngineTest {
protected:
    void TearDown() override {
        AudioListener::setPause(false);
        Audio::setVolume(AudioChannel::Music, 1.0f);
        Audio::setVolume(AudioChannel::Effects, 1.0f);
        Audio::setBackend(nullptr);
        EngineTest::TearDown();
    }
    AudioSource& source(const std::string& clip, bool music, float volume = 1.0f) {
        auto& s = GameObject::Create(clip).AddComponent<AudioSource>();
        s.clip = AudioClip::load(clip);
        s.music = music;
        s.volume = volume;
        s.loop = true; // still playing whenever the test looks
        return s;
    }
};

} // namespace

TEST_F(SoundOut, EveryClipIsInTheContent) {
    for (const std::string& clip : kEffects)
        EXPECT_GT(AudioClip::load(clip)->length, 0.0) << clip;
    EXPECT_GT(AudioClip::load("sounds/music_game.wav")->length, 1.0);
}

#if DZ_HAVE_SDL_MIXER
// The mixer's own functions, from the library the back end loaded (the tests do not link it either).
template <typename F> F mixer(const char* name) {
    void* lib = ::dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    return lib ? reinterpret_cast<F>(::dlsym(lib, name)) : nullptr;
}

TEST_F(SoundOut, MixerPlaysAtChannelVolumesAndTheListenerPauseSilencesEverySound) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    if (!MixerAudio::open(&error)) GTEST_SKIP() << "no audio device here: " << error;
    // As in a window: the back end that loads the library on a worker thread and holds sounds till then.
    auto mixerBackend = MixerAudio::openOnFirstUse();
    ASSERT_TRUE(mixerBackend);
    Audio::setBackend(mixerBackend);
    const auto Mix_Playing = mixer<decltype(&::Mix_Playing)>("Mix_Playing");
    const auto Mix_Paused = mixer<decltype(&::Mix_Paused)>("Mix_Paused");
    const auto Mix_Volume = mixer<decltype(&::Mix_Volume)>("Mix_Volume");
    const auto Mix_AllocateChannels = mixer<decltype(&::Mix_AllocateChannels)>("Mix_AllocateChannels");
    ASSERT_TRUE(Mix_Playing && Mix_Paused && Mix_Volume && Mix_AllocateChannels);
    Audio::setVolume(AudioChannel::Effects, 0.5f);
    Audio::setVolume(AudioChannel::Music, 0.25f);

    source("sounds/music_game.wav", true).Play();
    AudioSource* shot = nullptr;
    for (const std::string& clip : kEffects) {
        AudioSource& s = source(clip, false, clip == "sounds/gun_shot.wav" ? 0.5f : 1.0f);
        s.Play();
        if (clip == "sounds/gun_shot.wav") shot = &s;
    }
    // Sounds played before the library is there start once it is, at a later call (the window's frame
    // loop sets the pause every frame).
    const auto Mix_QuerySpec = mixer<decltype(&::Mix_QuerySpec)>("Mix_QuerySpec");
    ASSERT_TRUE(Mix_QuerySpec);
    for (int i = 0; i < 5000 && !Mix_QuerySpec(nullptr, nullptr, nullptr); ++i) {
        Audio::backend().setPaused(false);
        ::usleep(1000);
    }
    Audio::backend().setPaused(false); // the worker opened the device: the next call starts them
    ASSERT_EQ(Mix_Playing(-1), 7);

    auto volumes = [&] {
        std::multiset<int> v;
        for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch)
            if (Mix_Playing(ch)) v.insert(Mix_Volume(ch, -1));
        return v;
    };
    const int full = MIX_MAX_VOLUME;
    EXPECT_EQ(volumes(),
              (std::multiset<int>{full / 4, full / 4, full / 2, full / 2, full / 2, full / 2, full / 2}));
    // A channel change reaches the sounds already playing.
    Audio::setVolume(AudioChannel::Music, 1.0f);
    EXPECT_EQ(volumes().count(full), 1u);

    AudioListener::setPause(true);
    EXPECT_EQ(Mix_Paused(-1), 7);
    source("sounds/enemy_hurt.wav", false).Play(); // a cue while the match is paused stays silent
    EXPECT_EQ(Mix_Playing(-1), 8);
    EXPECT_EQ(Mix_Paused(-1), 8);
    AudioListener::setPause(false);
    EXPECT_EQ(Mix_Paused(-1), 0);
    EXPECT_EQ(Mix_Playing(-1), 8);

    // Stopping a source stops its channel only.
    shot->Stop();
    EXPECT_EQ(Mix_Playing(-1), 7);
}

// The worker opens one device, for the first back end on first use; each later back end opens its own,
// and a sound played on it before then still starts.
TEST_F(SoundOut, EachBackEndThatWaitsForTheMixerGetsADevice) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    if (!MixerAudio::open(&error)) GTEST_SKIP() << "no audio device here: " << error;
    const auto Mix_Playing = mixer<decltype(&::Mix_Playing)>("Mix_Playing");
    const auto Mix_QuerySpec = mixer<decltype(&::Mix_QuerySpec)>("Mix_QuerySpec");
    ASSERT_TRUE(Mix_Playing && Mix_QuerySpec);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Audio::setBackend(MixerAudio::openOnFirstUse());
        source("sounds/click.wav", false).Play();
        for (int i = 0; i < 5000 && !Mix_QuerySpec(nullptr, nullptr, nullptr); ++i) {
            Audio::backend().setPaused(false);
            ::usleep(1000);
        }
        Audio::backend().setPaused(false); // the call that finds the device open starts the held sound
        ASSERT_TRUE(Mix_QuerySpec(nullptr, nullptr, nullptr)) << "no device after 5 s";
        EXPECT_EQ(Mix_Playing(-1), 1);
        Audio::setBackend(nullptr); // closes the device
        World::reset();
    }
}
#endif

TEST_F(SoundOut, NullBackendRecordsWhatWouldHaveBeenHeard) {
    auto* null = Audio::nullBackend();
    ASSERT_NE(null, nullptr);
    null->events.clear();
    source("sounds/gun_shot.wav", false).Play();
    AudioListener::setPause(true);
    source("sounds/enemy_death.wav", false).Play();
    AudioListener::setPause(false);
    source("sounds/enemy_death.wav", false).Play();

    EXPECT_EQ(null->playCount("sounds/gun_shot.wav"), 1u);
    EXPECT_EQ(null->heardCount("sounds/gun_shot.wav"), 1u);
    EXPECT_EQ(null->playCount("sounds/enemy_death.wav"), 2u);
    EXPECT_EQ(null->heardCount("sounds/enemy_death.wav"), 1u);
    std::vector<std::string> kinds;
    for (const auto& e : null->events)
        kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"play", "pause", "play", "resume", "play"}));
}
