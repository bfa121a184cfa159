// The game. Windowed when a display and the renderer are available (real clock; a --script given on the
// command line still runs); otherwise (and with --headless) the same engine runs with null render and
// audio back ends on a fixed clock, driven by an optional script of timed input (the autoplay demo when
// no script is given).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <optional>
#include <thread>
#include <unistd.h>
#include <utility>

#include "ads/mediation/ad_debug_lines.hpp"
#include "ads/mediation/merrow_sdk.hpp"
#include "ads/register.hpp"
#include "game/bot/bot.hpp"
#include "game/flow/settings.hpp"
#include "game/progress/preferences.hpp"
#include "game/register.hpp"
#include "headless_script.hpp"
#include "platform/app/inspector.hpp"
#include "platform/app/link_overlay.hpp"
#include "platform/app/screen_press.hpp"
#include "platform/app/window_runner.hpp"
#include "platform/app/window_sdl.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/recording.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/stand_still.hpp"
#include "platform/core/time.hpp"
#include "platform/core/trace.hpp"
#include "platform/core/world.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/engine.hpp"
#include "platform/input/controls.hpp"
#include "platform/physics/physics.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/application.hpp"
#include "platform/services/simulated_ads.hpp"
#include "platform/services/url_opener.hpp"
#include "platform/store/key_value_store.hpp"
#include "replay.hpp"
#include "window_module.hpp"

