#pragma once
// Sound: clips, sources on objects, and the global listener pause. The back end plays what sources
// ask for; headless runs use the null back end, which plays nothing and records every request so
// tests can read what would have been heard.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/data/registry.hpp"

namespace engine {

struct AudioClip {
    static constexpr const char* kAssetKind = "audio clip";
    std::string path;
    double length = 0; // seconds; read from the WAV header, 0 when unknown
    static std::shared_ptr<AudioClip> load(const std::string& path);
};

class AudioSource;

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void play(const AudioSource& source, const AudioClip& clip) = 0;
    virtual void stop(const AudioSource& source) = 0;
    virtual void setPaused(bool paused) = 0;
    // The channel volumes changed (Audio::setVolume): sounds already playing follow at once.
    virtual void volumesChanged() {}
};

// Records what played, as a sound device would have: a sound started while the back end is paused
// is silent until it resumes. Entries are never removed; tests clear them.
class NullAudioBackend : public AudioBackend {
public:
    struct Event {
        std::string kind; // "play", "stop", "pause" or "resume" (the last two: no object, no clip)
        std::string object;
        std::string clip;
        double time;         // unscaled seconds
        float volume;        // the source's volume times its channel's volume when it started
        bool paused = false; // a play while the back end was paused
    };
    void play(const AudioSource& source, const AudioClip& clip) override;
    void stop(const AudioSource& source) override;
    void setPaused(bool paused) override;
    std::vector<Event> events;
    bool paused() const { return paused_; }
    // Plays of the clip, and those that were heard at once (not started while paused).
    size_t playCount(const std::string& clipPath) const;
    size_t heardCount(const std::string& clipPath) const;

private:
    bool paused_ = false;
};

// Mixer channels with a volume of their own: the game's settings set music and effects apart.
enum class AudioChannel { Effects, Music };

class Audio {
public:
    // 0..1 (clamped); every source on the channel plays at its own volume times this.
    static void setVolume(AudioChannel channel, float volume);
    static float volume(AudioChannel channel);
    // A source's volume as heard: its own volume times its channel's volume, 0..1.
    static float effectiveVolume(const AudioSource& source);
    static AudioBackend& backend();
    static void setBackend(std::shared_ptr<AudioBackend> backend);
    // The null back end when it is installed (headless), else null.
    static NullAudioBackend* nullBackend();
};

class AudioListener {
public:
    // Pauses every source; playing sources resume where they were when un-paused.
    static void setPause(bool paused);
    static bool pause();
    // Whether the sound is paused: the game's pause above, or the game standing still under a
    // full-screen ad (StandStill), which pauses every source the same way without touching pause().
    static bool silent();
    // Follows StandStill from now on (once; the engine's start-up calls it).
    static void followStandStill();
};

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    bool playOnAwake = false;
    bool loop = false;
    float volume = 1.0f;
    bool music = false; // on the music channel (else effects)

    // A disabled source, or one on an inactive object, plays nothing.
    void Play();
    void Stop();
    // True while the clip is playing: until its length has passed in unscaled time (listener pause
    // holds it), for ever when looping. Disabling the source stops it at once.
    bool isPlaying() const;
    int playCount() const { return playCount_; }

    void Awake() override;
    void OnDisable() override;
    static void reflect(TypeBuilder<AudioSource>& t);

private:
    bool playing_ = false;
    double startedAt_ = 0;
    double pausedFor_ = 0;
    int playCount_ = 0;
};

} // namespace engine
