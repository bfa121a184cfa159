// The recording's file format: what goes in comes out frame for frame, input outside a frame only, the
// outer call of nested ones, window frame times rounded to whole microseconds, and damaged files refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/game_object.hpp"
#include "platform/core/recording.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "support/engine_fixture.hpp"
#include "support/temp_folder.hpp"

namespace engine {
namespace {

class RecordingTest : public testing_support::EngineTest {
protected:
    void TearDown() override {
        Recording::stop();
        Recording::setRing(0);
        EngineTest::TearDown();
    }
};

RecordingData roundTrip() {
    RecordingData data;
    std::string why;
    EXPECT_TRUE(Recording::decode(Recording::encode(), data, why)) << why;
    return data;
}

TEST_F(RecordingTest, EventsComeBackOnTheirFramesWithTheirValues) {
    RecordingHeader h;
    h.build = "b1";
    h.content = "c1";
    h.seed = 42;
    h.store = std::string("SQLite\0store", 12);
    h.settings = "{}";
    Recording::start(h, false);
    const RecordEvent events[] = {
        Recording::event(RecordKind::KeyPress, {7}),
        Recording::event(RecordKind::Axis, {}, {-0.25f}, "Horizontal"),
        Recording::event(RecordKind::MouseMove, {}, {1.5f, 2.5f, -3.0f, 4.0f}),
        Recording::event(RecordKind::PadButton, {3, 8, 1}),
        Recording::event(RecordKind::TouchDown, {-2}, {100, 200}),
        Recording::event(RecordKind::ScreenPress, {}, {1280, 720}, "MainMenu/Play"),
        Recording::event(RecordKind::InspectorEdit, {1234567, -1}, {}, "speed"),
    };
    World::step(1.0 / 60); // frame 1: nothing before it
    for (const RecordEvent& e : events)
        Recording::note(e); // all before frame 2
    for (int k = 0; k < 5; ++k)
        World::step(1.0 / 60);
    World::step(0.02);                                               // a frame of another length
    Recording::note(Recording::event(RecordKind::Progress, {3, 2})); // after the last frame
    Recording::downloadDone(0, 200, "", "<feed/>");
    Recording::adFill(2, true);

    const RecordingData d = roundTrip();
    EXPECT_EQ(d.header.build, "b1");
    EXPECT_EQ(d.header.content, "c1");
    EXPECT_EQ(d.header.seed, 42u);
    EXPECT_EQ(d.header.store, h.store);
    EXPECT_EQ(d.header.settings, "{}");
    ASSERT_EQ(d.frames.size(), 7u);
    EXPECT_TRUE(d.frames[0].input.empty());
    ASSERT_EQ(d.frames[1].input.size(), std::size(events));
    for (size_t k = 0; k < std::size(events); ++k) {
        SCOPED_TRACE(k);
        const RecordEvent& a = events[k];
        const RecordEvent& b = d.frames[1].input[k];
        EXPECT_EQ(a.kind, b.kind);
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(a.i[n], b.i[n]);
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(a.f[n], b.f[n]);
        EXPECT_EQ(a.s, b.s);
    }
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(d.frames[k].dt, 1.0 / 60) << k;
    EXPECT_EQ(d.frames[6].dt, 0.02);
    ASSERT_EQ(d.trailing.size(), 1u);
    EXPECT_EQ(d.trailing[0].i[0], 3);
    ASSERT_EQ(d.downloads.count(0), 1u);
    EXPECT_EQ(d.downloads.at(0).i[1], 7); // completed on frame 7
    EXPECT_EQ(d.downloads.at(0).t, "<feed/>");
    ASSERT_EQ(d.adFills.size(), 1u);
    EXPECT_EQ(d.adFills[0].i[0], 2);
}

TEST_F(RecordingTest, OnlyInputFromOutsideAFrameAndOnlyTheOuterCallIsKept) {
    Recording::start({}, false);
    const World::HookId hook = World::addHook(World::Hook::FrameStart, [] {
        Recording::note(Recording::event(RecordKind::KeyPress, {1})); // inside a frame
    });
    {
        const Recording::Outer outer;
        Recording::note(Recording::event(RecordKind::KeyPress, {2})); // nested in a recorded call
    }
    Recording::note(Recording::event(RecordKind::KeyPress, {3}));
    World::step(1.0 / 60);
    World::removeHook(hook);
    const RecordingData d = roundTrip();
    ASSERT_EQ(d.frames.size(), 1u);
    ASSERT_EQ(d.frames[0].input.size(), 1u);
    EXPECT_EQ(d.frames[0].input[0].i[0], 3);
}

TEST_F(RecordingTest, WindowFrameTimesAreSteppedAndKeptInWholeMicroseconds) {
    Recording::start({}, true);
    const double deltas[] = {0.0166671234, 0.0166671234, 0.0171, 0.0049999};
    for (double dt : deltas)
        World::step(dt);
    const RecordingData d = roundTrip();
    ASSERT_EQ(d.frames.size(), std::size(deltas));
    double stepped = 0, replayed = 0;
    for (size_t k = 0; k < std::size(deltas); ++k) {
        stepped += static_cast<double>(std::llround(deltas[k] * 1e6)) * 1e-6;
        replayed += d.frames[k].dt;
    }
    EXPECT_EQ(replayed, stepped);
    EXPECT_EQ(Time::unscaledTime(), stepped); // the live run stepped the rounded values
}

// A window's recording names its content folder and hashes it only when it is written: the file
// carries the folder's hash as it is then, and a hash given outright is kept as it is.
TEST_F(RecordingTest, TheContentFolderIsHashedWhenTheRecordingIsWritten) {
    const std::filesystem::path dir = testing_support::makeTempFolder("dz-recording-content-");
    std::filesystem::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes" / "a.json") << "{\"objects\": []}";
    std::ofstream(dir / "b.txt") << "b";
    RecordingHeader h;
    h.contentDir = dir.string();
    Recording::start(h, false);
    World::step(1.0 / 60);
    const std::string hash = Recording::contentHash(dir.string());
    EXPECT_EQ(hash.size(), 16u);
    EXPECT_EQ(roundTrip().header.content, hash);
    EXPECT_EQ(roundTrip().header.content, hash); // the second writing too

    std::ofstream(dir / "b.txt") << "changed";
    EXPECT_NE(Recording::contentHash(dir.string()), hash);
    h.content = "given";
    Recording::start(h, false);
    EXPECT_EQ(roundTrip().header.content, "given");
    std::filesystem::remove_all(dir);
}

TEST_F(RecordingTest, DamagedOrForeignFilesAreRefusedWithTheReason) {
    Recording::start({}, false);
    World::step(1.0 / 60);
    Recording::note(Recording::event(RecordKind::UiPress, {}, {}, "A/B"));
    const std::string good = Recording::encode();
    std::string otherVersion = good;
    otherVersion[5] = 9;
    const struct {
        std::string bytes;
        const char* says;
    } cases[] = {
        {"", "not a recording"},
        {"{\"frames\": []}", "not a recording"},
        {good.substr(0, good.size() - 4), "damaged"},
        {otherVersion, "format version 9"},
        {Recording::encodeBundle({{"game.log", "x"}}), "without a recording"},
    };
    for (const auto& c : cases) {
        RecordingData d;
        std::string why;
        EXPECT_FALSE(Recording::decode(c.bytes, d, why));
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
    RecordingData d;
    std::string why;
    EXPECT_TRUE(Recording::decode(Recording::encodeBundle({{"recording", good}}), d, why)) << why;
    EXPECT_EQ(d.frames.size(), 1u);
}

// Scene loads are checkpoints when nothing that carries state is left over them; a ring keeps the input
// from the latest checkpoint a minute back, and the file written from it starts there: the clock, the
// store and the input values in force as they were.
TEST_F(RecordingTest, TheRingKeepsTheLastMinuteFromACheckpoint) {
    SceneManager::registerScene("RingScene", [](Scene&, std::string&) { return true; });
    static std::string guardSays; // guards stay for the process
    static const bool guarded = (Recording::addCheckpointGuard([] { return guardSays; }), true);
    (void)guarded;
    SceneManager::onSceneLoading([](const std::string& scene) {
        Recording::checkpoint(scene, "store at " + std::to_string(std::lround(Time::unscaledTime())), "",
                              "{}");
    });
    RecordingHeader h;
    h.store = "store at 0";
    Recording::start(h, false);
    Recording::setRing(60);
    const auto playUntil = [](double seconds) {
        while (Time::unscaledTime() < seconds - 1e-9)
            World::step(0.05);
    };
    const auto load = [] {
        SceneManager::LoadScene("RingScene");
        World::step(0.05);
    };
    Recording::note(Recording::event(RecordKind::Axis, {}, {0.5f}, "Vertical")); // in force from here on
    playUntil(20);
    load(); // a checkpoint at 20 s
    const size_t first = Recording::checkpointCount();
    EXPECT_EQ(first, 2u); // the start and this one

    // Not checkpoints: a key held over the load, an object living on, a guard's no.
    Recording::note(Recording::event(RecordKind::KeyPress, {5}));
    playUntil(40);
    load();
    Recording::note(Recording::event(RecordKind::KeyRelease, {5}));
    GameObject& keeper = GameObject::Create("Keeper");
    DontDestroyOnLoad(keeper);
    playUntil(45);
    load();
    Destroy(&keeper);
    guardSays = "busy";
    playUntil(50);
    load();
    guardSays.clear();
    EXPECT_EQ(Recording::checkpointCount(), first);

    playUntil(70);
    load(); // at 70 s
    playUntil(100);
    load(); // at 100 s
    Recording::note(Recording::event(RecordKind::UiPress, {}, {}, "A/B"));
    playUntil(131);
    // The start and the 20 s checkpoint are dropped: 70 s is the latest a minute back.
    EXPECT_EQ(Recording::checkpointCount(), 2u);

    const World::Clock now = World::clock();
    RecordingData d;
    std::string why;
    ASSERT_TRUE(Recording::decode(Recording::encode(60), d, why)) << why;
    const RecordingStart& st = d.header.start;
    ASSERT_TRUE(st.midSession);
    EXPECT_EQ(st.scene, "RingScene");
    EXPECT_EQ(d.header.startScene, "RingScene");
    EXPECT_NEAR(st.seconds, 70.05, 1e-6);
    EXPECT_EQ(d.header.store, "store at 70");
    EXPECT_EQ(st.frame + d.frames.size(), now.frame);
    ASSERT_EQ(st.prologue.size(), 1u);
    EXPECT_EQ(st.prologue[0].s, "Vertical");
    EXPECT_TRUE(d.header.end.known);
    EXPECT_EQ(d.header.end.frame, now.frame);
    EXPECT_EQ(Recording::endMismatch(d.header.end), "");

    // A replay puts the clock and the input values back before it loads the scene.
    World::reset();
    static std::vector<RecordEvent> applied;
    applied.clear();
    Recording::restoreStart(st, [](const RecordEvent& e) { applied.push_back(e); });
    EXPECT_EQ(Time::frameCount(), st.frame);
    EXPECT_EQ(Time::time(), st.time);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].f[0], 0.5f);
    EXPECT_NE(Recording::endMismatch(d.header.end), "");
}

// A persistent object with a saver is carried over a checkpoint with its state (and refuses one when
// its state cannot be saved); a replay makes it again with that state, in the persistent scene's order
// among the objects made again without state, then puts the process-wide state back.
TEST_F(RecordingTest, PersistentObjectsWithSavedStateAreCarriedOverACheckpoint) {
    SceneManager::registerScene("CarryScene", [](Scene&, std::string&) { return true; });
    SceneManager::onSceneLoading([](const std::string& scene) { Recording::checkpoint(scene, "", "", ""); });
    static int counter = 0, global = 0;
    static uint64_t carriedId = 0; // the carried object's number in the run
    static std::string refuse, failRestore;
    static const bool installed = [] {
        Recording::addCarrier("Carried", {[](std::string& out) {
                                              out = "{\"counter\":" + std::to_string(counter) + "}";
                                              return refuse;
                                          },
                                          [](const std::string& state) {
                                              if (!failRestore.empty()) return failRestore;
                                              GameObject& go = GameObject::Create("Carried");
                                              DontDestroyOnLoad(go);
                                              counter = std::stoi(state.substr(state.find(':') + 1));
                                              return Recording::aliasSubtree(go, {carriedId});
                                          }});
        Recording::addRemaker("Remade", [] { DontDestroyOnLoad(GameObject::Create("Remade")); });
        Recording::addStatePart("global", {[](std::string& out) {
                                               out = std::to_string(global);
                                               return std::string();
                                           },
                                           [](const std::string& state) {
                                               global = std::stoi(state);
                                               return std::string();
                                           }});
        return true;
    }();
    (void)installed;
    Recording::start({}, false);
    GameObject::Create("Unrelated"); // the run numbered the carried object otherwise than the replay
    GameObject& carried = GameObject::Create("Carried");
    DontDestroyOnLoad(carried);
    carriedId = carried.instanceId();
    DontDestroyOnLoad(GameObject::Create("Remade"));
    counter = 7;
    global = 3;
    World::step(0.05);
    refuse = "busy showing";
    SceneManager::LoadScene("CarryScene");
    World::step(0.05);
    EXPECT_EQ(Recording::checkpointCount(), 1u) << "a carrier that cannot save its state refuses the load";
    refuse.clear();
    SceneManager::LoadScene("CarryScene");
    World::step(0.05);
    ASSERT_EQ(Recording::checkpointCount(), 2u);
    counter = 99; // after the checkpoint: not what it carries
    global = 42;
    World::step(0.05);

    RecordingData d;
    std::string why;
    ASSERT_TRUE(Recording::decode(Recording::encode(0.01), d, why)) << why;
    const RecordingStart& st = d.header.start;
    ASSERT_TRUE(st.midSession);
    EXPECT_EQ(st.remade, (std::vector<std::string>{"Carried", "Remade"}));
    ASSERT_EQ(st.carried.size(), 1u);
    EXPECT_EQ(st.carried[0].second, "{\"counter\":7}");
    ASSERT_EQ(st.parts.size(), 1u);
    EXPECT_EQ(st.parts[0], (std::pair<std::string, std::string>{"global", "3"}));

    World::reset();
    ASSERT_EQ(Recording::restoreStart(st, [](const RecordEvent&) {}), "");
    std::vector<std::string> roots;
    for (const GameObject* root : SceneManager::persistentScene().rootObjects())
        roots.push_back(root->name);
    EXPECT_EQ(roots, (std::vector<std::string>{"Carried", "Remade"}));
    // Recorded input naming the carried object by its number reaches the one made again.
    EXPECT_NE(SceneManager::persistentScene().rootObjects()[0]->instanceId(), carriedId);
    EXPECT_EQ(Recording::replayedId(carriedId),
              SceneManager::persistentScene().rootObjects()[0]->instanceId());
    EXPECT_EQ(counter, 7);
    EXPECT_EQ(global, 3);

    World::reset();
    failRestore = "its template is gone";
    EXPECT_EQ(Recording::restoreStart(st, [](const RecordEvent&) {}), "Carried: its template is gone");
    failRestore.clear();
}

// With --record the whole session stays for the file, and a bug report still starts a minute back.
TEST_F(RecordingTest, WithTheWholeSessionKeptABugReportStillStartsAMinuteBack) {
    SceneManager::registerScene("RingScene", [](Scene&, std::string&) { return true; });
    SceneManager::onSceneLoading([](const std::string& scene) { Recording::checkpoint(scene, "", "", ""); });
    Recording::start({}, false);
    Recording::setRing(60, true);
    for (double at : {20.0, 70.0, 100.0, 131.0}) {
        while (Time::unscaledTime() < at - 1e-9)
            World::step(0.05);
        if (at < 131) SceneManager::LoadScene("RingScene");
    }
    EXPECT_EQ(Recording::checkpointCount(), 3u); // the start, 70 s and 100 s
    RecordingData whole, last;
    std::string why;
    ASSERT_TRUE(Recording::decode(Recording::encode(), whole, why)) << why;
    ASSERT_TRUE(Recording::decode(Recording::encode(60), last, why)) << why;
    EXPECT_FALSE(whole.header.start.midSession);
    EXPECT_EQ(whole.frames.size(), Time::frameCount());
    ASSERT_TRUE(last.header.start.midSession);
    EXPECT_NEAR(last.header.start.seconds, 70.05, 1e-6);
    EXPECT_EQ(last.header.start.frame + last.frames.size(), Time::frameCount());
}

} // namespace
} // namespace engine