namespace {

constexpr int kExitBadArguments = 1;
constexpr int kExitBadContent = 2;
constexpr int kExitScriptFailed = 3;
constexpr int kExitLevelNotFinished = 4;
constexpr int kExitReplayDiverged = 5;

// Matches the exact lower-case names; on false, out is left unset, so the caller must not read it.
bool parsePlatform(const std::string& name, engine::RuntimePlatform& out) {
    if (name == "android")
        out = engine::RuntimePlatform::Android;
    else if (name == "ios")
        out = engine::RuntimePlatform::IPhonePlayer;
    else if (name == "desktop")
        out = engine::RuntimePlatform::Desktop;
    else if (name == "editor")
        out = engine::RuntimePlatform::Editor;
    else
        return false;
    return true;
}

// Plays a recording back: the recorded input before each frame, then the frame with its recorded
// duration (downloads and ad decisions come from the recording). With `untilFrame` it stops there; in a
// window the world is then shown as it stands.
int runReplay(const engine::RecordingData& data, long long untilFrame, bool headless,
              const std::string& screenshot, int width, int height) {
    engine::UrlOpener::setHeadless(true);
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    long long frames = 0;
    for (const engine::RecordedFrame& frame : data.frames) {
        // By the game's frame number, as the trace gives it (a bug report starts mid-session).
        if (untilFrame > 0 && static_cast<long long>(engine::Time::frameCount()) >= untilFrame) break;
        for (const engine::RecordEvent& e : frame.input)
            app::applyRecordedEvent(e);
        engine::World::step(frame.dt);
        ++frames;
        if (!engine::SceneManager::lastError().empty()) {
            std::cerr << "Scene load failed: " << engine::SceneManager::lastError() << "\n";
            return kExitBadContent;
        }
    }
    if (untilFrame == 0 || static_cast<long long>(engine::Time::frameCount()) < untilFrame) {
        for (const engine::RecordEvent& e : data.trailing)
            app::applyRecordedEvent(e);
        // The recording knows the state its run ended in: a replay that got elsewhere says so.
        if (const std::string diverged =
                data.header.end.known ? engine::Recording::endMismatch(data.header.end) : std::string();
            !diverged.empty()) {
            std::cerr << "The replay diverged from the recorded run: " << diverged << "\n";
            status = kExitReplayDiverged;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[160];
    std::snprintf(line, sizeof line,
                  "Replayed %lld frames in %.2f s (%.0f frames a second); %zu downloads from the recording",
                  frames, seconds, seconds > 0 ? static_cast<double>(frames) / seconds : 0.0,
                  data.downloads.size());
    engine::Debug::Log(line);
    if (!headless && untilFrame > 0) {
        engine::WindowedOptions windowed;
        windowed.freeze = true;
        windowed.maxFrames = 3;
        windowed.screenshotPath = screenshot;
        windowed.width = width;
        windowed.height = height;
        std::string error;
        if (!app::runWindowedGame(windowed, &error)) engine::Debug::Log("No window (" + error + ")");
    }
    engine::Recording::stop();
    return status;
}

// What the command line asked for.
struct CommandLine {
    bool headless = false;
    double seconds = 60;
    bool secondsGiven = false;
    double fps = 60;
    std::string script;
    std::string contentDir;
    std::string dataDir;
    std::string storePath;
    std::string platform = "desktop";
    std::string bundleId;
    std::string productName;
    std::string adRecordOut;
    std::string screenshot;
    std::string windowSize = "1280x720";
    int windowWidth = 0;
    int windowHeight = 0;
    bool strict = false;
    bool fast = false;
    bool noAutoplay = false;
    bool quiet = false;
    bool verbose = false;
    std::string tracePath;
    bool bot = false;
    int botLevels = 10;
    int botLevel = 0;
    std::string botSkill = "expert";
    uint64_t seed = 1;
    std::string startScene;
    long long maxFrames = 0;
    double clockRate = 1;
    bool touchControls = false;
    std::string recordPath;
    std::string replayPath;
    long long untilFrame = 0;
    bool bugReportAtEnd = false;
    bool inspector = false;
};

// The options of the command line, written into `c`; the return value tells whether --seconds was given.
CLI::Option* addOptions(CLI::App& cli, CommandLine& c) {
    cli.add_flag("--headless", c.headless, "Run without a window: null audio and rendering, fixed clock");
    CLI::Option* secondsOption =
        cli.add_option("--seconds", c.seconds,
                       "Seconds of run time before the game exits (headless default 60; windowed: until "
                       "the window is closed unless given)")
            ->check(CLI::Range(0.0, 86400.0));
    cli.add_option("--fps", c.fps, "Headless: frames per second of the fixed clock (default 60)")
        ->check(CLI::Range(1.0, 1000.0));
    cli.add_option("--script", c.script,
                   "Headless: JSON script of timed input and button presses by object path")
        ->check(CLI::ExistingFile);
    cli.add_flag("--no-autoplay", c.noAutoplay,
                 "Headless: without --script, run no input at all instead of the autoplay demo");
    cli.add_flag("--fast", c.fast,
                 "Headless: step frames as fast as the machine allows instead of at the pace of the clock "
                 "(tests; downloads then take longer in game time)");
    cli.add_flag("--strict", c.strict,
                 "Exit with status 3 when a script step fails (a press that a tap could not make)");
    cli.add_option("--content", c.contentDir, "Content folder (scenes, prefabs, pictures, settings)")
        ->check(CLI::ExistingDirectory);
    cli.add_option("--data-dir", c.dataDir, "Folder for the player's data (store file, log file)");
    cli.add_option("--store", c.storePath,
                   "Path of the saved-progress store file (default: in the data folder)");
    cli.add_option("--platform", c.platform,
                   "Platform to play: android, ios, desktop or editor (default desktop)");
    cli.add_option("--bundle-id", c.bundleId, "Application bundle identifier to report");
    cli.add_option("--product-name", c.productName, "Product name to report");
    cli.add_option("--ad-record", c.adRecordOut,
                   "Write the simulated ad networks' call record (JSON lines) here at exit");
    cli.add_option("--screenshot", c.screenshot,
                   "Windowed: write the last drawn frame here as a PNG at exit");
    cli.add_option("--window-size", c.windowSize, "Windowed: the window's size when it opens, WIDTHxHEIGHT");
    cli.add_flag("--bot", c.bot,
                 "Let the bot play from the level map through the levels, each to its end, with the "
                 "player's controls; prints one line per level and exits with status 4 when a level was "
                 "not finished");
    cli.add_option("--bot-levels", c.botLevels, "With --bot: stop after this many levels (default 10)")
        ->check(CLI::Range(1, 10));
    cli.add_option("--bot-level", c.botLevel,
                   "With --bot: play only this level (unlocked for the run; the saved progress is put back "
                   "at exit)")
        ->check(CLI::Range(1, 10));
    cli.add_option("--bot-skill", c.botSkill,
                   "With --bot: expert (default: sees the whole level, aims to the frame), novice (plays "
                   "like a first-time player: sees only the screen and the radar, reacts after 350 ms, "
                   "aims a few degrees off, turns at most 180 degrees a second, no slow-motion keys) or "
                   "still (stands still in the level)")
        ->check(CLI::IsMember({"expert", "novice", "still"}));
    cli.add_option("--seed", c.seed, "With --bot: seed of the bot's choices (same seed, same run)");
    cli.add_option("--start-scene", c.startScene,
                   "Start on this scene of the build list (e.g. MainMenu) instead of the first one");
    cli.add_option("--frames", c.maxFrames,
                   "End after this many frames, drawn in a window or stepped headless (start-up timing; the "
                   "log gives the first frame's time)")
        ->check(CLI::Range(1LL, 100000000LL));
    cli.add_option("--clock-rate", c.clockRate,
                   "Windowed: game seconds per real second (default 1; tests play their scripts faster)")
        ->check(CLI::Range(0.1, 16.0));
    cli.add_flag("--touch-controls", c.touchControls,
                 "Draw the on-screen joystick and fire button on a desktop too and let the mouse work them");
    cli.add_flag("--quiet", c.quiet,
                 "Do not print the debug log to the console (the log file is still written)");
    cli.add_flag("--verbose", c.verbose,
                 "Also write the debug lines (those written every frame) to the console and the log file");
    cli.add_option("--trace", c.tracePath,
                   "Write one JSON line per game event (scene load, ad, spawn, shot, damage, sound ...) to "
                   "this file; format in docs/trace.md");
    cli.add_option("--record", c.recordPath,
                   "Record the run (frame times, input, download results, ad decisions) to this file at "
                   "exit; in a window the last minute is always kept in memory for F12's bug report");
    cli.add_option("--replay", c.replayPath,
                   "Play a recording (or a bug-report bundle) back frame for frame; exit status 2 when it "
                   "comes from another build or other content")
        ->check(CLI::ExistingFile);
    cli.add_option(
           "--until-frame", c.untilFrame,
           "With --replay: stop after this frame (in a window: show it, with --screenshot to save it)")
        ->check(CLI::Range(1LL, 100000000000LL));
    cli.add_flag("--bug-report", c.bugReportAtEnd,
                 "Write a bug-report bundle (the last minute of play, the log, the store, the settings) to "
                 "the data folder when the run ends, as F12 does in a window");
    cli.add_flag("--inspector", c.inspector, "In a window: open the inspector (F2) from the first frame");
    return secondsOption;
}

// The window size and the platform name, checked; false (with the message on stderr) when refused.
bool checkArguments(CommandLine& c, engine::RuntimePlatform& kind) {
    if (std::sscanf(c.windowSize.c_str(), "%dx%d", &c.windowWidth, &c.windowHeight) != 2 ||
        c.windowWidth < 320 || c.windowHeight < 240 || c.windowWidth > 7680 || c.windowHeight > 4320) {
        std::cerr << "--window-size: expected WIDTHxHEIGHT from 320x240 to 7680x4320, got \"" << c.windowSize
                  << "\"\n";
        return false;
    }
    if (!parsePlatform(c.platform, kind)) {
        std::cerr << "--platform: expected android, ios, desktop or editor, got \"" << c.platform << "\"\n";
        return false;
    }
    return true;
}

// The engine with its folders, the log's sinks and the event trace; false when the trace cannot open.
bool startEngine(const CommandLine& c) {
    engine::HeadlessOptions options;
    options.contentDir = c.contentDir;
    options.userDataDir = c.dataDir;
    engine::Engine::initHeadless(options);
    // The debug lines stay out of the console and the file unless asked for; the file is capped either
    // way (game.log and one older game.log.1).
    const engine::LogLevel lowest = c.verbose ? engine::LogLevel::Debug : engine::LogLevel::Info;
    if (!c.quiet) engine::Debug::addSink(std::make_shared<engine::ConsoleSink>(lowest));
    auto fileSink = std::make_shared<engine::FileSink>(engine::Paths::userDataDir() + "/game.log",
                                                       engine::FileSink::kDefaultMaxBytes, lowest);
    if (fileSink->ok()) engine::Debug::addSink(fileSink);
    if (std::string why; !c.tracePath.empty() && !engine::Trace::open(c.tracePath, &why)) {
        std::cerr << "--trace: " << why << "\n";
        return false;
    }
    return true;
}

// A replay starts from the recorded store and settings, written to a scratch folder (or to --store);
// from here on downloads and ad decisions come from the recording, and no bot or script plays. False
// (with the message on stderr) when the file cannot be replayed.
bool prepareReplay(CommandLine& c, engine::RecordingData& replay, std::filesystem::path& scratch) {
    std::string why;
    if (!engine::Recording::decode(app::readFileBytes(c.replayPath), replay, why)) {
        std::cerr << "--replay " << c.replayPath << ": " << why << "\n";
        return false;
    }
    if (const std::string mismatch = app::replayMismatch(replay.header); !mismatch.empty()) {
        std::cerr << "--replay " << c.replayPath << ": cannot replay: " << mismatch << "\n";
        return false;
    }
    scratch = std::filesystem::temp_directory_path() / ("deadzone-replay-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    if (c.storePath.empty()) c.storePath = (scratch / "progress.db").string();
    std::error_code ec;
    std::filesystem::remove(c.storePath + "-wal", ec);
    std::filesystem::remove(c.storePath + "-shm", ec);
    std::filesystem::remove(c.storePath, ec);
    if (!replay.header.store.empty()) app::writeFileBytes(c.storePath, replay.header.store);
    if (!replay.header.storeWal.empty()) app::writeFileBytes(c.storePath + "-wal", replay.header.storeWal);
    const std::string settingsPath = (scratch / "settings.json").string();
    if (!replay.header.settings.empty()) app::writeFileBytes(settingsPath, replay.header.settings);
    game::GameSettings::setPath(settingsPath);
    c.startScene = replay.header.startScene;
    // From here on, downloads (those the first scene's load starts too) and ad decisions come from
    // the recording.
    engine::Recording::startReplay(replay);
    c.bot = false;
    c.noAutoplay = true;
    c.script.clear();
    return true;
}

// The store, the ad record, the network library and the recording, before anything reads them; then
// the game's identity, components and settings.
void prepareServices(const CommandLine& c, engine::RuntimePlatform kind) {
    if (!c.storePath.empty()) engine::KeyValueStore::SetDefaultPath(c.storePath);
    // The whole record is written at exit: keep far more of it than a normal run does.
    if (!c.adRecordOut.empty())
        engine::CallRecord::setDefaultCapacity(engine::CallRecord::kRecordingCapacity);
    // Recording: asked for, or always in a window (F12 writes the last minute in a bug report).
    // Without --record only the last minute (back to a checkpoint) is kept; with it, the whole session.
    const bool record = c.replayPath.empty() && (!c.recordPath.empty() || !c.headless || c.bugReportAtEnd);
    if (record) {
        engine::Recording::start(app::recordingHeader(engine::KeyValueStore::defaultPath(),
                                                      game::GameSettings::path(), c.seed, c.startScene,
                                                      !c.headless),
                                 !c.headless);
        engine::Recording::setRing(app::kBugReportSeconds, !c.recordPath.empty());
        app::installCheckpoints(engine::KeyValueStore::defaultPath(), game::GameSettings::path());
    }

    engine::Application::setPlatform(kind);
    if (!c.bundleId.empty()) engine::Application::setIdentifier(c.bundleId);
    if (!c.productName.empty()) engine::Application::setProductName(c.productName);
    game::registerComponents();
    ads::installReplayState(); // before a replay puts a checkpoint's state back, and before a recording takes
                               // one
    game::GameSettings::current(); // the player's settings (volumes, controls) before the first scene
    engine::AdClients::setFrameClock([] { return static_cast<double>(engine::Time::unscaledDeltaTime()); });
}

// The script asked for (or the autoplay demo when neither a script, --no-autoplay nor the bot is given).
bool loadScript(const CommandLine& c, app::HeadlessScript& steps) {
    std::string scriptPath = c.script;
    if (scriptPath.empty() && !c.noAutoplay && !c.bot)
        scriptPath = engine::Paths::content("scripts/autoplay.json");
    std::string error;
    if (!scriptPath.empty() && std::filesystem::exists(scriptPath) && !steps.load(scriptPath, error)) {
        std::cerr << error << "\n";
        return false;
    }
    return true;
}

// The build list, the physics settings and the first scene; false (with the message) when refused.
bool loadFirstScene(const CommandLine& c, const engine::RecordingData& replay) {
    std::string error;
    if (!engine::SceneLoader::installBuildList("build.json", error)) {
        std::cerr << error << "\n";
        return false;
    }
    if (!engine::Physics::loadSettings("settings/physics.json", error)) {
        std::cerr << error << "\n";
        return false;
    }
    if (c.touchControls) engine::Controls::settings().showOnDesktop = true;
    if (c.inspector) engine::Inspector::setOpen(true);
    // A recording that starts at a checkpoint: its clock, object numbering and input in force first.
    if (const std::string why =
            engine::Recording::restoreStart(replay.header.start, &app::applyRecordedEvent);
        !why.empty()) {
        std::cerr << "Cannot replay from its checkpoint: " << why << "\n";
        return false;
    }
    if (!(c.startScene.empty() ? engine::SceneManager::LoadSceneNow(0, &error)
                               : engine::SceneManager::LoadSceneNow(c.startScene, &error))) {
        std::cerr << "Cannot start: " << error << "\n";
        return false;
    }
    // The checkpoint's load ran at the end of a frame, and that frame ended by noting whether the game
    // was covered then (an ad the new scene shows at once keeps the next frame still).
    if (replay.header.start.midSession) engine::StandStill::endFrame();
    return true;
}

game::bot::BotOptions botOptionsOf(const CommandLine& c) {
    game::bot::BotOptions o;
    o.seed = c.seed;
    o.lastLevel = c.botLevels;
    o.skill = *game::bot::skillFromName(c.botSkill);
    o.press = engine::ScreenPress::press;
    // Escape through the window's navigation, so a recording of the run keeps it.
    o.back = [](glm::vec2 screen) {
        engine::dispatchWindowNav(static_cast<int>(engine::Window::Nav::Back), screen);
    };
    if (c.bot && c.botLevel > 0) o.firstLevel = o.lastLevel = c.botLevel;
    return o;
}

// The saved progress (unlocked level, current level) as it was, for --bot-level: that level is
// unlocked for the run and the progress put back at exit.
std::optional<std::pair<int, int>> unlockBotLevel(const CommandLine& c) {
    if (!c.bot || c.botLevel <= 0) return std::nullopt;
    game::Preferences& prefs = game::Preferences::Instance();
    std::pair<int, int> saved{prefs.LevelUnlock(), prefs.Level()};
    if (prefs.LevelUnlock() < c.botLevel) prefs.SetLevelUnlock(c.botLevel);
    engine::Recording::note(
        engine::Recording::event(engine::RecordKind::Progress, {prefs.LevelUnlock(), prefs.Level()}));
    return saved;
}

void restoreProgress(const std::pair<int, int>& saved) {
    game::Preferences& prefs = game::Preferences::Instance();
    prefs.SetLevelUnlock(saved.first);
    prefs.SetLevel(saved.second);
    engine::Recording::note(
        engine::Recording::event(engine::RecordKind::Progress, {saved.first, saved.second}));
}

// The run's players: the script (or the autoplay demo) and the bot.
struct Players {
    app::HeadlessScript steps;
    game::bot::Bot bot;
    bool botPlays = false;
};

// The game in a window; false (with the reason in `error`) when none could be opened. The first
// frame in a window: a player is looking, so store links really open and test ads wait for their Close
// control. Only a script asked for runs in the window; the autoplay demo is for headless runs. Without
// a system opener, links are recorded instead and each one is shown to the player in the link panel.
bool runInWindow(const CommandLine& c, Players& players, int& status, std::string& error) {
    engine::WindowedOptions windowed;
    windowed.seconds = c.secondsGiven ? c.seconds : 0;
    windowed.screenshotPath = c.screenshot;
    windowed.width = c.windowWidth;
    windowed.height = c.windowHeight;
    windowed.maxFrames = c.maxFrames;
    windowed.clockRate = c.clockRate;
    bool firstFrame = true;
    bool showLinks = false;
    size_t linksShown = 0;
    unsigned linkPoll = 0;
    windowed.beforeFrame = [&] {
        if (firstFrame) {
            firstFrame = false;
            engine::Recording::note(engine::Recording::event(engine::RecordKind::WindowStart));
            showLinks = !engine::desktopOpenerAvailable(engine::UrlOpener::desktopOpener());
            if (showLinks)
                engine::Debug::Log("No " + engine::UrlOpener::desktopOpener() +
                                   " on this machine: links are shown in a panel");
            engine::UrlOpener::setHeadless(showLinks);
            engine::UrlOpener::clear();
            engine::AdClients::admob();
            if (auto* sim = engine::AdClients::simulated()) sim->setAutoCloseSeconds(0);
            players.steps.setOnScreen(true);
        }
        if (players.botPlays) return players.bot.beforeFrame();
        return c.script.empty() || players.steps.runDue(engine::Time::unscaledTime());
    };
    // F11 or Alt+Enter: kept in the player's settings like the settings panel's switch.
    windowed.setFullscreen = [](bool on) {
        game::SettingsValues values = game::GameSettings::current();
        values.fullscreen = on;
        game::GameSettings::set(values);
        for (game::SettingsPanel* panel : engine::FindObjectsOfType<game::SettingsPanel>())
            panel->refresh(); // an open panel shows the new state
    };
    // Both ad views find the controller without Instance(), which would set one up: opening the
    // overlay or the inspector changes nothing in the run (and so nothing a recording would miss).
    windowed.debugLines = [] {
        const ads::MerrowSdk* sdk = engine::FindObjectOfType<ads::MerrowSdk>();
        return sdk ? ads::adDebugLines(*sdk) : std::vector<std::string>{"no ad controller in this scene yet"};
    };
    engine::Inspector::setAdLines([] {
        const ads::MerrowSdk* sdk = engine::FindObjectOfType<ads::MerrowSdk>();
        return sdk ? ads::adDebugLines(*sdk, 20) : std::vector<std::string>{};
    });
    windowed.afterFrame = [&] {
        // A few times a second is soon enough for a link the player asked for.
        if (showLinks && ++linkPoll % 8 == 0)
            if (const auto opened = engine::UrlOpener::opened(); opened.size() > linksShown) {
                linksShown = opened.size();
                engine::Recording::note(
                    engine::Recording::event(engine::RecordKind::LinkPanel, {}, {}, opened.back()));
                engine::LinkOverlay::show(opened.back());
            }
        if (engine::SceneManager::lastError().empty()) return true;
        std::cerr << "Scene load failed: " << engine::SceneManager::lastError() << "\n";
        status = kExitBadContent;
        return false;
    };
    windowed.bugReport = [](const std::string& png) {
        app::writeBugReport(engine::Paths::userDataDir(), png, engine::KeyValueStore::defaultPath(),
                            game::GameSettings::path());
    };
#ifdef __EMSCRIPTEN__
    // In the browser runWindowed does not return: the bot's summary is written when the run ends.
    windowed.onEnd = [&] {
        if (!players.botPlays) return;
        for (const auto& r : players.bot.results())
            std::cout << r.line() << "\n";
        std::cout << (players.bot.allFinished() ? "bot: all levels finished" : "bot: not all levels finished")
                  << std::endl;
    };
#endif
    return app::runWindowedGame(windowed, &error);
}

// "First frame stepped at <CLOCK_MONOTONIC seconds> s", comparable with a clock read before the spawn.
[[maybe_unused]] void logFirstFrameStepped() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    char line[96];
    std::snprintf(line, sizeof line, "First frame stepped at %.6f s",
                  static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9);
    engine::Debug::Log(line);
}

// Headless frames keep the fixed delta; unless --fast they are paced to the wall clock, so downloads
// and the simulated networks see the time a player would. The exit status. (The browser build has no
// headless loop.)
[[maybe_unused]] int runHeadless(const CommandLine& c, Players& players) {
    // The bot's run ends by itself; the time limit only guards against a level that never ends.
    const double seconds = players.botPlays && !c.secondsGiven ? 3600 : c.seconds;
    const double dt = 1.0 / c.fps;
    long long frames = std::llround(seconds * c.fps);
    if (c.maxFrames > 0) frames = std::min(frames, c.maxFrames);
    const auto start = std::chrono::steady_clock::now();
    for (long long f = 0; f < frames; ++f) {
        if (players.botPlays ? !players.bot.beforeFrame()
                             : !players.steps.runDue(engine::Time::unscaledTime()))
            break;
        if (!c.fast)
            std::this_thread::sleep_until(start +
                                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                              std::chrono::duration<double>(static_cast<double>(f) * dt)));
        engine::World::step(players.botPlays ? players.bot.frameDelta(dt) : dt);
        if (!engine::SceneManager::lastError().empty()) {
            std::cerr << "Scene load failed: " << engine::SceneManager::lastError() << "\n";
            return kExitBadContent;
        }
        // The start scene has run its Start and first Update: from here it takes input. The time stamp
        // is the window's "First frame drawn at" for a headless start (bench/start_time.py reads it).
        if (f == 0 && c.maxFrames > 0) logFirstFrameStepped();
        if (engine::Application::quitRequested()) break;
    }
    return 0;
}

// What the run leaves behind: the ad record, the bot's lines, the script's failures, the recording.
// The exit status, from the run's own.
int finishRun(const CommandLine& c, Players& players, int status) {
    if (!c.adRecordOut.empty())
        if (auto* sim = engine::AdClients::simulated(); sim && !sim->record().writeJsonLines(c.adRecordOut))
            std::cerr << "Cannot write the ad call record to " << c.adRecordOut << "\n";
    if (players.botPlays) {
        for (const auto& r : players.bot.results())
            std::cout << r.line() << "\n";
        if (status == 0 && !players.bot.allFinished()) {
            if (players.bot.results().empty() || players.bot.results().back().finished())
                std::cout << "bot: stopped before level " << (players.bot.results().size() + 1) << " ended\n";
            status = kExitLevelNotFinished;
        }
    }
    if (status == 0 && c.strict && players.steps.failures() > 0) {
        std::cerr << players.steps.failures() << " script step(s) failed\n";
        status = kExitScriptFailed;
    }
    return status;
}

void writeRecording(const CommandLine& c) {
    if (c.recordPath.empty()) return;
    if (!app::writeFileBytes(c.recordPath, engine::Recording::encode()))
        std::cerr << "Cannot write the recording to " << c.recordPath << "\n";
    else
        engine::Debug::Log("Recording written to " + c.recordPath + ": " +
                           std::to_string(engine::Recording::framesRecorded()) + " frames");
}

} // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // malloc's thresholds stay at their defaults instead of following the largest block freed: the game
    // scene's load frees blocks of megabytes, after which the heap would keep blocks of that size in
    // the middle of it, resident, for the rest of the run (1 MB off the bot run's peak).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    CLI::App cli{"The zombie action game. Without a display (or with --headless) it runs headless on a fixed "
                 "clock and prints the debug log."};
    CommandLine c;
    CLI::Option* secondsOption = addOptions(cli, c);
    CLI11_PARSE(cli, argc, argv);
    c.secondsGiven = secondsOption->count() > 0;

    engine::RuntimePlatform kind;
    if (!checkArguments(c, kind)) return kExitBadArguments;
    if (!startEngine(c)) return kExitBadArguments;
    engine::RecordingData replay;
    std::filesystem::path replayScratch;
    if (!c.replayPath.empty() && !prepareReplay(c, replay, replayScratch)) return kExitBadContent;
    prepareServices(c, kind);

    Players players{{}, game::bot::Bot(botOptionsOf(c)), c.bot};
    if (!loadScript(c, players.steps)) return kExitBadArguments;
    if (!loadFirstScene(c, replay)) return kExitBadContent;
    const std::optional<std::pair<int, int>> savedProgress = unlockBotLevel(c);

    if (!c.replayPath.empty()) {
        const int status =
            runReplay(replay, c.untilFrame, c.headless, c.screenshot, c.windowWidth, c.windowHeight);
        engine::World::reset();
        engine::Trace::close();
        std::error_code ec;
        std::filesystem::remove_all(replayScratch, ec);
        return status;
    }
    int status = 0;
#ifdef __EMSCRIPTEN__
    // The page runs the loop and runWindowed does not return; when it does, there was no window, and a
    // headless loop would hold the browser tab.
    std::string error;
    runInWindow(c, players, status, error);
    std::cerr << "No window in the browser: " << error << "\n";
    return kExitBadContent;
#else
    std::string error;
    const bool ranWindowed = !c.headless && runInWindow(c, players, status, error);
    if (!c.headless && !ranWindowed) engine::Debug::Log("No window (" + error + "): running headless.");
    if (!ranWindowed) status = runHeadless(c, players);
#endif
    status = finishRun(c, players, status);
    if (savedProgress) restoreProgress(*savedProgress);
    if (c.bugReportAtEnd)
        app::writeBugReport(engine::Paths::userDataDir(), {}, engine::KeyValueStore::defaultPath(),
                            game::GameSettings::path());
    writeRecording(c);
    engine::Recording::stop();
    engine::World::reset();
    engine::Trace::close();
    return status;
}
