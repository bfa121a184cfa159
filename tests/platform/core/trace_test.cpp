// The event trace's file: one JSON object a line, stamped with the frame and both clocks; nothing at all
// while it is off.
#include "platform/core/trace.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "support/engine_fixture.hpp"

namespace fs = std::filesystem;

namespace {

// Each test gets a folder of its own, trace, under the directory the engine fixture hands out. The
// trace is driven through static functions, so the tests read back what it wrote only after
// closing it.
class TraceFile : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        traceDir_ = dir() / "trace";
        fs::create_directories(traceDir_);
    }
    void TearDown() override {
        // Open or closed is state shared by the whole process: a test stopped halfway by a failed
        // ASSERT must not leave its file open for the next one.
        engine::Trace::close();
        EngineTest::TearDown();
    }
    // Lines come back without their newline. A file that cannot be opened gives an empty list, the
    // same as an empty file.
    std::vector<std::string> lines(const fs::path& p) const {
        std::ifstream in(p);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
    fs::path traceDir_;
};

TEST_F(TraceFile, EachEventIsOneJsonLineWithFrameAndBothClocks) {
    const fs::path file = traceDir_ / "run.jsonl";
    ASSERT_TRUE(engine::Trace::open(file.string()));
    EXPECT_TRUE(engine::Trace::enabled());
    // Half speed pulls the two clocks apart: three steps of 0.1 make 0.3 on "run" but 0.15 on
    // "time", so neither can stand in for the other.
    engine::Time::setTimeScale(0.5f);
    for (int i = 0; i < 3; ++i)
        engine::World::step(0.1);
    // The control byte stands last because a hex escape takes in every hex digit that follows it.
    const std::string name = "Zombie \"7\"\n\tback\\slash\x01";
    const std::string_view view = "view";
    const size_t count = 12;
    // After the event's name, keys and values alternate, with one value of each kind the test
    // covers.
    engine::Trace::event("spawn", "object", name, "at", glm::vec3(1.5f, -2.0f, 3.25f), "view", view, "n",
                         count, "left", -3, "ok", true, "f", 0.25f, "bad", std::nan(""), "lit", "x");
    engine::World::step(0.1);
    engine::Trace::event("level_end");
    engine::Time::setTimeScale(1.0f);
    engine::Trace::close();

    const auto got = lines(file);
    ASSERT_EQ(got.size(), 2u);
    const auto first = nlohmann::json::parse(got[0]);
    EXPECT_EQ(first["frame"], 3);
    EXPECT_NEAR(first["time"].get<double>(), 0.15, 1e-4);
    EXPECT_NEAR(first["run"].get<double>(), 0.3, 1e-4);
    EXPECT_EQ(first["event"], "spawn");
    EXPECT_EQ(first["object"], name) << "quotes, newlines, tabs, backslashes and control bytes survive";
    // These numbers are exact in binary, so they are compared without a tolerance.
    EXPECT_EQ(first["at"], nlohmann::json::array({1.5, -2.0, 3.25}));
    EXPECT_EQ(first["view"], "view");
    EXPECT_EQ(first["n"], 12);
    EXPECT_EQ(first["left"], -3);
    EXPECT_EQ(first["ok"], true);
    EXPECT_EQ(first["f"], 0.25);
    EXPECT_TRUE(first["bad"].is_null()) << "a number that is not finite is no JSON number";
    EXPECT_EQ(first["lit"], "x");
    // The frame's stamp comes first, the fields in the order given.
    EXPECT_EQ(got[0].rfind("{\"frame\":3,\"time\":", 0), 0u) << got[0];
    // nlohmann's objects sort their keys, so the order of the fields can only be seen in the raw
    // line.
    EXPECT_LT(got[0].find("\"object\""), got[0].find("\"at\""));

    const auto second = nlohmann::json::parse(got[1]);
    EXPECT_EQ(second["frame"], 4);
    EXPECT_EQ(second["event"], "level_end");
    // An event without fields holds just frame, time, run and event.
    EXPECT_EQ(second.size(), 4u);
}

TEST_F(TraceFile, OffWritesNothingAndAClosedTraceTakesNoMoreLines) {
    EXPECT_FALSE(engine::Trace::enabled());
    engine::Trace::event("spawn", "object", "nobody"); // no file: nothing to write to, nothing happens

    const fs::path file = traceDir_ / "run.jsonl";
    ASSERT_TRUE(engine::Trace::open(file.string()));
    engine::Trace::event("scene_load", "scene", "A");
    engine::Trace::close();
    EXPECT_FALSE(engine::Trace::enabled());
    engine::Trace::event("scene_load", "scene", "B");
    ASSERT_EQ(lines(file).size(), 1u);

    // Opening again starts the file afresh.
    ASSERT_TRUE(engine::Trace::open(file.string()));
    // Closed without an event: the empty file shows that the earlier line is gone and that opening
    // writes no header.
    engine::Trace::close();
    EXPECT_TRUE(lines(file).empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(traceDir_), fs::directory_iterator()), 1);
}

TEST_F(TraceFile, AFileThatCannotBeWrittenIsRefusedWithTheReason) {
    std::string why;
    // The folders in between were never made, and open does not make them.
    EXPECT_FALSE(engine::Trace::open((traceDir_ / "no" / "such" / "folder.jsonl").string(), &why));
    EXPECT_FALSE(engine::Trace::enabled());
    EXPECT_NE(why.find("folder.jsonl"), std::string::npos) << why;
}

} // namespace
