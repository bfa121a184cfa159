// The shipped game records a run (`--record`) and plays it back headless (`--replay`): the event trace
// equal line for line, the saved progress equal, downloads answered from the recording without the
// network, and a recording from other content refused with exit status 2.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "apps/feed-server/feed_server.hpp"
#include "platform/core/recording.hpp"
#include "platform/image/texture.hpp"
#include "platform/render/virtual_display.hpp"
#include "support/run_command.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every key and value of a store file.
std::map<std::string, std::string> storeRows(const fs::path& file) {
    std::map<std::string, std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT * FROM kv", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) {
                const auto* k = sqlite3_column_text(st, 0);
                const auto* v = sqlite3_column_text(st, 1);
                rows[k ? reinterpret_cast<const char*>(k) : ""] = v ? reinterpret_cast<const char*>(v) : "";
            }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

class RecordReplay : public ::testing::Test {
protected:
    void SetUp() override {
        exe_ = std::string(DZ_BINARY_DIR) + "/apps/game/deadzone";
        if (!fs::exists(exe_)) GTEST_SKIP() << "the game is not built";
        dir_ = testing_support::makeTempFolder("dz-replay-");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A headless run with its own data and settings folders; console output of both streams.
    std::pair<int, std::string> run(const std::string& args) const {
        return testing_support::runCommand("XDG_CONFIG_HOME=" + (dir_ / "config").string() + " " + exe_ +
                                           " --headless --data-dir " + (dir_ / "data").string() + " " + args +
                                           " 2>&1");
    }
    // A run in a window on `display`, with its own data and settings folders.
    std::pair<int, std::string> runWindowed(const std::string& display, const std::string& args) const {
        return testing_support::runCommand(
            "DISPLAY=" + display +
            " SDL_VIDEODRIVER=x11 LP_NUM_THREADS=2 ASAN_OPTIONS=detect_leaks=0 "
            "XDG_CONFIG_HOME=" +
            (dir_ / "config").string() + " " + exe_ + " --data-dir " + (dir_ / "data").string() + " " + args +
            " 2>&1");
    }
    // A copy of the shipped content, its feed addresses moved to `feedBase` when given.
    fs::path copyContent(const std::string& feedBase = {}) const {
        const fs::path shipped = fs::path(DZ_SOURCE_DIR) / "content";
        const fs::path copy = dir_ / "content";
        const std::string from = "http://127.0.0.1:8765";
        for (const auto& e : fs::recursive_directory_iterator(shipped)) {
            const fs::path target = copy / fs::relative(e.path(), shipped);
            if (e.is_directory()) {
                fs::create_directories(target);
                continue;
            }
            std::string text = readAll(e.path());
            if (!feedBase.empty() && (e.path().extension() == ".xml" || e.path().extension() == ".json"))
                for (size_t at = text.find(from); at != std::string::npos;
                     at = text.find(from, at + feedBase.size()))
                    text.replace(at, from.size(), feedBase);
            std::ofstream(target, std::ios::binary) << text;
        }
        return copy;
    }
    // A feed server on loopback (in `server`) serving a copy of the shipped content whose feed addresses
    // point at it; returns that copy for --content, or an empty path with `why` when it cannot start.
    fs::path servedContent(std::unique_ptr<tools::FeedServer>& server, std::string& why) const {
        const fs::path served = dir_ / "served";
        fs::create_directories(served);
        tools::FeedServerOptions o;
        o.root = served.string();
        server = std::make_unique<tools::FeedServer>(o);
        if (!server->start(&why)) return {};
        const fs::path content = copyContent(server->baseUrl());
        fs::copy(content, served, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        return content;
    }
    // The shipped content with no feed addresses: each promotion request fails at its first poll, on
    // the same frame in every run, so neither a server on the shipped address nor the time a refused
    // connection takes can change where a run has its checkpoints.
    fs::path contentWithoutFeeds() const {
        const fs::path copy = copyContent();
        const std::string from = "\"http://127.0.0.1:8765/";
        for (const auto& e : fs::recursive_directory_iterator(copy)) {
            if (e.path().extension() != ".json") continue;
            std::string text = readAll(e.path());
            bool changed = false;
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 2)) {
                text.erase(at + 1, text.find('"', at + 1) - at - 1);
                changed = true;
            }
            if (changed) std::ofstream(e.path(), std::ios::binary) << text;
        }
        return copy;
    }
    // Replays the bug-report bundle that the run before wrote to the data folder (its recording in
    // `data`): it must end where the run ended, its trace must be the tail of the run's (a.jsonl) from
    // its checkpoint's scene load on (with what the new scene did while it was being built, such as an
    // ad shown, just before that line), and the store it leaves must be the run's (a.db).
    void replayBugReport(engine::RecordingData& data, const std::string& args = {}) const {
        fs::path bundle;
        for (const auto& e : fs::directory_iterator(dir_ / "data"))
            if (e.path().extension() == ".dzbug") bundle = e.path();
        ASSERT_FALSE(bundle.empty());
        std::string why;
        ASSERT_TRUE(engine::Recording::decode(readAll(bundle), data, why)) << why;

        const auto [rstatus, rout] =
            run(args + " --replay " + bundle.string() + " --store " + (dir_ / "b.db").string() + " --trace " +
                (dir_ / "b.jsonl").string());
        ASSERT_EQ(rstatus, 0) << rout;
        const std::string recorded = readAll(dir_ / "a.jsonl");
        const std::string replayed = readAll(dir_ / "b.jsonl");
        const size_t load = replayed.find("\"event\":\"scene_load\"");
        ASSERT_NE(load, std::string::npos) << replayed.substr(0, 400);
        const size_t loadStart =
            replayed.rfind('\n', load) == std::string::npos ? 0 : replayed.rfind('\n', load) + 1;
        const std::string loadLine = replayed.substr(loadStart, replayed.find('\n', load) + 1 - loadStart);
        const size_t at = recorded.find(loadLine);
        ASSERT_NE(at, std::string::npos) << loadLine;
        ASSERT_GE(at, loadStart);
        EXPECT_EQ(replayed, recorded.substr(at - loadStart));
        EXPECT_EQ(storeRows(dir_ / "b.db"), storeRows(dir_ / "a.db"));
    }
    std::string exe_;
    fs::path dir_;
};

