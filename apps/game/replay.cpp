/*
 * Turns saved files and input into a recording's start state, and plays recorded events back into
 * the engine. The header, the scene checkpoints and the bug report all take the store, its "-wal"
 * companion and the settings through readFileBytes, so each holds what is on disk at the time of
 * the call. A replay first compares build and content through replayMismatch, then passes its
 * events one at a time to applyRecordedEvent. The bug report packs the encoded recording with the
 * same files, the log and a screenshot.
 */
#include "replay.hpp"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/progress/preferences.hpp"
#include "platform/app/inspector.hpp"
#include "platform/app/link_overlay.hpp"
#include "platform/app/screen_press.hpp"
#include "platform/app/window_runner.hpp"
#include "platform/core/log.hpp"
#include "platform/core/log_text.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/scene.hpp"
#include "platform/input/controls.hpp"
#include "platform/input/input.hpp"
#include "platform/net/web_request.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/application.hpp"
#include "platform/services/simulated_ads.hpp"
#include "platform/services/url_opener.hpp"
#include "platform/store/key_value_store.hpp"
#include "platform/ui/navigation.hpp"
#include "platform/ui/ui.hpp"

namespace app {

using engine::RecordKind;

// A missing file and an empty one both give "", so callers cannot tell them apart. That lets them
// ask for a "-wal" file that may not exist without checking first.
std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. When the open fails the stream is already in a failed state, so
// the write does nothing and the result is false.
bool writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

engine::RecordingHeader recordingHeader(const std::string& storePath, const std::string& settingsPath,
                                        uint64_t seed, const std::string& startScene, bool windowed) {
    engine::RecordingHeader h;
    h.build = engine::Recording::buildId();
    h.contentDir = engine::Paths::contentDir(); // hashed when the recording is written
    h.seed = seed;
    h.startScene = startScene;
    h.windowed = windowed;
    // The files are read during this call, so it has to run before play changes them, or the
    // replay would start from a later state than the recording did.
    h.store = readFileBytes(storePath);
    // "-wal" is the suffix SQLite gives its write-ahead log. Commits not yet moved into the main
    // file exist only there, so the store's bytes alone could miss recent progress.
    h.storeWal = readFileBytes(storePath + "-wal");
    h.settings = readFileBytes(settingsPath);
    return h;
}

std::string replayMismatch(const engine::RecordingHeader& header) {
    // The build is compared first, so the content folder is hashed only when the builds agree, and
    // a recording that differs in both reports the build alone.
    if (const std::string build = engine::Recording::buildId(); header.build != build)
        return "it was recorded by another build of the game (build " + header.build + ", this one is " +
               build + ")";
    if (const std::string content = engine::Recording::contentHash(engine::Paths::contentDir());
        header.content != content)
        return "it was recorded with other content (content hash " + header.content + ", this game's is " +
               content + ")";
    return {};
}

void applyRecordedEvent(const engine::RecordEvent& e) {
    using engine::Controls;
    using engine::Input;
    // Both values are decoded before the kind is known and mean something only in the cases that
    // use them. The slots change meaning with the kind: for Pointer i[0] is the pressed flag,
    // while for MouseButton i[0] is the button, i[1] the pressed flag and f[0], f[1] the position.
    const auto key = static_cast<engine::KeyCode>(e.i[0]);
    const glm::vec2 p{e.f[0], e.f[1]};
    switch (e.kind) {
    case RecordKind::KeyPress:
        Input::pressKey(key);
        break;
    case RecordKind::KeyRelease:
        Input::releaseKey(key);
        break;
    case RecordKind::Pointer:
        Input::setPointer(p, e.i[0] != 0);
        break;
    case RecordKind::Axis:
        Input::setAxis(e.s, e.f[0]);
        break;
    case RecordKind::Button:
        Input::setButton(e.s, e.i[0] != 0);
        break;
    case RecordKind::TouchDown:
        Controls::touchDown(static_cast<uint64_t>(e.i[0]), p);
        break;
    case RecordKind::TouchMove:
        Controls::touchMove(static_cast<uint64_t>(e.i[0]), p);
        break;
    case RecordKind::TouchUp:
        Controls::touchUp(static_cast<uint64_t>(e.i[0]), p);
        break;
    case RecordKind::MouseMove:
        Controls::mouseMove(p, {e.f[2], e.f[3]});
        break;
    case RecordKind::MouseButton:
        Controls::mouseButton(static_cast<engine::MouseButton>(e.i[0]), e.i[1] != 0, p);
        break;
    case RecordKind::ControlsKey:
        Controls::key(key, e.i[1] != 0);
        break;
    case RecordKind::PadAxis:
        Controls::padAxis(static_cast<int>(e.i[0]), static_cast<engine::PadAxis>(e.i[1]), e.f[0]);
        break;
    case RecordKind::PadButton:
        // Three integers are used here: i = {0, 2, 1} presses button 2 of pad 0, and {0, 2, 0}
        // releases it.
        Controls::padButton(static_cast<int>(e.i[0]), static_cast<engine::PadButton>(e.i[1]), e.i[2] != 0);
        break;
    case RecordKind::PadRemoved:
        Controls::padRemoved(static_cast<int>(e.i[0]));
        break;
    case RecordKind::ReleaseAll:
        Controls::releaseAll();
        break;
    case RecordKind::ControlsSize:
        Controls::setScreenSize(p);
        break;
    case RecordKind::AppSize:
        engine::Application::setScreenSize(static_cast<int>(e.i[0]), static_cast<int>(e.i[1]));
        break;
    case RecordKind::Tap:
        engine::dispatchWindowTap(p, {e.f[2], e.f[3]});
        break;
    case RecordKind::Nav:
        engine::dispatchWindowNav(static_cast<int>(e.i[0]), p);
        break;
    case RecordKind::PlaceFocus:
        engine::UiNavigation::placeFocus(p);
        break;
    case RecordKind::ScreenPress:
        engine::ScreenPress::press(e.s, p);
        break;
    case RecordKind::UiPress:
        engine::UI::press(e.s);
        break;
    case RecordKind::LinkPanel:
        engine::LinkOverlay::show(e.s);
        break;
    case RecordKind::WindowStart:
        // As the window's first frame: test ads wait for their Close control; links are never opened.
        engine::UrlOpener::clear();
        engine::AdClients::admob();
        if (auto* sim = engine::AdClients::simulated()) sim->setAutoCloseSeconds(0);
        break;
    case RecordKind::InspectorEdit: {
        std::string message;
        // The recorded id goes through replayedId instead of being used directly. Whatever
        // applyEdit puts in the message is dropped.
        engine::Inspector::applyEdit(engine::Recording::replayedId(static_cast<uint64_t>(e.i[0])),
                                     static_cast<int>(e.i[1]), e.s, e.t, message);
        break;
    }
    case RecordKind::Progress: {
        game::Preferences& prefs = game::Preferences::Instance();
        // i[0] is the unlock value and i[1] the level: {7, 3} calls SetLevelUnlock(7), then
        // SetLevel(3). Swapping the slots would still compile.
        prefs.SetLevelUnlock(static_cast<int>(e.i[0]));
        prefs.SetLevel(static_cast<int>(e.i[1]));
        break;
    }
    // A kind without a case is skipped silently, so a new RecordKind that must be replayed needs
    // its own case above.
    default:
        break;
    }
}

void installCheckpoints(const std::string& storePath, const std::string& settingsPath) {
    // The paths are captured by value because the handler outlives this call. The files themselves
    // are read at each scene load.
    engine::SceneManager::onSceneLoading([storePath, settingsPath](const std::string& scene) {
        // Leaves before the three file reads, so scene loads cost nothing extra when no recording
        // is running.
        if (!engine::Recording::recording()) return;
        engine::Recording::checkpoint(scene, readFileBytes(storePath), readFileBytes(storePath + "-wal"),
                                      readFileBytes(settingsPath));
    });
    // Only the guard is limited to one registration per process. The scene handler above is handed
    // over on every call, with that call's paths.
    static bool guarded = false;
    if (guarded) return;
    guarded = true;
    // The guard returns the reason against a checkpoint, or "" for no objection. The tests run in
    // order, so with an ad up during a download the reason given is the ad.
    engine::Recording::addCheckpointGuard([]() -> std::string {
        if (engine::LinkOverlay::showing()) return "the link panel is up";
        if (const auto* sim = engine::AdClients::simulated(); sim && sim->currentlyShowing())
            return "an ad is showing";
        if (engine::Http::inFlight() > 0) return "a download is under way";
        // A checkpoint copies the store from disk, so changes still pending in memory would be
        // absent from it.
        if (engine::KeyValueStore::Default().hasPendingChanges()) return "progress not saved yet";
        return {};
    });
}

std::string writeBugReport(const std::string& folder, const std::string& png, const std::string& storePath,
                           const std::string& settingsPath) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The finished name takes 31 characters (10 + 8 + 1 + 6 + 6) and a terminator, so 64 bytes
    // leave room to spare.
    char name[64];
    std::strftime(name, sizeof name, "bugreport-%Y%m%d-%H%M%S.dzbug", &local);
    const std::string path = (std::filesystem::path(folder) / name).string();
    // A file that cannot be read becomes an empty entry instead of stopping the report. The log is
    // looked for in the output folder, and entry names stay the same whatever the real paths are.
    const std::string bundle = engine::Recording::encodeBundle({
        {"recording", engine::Recording::encode(kBugReportSeconds)},
        {"game.log", readFileBytes(folder + "/game.log")},
        {"progress.db", readFileBytes(storePath)},
        {"progress.db-wal", readFileBytes(storePath + "-wal")},
        {"settings.json", readFileBytes(settingsPath)},
        {"screenshot.png", png},
    });
    if (!writeFileBytes(path, bundle)) {
        engine::Debug::LogError("Cannot write the bug report " + engine::escapeForLog(path));
        return {};
    }
    // The size is a whole-number division, so a bundle of 2,500 bytes is logged as 2 KiB.
    engine::Debug::Log("Bug report written to " + engine::escapeForLog(path) + " (" +
                       std::to_string(bundle.size() / 1024) + " KiB)");
    return path;
}

} // namespace app
