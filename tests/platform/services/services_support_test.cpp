// Settings file, call record output, analytics JSON lines and the client registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/paths.hpp"
#include "platform/services/ad_clients.hpp"

namespace {

using namespace engine;
using nlohmann::json;

// The process id in the name keeps test processes running side by side apart, and the removal
// first clears what a crashed run with the same id left behind. The directory exists and is empty
// on return; the caller deletes it, so a test that stops at a failed ASSERT leaves it on disk.
std::filesystem::path tempDir(const std::string& name) {
    auto d = std::filesystem::temp_directory_path() / ("dz-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

// A half-written or blank line makes json::parse throw, which fails the calling test. A file that
// can't be opened gives an empty list instead, so callers check the number of lines before they
// index into it.
std::vector<json> readJsonLines(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::vector<json> out;
    for (std::string line; std::getline(f, line);)
        out.push_back(json::parse(line));
    return out;
}

// Reads the real settings file, so changing one of the values named here in the content means
// changing this test with it.
TEST(SimulatedAdsSettings, ShippedFileLoads) {
    std::string error;
    auto s = SimulatedAdsSettings::loadFile(Paths::content("settings/ads_sim.json"), error);
    ASSERT_TRUE(s) << error;
    EXPECT_FALSE(s->eventsFromWorkerThread);
    EXPECT_EQ((*s)[SimNetwork::AdMobRewardedVideo].rewardType, "coins");
    EXPECT_EQ((*s)[SimNetwork::Nimbo].placements, (std::vector<std::string>{"video"}));
    EXPECT_FALSE((*s)[SimNetwork::AdMobNativeTemplate].assets.empty());
}

TEST(SimulatedAdsSettings, ParsesFillSequencesAndAssets) {
    std::string error;
    auto s = SimulatedAdsSettings::fromJson(json::parse(R"({"seed": 7, "networks": {
            "applovin": {"fill": [true, false, false], "delaySeconds": 0.25},
            "admobNativeTemplate": {"templateId": "11112222",
                "assets": [{"name": "Image2", "image": {"width": 2, "height": 3, "color": "#A0b0C0"}},
                           {"name": "Headline", "text": "Hi"}]}}})"),
                                            "test", error);
    // A failed load would leave nothing to dereference below, so the test stops here and prints
    // the parser's reason.
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->seed, 7u);
    EXPECT_EQ((*s)[SimNetwork::AppLovin].fillSequence, (std::vector<bool>{true, false, false}));
    EXPECT_DOUBLE_EQ((*s)[SimNetwork::AppLovin].delaySeconds, 0.25);
    const auto& assets = (*s)[SimNetwork::AdMobNativeTemplate].assets;
    // Fatal, because the next lines index both assets.
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_TRUE(assets[0].isImage);
    // Hex digits count in either case, and red lands in the highest byte: "#A0b0C0" becomes
    // 0xa0b0c0.
    EXPECT_EQ(assets[0].color, 0xa0b0c0u);
    EXPECT_EQ(assets[1].text, "Hi");
}

// Each refusal is compared word for word: the source name, the JSON pointer to the offending
// value, then what was expected. List positions in the pointer count from zero, so the 1 in [true,
// 1] is reported at fill/1.
TEST(SimulatedAdsSettings, BadSettingsAreRefusedWithWhereAndWhy) {
    struct Case {
        const char* doc;
        const char* error;
    };
    const Case cases[] = {
        {R"([1])", "f.json: /: expected an object"},
        {R"({"sede": 1})", "f.json: /sede: expected unknown key"},
        {R"({"networks": {"admob": {}}})", "f.json: /networks/admob: expected unknown network"},
        {R"({"networks": {"nimbo": {"fill": 1.5}}})",
         "f.json: /networks/nimbo/fill: expected a number from 0.000000 to 1.000000"},
        {R"({"networks": {"nimbo": {"fill": []}}})",
         "f.json: /networks/nimbo/fill: expected a non-empty list of true/false"},
        {R"({"networks": {"nimbo": {"fill": [true, 1]}}})",
         "f.json: /networks/nimbo/fill/1: expected true or false"},
        {R"({"networks": {"applovin": {"delaySeconds": "1"}}})",
         "f.json: /networks/applovin/delaySeconds: expected a number"},
        {R"({"eventsFromWorkerThread": 1})", "f.json: /eventsFromWorkerThread: expected true or false"},
        {R"({"networks": {"admobNativeTemplate": {"assets": [{"name": "A"}]}}})",
         "f.json: /networks/admobNativeTemplate/assets/0: expected exactly one of \"image\" and \"text\""},
        {R"({"networks": {"admobNativeTemplate": {"assets": [{"name": "A", "image": {"color": "red"}}]}}})",
         "f.json: /networks/admobNativeTemplate/assets/0/image/color: expected a colour \"#rrggbb\""},
    };
    for (const auto& c : cases) {
        std::string error;
        // These documents must be well-formed JSON, since json::parse would throw before fromJson
        // saw them. Broken syntax is tested through loadFile below.
        EXPECT_FALSE(SimulatedAdsSettings::fromJson(json::parse(c.doc), "f.json", error)) << c.doc;
        EXPECT_EQ(error, c.error) << c.doc;
    }
    auto dir = tempDir("adsettings");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // loadFile opens it.
    std::ofstream(dir / "broken.json") << "{ not json";
    std::string error;
    EXPECT_FALSE(SimulatedAdsSettings::loadFile((dir / "broken.json").string(), error));
    EXPECT_EQ(error, (dir / "broken.json").string() + ": not valid JSON");
    std::filesystem::remove_all(dir);
}