// The bot plays levels 1 and 2; the replay, with no bot, repeats every scene load, spawn, shot, hit,
// death and the level ends on the same frames and leaves the same saved progress.
TEST_F(RecordReplay, BotRunReplaysToTheSameTraceAndStore) {
    const fs::path rec = dir_ / "run.dzrec";
    const std::string content = "--content " + contentWithoutFeeds().string() + " ";
    const auto [status, out] =
        run(content + "--bot --bot-levels 2 --seed 5 --fast --store " + (dir_ / "a.db").string() +
            " --trace " + (dir_ / "a.jsonl").string() + " --record " + rec.string());
    ASSERT_EQ(status, 0) << out;
    const std::string recorded = readAll(dir_ / "a.jsonl");
    ASSERT_NE(recorded.find("\"event\":\"level_end\",\"level\":2,\"result\":\"won\""), std::string::npos)
        << recorded;
    ASSERT_NE(recorded.find("\"event\":\"death\""), std::string::npos);

    const auto [rstatus, rout] = run(content + "--replay " + rec.string() + " --store " +
                                     (dir_ / "b.db").string() + " --trace " + (dir_ / "b.jsonl").string());
    ASSERT_EQ(rstatus, 0) << rout;
    EXPECT_NE(rout.find("Replayed "), std::string::npos) << rout;
    EXPECT_EQ(readAll(dir_ / "b.jsonl"), recorded);
    const auto rows = storeRows(dir_ / "a.db");
    EXPECT_EQ(rows.at("levelUnlock"), "3");
    EXPECT_EQ(storeRows(dir_ / "b.db"), rows);

    // Compact: well under a few kilobytes for this minute of play.
    EXPECT_LT(fs::file_size(rec), 8u * 1024) << "recording of " << fs::file_size(rec) << " bytes";

    // The same recording inside a bug-report bundle replays the same way.
    const fs::path bundle = dir_ / "report.dzbug";
    std::ofstream(bundle, std::ios::binary) << engine::Recording::encodeBundle(
        {{"game.log", "a log"}, {"recording", readAll(rec)}, {"screenshot.png", ""}});
    const auto [bstatus, bout] = run(content + "--replay " + bundle.string() + " --store " +
                                     (dir_ / "c.db").string() + " --trace " + (dir_ / "c.jsonl").string());
    ASSERT_EQ(bstatus, 0) << bout;
    EXPECT_EQ(readAll(dir_ / "c.jsonl"), recorded);
    EXPECT_EQ(storeRows(dir_ / "c.db"), rows);
}

