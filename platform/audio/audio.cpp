/*
 * Holds the sound state shared by the whole process (the installed back end, two channel volumes
 * and two reasons for silence) and turns requests from sources into back-end calls. A source
 * starts by noting the time and the silence counted so far, then hands its clip to the back end.
 * Whether it is still playing is worked out later from that clock and the clip's length, without
 * asking the back end. Both reasons for silence go through one function, so the back end hears
 * only of real changes.
 */
#include "platform/audio/audio.hpp"

#include <cstring>
#include <fstream>
#include <map>

#include "platform/core/game_object.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/stand_still.hpp"
#include "platform/core/time.hpp"
#include "platform/core/trace.hpp"

namespace engine {

namespace {
// Never holds null: it starts with a null back end, and setBackend() puts in a fresh one when
// given null.
std::shared_ptr<AudioBackend>& backendSlot() {
    static std::shared_ptr<AudioBackend> b = std::make_shared<NullAudioBackend>();
    return b;
}
// Index 0 is effects, index 1 is music.
float channelVolumes[2] = {1.0f, 1.0f};
bool listenerPaused = false;
bool standingStill = false; // the game stands still under a full-screen ad
double pauseStartedAt = 0;
double totalPaused = 0; // unscaled seconds spent silent, for isPlaying

bool silentNow() {
    return listenerPaused || standingStill;
}

// Includes the pause still running: with 5 s already totalled and a pause begun at 20, the result
// at 23 is 8.
double pausedSoFar() {
    return totalPaused + (silentNow() ? Time::unscaledTime() - pauseStartedAt : 0.0);
}

// Applies a change of either reason for silence.
void setSilence(bool& reason, bool on) {
    if (reason == on) return;
    // Must be read before the reason is written. When both reasons overlap, the second to start
    // and the first to end change nothing, so the overlap is counted once.
    const bool was = silentNow();
    reason = on;
    const bool now = silentNow();
    if (was == now) return;
    if (now)
        pauseStartedAt = Time::unscaledTime();
    else
        totalPaused += Time::unscaledTime() - pauseStartedAt;
    Audio::backend().setPaused(now);
}

// Length of a PCM WAV file from its header; 0 when it is not one.
double wavLength(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    char riff[12];
    if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return 0;
    uint32_t byteRate = 0;
    // Bounds the walk to 64 chunks, so a malformed file cannot keep it going.
    for (int guard = 0; guard < 64; ++guard) {
        char hdr[8];
        if (!in.read(hdr, 8)) return 0;
        uint32_t size;
        std::memcpy(&size, hdr + 4, 4);
        if (std::memcmp(hdr, "fmt ", 4) == 0) {
            char fmt[16];
            if (size < 16 || !in.read(fmt, 16)) return 0;
            std::memcpy(&byteRate, fmt + 8, 4);
            // Skips the rest of a longer format chunk plus the pad byte after an odd size: size 18
            // skips 2, size 16 skips none.
            in.seekg(size - 16 + (size & 1), std::ios::cur);
        } else if (std::memcmp(hdr, "data", 4) == 0) {
            // Data bytes over bytes per second: 352800 / 176400 gives 2 s. The rate is still 0 if
            // no format chunk came first, and the length is then unknown.
            return byteRate ? static_cast<double>(size) / byteRate : 0;
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return 0;
}
} // namespace

std::shared_ptr<AudioClip> AudioClip::load(const std::string& path) {
    static std::map<std::string, std::shared_ptr<AudioClip>> cache;
    // Each path is read once and its clip shared. An unreadable file still yields a clip, with
    // length 0.
    auto& c = cache[path];
    if (!c) {
        c = std::make_shared<AudioClip>();
        c->path = path;
        c->length = wavLength(Paths::content(path));
    }
    return c;
}

void NullAudioBackend::play(const AudioSource& source, const AudioClip& clip) {
    events.push_back({"play", source.gameObject().path(), clip.path, Time::unscaledTime(),
                      Audio::effectiveVolume(source), paused_});
}

void NullAudioBackend::setPaused(bool paused) {
    // Repeated calls are dropped, so the log holds only real transitions.
    if (paused == paused_) return;
    paused_ = paused;
    events.push_back({paused ? "pause" : "resume", "", "", Time::unscaledTime(), 0.0f});
}

void NullAudioBackend::stop(const AudioSource& source) {
    events.push_back({"stop", source.gameObject().path(), source.clip ? source.clip->path : "",
                      Time::unscaledTime(), 0.0f});
}

size_t NullAudioBackend::playCount(const std::string& clipPath) const {
    size_t n = 0;
    for (auto& e : events)
        n += e.kind == "play" && e.clip == clipPath;
    return n;
}

size_t NullAudioBackend::heardCount(const std::string& clipPath) const {
    size_t n = 0;
    for (auto& e : events)
        n += e.kind == "play" && e.clip == clipPath && !e.paused;
    return n;
}

AudioBackend& Audio::backend() {
    return *backendSlot();
}
void Audio::setBackend(std::shared_ptr<AudioBackend> b) {
    backendSlot() = b ? b : std::make_shared<NullAudioBackend>();
}
NullAudioBackend* Audio::nullBackend() {
    return dynamic_cast<NullAudioBackend*>(backendSlot().get());
}

void Audio::setVolume(AudioChannel channel, float v) {
    float& slot = channelVolumes[channel == AudioChannel::Music ? 1 : 0];
    // Clamped before the comparison, so asking for 1.5 when the volume is already 1 notifies
    // nobody.
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    if (v == slot) return;
    slot = v;
    backend().volumesChanged();
}

float Audio::volume(AudioChannel channel) {
    return channelVolumes[channel == AudioChannel::Music ? 1 : 0];
}

float Audio::effectiveVolume(const AudioSource& source) {
    const float own = source.volume < 0.0f ? 0.0f : (source.volume > 1.0f ? 1.0f : source.volume);
    return own * volume(source.music ? AudioChannel::Music : AudioChannel::Effects);
}

void AudioListener::setPause(bool paused) {
    setSilence(listenerPaused, paused);
}

bool AudioListener::pause() {
    return listenerPaused;
}

bool AudioListener::silent() {
    return silentNow();
}

void AudioListener::followStandStill() {
    static bool done = false;
    if (done) return;
    done = true;
    StandStill::addListener([](bool still) { setSilence(standingStill, still); });
}

void AudioSource::Play() {
    if (!isActiveAndEnabled() || !clip) return;
    playing_ = true;
    startedAt_ = Time::unscaledTime();
    // Baseline for isPlaying(): silence from before this start must not count towards this play.
    pausedFor_ = pausedSoFar();
    ++playCount_;
    Trace::event("sound", "object", gameObject().name, "clip", clip->path);
    Audio::backend().play(*this, *clip);
}

void AudioSource::Stop() {
    // playing_ stays true after a clip runs out, so a later Stop() still reaches the back end
    // once.
    if (!playing_) return;
    playing_ = false;
    Audio::backend().stop(*this);
}

bool AudioSource::isPlaying() const {
    if (!playing_ || !isActiveAndEnabled() || !clip) return false;
    // A clip of unknown length counts as playing until it is stopped.
    if (loop || clip->length <= 0) return true;
    // Started at 10 with 2 s of silence counted, then asked at 16 with 5 s counted: 6 - 3 = 3 s
    // heard, so a 4 s clip is still playing.
    const double heard = Time::unscaledTime() - startedAt_ - (pausedSoFar() - pausedFor_);
    return heard < clip->length;
}

void AudioSource::Awake() {
    if (playOnAwake && enabled()) Play();
}

// Clears the playing state, so enabling the source again does not resume the sound; it needs a new
// Play().
void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::reflect(TypeBuilder<AudioSource>& t) {
    t.field("clip", &AudioSource::clip)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("loop", &AudioSource::loop)
        .field("volume", &AudioSource::volume) // 0..1
        .field("music", &AudioSource::music)
        .method("Play", &AudioSource::Play)
        .method("Stop", &AudioSource::Stop);
}

} // namespace engine
