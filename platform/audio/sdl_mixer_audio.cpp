#include "platform/audio/sdl_mixer_audio.hpp"

#include <dlfcn.h>

#if DZ_HAVE_SDL_MIXER
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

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
#ifdef __EMSCRIPTEN__
        // The browser build links SDL2_mixer into the module: nothing to load.
        static const MixerApi linked{&::Mix_OpenAudio,   &::Mix_CloseAudio, &::Mix_AllocateChannels,
                                     &::Mix_LoadWAV_RW,  &::Mix_FreeChunk,  &::Mix_PlayChannelTimed,
                                     &::Mix_Volume,      &::Mix_Pause,      &::Mix_Resume,
                                     &::Mix_HaltChannel, &::Mix_Playing,    &::Mix_GetChunk};
        return &linked;
#endif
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

    // What a play needs of its source, so a play can also be made later (DeferredMixer).
    struct Sound {
        uint64_t source;
        std::string clip;
        bool loop;
        float volume;    // the source's own, 0..1
        float effective; // times its channel's
        bool music;
    };
    static Sound soundOf(const AudioSource& source, const AudioClip& clip) {
        return {source.instanceId(),
                clip.path,
                source.loop,
                std::clamp(source.volume, 0.0f, 1.0f),
                Audio::effectiveVolume(source),
                source.music};
    }

    void play(const AudioSource& source, const AudioClip& clip) override { start(soundOf(source, clip)); }

    void start(const Sound& sound) {
        stop(sound.source);
        Mix_Chunk* chunk = load(sound.clip);
        if (!chunk) return;
        const int ch = mix().PlayChannelTimed(-1, chunk, sound.loop ? -1 : 0, -1);
        if (ch < 0) return; // every channel busy: the sound is dropped
        mix().Volume(ch, static_cast<int>(sound.effective * MIX_MAX_VOLUME));
        if (paused_) mix().Pause(ch);
        playing_[sound.source] = {ch, chunk, sound.volume, sound.music};
    }

    void stop(const AudioSource& source) override { stop(source.instanceId()); }

    void stop(uint64_t source) {
        auto it = playing_.find(source);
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

// The library's load and the device's opening on a worker thread (MixerAudio::preload); not valid
// before it started.
std::shared_future<void>& mixerLoading() {
    static std::shared_future<void> f;
    return f;
}

// What the worker opened, for the first back end that asks once it is done (then empty).
struct Opened {
    std::shared_ptr<MixerBackend> backend;
    std::string error;
    bool taken = false;
};
Opened& opened() {
    static Opened o;
    return o;
}

// Stands in for the mixer until the library is loaded and the device open: both happen on a worker
// thread (from the start, or from MixerAudio::preload), so neither the first frame nor a later one
// waits for them. Sounds played meanwhile are held and start once it is there (checked at every call;
// the window's frame loop sets the pause every frame); then every call goes straight to the mixer.
class DeferredMixer : public AudioBackend {
public:
    explicit DeferredMixer(bool loadNow) {
        if (loadNow) MixerAudio::preload();
    }
    // A device the worker is still opening is closed here, before the caller quits SDL.
    ~DeferredMixer() override {
        if (real_ || failed_ || !mixerLoading().valid()) return;
        mixerLoading().wait();
        if (!opened().taken) {
            opened().taken = true;
            opened().backend.reset();
        }
    }

    void play(const AudioSource& source, const AudioClip& clip) override {
        if (MixerBackend* b = backend()) return b->play(source, clip);
        if (failed_) return;
        stopHeld(source.instanceId());
        held_.push_back(MixerBackend::soundOf(source, clip));
    }
    void stop(const AudioSource& source) override {
        if (MixerBackend* b = backend()) return b->stop(source);
        stopHeld(source.instanceId());
    }
    void setPaused(bool paused) override {
        paused_ = paused;
        if (MixerBackend* b = backend()) b->setPaused(paused);
    }
    void volumesChanged() override {
        if (MixerBackend* b = backend()) b->volumesChanged();
    }

private:
    // The mixer once the library is loaded and the device open; null before (or when it failed).
    MixerBackend* backend() {
        if (real_ || failed_) return real_.get();
        const std::shared_future<void>& loading = mixerLoading();
        if (!loading.valid() || loading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return nullptr;
        std::string error;
        if (Opened& o = opened(); !o.taken) { // the worker's device
            o.taken = true;
            real_ = std::move(o.backend);
            error = std::move(o.error);
        } else { // taken by an earlier back end: this one opens its own
            real_ = std::static_pointer_cast<MixerBackend>(MixerAudio::open(&error));
        }
        if (!real_) {
            failed_ = true;
            held_.clear();
            Debug::Log("No sound: " + error);
            return nullptr;
        }
        real_->setPaused(paused_);
        for (const auto& sound : held_)
            real_->start(sound);
        held_.clear();
        return real_.get();
    }
    void stopHeld(uint64_t source) {
        std::erase_if(held_, [source](const MixerBackend::Sound& s) { return s.source == source; });
    }

    std::shared_ptr<MixerBackend> real_;
    std::vector<MixerBackend::Sound> held_;
    bool failed_ = false;
    bool paused_ = false;
};

} // namespace
#endif

void MixerAudio::preload() {
#if DZ_HAVE_SDL_MIXER
    if (!mixerLoading().valid())
        mixerLoading() = std::async(std::launch::async, [] {
            Opened& o = opened();
            o.backend = std::static_pointer_cast<MixerBackend>(MixerAudio::open(&o.error));
            SDL_TLSCleanup(); // SDL's per-thread error text of this thread, which SDL did not start
        });
#endif
}

std::shared_ptr<AudioBackend> MixerAudio::openOnFirstUse(bool loadNow) {
#if DZ_HAVE_SDL_MIXER
    return std::make_shared<DeferredMixer>(loadNow);
#else
    (void)loadNow;
    Debug::Log("No sound: built without SDL2_mixer");
    return nullptr;
#endif
}

bool MixerAudio::loaded() {
#ifdef __EMSCRIPTEN__
    return DZ_HAVE_SDL_MIXER != 0;
#endif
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
