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
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class GameObject;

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

// Where a recording that does not start with its session starts: a scene load (the old scene gone, the
// new one not yet built) at which nothing the load keeps was left but what is kept here and in the
// header's store and settings (see Recording::checkpoint).
struct RecordingStart {
    bool midSession = false;
    std::string scene;
    uint64_t frame = 0; // the clock as that frame left it
    double time = 0, unscaledTime = 0, fixedAccumulator = 0;
    float timeScale = 1;
    uint64_t nextObjectId = 0;
    uint64_t requests = 0; // downloads asked for before it
    double seconds = 0;    // recorded seconds of the session before it
    double dt = 0;         // the frame duration in force (the stream codes changes from it)
    int64_t dtUs = 0;
    std::vector<RecordEvent> prologue; // input values in force (axes, pointer, window size, ...)
    // Persistent objects made again first, in tree order (Recording::addRemaker, or addCarrier: those
    // with their state in `carried`), then the process-wide state (Recording::addStatePart): name and
    // state (JSON text).
    std::vector<std::string> remade;
    std::vector<std::pair<std::string, std::string>> carried;
    std::vector<std::pair<std::string, std::string>> parts;
};

// The state a run ended in, to tell a faithful replay from one that went another way.
struct RecordingEnd {
    bool known = false;
    uint64_t frame = 0;
    double time = 0;
    std::string scene;
    std::string fingerprint; // Recording::stateFingerprint()
};

struct RecordingHeader {
    std::string build;   // the executable's build id
    std::string content; // hash of every file under the content folder
    // With `content` empty, the folder whose hash becomes `content` when the recording is first
    // encoded: hashing the content (about 10 ms) is left out of a window's start.
    std::string contentDir;
    uint64_t seed = 0; // the bot's seed
    std::string startScene;
    bool windowed = false;
    std::string store;    // the store file's bytes at the start ("" when there was none)
    std::string storeWal; // its write-ahead log, when there was one
    std::string settings; // the settings file's bytes ("" when there was none)
    RecordingStart start;
    RecordingEnd end;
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
    static constexpr uint32_t kVersion = 2;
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

    // The file's bytes of what has been recorded so far: from the session's start, or with
    // `lastSeconds` from the latest checkpoint at least that many recorded seconds back (the start
    // when there is none).
    static std::string encode(double lastSeconds = 0);

    // Checkpoints. Called as a scene load begins, with the store and settings files' bytes as they are
    // then: when nothing else that carries state is left over the load (no persistent object, no
    // key, button, touch or mouse button held, and every guard agrees), a replay can start here.
    static void checkpoint(const std::string& scene, std::string store, std::string storeWal,
                           std::string settings);
    // A module's say on whether its state lets a checkpoint be taken now: "" yes, else why not.
    static void addCheckpointGuard(std::function<std::string()> guard);
    // A persistent object that a checkpoint may leave alive because nothing the run does depends on
    // its state and it is made again the same way: `remake` makes it (a replay that starts at the
    // checkpoint calls it first).
    static void addRemaker(const std::string& objectName, std::function<void()> remake);
    // State a checkpoint keeps beyond the store, the settings and the clock. `save` writes it (JSON
    // text) and returns "", or returns why it cannot be kept now (the load is then no checkpoint);
    // `restore` puts it back in a replay that starts at the checkpoint and returns "", or why it cannot.
    struct StateSaver {
        std::function<std::string(std::string& state)> save;
        std::function<std::string(const std::string& state)> restore;
    };
    // A persistent object that a checkpoint may leave alive because its state is saved with it: its
    // `restore` makes it again (before the numbering of objects is put back) and puts the state back.
    static void addCarrier(const std::string& objectName, StateSaver saver);
    // Process-wide state outside the scenes' objects (simulated services, class-wide counters): saved at
    // every checkpoint, put back after the carried objects are made again.
    static void addStatePart(const std::string& name, StateSaver saver);
    // The instance ids of an object and of every object under it, in tree order (saved with a carried
    // object's state).
    static std::vector<uint64_t> subtreeIds(const GameObject& root);
    // Replaying: the objects under `root`, made again, stand for those the run numbered `savedIds`
    // (inspector edits name their object by id). "" or why the trees differ.
    static std::string aliasSubtree(const GameObject& root, const std::vector<uint64_t>& savedIds);
    // The id in this replay of an object the recorded run numbered `recordedId`.
    static uint64_t replayedId(uint64_t recordedId) {
        const auto it = idAliases_.find(recordedId);
        return it == idAliases_.end() ? recordedId : it->second;
    }
    // While a replay puts a checkpoint's state back: ad draws are the engine's own, not the recording's.
    static bool restoringState() { return restoring_ > 0; }
    // With a ring, memory keeps only the input from the latest checkpoint at least `seconds` back
    // (0: the whole session, all checkpoints). With `keepWhole` the whole session's input stays (for
    // --record's file) and only the checkpoints between its start and that one are dropped.
    static void setRing(double seconds, bool keepWhole = false) {
        ring_ = seconds;
        keepWhole_ = keepWhole;
    }
    static size_t checkpointCount() { return checkpoints_.size(); }
    static double recordedSeconds() { return seconds_; }
    // A hash of the scenes' objects: names, active flags, component counts and positions, in tree
    // order.
    static std::string stateFingerprint();
    // The recorded end state against the world as it stands: "" when equal, else what differs.
    static std::string endMismatch(const RecordingEnd& end);
    // Replaying a recording that starts mid-session: makes the persistent objects again with their
    // state, puts the process-wide state, the clock, the object numbering and the input values in force
    // back as they were (before its first scene is loaded). "" or why the start cannot be restored.
    static std::string restoreStart(const RecordingStart& start, void (*apply)(const RecordEvent&));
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
    static void track(const RecordEvent& e);
    static void trim();

    struct Checkpoint {
        size_t offset = 0;   // bytes of the event stream before it
        uint64_t frames = 0; // frames recorded before it
        RecordingStart start;
        std::string store, storeWal, settings;
    };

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
    inline static double seconds_ = 0;
    inline static double ring_ = 0;
    inline static bool keepWhole_ = false;
    inline static std::vector<Checkpoint> checkpoints_;
    inline static std::vector<std::function<std::string()>> guards_;
    inline static std::map<std::string, std::function<void()>> remakers_;
    inline static std::map<std::string, StateSaver> carriers_;
    inline static std::vector<std::pair<std::string, StateSaver>> parts_;
    inline static int restoring_ = 0;
    inline static std::map<uint64_t, uint64_t> idAliases_; // recorded id -> this replay's
    // Input values in force and presses held, by what they set (see track()).
    inline static std::map<std::string, RecordEvent> levels_;
    inline static std::map<std::string, int> held_;
};

} // namespace engine
