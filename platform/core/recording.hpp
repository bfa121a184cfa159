#pragma once
// Input recording and replay. While recording, everything that reaches the engine from outside a frame
// is kept in order: each frame's duration, the input the window shell, the headless script or the bot
// feed (keys, pointer, axes, touch, mouse, controllers, window size, taps and presses), and the
// outcomes that depend on the world outside the process (each download's result on the frame it turned
// done, each simulated ad fill decision). A replay feeds the same frames and input back and substitutes
// the recorded outcomes, so a run that is deterministic for its seed plays out again frame for frame.
//
// Hooks. The places that feed input call `Recording::note(...)` (one flag test when not recording).
// Input noted while a frame is being stepped is the engine's own work (the controls kit sampling its
// devices) and is not kept; nested notes (a press that taps which presses a key) keep only the
// outermost one, through `Recording::Outer`.
//
// File: "DZREC" magic, a format version, then a zlib stream of: the header (JSON: build, content hash,
// seeds, start scene), the starting store and settings files, and the event stream (one kind byte per
// event, integers as zig-zag varints, floats as 4 raw bytes, strings length-prefixed; a run of frames
// of one duration is a single record). Frame durations of windowed recordings are whole microseconds.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace engine {

enum class RecordKind : uint8_t {
    StepRun = 1, // n frames of the current duration
    StepDt,      // the duration changes: raw double, then one frame
    StepUs,      // the duration changes: zig-zag microseconds delta, then one frame
    KeyPress,    // Input::pressKey(key)
    KeyRelease,  // Input::releaseKey(key)
    Pointer,     // Input::setPointer(x, y, down)
    Axis,        // Input::setAxis(name, value)
    Button,      // Input::setButton(name, held)
    TouchDown,   // Controls::touchDown(finger, x, y)
    TouchMove,
    TouchUp,
    MouseMove,     // Controls::mouseMove(x, y, dx, dy)
    MouseButton,   // Controls::mouseButton(button, down, x, y)
    ControlsKey,   // Controls::key(key, down)
    PadAxis,       // Controls::padAxis(pad, axis, value)
    PadButton,     // Controls::padButton(pad, button, down)
    PadRemoved,    // Controls::padRemoved(pad)
    ReleaseAll,    // Controls::releaseAll()
    ControlsSize,  // Controls::setScreenSize(w, h)
    AppSize,       // Application::setScreenSize(w, h)
    Tap,           // the window's tap routing (ads, link panel, UI) at x, y on a w x h screen
    Nav,           // the window's navigation press n on a w x h screen
    ScreenPress,   // ScreenPress::press(path, w, h)
    UiPress,       // UI::press(path)
    Download,      // a download turned done: seq, frame, status; error, body
    AdFill,        // a simulated network's fill decision: network, filled
    WindowStart,   // the window's first-frame set-up (ads wait for their Close control)
    Progress,      // the saved progress set from outside the game: unlock, level
    Fullscreen,    // the player switched full screen: on
    PlaceFocus,    // keys in use: the window put the focus ring on a w x h screen's first button
    LinkPanel,     // the link panel shown for a url (no system opener)
    InspectorEdit, // an inspector edit: object id, component index (-1: its active flag); field, text
    Count
};

struct RecordEvent {
    RecordKind kind = RecordKind::StepRun;
    int64_t i[3] = {0, 0, 0};
    float f[4] = {0, 0, 0, 0};
    std::string s;
    std::string t;
};

struct RecordingHeader {
    std::string build;   // the executable's build id
    std::string content; // hash of every file under the content folder
    uint64_t seed = 0;   // the bot's seed
    std::string startScene;
    bool windowed = false;
    std::string store;    // the store file's bytes at the start ("" when there was none)
    std::string storeWal; // its write-ahead log, when there was one
    std::string settings; // the settings file's bytes ("" when there was none)
};

// One frame of a loaded recording: the input that came before it, then its duration.
struct RecordedFrame {
    std::vector<RecordEvent> input;
    double dt = 0;
};

struct RecordingData {
    uint32_t version = 0;
    RecordingHeader header;
    std::vector<RecordedFrame> frames;
    std::vector<RecordEvent> trailing; // input after the last frame (the progress put back at exit)
    std::map<uint64_t, RecordEvent> downloads;
    std::deque<RecordEvent> adFills;
    size_t eventBytes = 0; // size of the encoded event stream
};

