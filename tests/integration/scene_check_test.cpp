// scene-check over a copy of the shipped content with one fault put in at a time: each is reported with
// its file and what was expected, and fails the run; the untouched copy passes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
#include "support/run_command.hpp"

using nlohmann::json;

namespace {

// Runs the built scene-check program over a private copy of the shipped content and judges it by
// exit status and printed text. The fixture makes a new copy for each test; a test edits files in
// it through read and write, calls run, and searches the output for the expected lines. The copy
// on disk is the state the steps share, so tests that loop over faults save the original texts
// first and write them back after each run. A refused value must give status 1, while warnings
// alone must leave it at 0.
class SceneCheckFaults : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's copy.
        // Tests within one process share the path, which works because each SetUp starts by
        // deleting what is there.
        root_ = fs::temp_directory_path() / ("dz-scenecheck-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        // The target does not exist at this point, so the contents of content/ land directly in
        // root_ and paths such as "build.json" are relative to it.
        fs::copy(fs::path(DZ_SOURCE_DIR) / "content", root_, fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(root_); }

    // A file that cannot be opened reads as an empty string; json::parse then throws on it, so a
    // wrong path fails the test at the parse.
    std::string read(const std::string& rel) {
        std::ifstream in(root_ / rel);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Replaces the whole file. The temporary stream is destroyed at the end of the statement,
    // which flushes and closes it before a following run() reads the file.
    void write(const std::string& rel, const std::string& text) { std::ofstream(root_ / rel) << text; }
    // Appends at the end, so the new entry's index equals the number of entries before the call.
    // The first test relies on this to predict the JSON path in the message.
    void addBuildEntry(const std::string& name, const std::string& file) {
        json b = json::parse(read("build.json"));
        b["scenes"].push_back({{"name", name}, {"file", file}});
        write("build.json", b.dump(2));
    }
    std::pair<int, std::string> run() {
        // 2>&1 merges the error stream into the captured text, so the searches find a line
        // whichever stream it was printed on.
        const std::string cmd = std::string(DZ_BINARY_DIR) + "/apps/scene-check/scene-check --content " +
                                root_.string() + " 2>&1";
        return testing_support::runCommand(cmd);
    }
    fs::path root_;
};

TEST_F(SceneCheckFaults, EachFaultIsReportedWithWhatWasExpected) {
    // These texts are read before the first fault. They serve both as the starting point for the
    // edits and as what is written back after each case.
    const std::string buildList = read("build.json");
    const std::string mediation = read("settings/mediation.json");
    const std::string sdk = read("prefabs/merrow_sdk.json");
    // The size of the shipped list is the index an appended entry gets: with 4 scenes at /scenes/0
    // to /scenes/3, the new one is /scenes/4.
    const int last = static_cast<int>(json::parse(buildList)["scenes"].size());
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::string line; // a line scene-check prints
    } cases[] = {
        {"a build entry naming a missing file", [&] { addBuildEntry("Gone", "scenes/gone.json"); },
         "build.json: /scenes/" + std::to_string(last) +
             "/file: expected a scene file, \"scenes/gone.json\" does not exist"},
        {"a build entry naming a folder", [&] { addBuildEntry("Folder", "scenes"); },
         "build.json: /scenes/" + std::to_string(last) +
             "/file: expected a scene file, \"scenes\" is a folder"},
        {"a build entry naming a prefab", [&] { addBuildEntry("NotAScene", "prefabs/cross_promo.json"); },
         "build.json: /scenes/" + std::to_string(last) +
             "/file: expected a scene file, \"prefabs/cross_promo.json\" is not one (a scene lists its "
             "\"objects\")"},
        {"mediation settings that are not JSON", [&] { write("settings/mediation.json", "{\"admob\": 3"); },
         "settings/mediation.json: invalid JSON"},
        {"mediation settings with a bad value",
         [&] {
             // Parses the saved text and not the file, so the edit starts from the shipped
             // settings whatever ran before.
             json m = json::parse(mediation);
             m["nativeTemplate"]["template1"] = 5;
             write("settings/mediation.json", m.dump());
         },
         "settings/mediation.json: $.nativeTemplate.template1: an 8-digit template id"},
        {"mediation settings with an unknown key",
         [&] {
             json m = json::parse(mediation);
             m["stores"]["extra"] = "x";
             write("settings/mediation.json", m.dump());
         },
         "settings/mediation.json: $.stores"},
        {"simulated ad settings with a bad value", [&] { write("settings/ads_sim.json", "{\"admob\": 3}"); },
         "settings/ads_sim.json: "},
        {"a prefab field naming a scene file",
         [&] {
             std::string s = sdk;
             // ASSERT_NE returns from this lambda only, not from the test. The file then stays
             // unedited and the loop goes on to its own checks with the failure already recorded.
             const auto at = s.find("\"prefabs/cross_promo.json\"");
             ASSERT_NE(at, std::string::npos);
             // 26 is the length of the searched text with both quotes: 24 characters of path plus
             // 2. The replacement brings its own quotes, so the file stays valid JSON.
             s.replace(at, 26, "\"scenes/splash.json\"");
             write("prefabs/merrow_sdk.json", s);
         },
         "expected a prefab, \"scenes/splash.json\" is a scene file (a scene lists its \"objects\"; a prefab "
         "is "
         "one object with \"name\", \"components\" and \"children\")"},
        {"a scene file among the prefabs",
         [&] { fs::copy_file(root_ / "scenes/splash.json", root_ / "prefabs/splash.json"); },
         "prefabs/splash.json: expected a prefab, this is a scene file"},
    };
    {
        // The untouched copy must pass first, otherwise status 1 in the cases below would say
        // nothing about their faults. Hence ASSERT, which ends the test here.
        const auto [status, out] = run();
        ASSERT_EQ(status, 0) << out;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        const auto [status, out] = run();
        // EXPECT and not ASSERT, so that a failed case still reaches the restoring steps and the
        // remaining cases run.
        EXPECT_EQ(status, 1) << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.line << "\n" << out;
        // Put the content back for the next case.
        write("build.json", buildList);
        // All files that a case may have changed are put back every time, so the loop need not
        // know which one the case touched.
        write("settings/mediation.json", mediation);
        write("prefabs/merrow_sdk.json", sdk);
        // This file's text was not saved above, so it comes from the source tree. Without
        // overwrite_existing, copy_file would throw because the target exists.
        fs::copy_file(fs::path(DZ_SOURCE_DIR) / "content/settings/ads_sim.json",
                      root_ / "settings/ads_sim.json", fs::copy_options::overwrite_existing);
        // Only the last case creates this file; for the others remove finds nothing and returns
        // false without an error.
        fs::remove(root_ / "prefabs/splash.json");
    }
}

// Settings whose numbers without a name have a meaning are warned about, not refused.
TEST_F(SceneCheckFaults, NumbersWithoutANameAreWarningsNotProblems) {
    std::string sdk = read("prefabs/merrow_sdk.json");
    // The first pair spells out its type so that the list has an element type; the bare braces
    // after it convert to the same one. Each search text includes the key, so only that field's
    // value is replaced.
    for (auto [from, to] : {std::pair<std::string, std::string>{"\"admobBannerSize\": \"SmartBanner\"",
                                                                "\"admobBannerSize\": 7"},
                            {"\"StoreName\": \"Google\"", "\"StoreName\": 5"},
                            {"\"failOver\": \"APPLOVIN\"", "\"failOver\": 9"}}) {
        // The edits build up in one string, so a single run has to give all three warnings. A
        // changed spelling in the shipped prefab stops the test here instead of leaving a field
        // unedited.
        const auto at = sdk.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        sdk.replace(at, from.size(), to);
    }
    write("prefabs/merrow_sdk.json", sdk);
    const auto [status, out] = run();
    // Status 0 together with the count of 0 shows that the odd numbers were accepted, while the
    // lines below show that they were still mentioned.
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("0 with problems"), std::string::npos) << out;
    for (const char* line :
         {"warning: prefabs/merrow_sdk.json: banner size 7 is none of Banner MediumRectangle IABBanner "
          "Leaderboard SmartBanner: no banner is created; ShowBanner and HideBanner do nothing",
          "warning: prefabs/merrow_sdk.json: store 5 is none of Google Amazon: RateUs and MoreFun open "
          "nothing",
          "warning: prefabs/merrow_sdk.json: ad network 9 is none of EMPTY"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

// A level's mission given as a number outside the six kinds, or as a numbered name past them, is warned
// about, not refused; any other unknown name is a typo and refused.
TEST_F(SceneCheckFaults, MissionNumberOutsideTheKindsIsAWarning) {
    // Kept unchanged so that the second half can start from the shipped scene and contain the
    // misspelt name alone.
    const std::string shipped = read("scenes/gameplay.json");
    std::string scene = shipped;
    // Covers a number above the range, a number below it, and a name that has the right form but
    // is past the last kind.
    for (auto [from, to] :
         {std::pair<std::string, std::string>{"\"mission\": \"Mission1\"", "\"mission\": 7"},
          {"\"mission\": \"Mission2\"", "\"mission\": -1"},
          {"\"mission\": \"Mission3\"", "\"mission\": \"Mission7\""}}) {
        const auto at = scene.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        scene.replace(at, from.size(), to);
    }
    write("scenes/gameplay.json", scene);
    // The level summary follows the scene (scene-check compares the two).
    json summary = json::parse(read("levels.json"));
    // Without these three edits the summary would disagree with the changed scene, and that
    // mismatch would be a problem, not a warning. Numbers are carried over as they are, including
    // -1.
    summary["levels"][0]["missionIndex"] = 7;
    summary["levels"][1]["missionIndex"] = -1;
    summary["levels"][2]["missionIndex"] = 6; // Mission7 continues the six: Mission1 is 0
    write("levels.json", summary.dump(1));
    {
        const auto [status, out] = run();
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("0 with problems"), std::string::npos) << out;
        for (const char* line :
             {"warning: scenes/gameplay.json: mission 7 is none of Mission1 Mission2 Mission3 "
              "Mission4 Mission5 Mission6: the mission prepares nothing and MissionDone does "
              "nothing",
              "warning: scenes/gameplay.json: mission -1 is none of",
              "warning: scenes/gameplay.json: mission \"Mission7\" (6) is none of Mission1"})
            EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
    std::string typo = shipped;
    const std::string named = "\"mission\": \"Mission4\"";
    const auto at = typo.find(named);
    ASSERT_NE(at, std::string::npos);
    // "Mision4" lacks an s, so it does not have the form Mission<number> that lets "Mission7"
    // through with a warning.
    typo.replace(at, named.size(), "\"mission\": \"Mision4\"");
    write("scenes/gameplay.json", typo);
    const auto [status, out] = run();
    EXPECT_EQ(status, 1) << out;
    // The status says only that something was refused; this text ties the refusal to the mission
    // name and lists the accepted forms.
    EXPECT_NE(out.find("expected one of Mission1 Mission2 Mission3 Mission4 Mission5 Mission6, "
                       "Mission<number> or any 32-bit integer"),
              std::string::npos)
        << out;
}

// Content values with a physical meaning outside sensible bounds are refused by the shared field
// codecs, each reported with its file, its JSON path and what was expected.
TEST_F(SceneCheckFaults, ValuesOutsideTheirBoundsAreRefusedWithFileAndPath) {
    struct Case {
        const char* file;
        const char* component; // the first component of this type in the file; "" for the object
        const char* key;       // the field (or object key) set
        // Held as json so that one table can carry both plain numbers and arrays such as a
        // position.
        json value;
        // Matched as the start of the message's reason, so it may stop midway, as "an array of 3
        // numbers (each a finite" does.
        std::string reason;
        int skip = 0; // components of the type passed over first
    };
    // Cases on the same component type in a file use different skip counts, 0 to 5 for ZombHealth,
    // so they do not overwrite one another. 1e39 is a valid double but beyond the largest float,
    // about 3.4e38, whereas 1e30 fits a float. That is why the two positions expect different
    // reasons: 1e30 breaks the 100000 metre bound, 1e39 the demand for finite numbers.
    const Case cases[] = {
        {"scenes/gameplay.json", "ZombHealth", "zombSpeed", 1e39, "a speed of 0 to 1000 metres per second"},
        {"scenes/gameplay.json", "ZombHealth", "zombSpeed", -50, "a speed of 0 to 1000 metres per second", 1},
        {"scenes/gameplay.json", "ZombHealth", "damageToPlayer", 1e39, "a finite number", 2},
        {"scenes/gameplay.json",
         "ZombHealth",
         "position",
         {1e30, 0, 0},
         "a position of 3 numbers, each within 100000 metres of 0",
         3},
        {"scenes/gameplay.json", "ZombHealth", "scale", {0, 0, 0}, "a scale of 3 numbers, each not 0", 4},
        {"scenes/gameplay.json",
         "ZombHealth",
         "position",
         {0, 0, 1e39},
         "an array of 3 numbers (each a finite",
         5},
        {"scenes/gameplay.json", "EnemyController", "timeToSpawn", -1, "a delay of 0 to 86400 seconds"},
        {"scenes/gameplay.json", "EnemyController", "activateEnemyNo", 1000000,
         "a count of 0 to 100000 zombies", 1},
        {"scenes/gameplay.json", "MissionAI", "enemiesToKill", 1000000, "a count of 0 to 100000 targets"},
        {"prefabs/soldier1.json", "PlayerController", "moveSpeed", 1e30, "a speed of 0 to 1000 metres"},
        {"prefabs/soldier2.json", "PlayerController", "turnSpeed", -5, "a turn rate of 0 to 36000 degrees"},
    };
    // Walks a scene or prefab document to the n-th object carrying a component of the type, sets the
    // field (on the component) or the key (on the object) and returns the JSON path the loader names.
    struct Finder {
        const Case& c;
        // Counts matching components over the whole walk, not per object, so it has to live
        // outside the recursive method.
        int seen = 0;
        // Holds the path of the edit and also marks the walk as finished: once it is not empty,
        // the loops and further calls do nothing.
        std::string found;
        // Visits an object's own components before its children, so "n-th" means depth-first order
        // in the document. `at` is the JSON path of `o`, extended at each level.
        void object(json& o, const std::string& at) {
            if (!found.empty() || !o.is_object()) return;
            if (o.contains("components") && o["components"].is_array())
                for (size_t k = 0; k < o["components"].size() && found.empty(); ++k) {
                    json& comp = o["components"][k];
                    // The || stops at a type mismatch, so seen grows only on matching components.
                    // With skip 2, the first two matches compare 0 < 2 and 1 < 2 and are passed
                    // over; the third compares 2 < 2 and is edited.
                    if (comp.value("type", "") != c.component || seen++ < c.skip) continue;
                    // Position and scale are keys of the object that carries the component, so
                    // both the place of the edit and the path change: for example
                    // /objects/3/position against /objects/3/components/1/zombSpeed.
                    const bool onObject = std::string(c.key) == "position" || std::string(c.key) == "scale";
                    (onObject ? o : comp)[c.key] = c.value;
                    found =
                        onObject ? at + "/" + c.key : at + "/components/" + std::to_string(k) + "/" + c.key;
                }
            if (o.contains("children") && o["children"].is_array())
                for (size_t k = 0; k < o["children"].size(); ++k)
                    object(o["children"][k], at + "/children/" + std::to_string(k));
        }
    };
    // Keyed by file, so a file named by several cases is kept once. It must be filled before the
    // first write below.
    std::map<std::string, std::string> original;
    for (const Case& c : cases)
        original[c.file] = read(c.file);
    // Two runs: a file whose objects are refused is not read on to its components' fields.
    for (const bool objectKeys : {true, false}) {
        SCOPED_TRACE(objectKeys ? "object keys" : "component fields");
        // One parsed document per file, shared by the cases of this run, so that their edits add
        // up.
        std::map<std::string, json> docs;
        std::vector<std::string> lines;
        for (const Case& c : cases) {
            // Must pick the same keys as the test in Finder::object; otherwise a case would be put
            // in the wrong run for the place it edits.
            const bool onObject = std::string(c.key) == "position" || std::string(c.key) == "scale";
            if (onObject != objectKeys) continue;
            // Parsed on first use only; parsing again would throw away the edits of earlier cases.
            if (!docs.count(c.file)) docs[c.file] = json::parse(read(c.file));
            json& doc = docs[c.file];
            // A new Finder for each case restarts the count at 0. The edits leave component types
            // alone, so skip counts keep pointing at the same components.
            Finder f{c, 0, {}};
            // A scene lists its top objects under "objects", while a prefab is itself one object.
            // Its path therefore starts empty, giving for example /components/0/moveSpeed.
            if (doc.contains("objects"))
                for (size_t k = 0; k < doc["objects"].size() && f.found.empty(); ++k)
                    f.object(doc["objects"][k], "/objects/" + std::to_string(k));
            else
                f.object(doc, "");
            // Guards against shipped content with too few components of the type, where no edit
            // would have been made and no message could be expected.
            ASSERT_FALSE(f.found.empty()) << c.file << " has no " << c.component << " number " << c.skip;
            lines.push_back(std::string(c.file) + ": " + f.found + ": expected " + c.reason);
        }
        for (auto& [file, doc] : docs)
            write(file, doc.dump(1));
        // One run checks all the edits of this group, so scene-check has to go on past the first
        // refused value and report every one.
        const auto [status, out] = run();
        EXPECT_EQ(status, 1) << out;
        for (const std::string& line : lines)
            EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out.substr(0, 6000);
        // Writes back all the files of the table, including those this run did not touch, which is
        // harmless and keeps the loop simple.
        for (const auto& [file, text] : original)
            write(file, text); // the content back for the next run
    }
}

// A level that cannot be played as laid out (no walkable floor, no spawn point), a selectable soldier
// without a camera, and a level summary that no longer matches the scene are each reported with the file
// and the reason, and fail the run.
TEST_F(SceneCheckFaults, UnplayableLevelsAndSoldiersAreReported) {
    const std::string scene = read("scenes/gameplay.json"), soldier = read("prefabs/soldier2.json"),
                      summary = read("levels.json");
    // The object of a scene document at a path of names below the top level.
    const auto object = [](json& doc, std::vector<std::string> names) -> json& {
        // A pointer, because the walk has to move from object to object; assigning to a reference
        // would overwrite the document instead.
        json* at = nullptr;
        for (json& o : doc["objects"])
            if (o["name"] == names.front()) at = &o;
        for (size_t k = 1; k < names.size() && at; ++k) {
            json* next = nullptr;
            // On an object without "children", the lookup adds a null value, and looping over null
            // runs zero times, so the walk ends with next still null.
            for (json& c : (*at)["children"])
                if (c["name"] == names[k]) next = &c;
            at = next;
        }
        EXPECT_NE(at, nullptr) << names.back();
        return *at;
    };
    // Parses the saved text on each call, so an edit is applied to the shipped scene and not to
    // the result of an earlier case.
    const auto editScene = [&](const std::function<void(json&)>& edit) {
        json doc = json::parse(scene);
        edit(doc);
        write("scenes/gameplay.json", doc.dump(1));
    };
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::string line;
    } cases[] = {
        {"a level whose ground is off the floor layer",
         [&] {
             editScene([&](json& d) {
                 // The ground keeps its collider and mesh and only leaves the layer, which
                 // separates this case from the next one.
                 object(d, {"LevelManager", "Level3", "Ground"})["layer"] = "Default";
             });
         },
         "scenes/gameplay.json: level 3 (\"Level3\"): expected a walkable floor, no collider or mesh on the "
         "\"Floor\" layer under it"},
        {"a level whose ground has neither collider nor mesh",
         [&] {
             editScene([&](json& d) {
                 // Here the layer stays and the components go, the other way to be left without a
                 // floor.
                 object(d, {"LevelManager", "Level7", "Ground"})["components"] = json::array();
             });
         },
         "scenes/gameplay.json: level 7 (\"Level7\"): expected a walkable floor"},
        {"a level without a spawn point",
         [&] {
             editScene([&](json& d) {
                 // The array counts from 0, so slot 4 belongs to level 5. Setting it to null
                 // instead of erasing it keeps the later levels' spawn points in their slots.
                 for (json& c : object(d, {"LevelManager"})["components"])
                     if (c["type"] == "LevelManager") c["playerSpawns"][4] = nullptr;
             });
         },
         "scenes/gameplay.json: level 5 (\"Level5\"): expected a spawn point, playerSpawns has none for it"},
        {"a selectable soldier without a camera",
         [&] {
             json doc = json::parse(soldier);
             // Erasing moves the next component into slot k, so k-- followed by the loop's ++k
             // looks at that slot again. At k = 0 the unsigned value wraps around and ++k brings
             // it back to 0.
             for (json& child : doc["children"])
                 for (size_t k = 0; child.contains("components") && k < child["components"].size(); ++k)
                     if (child["components"][k]["type"] == "Camera") child["components"].erase(k--);
             write("prefabs/soldier2.json", doc.dump(1));
         },
         "prefabs/soldier2.json: selectable soldier 1 (\"Soldier2\"): expected a Camera among its children"},
        {"a level summary with another mission",
         [&] {
             json doc = json::parse(summary);
             // Entry 3 is level 4, whose shipped mission is index 3. 5 is still one of the six
             // kinds, so the only thing wrong is the disagreement with the scene.
             doc["levels"][3]["missionIndex"] = 5;
             write("levels.json", doc.dump(1));
         },
         "levels.json: /levels/3/missionIndex: expected 3, the mission of level 4 in scenes/gameplay.json, "
         "it "
         "gives 5"},
        {"a level summary missing a level",
         [&] {
             json doc = json::parse(summary);
             // Index 9 is the last of the ten entries. Removing it leaves the first nine in step
             // with the scene, so only the count differs.
             doc["levels"].erase(9);
             write("levels.json", doc.dump(1));
         },
         "levels.json: /levels: expected 10 levels as in scenes/gameplay.json, it lists 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        const auto [status, out] = run();
        EXPECT_EQ(status, 1) << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.line << "\n" << out;
        // The leading comma and space make the number match whole: ", 11 with problems" does not
        // contain this text.
        EXPECT_NE(out.find(", 1 with problems"), std::string::npos) << "only the fault is reported\n" << out;
        // Each case changes one of these three files; writing back all of them gives the next case
        // the shipped content.
        write("scenes/gameplay.json", scene);
        write("prefabs/soldier2.json", soldier);
        write("levels.json", summary);
    }
}

} // namespace
