#pragma once
// Sound out for the windowed game: an AudioBackend over SDL2_mixer that plays the WAV clips of the
// content folder. Each source plays on one mixer channel at a time (a new Play replaces its sound);
// the listener pause pauses every channel, including sounds started while paused. Clips are decoded
// once and kept until the back end closes.
//
// Built only when SDL2_mixer's headers are found; otherwise open() reports that and the null back end
// stays. The library (and the many it pulls in) is not linked: it is loaded on first use, and a
// missing library is reported like a missing device.
#include <memory>
#include <string>

#include "platform/audio/audio.hpp"

namespace engine {

class MixerAudio {
public:
    // Opens the audio device; null with the reason in `error` when there is none (or no SDL2_mixer).
    static std::shared_ptr<AudioBackend> open(std::string* error = nullptr);
    // A back end that has the library loaded and the device opened on a worker thread, holds the
    // sounds played meanwhile and then starts them (logging "No sound: ..." if there is no device);
    // null without SDL2_mixer. The first such back end gets the worker's device, a later one opens its
    // own. With `loadNow` false the load waits for preload() (the window calls it once its first frame
    // is on screen), and sounds are held until then. A device still opening when the back end goes is
    // waited for and closed.
    static std::shared_ptr<AudioBackend> openOnFirstUse(bool loadNow = true);
    // Starts loading the library and opening the device on a worker thread (once; later calls do
    // nothing). The worker starts SDL's audio: no other thread may start or quit an SDL subsystem
    // until the back end has the device.
    static void preload();
    // Whether the mixer library is loaded in this process.
    static bool loaded();
};

} // namespace engine