// Recordings the build cannot play stop the replay at once with exit status 2 and say why.
TEST_F(RecordReplay, ForeignOrDamagedRecordingsAreRefusedWithExitStatus2) {
    const fs::path content = copyContent();
    const fs::path rec = dir_ / "run.dzrec";
    const auto [status, out] =
        run("--content " + content.string() + " --no-autoplay --fast --seconds 1 --store " +
            (dir_ / "a.db").string() + " --record " + rec.string());
    ASSERT_EQ(status, 0) << out;
    const std::string good = readAll(rec);
    std::string damaged = good;
    damaged.resize(damaged.size() / 2);
    std::ofstream(dir_ / "damaged.dzrec", std::ios::binary) << damaged;
    std::ofstream(dir_ / "text.dzrec", std::ios::binary) << "{\"not\": \"a recording\"}";
    std::ofstream(content / "settings" / "physics.json", std::ios::app) << "\n";

    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"run.dzrec", "cannot replay: it was recorded with other content"},
        {"damaged.dzrec", "a damaged recording"},
        {"text.dzrec", "not a recording"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto [rstatus, rout] =
            run("--content " + content.string() + " --replay " + (dir_ / c.file).string());
        EXPECT_EQ(rstatus, 2) << rout;
        EXPECT_NE(rout.find(c.says), std::string::npos) << rout;
        EXPECT_EQ(rout.find("Replayed "), std::string::npos) << rout;
    }
}

// The main menu fetches its promotions from a feed server on loopback; the replay, with the server
// gone, gets the same results from the recording on the same frames.
TEST_F(RecordReplay, DownloadsComeFromTheRecordingWithoutTheNetwork) {
    std::string why;
    std::unique_ptr<tools::FeedServer> server;
    const fs::path content = servedContent(server, why);
    ASSERT_FALSE(content.empty()) << why;

    const fs::path rec = dir_ / "menu.dzrec";
    const std::string common = "--content " + content.string() + " --start-scene MainMenu ";
    // Paced to the clock so the downloads arrive while the menu is up.
    const auto [status, out] =
        run(common + "--no-autoplay --seconds 3 --verbose --store " + (dir_ / "a.db").string() + " --trace " +
            (dir_ / "a.jsonl").string() + " --record " + rec.string());
    ASSERT_EQ(status, 0) << out;
    server.reset();

    engine::RecordingData data;
    ASSERT_TRUE(engine::Recording::decode(readAll(rec), data, why)) << why;
    ASSERT_FALSE(data.downloads.empty()) << out;
    bool feedArrived = false;
    for (const auto& [seq, d] : data.downloads)
        feedArrived |= d.i[2] == 200 && d.t.find("<thumbURL>") != std::string::npos;
    EXPECT_TRUE(feedArrived) << "no feed document among " << data.downloads.size() << " downloads";

    const auto [rstatus, rout] =
        run(common + "--verbose --replay " + rec.string() + " --trace " + (dir_ / "b.jsonl").string());
    ASSERT_EQ(rstatus, 0) << rout;
    EXPECT_NE(rout.find(std::to_string(data.downloads.size()) + " downloads from the recording"),
              std::string::npos)
        << rout;
    EXPECT_EQ(readAll(dir_ / "b.jsonl"), readAll(dir_ / "a.jsonl"));
    // The feed was read: the promotion starts fetching its game's picture, as in the recorded run.
    EXPECT_NE(out.find("starting thumb setting"), std::string::npos) << out;
    EXPECT_NE(rout.find("starting thumb setting"), std::string::npos) << rout;
}

