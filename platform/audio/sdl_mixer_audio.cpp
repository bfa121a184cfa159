#include "platform/audio/sdl_mixer_audio.hpp"

#include <dlfcn.h>

#if DZ_HAVE_SDL_MIXER
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <future>
#include <map>
#include <unordered_map>

#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#endif

namespace engine {

#if DZ_HAVE_SDL_MIXER
namespace {

constexpr int kChannels = 32;
constexpr const char* kMixerLibrary = "libSDL2_mixer-2.0.so.0";

// SDL2_mixer and the codecs it pulls in are many libraries: they are loaded when sound is first
// opened, not at process start, and a headless run never loads them.
struct MixerApi {
    decltype(&::Mix_OpenAudio) OpenAudio;
    decltype(&::Mix_CloseAudio) CloseAudio;
    decltype(&::Mix_AllocateChannels) AllocateChannels;
    decltype(&::Mix_LoadWAV_RW) LoadWAV_RW;
    decltype(&::Mix_FreeChunk) FreeChunk;
    decltype(&::Mix_PlayChannelTimed) PlayChannelTimed;
    decltype(&::Mix_Volume) Volume;
    decltype(&::Mix_Pause) Pause;
    decltype(&::Mix_Resume) Resume;
    decltype(&::Mix_HaltChannel) HaltChannel;
    decltype(&::Mix_Playing) Playing;
    decltype(&::Mix_GetChunk) GetChunk;
};

const MixerApi* mixerApi(std::string* error) {
    static std::string failure;
    static const MixerApi* api = []() -> const MixerApi* {
        void* lib = ::dlopen(kMixerLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = ::dlerror();
            failure = std::string("cannot load ") + kMixerLibrary + ": " + (why ? why : "not found");
            return nullptr;
        }
        static MixerApi a{};
        const std::pair<void**, const char*> symbols[] = {
            {reinterpret_cast<void**>(&a.OpenAudio), "Mix_OpenAudio"},
            {reinterpret_cast<void**>(&a.CloseAudio), "Mix_CloseAudio"},
            {reinterpret_cast<void**>(&a.AllocateChannels), "Mix_AllocateChannels"},
            {reinterpret_cast<void**>(&a.LoadWAV_RW), "Mix_LoadWAV_RW"},
            {reinterpret_cast<void**>(&a.FreeChunk), "Mix_FreeChunk"},
            {reinterpret_cast<void**>(&a.PlayChannelTimed), "Mix_PlayChannelTimed"},
            {reinterpret_cast<void**>(&a.Volume), "Mix_Volume"},
            {reinterpret_cast<void**>(&a.Pause), "Mix_Pause"},
            {reinterpret_cast<void**>(&a.Resume), "Mix_Resume"},
            {reinterpret_cast<void**>(&a.HaltChannel), "Mix_HaltChannel"},
            {reinterpret_cast<void**>(&a.Playing), "Mix_Playing"},
            {reinterpret_cast<void**>(&a.GetChunk), "Mix_GetChunk"},
        };
        for (const auto& [slot, name] : symbols) {
            *slot = ::dlsym(lib, name);
            if (!*slot) {
                failure = std::string(kMixerLibrary) + " lacks " + name;
                return nullptr;
            }
        }
        return &a;
    }();
    if (!api && error) *error = failure;
    return api;
}

const MixerApi& mix() {
    return *mixerApi(nullptr);
}

class MixerBackend : public AudioBackend {
public:
    ~MixerBackend() override {
        mix().HaltChannel(-1);
        for (auto& [path, chunk] : chunks_)
            if (chunk) mix().FreeChunk(chunk);
        mix().CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void play(const AudioSource& source, const AudioClip& clip) override {
        stop(source);
        Mix_Chunk* chunk = load(clip.path);
        if (!chunk) return;
        const int ch = mix().PlayChannelTimed(-1, chunk, source.loop ? -1 : 0, -1);
        if (ch < 0) return; // every channel busy: the sound is dropped
        const float own = std::clamp(source.volume, 0.0f, 1.0f);
        mix().Volume(ch, static_cast<int>(Audio::effectiveVolume(source) * MIX_MAX_VOLUME));
        if (paused_) mix().Pause(ch);
        playing_[source.instanceId()] = {ch, chunk, own, source.music};
    }

    void stop(const AudioSource& source) override {
        auto it = playing_.find(source.instanceId());
        if (it == playing_.end()) return;
        // The channel may have finished and been given to another sound since.
        if (mix().GetChunk(it->second.channel) == it->second.chunk && mix().Playing(it->second.channel))
            mix().HaltChannel(it->second.channel);
        playing_.erase(it);
    }

    void volumesChanged() override {
        for (const auto& [id, p] : playing_) {
            if (mix().GetChunk(p.channel) != p.chunk || !mix().Playing(p.channel)) continue;
            const float channel = Audio::volume(p.music ? AudioChannel::Music : AudioChannel::Effects);
            mix().Volume(p.channel, static_cast<int>(p.volume * channel * MIX_MAX_VOLUME));
        }
    }

    void setPaused(bool paused) override {
        paused_ = paused;
        if (paused)
            mix().Pause(-1);
        else
            mix().Resume(-1);
    }

private:
    Mix_Chunk* load(const std::string& path) {
        auto [it, fresh] = chunks_.try_emplace(path, nullptr);
        if (fresh) {
            it->second = mix().LoadWAV_RW(SDL_RWFromFile(Paths::content(path).c_str(), "rb"), 1);
            if (!it->second) Debug::LogWarning("Sound " + path + ": " + SDL_GetError());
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

// Stands in for the mixer until the first sound: the library is loaded on a worker thread from the
// start, the device is opened at the first play, so neither is on the first frame's path.
class DeferredMixer : public AudioBackend {
public:
    DeferredMixer() : preload_(std::async(std::launch::async, [] { mixerApi(nullptr); })) {}

    void play(const AudioSource& source, const AudioClip& clip) override {
        if (AudioBackend* b = backend()) b->play(source, clip);
    }
    void stop(const AudioSource& source) override {
        if (real_) real_->stop(source);
    }
    void setPaused(bool paused) override {
        paused_ = paused;
        if (real_) real_->setPaused(paused);
    }
    void volumesChanged() override {
        if (real_) real_->volumesChanged();
    }

private:
    AudioBackend* backend() {
        if (!tried_) {
            tried_ = true;
            preload_.wait();
            std::string error;
            real_ = MixerAudio::open(&error);
            if (real_)
                real_->setPaused(paused_);
            else
                Debug::Log("No sound: " + error);
        }
        return real_.get();
    }

    std::future<void> preload_;
    std::shared_ptr<AudioBackend> real_;
    bool tried_ = false;
    bool paused_ = false;
};

} // namespace
#endif

std::shared_ptr<AudioBackend> MixerAudio::openOnFirstUse() {
#if DZ_HAVE_SDL_MIXER
    return std::make_shared<DeferredMixer>();
#else
    Debug::Log("No sound: built without SDL2_mixer");
    return nullptr;
#endif
}

bool MixerAudio::loaded() {
    return ::dlopen(
#if DZ_HAVE_SDL_MIXER
               kMixerLibrary,
#else
               "libSDL2_mixer-2.0.so.0",
#endif
               RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

std::shared_ptr<AudioBackend> MixerAudio::open(std::string* error) {
#if DZ_HAVE_SDL_MIXER
    if (!mixerApi(error)) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = std::string("no audio device: ") + SDL_GetError();
        return nullptr;
    }
    if (mix().OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        if (error) *error = std::string("cannot open audio: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    mix().AllocateChannels(kChannels);
    return std::make_shared<MixerBackend>();
#else
    if (error) *error = "built without SDL2_mixer";
    return nullptr;
#endif
}

} // namespace engine