class Recording {
public:
    static constexpr uint32_t kVersion = 1;
    // Past this many bytes of events the recording stops (and says so once): hours of play.
    static constexpr size_t kMaxEventBytes = 64u << 20;

    enum class Mode { Off, Recording, Replaying };
    static Mode mode() { return mode_; }
    static bool recording() { return mode_ == Mode::Recording; }
    static bool replaying() { return mode_ == Mode::Replaying; }

    // Starts keeping events in memory. `microsecondFrames`: frame durations are rounded to whole
    // microseconds (the window's real clock; the frame is stepped with the rounded value).
    static void start(RecordingHeader header, bool microsecondFrames);
    // Stops recording or replaying and drops what was kept.
    static void stop();

    // Input from outside a frame. No effect unless recording, outside World::step and outermost.
    static void note(const RecordEvent& e) {
        if (mode_ == Mode::Recording && stepDepth_ == 0 && outerDepth_ == 0) append(e);
    }
    // Keeps notes made inside a call out of the recording (the outer call is the one noted).
    static RecordEvent event(RecordKind kind, std::initializer_list<int64_t> ints = {},
                             std::initializer_list<float> floats = {}, std::string s = {}) {
        RecordEvent e;
        e.kind = kind;
        std::copy(ints.begin(), ints.begin() + std::min<size_t>(ints.size(), 3), e.i);
        std::copy(floats.begin(), floats.begin() + std::min<size_t>(floats.size(), 4), e.f);
        e.s = std::move(s);
        return e;
    }
    struct Outer {
        Outer() { ++outerDepth_; }
        ~Outer() { --outerDepth_; }
        Outer(const Outer&) = delete;
        Outer& operator=(const Outer&) = delete;
    };

    // World::step: the frame's duration as recorded (or as replayed), and the frame's extent.
    struct Step {
        explicit Step(double& realDelta);
        ~Step() { --stepDepth_; }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
    };

    // Downloads: a number for each request in the order they were made; the result when it turns done.
    static uint64_t nextRequest() { return requests_++; }
    static void downloadDone(uint64_t seq, long status, const std::string& error, const std::string& body);
    // Replaying: the recorded result of request `seq` once its frame has come; false before (or when
    // the recording ended first).
    static bool recordedDownload(uint64_t seq, long& status, std::string& error, std::string& body);

    // Simulated ads: the fill decision `drawn` as recorded, or the recorded one in its place.
    static bool adFill(int network, bool drawn);

    // The file's bytes of what has been recorded so far.
    static std::string encode();
    // Reads a recording (or the recording inside a bug-report bundle). False with the reason.
    static bool decode(const std::string& bytes, RecordingData& out, std::string& why);
    // Starts substituting downloads and ad decisions from `data` (its frames are fed by the caller).
    static void startReplay(const RecordingData& data);

    static const RecordingHeader& header() { return header_; }
    static uint64_t framesRecorded() { return frames_; }
    static size_t eventBytes() { return events_.size(); }

    // The running executable's build id (its GNU build-id note, else a hash of the file).
    static std::string buildId();
    // A hash of every file's path and bytes under `dir`, in path order.
    static std::string contentHash(const std::string& dir);

    // Bug-report bundles: named parts (recording, log, store, settings, screenshot) in one file.
    static std::string encodeBundle(const std::vector<std::pair<std::string, std::string>>& parts);
    static bool decodeBundle(const std::string& bytes,
                             std::vector<std::pair<std::string, std::string>>& parts);

private:
    static void append(const RecordEvent& e);
    static void flushSteps();

    inline static Mode mode_ = Mode::Off;
    inline static int stepDepth_ = 0;
    inline static int outerDepth_ = 0;
    inline static uint64_t requests_ = 0;
    inline static RecordingHeader header_;
    inline static bool microseconds_ = false;
    inline static std::string events_;
    inline static uint64_t pendingSteps_ = 0;
    inline static double dt_ = 0;
    inline static int64_t dtUs_ = 0;
    inline static uint64_t frames_ = 0;
    inline static bool full_ = false;
    inline static std::map<uint64_t, RecordEvent> replayDownloads_;
    inline static std::deque<RecordEvent> replayAds_;
};

} // namespace engine