// A scripted session in a window under Xvfb (real frame times, the window's input routing, test ads
// that wait for their Close control) replays headless to the same trace and store.
TEST_F(RecordReplay, WindowedSessionReplaysHeadlessToTheSameTrace) {
    std::string why;
    const auto server = testing_support::XServer::start(&why);
    if (!server) GTEST_SKIP() << why;
    const fs::path script = dir_ / "session.json";
    std::ofstream(script) << R"({"steps": [
      {"scene": "MainMenu", "after": 0.5, "press": "MainMenu/Play"},
      {"scene": "CharacterSelection", "after": 0.8, "press": "Ad/Close"},
      {"after": 0.3, "press": "Selection/Start"},
      {"scene": "LevelSelection", "after": 0.5, "press": "LevelSelection/LevelMap/Level1"},
      {"scene": "GamePlay", "after": 1.0, "key": "W"},
      {"after": 1.0, "release": "W"},
      {"after": 0.2, "key": "Space"},
      {"after": 0.2, "release": "Space"}
    ]})";
    const fs::path rec = dir_ / "window.dzrec";
    const auto [status, out] = testing_support::runCommand(
        "DISPLAY=" + server->display() +
        " SDL_VIDEODRIVER=x11 LP_NUM_THREADS=2 ASAN_OPTIONS=detect_leaks=0 " + "XDG_CONFIG_HOME=" +
        (dir_ / "config").string() + " " + exe_ + " --start-scene MainMenu --seconds 12 --data-dir " +
        (dir_ / "data").string() + " --script " + script.string() + " --store " + (dir_ / "a.db").string() +
        " --trace " + (dir_ / "a.jsonl").string() + " --record " + rec.string() + " 2>&1");
    ASSERT_EQ(status, 0) << out;
    if (out.find("No window") != std::string::npos) GTEST_SKIP() << "no window could be opened: " << out;
    const std::string recorded = readAll(dir_ / "a.jsonl");
    ASSERT_NE(recorded.find("\"scene\":\"GamePlay\""), std::string::npos) << out;

    const auto [rstatus, rout] = run("--replay " + rec.string() + " --store " + (dir_ / "b.db").string() +
                                     " --trace " + (dir_ / "b.jsonl").string());
    ASSERT_EQ(rstatus, 0) << rout;
    EXPECT_EQ(readAll(dir_ / "b.jsonl"), recorded);
    EXPECT_EQ(storeRows(dir_ / "b.db"), storeRows(dir_ / "a.db"));
}

// Three minutes of play, then a bug report: it holds only the input from the latest checkpoint (a scene
// load) a minute or more back, and its replay reaches the same end: the trace from that load on equal
// line for line, the store equal, and the recorded end state met (a replay that is not says so).
TEST_F(RecordReplay, ABugReportReplaysTheLastMinuteToTheSameEnd) {
    const auto [status, out] =
        run("--bot --start-scene GamePlay --seed 3 --fast --seconds 180 --bug-report --store " +
            (dir_ / "a.db").string() + " --trace " + (dir_ / "a.jsonl").string());
    ASSERT_NE(out.find("Bug report written"), std::string::npos) << out;
    (void)status; // the bot is still playing when the three minutes end
    engine::RecordingData data;
    ASSERT_NO_FATAL_FAILURE(replayBugReport(data));
    const engine::RecordingStart& start = data.header.start;
    ASSERT_TRUE(start.midSession) << "no checkpoint: the whole run was kept";
    EXPECT_EQ(start.scene, "GamePlay");
    EXPECT_LE(start.seconds, 120.0);
    EXPECT_GT(start.seconds, 0.0);
    EXPECT_LT(data.frames.size(), 180u * 60u);
}