TEST(CallRecordOutput, StreamedAndWrittenLinesMatchTheEntries) {
    auto dir = tempDir("callrecord");
    SimulatedAdsSettings settings;
    settings.analyticsFile = "";
    // Set before the SimulatedAds is built, as the settings are handed over in its constructor.
    settings.recordFile = (dir / "stream.jsonl").string();
    {
        SimulatedAds sim(settings);
        auto banner = sim.admob()->CreateBannerView("banner-unit-5555", admob::AdSize::Banner(),
                                                    admob::AdPosition::Top);
        banner->LoadAd(admob::AdRequest::Builder().Build());
        // One simulated second, twice the banner's delay, so the load event has fired well before
        // the record is written.
        for (int i = 0; i < 60; ++i)
            sim.tick(1.0 / 60);
        ASSERT_TRUE(sim.record().writeJsonLines((dir / "end.jsonl").string()));

        // The streamed file is read while the simulation is still alive, so entries have to reach
        // the disk as they are made and not only at destruction.
        auto streamed = readJsonLines(dir / "stream.jsonl");
        auto written = readJsonLines(dir / "end.jsonl");
        EXPECT_EQ(streamed, written);
        ASSERT_EQ(written.size(), 3u);
        EXPECT_EQ(written[0]["call"], "CreateBannerView");
        EXPECT_EQ(written[0]["kind"], "call");
        EXPECT_EQ(written[0]["tick"], 0);
        EXPECT_EQ(written[2]["call"], "BannerView.OnAdLoaded");
        EXPECT_EQ(written[2]["kind"], "event");
        EXPECT_EQ(written[2]["tick"], 30); // banner delay 0.5 s by default
        // Sequence numbers start at 1, so the entry at index 2 carries 3.
        EXPECT_EQ(written[2]["seq"], 3);
    }
    std::filesystem::remove_all(dir);
}

// A long run keeps only the newest few thousand entries in memory (the oldest dropped and counted);
// a run that writes the whole record at exit asks for the large capacity before the record is made.
TEST(CallRecordOutput, MemoryKeepsTheNewestEntriesUpToTheCapacity) {
    CallRecord record;
    EXPECT_EQ(record.capacity(), CallRecord::kDefaultCapacity);
    // Overfills the record several times; the extra 7 keeps the run from ending exactly on a
    // multiple of the capacity.
    const size_t total = CallRecord::kDefaultCapacity * 5 + 7;
    for (size_t i = 0; i < total; ++i)
        record.add("call", "admob", "LoadAd", {{"i", i}}, i, 0);
    EXPECT_LE(record.size(), CallRecord::kDefaultCapacity);
    // The size may sit up to a tenth under the capacity, which leaves room for dropping old
    // entries in batches instead of one at a time.
    EXPECT_GE(record.size(), CallRecord::kDefaultCapacity * 9 / 10);
    EXPECT_EQ(record.size() + record.dropped(), total);
    auto kept = record.entries();
    // Numbering goes on through the drops. With a capacity of 4, 27 entries are added; if 4 stay,
    // 23 were dropped, the first kept is number 24 and the last 27.
    EXPECT_EQ(kept.back().seq, total) << "the newest entry is kept";
    EXPECT_EQ(kept.front().seq, record.dropped() + 1) << "the oldest are the ones dropped";

    CallRecord::setDefaultCapacity(CallRecord::kRecordingCapacity);
    CallRecord recording;
    // The default is shared by the whole process, so it is put back at once. The record above
    // keeps the capacity it took when it was constructed.
    CallRecord::setDefaultCapacity(CallRecord::kDefaultCapacity);
    EXPECT_EQ(recording.capacity(), CallRecord::kRecordingCapacity);
    for (size_t i = 0; i < total; ++i)
        recording.add("call", "admob", "LoadAd", {}, i, 0);
    EXPECT_EQ(recording.size(), total);
    EXPECT_EQ(CallRecord().capacity(), CallRecord::kDefaultCapacity);
}

