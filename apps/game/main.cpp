// The game. Windowed when a display and the renderer are available (real clock; a --script given on the
// command line still runs); otherwise (and with --headless) the same engine runs with null render and
// audio back ends on a fixed clock, driven by an optional script of timed input (the autoplay demo when
// no script is given).
#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>

#include "ads/mediation/ad_debug_lines.hpp"
#include "ads/mediation/merrow_sdk.hpp"
#include "game/bot/bot.hpp"
#include "game/flow/settings.hpp"
#include "game/progress/preferences.hpp"
#include "game/register.hpp"
#include "headless_script.hpp"
#include "platform/app/link_overlay.hpp"
#include "platform/app/window_runner.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/scene.hpp"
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

namespace {

constexpr int kExitBadArguments = 1;
constexpr int kExitBadContent = 2;
constexpr int kExitScriptFailed = 3;
constexpr int kExitLevelNotFinished = 4;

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

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"The zombie action game. Without a display (or with --headless) it runs headless on a fixed "
                 "clock and prints the debug log."};
    bool headless = false;
    double seconds = 60;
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
    bool touchControls = false;
    cli.add_flag("--headless", headless, "Run without a window: null audio and rendering, fixed clock");
    CLI::Option* secondsOption =
        cli.add_option("--seconds", seconds,
                       "Seconds of run time before the game exits (headless default 60; windowed: until "
                       "the window is closed unless given)")
            ->check(CLI::Range(0.0, 86400.0));
    cli.add_option("--fps", fps, "Headless: frames per second of the fixed clock (default 60)")
        ->check(CLI::Range(1.0, 1000.0));
    cli.add_option("--script", script,
                   "Headless: JSON script of timed input and button presses by object path")
        ->check(CLI::ExistingFile);
    cli.add_flag("--no-autoplay", noAutoplay,
                 "Headless: without --script, run no input at all instead of the autoplay demo");
    cli.add_flag("--fast", fast,
                 "Headless: step frames as fast as the machine allows instead of at the pace of the clock "
                 "(tests; downloads then take longer in game time)");
    cli.add_flag("--strict", strict,
                 "Exit with status 3 when a script step fails (a press that a tap could not make)");
    cli.add_option("--content", contentDir, "Content folder (scenes, prefabs, pictures, settings)")
        ->check(CLI::ExistingDirectory);
    cli.add_option("--data-dir", dataDir, "Folder for the player's data (store file, log file)");
    cli.add_option("--store", storePath,
                   "Path of the saved-progress store file (default: in the data folder)");
    cli.add_option("--platform", platform,
                   "Platform to play: android, ios, desktop or editor (default desktop)");
    cli.add_option("--bundle-id", bundleId, "Application bundle identifier to report");
    cli.add_option("--product-name", productName, "Product name to report");
    cli.add_option("--ad-record", adRecordOut,
                   "Write the simulated ad networks' call record (JSON lines) here at exit");
    cli.add_option("--screenshot", screenshot, "Windowed: write the last drawn frame here as a PNG at exit");
    cli.add_option("--window-size", windowSize, "Windowed: the window's size when it opens, WIDTHxHEIGHT");
    cli.add_flag("--bot", bot,
                 "Let the bot play from the level map through the levels, each to its end, with the "
                 "player's controls; prints one line per level and exits with status 4 when a level was "
                 "not finished");
    cli.add_option("--bot-levels", botLevels, "With --bot: stop after this many levels (default 10)")
        ->check(CLI::Range(1, 10));
    cli.add_option("--bot-level", botLevel,
                   "With --bot: play only this level (unlocked for the run; the saved progress is put back "
                   "at exit)")
        ->check(CLI::Range(1, 10));
    cli.add_option("--bot-skill", botSkill,
                   "With --bot: expert (default: sees the whole level, aims to the frame), novice (plays "
                   "like a first-time player: sees only the screen and the radar, reacts after 350 ms, "
                   "aims a few degrees off, turns at most 180 degrees a second, no slow-motion keys) or "
                   "still (stands still in the level)")
        ->check(CLI::IsMember({"expert", "novice", "still"}));
    cli.add_option("--seed", seed, "With --bot: seed of the bot's choices (same seed, same run)");
    cli.add_option("--start-scene", startScene,
                   "Start on this scene of the build list (e.g. MainMenu) instead of the first one");
    cli.add_option("--frames", maxFrames,
                   "Windowed: end after this many drawn frames (start-up timing; the log gives the first "
                   "frame's time)")
        ->check(CLI::Range(1LL, 100000000LL));
    cli.add_flag("--touch-controls", touchControls,
                 "Draw the on-screen joystick and fire button on a desktop too and let the mouse work them");
    cli.add_flag("--quiet", quiet,
                 "Do not print the debug log to the console (the log file is still written)");
    cli.add_flag("--verbose", verbose,
                 "Also write the debug lines (those written every frame) to the console and the log file");
    cli.add_option("--trace", tracePath,
                   "Write one JSON line per game event (scene load, ad, spawn, shot, damage, sound ...) to "
                   "this file; format in docs/trace.md");
    CLI11_PARSE(cli, argc, argv);

    int windowWidth = 0, windowHeight = 0;
    if (std::sscanf(windowSize.c_str(), "%dx%d", &windowWidth, &windowHeight) != 2 || windowWidth < 320 ||
        windowHeight < 240 || windowWidth > 7680 || windowHeight > 4320) {
        std::cerr << "--window-size: expected WIDTHxHEIGHT from 320x240 to 7680x4320, got \"" << windowSize
                  << "\"\n";
        return kExitBadArguments;
    }

    engine::RuntimePlatform kind;
    if (!parsePlatform(platform, kind)) {
        std::cerr << "--platform: expected android, ios, desktop or editor, got \"" << platform << "\"\n";
        return kExitBadArguments;
    }

    engine::HeadlessOptions options;
    options.contentDir = contentDir;
    options.userDataDir = dataDir;
    engine::Engine::initHeadless(options);
    // The debug lines stay out of the console and the file unless asked for; the file is capped either
    // way (game.log and one older game.log.1).
    const engine::LogLevel lowest = verbose ? engine::LogLevel::Debug : engine::LogLevel::Info;
    if (!quiet) engine::Debug::addSink(std::make_shared<engine::ConsoleSink>(lowest));
    auto fileSink = std::make_shared<engine::FileSink>(engine::Paths::userDataDir() + "/game.log",
                                                       engine::FileSink::kDefaultMaxBytes, lowest);
    if (fileSink->ok()) engine::Debug::addSink(fileSink);
    if (std::string why; !tracePath.empty() && !engine::Trace::open(tracePath, &why)) {
        std::cerr << "--trace: " << why << "\n";
        return kExitBadArguments;
    }
    if (!storePath.empty()) engine::KeyValueStore::SetDefaultPath(storePath);

    engine::Application::setPlatform(kind);
    if (!bundleId.empty()) engine::Application::setIdentifier(bundleId);
    if (!productName.empty()) engine::Application::setProductName(productName);
    game::registerComponents();
    game::GameSettings::current(); // the player's settings (volumes, controls) before the first scene
    engine::AdClients::setFrameClock([] { return static_cast<double>(engine::Time::unscaledDeltaTime()); });

    app::HeadlessScript steps;
    std::string error;
    std::string scriptPath = script;
    if (scriptPath.empty() && !noAutoplay && !bot)
        scriptPath = engine::Paths::content("scripts/autoplay.json");
    if (!scriptPath.empty() && std::filesystem::exists(scriptPath) && !steps.load(scriptPath, error)) {
        std::cerr << error << "\n";
        return kExitBadArguments;
    }

    if (!engine::SceneLoader::installBuildList("build.json", error)) {
        std::cerr << error << "\n";
        return kExitBadContent;
    }
    if (!engine::Physics::loadSettings("settings/physics.json", error)) {
        std::cerr << error << "\n";
        return kExitBadContent;
    }
    if (touchControls) engine::Controls::settings().showOnDesktop = true;
    if (!(startScene.empty() ? engine::SceneManager::LoadSceneNow(0, &error)
                             : engine::SceneManager::LoadSceneNow(startScene, &error))) {
        std::cerr << "Cannot start: " << error << "\n";
        return kExitBadContent;
    }

    game::bot::BotOptions botOptions;
    botOptions.seed = seed;
    botOptions.lastLevel = botLevels;
    botOptions.skill = *game::bot::skillFromName(botSkill);
    // One level alone: unlocked for the run, the saved progress put back at exit.
    std::optional<std::pair<int, int>> savedProgress;
    if (bot && botLevel > 0) {
        game::Preferences& prefs = game::Preferences::Instance();
        savedProgress = std::make_pair(prefs.LevelUnlock(), prefs.Level());
        if (prefs.LevelUnlock() < botLevel) prefs.SetLevelUnlock(botLevel);
        botOptions.firstLevel = botOptions.lastLevel = botLevel;
    }
    game::bot::Bot player(botOptions);
    // The bot's run ends by itself; the time limit only guards against a level that never ends.
    if (bot && secondsOption->count() == 0) seconds = 3600;

    int status = 0;
    bool ranWindowed = false;
    if (!headless) {
        engine::WindowedOptions windowed;
        windowed.seconds = secondsOption->count() > 0 ? seconds : 0;
        windowed.screenshotPath = screenshot;
        windowed.width = windowWidth;
        windowed.height = windowHeight;
        windowed.maxFrames = maxFrames;
        // The first frame in a window: a player is looking, so store links really open and test ads
        // wait for their Close control. Only a script asked for runs in the window; the autoplay demo is
        // for headless runs.
        // Without a system opener, links are recorded instead and each one is shown to the player in
        // the link panel.
        bool firstFrame = true;
        bool showLinks = false;
        size_t linksShown = 0;
        unsigned linkPoll = 0;
        windowed.beforeFrame = [&] {
            if (firstFrame) {
                firstFrame = false;
                showLinks = !engine::desktopOpenerAvailable(engine::UrlOpener::desktopOpener());
                if (showLinks)
                    engine::Debug::Log("No " + engine::UrlOpener::desktopOpener() +
                                       " on this machine: links are shown in a panel");
                engine::UrlOpener::setHeadless(showLinks);
                engine::UrlOpener::clear();
                engine::AdClients::admob();
                if (auto* sim = engine::AdClients::simulated()) sim->setAutoCloseSeconds(0);
                steps.setOnScreen(true);
            }
            if (bot) return player.beforeFrame();
            return script.empty() || steps.runDue(engine::Time::unscaledTime());
        };
        // F11 or Alt+Enter: kept in the player's settings like the settings panel's switch.
        windowed.setFullscreen = [](bool on) {
            game::SettingsValues values = game::GameSettings::current();
            values.fullscreen = on;
            game::GameSettings::set(values);
            for (game::SettingsPanel* panel : engine::FindObjectsOfType<game::SettingsPanel>())
                panel->refresh(); // an open panel shows the new state
        };
        windowed.debugLines = [] {
            const ads::MerrowSdk* sdk = ads::MerrowSdk::Instance();
            return sdk ? ads::adDebugLines(*sdk)
                       : std::vector<std::string>{"no ad controller in this scene yet"};
        };
        windowed.afterFrame = [&] {
            // A few times a second is soon enough for a link the player asked for.
            if (showLinks && ++linkPoll % 8 == 0)
                if (const auto opened = engine::UrlOpener::opened(); opened.size() > linksShown) {
                    linksShown = opened.size();
                    engine::LinkOverlay::show(opened.back());
                }
            if (engine::SceneManager::lastError().empty()) return true;
            std::cerr << "Scene load failed: " << engine::SceneManager::lastError() << "\n";
            status = kExitBadContent;
            return false;
        };
#ifdef __EMSCRIPTEN__
        // In the browser runWindowed does not return: the bot's summary is written when the run ends.
        windowed.onEnd = [&] {
            if (!bot) return;
            for (const auto& r : player.results())
                std::cout << r.line() << "\n";
            std::cout << (player.allFinished() ? "bot: all levels finished" : "bot: not all levels finished")
                      << std::endl;
        };
#endif
        ranWindowed = engine::runWindowed(windowed, &error);
#ifdef __EMSCRIPTEN__
        // No headless loop in a browser tab: it would hold the page.
        std::cerr << "No window in the browser: " << error << "\n";
        return kExitBadContent;
#endif
        if (!ranWindowed) engine::Debug::Log("No window (" + error + "): running headless.");
    }

    const double dt = 1.0 / fps;
    const long long frames = ranWindowed ? 0 : static_cast<long long>(std::llround(seconds * fps));
    // Headless frames keep the fixed delta; unless --fast they are paced to the wall clock, so
    // downloads and the simulated networks see the time a player would.
    const auto start = std::chrono::steady_clock::now();
    for (long long f = 0; f < frames; ++f) {
        if (bot ? !player.beforeFrame() : !steps.runDue(engine::Time::unscaledTime())) break;
        if (!fast)
            std::this_thread::sleep_until(start +
                                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                              std::chrono::duration<double>(static_cast<double>(f) * dt)));
        engine::World::step(bot ? player.frameDelta(dt) : dt);
        if (!engine::SceneManager::lastError().empty()) {
            std::cerr << "Scene load failed: " << engine::SceneManager::lastError() << "\n";
            status = kExitBadContent;
            break;
        }
        if (engine::Application::quitRequested()) break;
    }
    if (!adRecordOut.empty())
        if (auto* sim = engine::AdClients::simulated(); sim && !sim->record().writeJsonLines(adRecordOut))
            std::cerr << "Cannot write the ad call record to " << adRecordOut << "\n";
    if (bot) {
        for (const auto& r : player.results())
            std::cout << r.line() << "\n";
        if (status == 0 && !player.allFinished()) {
            if (player.results().empty() || player.results().back().finished())
                std::cout << "bot: stopped before level " << (player.results().size() + 1) << " ended\n";
            status = kExitLevelNotFinished;
        }
    }
    if (status == 0 && strict && steps.failures() > 0) {
        std::cerr << steps.failures() << " script step(s) failed\n";
        status = kExitScriptFailed;
    }
    if (savedProgress) {
        game::Preferences& prefs = game::Preferences::Instance();
        prefs.SetLevelUnlock(savedProgress->first);
        prefs.SetLevel(savedProgress->second);
    }
    engine::World::reset();
    engine::Trace::close();
    return status;
}