// Through the main menu the ad controller lives on over every load with its rotation, its loaded ads
// and the ads it has shown (the game standing still under them): its state, the promotions' and the
// simulated ad clients' are saved with the checkpoint, so the bundle starts at a scene load a minute or
// more back and replays from there to the run's end with the run's trace and store.
TEST_F(RecordReplay, ABugReportOfASessionThroughTheMainMenuReplaysToTheSameEnd) {
    const std::string content = "--content " + contentWithoutFeeds().string() + " ";
    const auto [status, out] =
        run(content + "--bot --start-scene MainMenu --seed 3 --fast --seconds 150 --bug-report --store " +
            (dir_ / "a.db").string() + " --trace " + (dir_ / "a.jsonl").string());
    ASSERT_NE(out.find("Bug report written"), std::string::npos) << out;
    (void)status; // the bot is still playing when the time ends
    const std::string recorded = readAll(dir_ / "a.jsonl");
    ASSERT_NE(recorded.find("\"event\":\"ad_shown\""), std::string::npos) << "no ad was shown";
    engine::RecordingData data;
    ASSERT_NO_FATAL_FAILURE(replayBugReport(data, content));
    const engine::RecordingStart& start = data.header.start;
    ASSERT_TRUE(start.midSession) << "no checkpoint: the whole run was kept";
    EXPECT_LE(start.seconds, 90.0);
    EXPECT_GT(start.seconds, 0.0);
    ASSERT_EQ(start.carried.size(), 1u);
    EXPECT_EQ(start.carried[0].first, "MerrowSdk");
    // The ads shown before the checkpoint moved the rotations it carries.
    EXPECT_NE(start.carried[0].second.find("\"count\":1"), std::string::npos) << start.carried[0].second;
    // The replay shows ads after the checkpoint too, from the carried rotations.
    const std::string replayed = readAll(dir_ / "b.jsonl");
    EXPECT_NE(replayed.find("\"event\":\"ad_shown\""), std::string::npos);
}

// With the promotion feed on loopback the cross promotion carried over the checkpoint holds its chosen
// game and its finished picture request; the replay, the server gone, shows that picture when the
// rotation comes to the publisher's interstitial, and reaches the run's end.
TEST_F(RecordReplay, ABugReportCarriesTheCrossPromotionsPicture) {
    std::string why;
    std::unique_ptr<tools::FeedServer> server;
    const fs::path content = servedContent(server, why);
    ASSERT_FALSE(content.empty()) << why;
    const auto [status, out] =
        run("--content " + content.string() + " --bot --start-scene MainMenu --seed 3 --fast --seconds 150 " +
            "--bug-report --store " + (dir_ / "a.db").string() + " --trace " + (dir_ / "a.jsonl").string());
    ASSERT_NE(out.find("Bug report written"), std::string::npos) << out;
    (void)status; // the bot is still playing when the time ends
    server.reset();

    engine::RecordingData data;
    ASSERT_NO_FATAL_FAILURE(replayBugReport(data, "--content " + content.string()));
    const engine::RecordingStart& start = data.header.start;
    ASSERT_TRUE(start.midSession);
    ASSERT_EQ(start.carried.size(), 1u);
    const std::string& sdk = start.carried[0].second;
    EXPECT_NE(sdk.find("\"network\":true"), std::string::npos) << sdk.substr(0, 2000);
    EXPECT_NE(sdk.find("/feeds/pictures/"), std::string::npos) << sdk.substr(0, 2000);
    EXPECT_NE(readAll(dir_ / "b.jsonl").find("\"network\":\"CrossPromo\""), std::string::npos)
        << "no cross promotion shown after the checkpoint";
}