TEST(SimulatedAnalytics, WritesOneJsonLinePerCall) {
    auto dir = tempDir("analytics");
    SimulatedAdsSettings settings;
    settings.analyticsFile = "";
    SimulatedAds sim(settings);
    // The "sub" directory doesn't exist yet, so the parent has to be created for the file to be
    // written.
    sim.setAnalyticsFile((dir / "sub" / "analytics.jsonl").string());
    auto& analytics = *sim.analytics();
    analytics.CustomEvent("MainMenu");
    // A single tick of half a second: the events after it are stamped tick 1, the one before it
    // tick 0.
    sim.tick(0.5);
    analytics.CustomEvent("LevelStart", {{"level", "3"}});
    analytics.SetUserGender(AnalyticsGender::Female);
    analytics.SetUserBirthYear(1996);

    auto lines = readJsonLines(dir / "sub" / "analytics.jsonl");
    ASSERT_EQ(lines.size(), 4u);
    // Compares the whole object, so an added or renamed field fails too, and "params" must be
    // present even when the call gave none.
    EXPECT_EQ(lines[0], (json{{"seq", 1},
                              {"tick", 0},
                              {"time", 0.0},
                              {"type", "customEvent"},
                              {"name", "MainMenu"},
                              {"params", json::object()}}));
    EXPECT_EQ(lines[1]["params"], (json{{"level", "3"}}));
    EXPECT_EQ(lines[1]["tick"], 1);
    EXPECT_EQ(lines[2]["type"], "userGender");
    EXPECT_EQ(lines[2]["gender"], "Female");
    EXPECT_EQ(lines[3]["type"], "userBirthYear");
    EXPECT_EQ(lines[3]["year"], 1996);
    EXPECT_EQ(sim.analyticsEvents().size(), 4u);
    // An analytics call also goes into the general call record, besides its own file and event
    // list.
    EXPECT_EQ(sim.record().count("analytics", "SetUserBirthYear"), 1u);
    std::filesystem::remove_all(dir);
}

TEST(AdClientsRegistry, SimulatedSetByDefaultTickedByTheFrameClock) {
    // Clients are process-wide, so whatever an earlier test installed is removed first.
    AdClients::reset();
    auto& admob = AdClients::admob(); // installs the simulated set from the shipped settings
    ASSERT_NE(AdClients::simulated(), nullptr);
    auto* sim = AdClients::simulated();
    sim->setAnalyticsFile("");

    // A fixed frame length makes the tick count exact and independent of real time.
    AdClients::setFrameClock([] { return 0.25; });
    auto banner = admob.CreateBannerView("banner-unit-5555", admob::AdSize::Banner(), admob::AdPosition::Top);
    banner->LoadAd(admob::AdRequest::Builder().Build());
    bool loaded = false;
    // Subscribing after LoadAd is early enough, because the delay only runs down in the frames
    // below.
    banner->OnAdLoaded += [&] { loaded = true; };
    for (int i = 0; i < 2; ++i) {
        MainThread::drain();
        FramePollers::runAll();
    }
    EXPECT_TRUE(loaded); // 0.5 s banner delay in two 0.25 s frames
    EXPECT_EQ(sim->tickCount(), 2u);

    AdClients::reset();
    FramePollers::runAll();                              // the hook went with the set
    banner->LoadAd(admob::AdRequest::Builder().Build()); // old objects go quiet after a reset
    // Nothing has asked for a client since the last reset, so this also checks that resetting
    // twice in a row works.
    AdClients::reset();
}

TEST(AdClientsRegistry, InstalledClientsReplaceTheSimulatedOnes) {
    // Counts custom events only; the other overrides are there because the interface asks for
    // them.
    struct CountingAnalytics : AnalyticsService {
        int events = 0;
        void CustomEvent(const std::string&, const AnalyticsParams&) override { ++events; }
        void SetUserGender(AnalyticsGender) override {}
        void SetUserBirthYear(int) override {}
    };
    auto counting = std::make_shared<CountingAnalytics>();
    AdClients::reset();
    AdClients::ClientSet set;
    // Only this member is filled in; the clients left unset are supplied by the simulated set.
    set.analytics = counting;
    AdClients::install(set);
    AdClients::analytics().CustomEvent("Shown");
    EXPECT_EQ(counting->events, 1);
    ASSERT_NE(AdClients::simulated(), nullptr); // the rest is simulated
    // Zero here shows the event went to the installed client instead of to both.
    EXPECT_EQ(AdClients::simulated()->record().count("analytics", "CustomEvent"), 0u);
    // Takes the counting client out again so that later tests in this process don't get it.
    AdClients::reset();
}

} // namespace
