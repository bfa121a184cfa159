/*
 * Plays sources on SDL2_mixer channels when the library is compiled in; otherwise open() just
 * reports why it cannot. open() starts the SDL audio subsystem, then the device, then the
 * channels, and the back end's destructor closes them again. play() notes which channel and chunk
 * a source got, and stop() and volumesChanged() use that note to find the sound again.
 */
#include "platform/audio/sdl_mixer_audio.hpp"

#if DZ_HAVE_SDL_MIXER
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#endif

namespace engine {

#if DZ_HAVE_SDL_MIXER
namespace {

constexpr int kChannels = 32;

class MixerBackend : public AudioBackend {
public:
    ~MixerBackend() override {
        // Channels are halted first so that none is still reading a chunk when it is freed.
        Mix_HaltChannel(-1);
        for (auto& [path, chunk] : chunks_)
            if (chunk) Mix_FreeChunk(chunk);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void play(const AudioSource& source, const AudioClip& clip) override {
        // Ends the source's previous sound, even if the new clip then fails to load, so a source
        // holds at most one entry in playing_.
        stop(source);
        Mix_Chunk* chunk = load(clip.path);
        if (!chunk) return;
        const int ch = Mix_PlayChannel(-1, chunk, source.loop ? -1 : 0);
        if (ch < 0) return; // every channel busy: the sound is dropped
        const float own = std::clamp(source.volume, 0.0f, 1.0f);
        // A source at 0.5 on a channel at 0.5 gives 0.25 of MIX_MAX_VOLUME (128), which is 32.
        Mix_Volume(ch, static_cast<int>(Audio::effectiveVolume(source) * MIX_MAX_VOLUME));
        // Mix_Pause(-1) reached only the channels active at that moment, so a sound started later
        // has to be paused by itself.
        if (paused_) Mix_Pause(ch);
        playing_[source.instanceId()] = {ch, chunk, own, source.music};
    }

    void stop(const AudioSource& source) override {
        auto it = playing_.find(source.instanceId());
        if (it == playing_.end()) return;
        // The channel may have finished and been given to another sound since.
        if (Mix_GetChunk(it->second.channel) == it->second.chunk && Mix_Playing(it->second.channel))
            Mix_HaltChannel(it->second.channel);
        playing_.erase(it);
    }

    void volumesChanged() override {
        for (const auto& [id, p] : playing_) {
            // Entries outlive sounds that end by themselves, so a channel that is idle or holds
            // another chunk is skipped.
            if (Mix_GetChunk(p.channel) != p.chunk || !Mix_Playing(p.channel)) continue;
            const float channel = Audio::volume(p.music ? AudioChannel::Music : AudioChannel::Effects);
            Mix_Volume(p.channel, static_cast<int>(p.volume * channel * MIX_MAX_VOLUME));
        }
    }

    void setPaused(bool paused) override {
        paused_ = paused;
        if (paused)
            Mix_Pause(-1);
        else
            Mix_Resume(-1);
    }

private:
    Mix_Chunk* load(const std::string& path) {
        // A failed load stays in the map as null, so the file is not tried again and the warning
        // appears once per path.
        auto [it, fresh] = chunks_.try_emplace(path, nullptr);
        if (fresh) {
            it->second = Mix_LoadWAV(Paths::content(path).c_str());
            if (!it->second) Debug::LogWarning("Sound " + path + ": " + Mix_GetError());
        }
        return it->second;
    }

    struct Playing {
        int channel;
        Mix_Chunk* chunk;
        float volume; // the source's own volume, 0..1
        bool music;
    };
    std::map<std::string, Mix_Chunk*> chunks_;
    std::unordered_map<uint64_t, Playing> playing_; // by source instance id
    bool paused_ = false;
};

} // namespace
#endif

std::shared_ptr<AudioBackend> MixerAudio::open(std::string* error) {
#if DZ_HAVE_SDL_MIXER
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = std::string("no audio device: ") + SDL_GetError();
        return nullptr;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        if (error) *error = std::string("cannot open audio: ") + Mix_GetError();
        // Undoes the subsystem start above, since no back end will exist to do it.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(kChannels);
    return std::make_shared<MixerBackend>();
#else
    if (error) *error = "built without SDL2_mixer";
    return nullptr;
#endif
}

} // namespace engine