// An interstitial asked for just before a scene load (the pause screen's ad, then the main menu) is
// still loading at that load's checkpoint: the bundle starts there, and the saved load completes in the
// replay on its frame, so the next turn of the rotation shows that interstitial as the run did (had
// the pending load been lost, the rotation would fail over to another network).
TEST_F(RecordReplay, AnAdLoadPendingAcrossTheCheckpointCompletesInTheReplay) {
    const fs::path content = contentWithoutFeeds();
    {
        const fs::path sim = content / "settings" / "ads_sim.json";
        std::string text = readAll(sim);
        const std::string from = R"("admobInterstitial": { "delaySeconds": 1.0, "fill": 0.8)";
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, from.size(), R"("admobInterstitial": { "delaySeconds": 4.0, "fill": 1.0)");
        std::ofstream(sim, std::ios::binary) << text;
    }
    const fs::path script = dir_ / "session.json";
    std::ofstream(script) << R"({"steps": [
      {"scene": "MainMenu", "after": 2.0, "press": "MainMenu/Play"},
      {"scene": "CharacterSelection", "after": 1.0, "press": "Selection/Start"},
      {"scene": "LevelSelection", "after": 1.5, "press": "LevelSelection/LevelMap/Level1"},
      {"scene": "GamePlay", "after": 2.0, "press": "HUD/GamePlayPanel/Pause"},
      {"after": 1.5, "press": "HUD/PausePanel/MainMenu"},
      {"scene": "MainMenu", "after": 63.0, "press": "MainMenu/Play"},
      {"scene": "CharacterSelection", "after": 1.0, "press": "Selection/Start"},
      {"scene": "LevelSelection", "after": 2.0, "quit": true}
    ]})";
    const auto [status, out] =
        run("--content " + content.string() +
            " --start-scene MainMenu --fast --seconds 120 --bug-report --script " + script.string() +
            " --store " + (dir_ / "a.db").string() + " --trace " + (dir_ / "a.jsonl").string());
    ASSERT_EQ(status, 0) << out;
    ASSERT_NE(out.find("Bug report written"), std::string::npos) << out;
    const std::string recorded = readAll(dir_ / "a.jsonl");
    // The second level map's turn of its rotation: the interstitial loaded after the checkpoint.
    const size_t secondMap = recorded.rfind("\"scene\":\"LevelSelection\"");
    ASSERT_NE(secondMap, std::string::npos) << recorded;
    ASSERT_NE(
        recorded.find("\"event\":\"ad_shown\",\"network\":\"AdMob\",\"format\":\"Interstitial\"", secondMap),
        std::string::npos)
        << recorded.substr(secondMap);

    engine::RecordingData data;
    ASSERT_NO_FATAL_FAILURE(replayBugReport(data, "--content " + content.string()));
    const engine::RecordingStart& start = data.header.start;
    ASSERT_TRUE(start.midSession);
    EXPECT_EQ(start.scene, "MainMenu");
    std::string simulation;
    for (const auto& [name, state] : start.parts)
        if (name == "adSimulation") simulation = state;
    EXPECT_NE(simulation.find("\"interstitialLoad\""), std::string::npos) << simulation;
}

