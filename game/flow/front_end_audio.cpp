#include "game/flow/front_end_audio.hpp"

#include "game/flow/settings.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/recording.hpp"
#include "platform/ui/navigation.hpp"

namespace game {

namespace {

engine::Ref<engine::AudioSource> musicSource;
engine::Ref<engine::AudioSource> effectsSource;

// The persistent object with both sources, made on first use (again after a world reset).
void ensureSources() {
    if (musicSource && effectsSource) return;
    engine::GameObject& go = engine::GameObject::Create("FrontEndAudio");
    engine::DontDestroyOnLoad(go);
    auto& m = go.AddComponent<engine::AudioSource>();
    m.music = true;
    m.loop = true;
    musicSource = &m;
    effectsSource = &go.AddComponent<engine::AudioSource>();
    GameSettings::current(); // the volumes are in force before the first sound
}

} // namespace

void FrontEndAudio::playMusic(const std::shared_ptr<engine::AudioClip>& clip) {
    ensureSources();
    // Leaving early keeps a running tune from restarting at a scene change; the same clip, once
    // stopped, is started again.
    if (clip && musicSource->clip == clip && musicSource->isPlaying()) return;
    musicSource->Stop();
    musicSource->clip = clip;
    if (clip) musicSource->Play();
}

void FrontEndAudio::playEffect(const std::shared_ptr<engine::AudioClip>& clip) {
    // Tested first, so a silent request does not create the sources.
    if (!clip) return;
    ensureSources();
    // There is one effects source, so each new effect replaces the previous clip.
    effectsSource->clip = clip;
    effectsSource->Play();
}

std::shared_ptr<engine::AudioClip> FrontEndAudio::music() {
    return musicSource && musicSource->isPlaying() ? musicSource->clip : nullptr;
}

void FrontEndAudio::installUiFeedback() {
    static bool done = false;
    if (done) return;
    done = true;
    // Only sound comes out of it: a recording's checkpoint may leave it alive (a replay makes it first).
    engine::Recording::addRemaker("FrontEndAudio", ensureSources);
    engine::UiNavigation::setFeedback([](engine::UiNavigation::Outcome o) {
        playEffect(engine::AudioClip::load(o == engine::UiNavigation::Outcome::Pressed ? kClickSound
                                                                                       : kDeniedSound));
    });
}

void SceneMusic::Start() {
    FrontEndAudio::playMusic(music);
    FrontEndAudio::playEffect(transition);
}

void SceneMusic::reflect(engine::TypeBuilder<SceneMusic>& t) {
    t.field("music", &SceneMusic::music).field("transition", &SceneMusic::transition);
}

} // namespace game