// A windowed session on the main menu downloads its promotions from a feed server on loopback; the
// headless replay, the server gone, gets the same results on the same frames: trace and store equal.
TEST_F(RecordReplay, WindowedSessionWithDownloadsReplaysHeadlessWithoutTheServer) {
    std::string why;
    const auto xserver = testing_support::XServer::start(&why);
    if (!xserver) GTEST_SKIP() << why;
    std::unique_ptr<tools::FeedServer> server;
    const fs::path content = servedContent(server, why);
    ASSERT_FALSE(content.empty()) << why;

    const fs::path rec = dir_ / "menu.dzrec";
    const std::string common = "--content " + content.string() + " --start-scene MainMenu ";
    const auto [status, out] = runWindowed(
        xserver->display(), common + "--seconds 4 --verbose --store " + (dir_ / "a.db").string() +
                                " --trace " + (dir_ / "a.jsonl").string() + " --record " + rec.string());
    ASSERT_EQ(status, 0) << out;
    if (out.find("No window") != std::string::npos) GTEST_SKIP() << "no window could be opened: " << out;
    server.reset();

    engine::RecordingData data;
    ASSERT_TRUE(engine::Recording::decode(readAll(rec), data, why)) << why;
    EXPECT_TRUE(data.header.windowed);
    bool feedArrived = false;
    for (const auto& [seq, d] : data.downloads)
        feedArrived |= d.i[2] == 200 && d.t.find("<thumbURL>") != std::string::npos;
    EXPECT_TRUE(feedArrived) << "no feed document among " << data.downloads.size() << " downloads";

    const auto [rstatus, rout] = run(common + "--replay " + rec.string() + " --store " +
                                     (dir_ / "b.db").string() + " --trace " + (dir_ / "b.jsonl").string());
    ASSERT_EQ(rstatus, 0) << rout;
    EXPECT_EQ(readAll(dir_ / "b.jsonl"), readAll(dir_ / "a.jsonl"));
    EXPECT_EQ(storeRows(dir_ / "b.db"), storeRows(dir_ / "a.db"));
}

// The window's read-back holds the inspector: one frame of a replay shown twice, with and without it,
// differs where the inspector's window is and nowhere else.
TEST_F(RecordReplay, TheWindowReadBackShowsTheInspector) {
    std::string why;
    const auto xserver = testing_support::XServer::start(&why);
    if (!xserver) GTEST_SKIP() << why;
    const fs::path rec = dir_ / "menu.dzrec";
    // The level map: no splash ad over it.
    const auto [status, out] = run("--start-scene LevelSelection --no-autoplay --fast --seconds 1 --store " +
                                   (dir_ / "a.db").string() + " --record " + rec.string());
    ASSERT_EQ(status, 0) << out;
    std::shared_ptr<engine::Texture> shots[2];
    for (int open = 0; open < 2; ++open) {
        const fs::path png = dir_ / ("shot" + std::to_string(open) + ".png");
        const auto [s, o] =
            runWindowed(xserver->display(), "--replay " + rec.string() + " --until-frame 50 --screenshot " +
                                                png.string() + (open ? " --inspector" : ""));
        ASSERT_EQ(s, 0) << o;
        if (o.find("No window") != std::string::npos) GTEST_SKIP() << "no window could be opened: " << o;
        shots[open] = engine::loadTextureFile(png.string(), &why);
        ASSERT_TRUE(shots[open]) << why << "\n" << o;
    }
    ASSERT_EQ(shots[0]->width, shots[1]->width);
    ASSERT_EQ(shots[0]->height, shots[1]->height);
    const int w = shots[0]->width;
    // Share of pixels that differ clearly in a box (rows from the top).
    const auto changed = [&](int x0, int y0, int x1, int y1) {
        size_t n = 0, all = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++all) {
                const size_t at = (static_cast<size_t>(y) * w + x) * 4;
                int d = 0;
                for (int c = 0; c < 3; ++c)
                    d += std::abs(int(shots[0]->rgba[at + c]) - int(shots[1]->rgba[at + c]));
                n += d > 24;
            }
        return static_cast<double>(n) / static_cast<double>(all);
    };
    EXPECT_GT(changed(560, 10, 1260, 40), 0.5) << "the inspector's title bar and tabs";
    EXPECT_GT(changed(575, 195, 1105, 480), 0.3) << "its panels over the level map's buttons";
    EXPECT_LT(changed(0, 0, 540, 720), 0.01) << "the game beside it, the same frame";
}

} // namespace
