// The inspector's model: the tree lists inactive objects too, an edited field takes effect on the next
// frame, and a value the field's codec or guard refuses is refused with the message a scene file gets.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/app/inspector.hpp"
#include "platform/core/frame_profile.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "platform/data/registry.hpp"
#include "support/engine_fixture.hpp"

namespace engine {
namespace {

// A component with a number, a string and an object reference, so that edits through the inspector
// meet a different kind of value in each. It moves by speed times delta time each frame, which
// makes an edited speed measurable.
class Walker : public Component {
public:
    float speed = 1;
    std::string label;
    Ref<GameObject> target;
    // Left out of reflect(), so it is read straight from the component: the running total that
    // shows which speed each frame really used.
    float walked = 0;
    void Update() override { walked += speed * Time::deltaTime(); }
    static void reflect(TypeBuilder<Walker>& t) {
        t.field("speed", &Walker::speed).field("label", &Walker::label).field("target", &Walker::target);
    }
};

class InspectorTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerType<Walker>("InspectorWalker");
        // The guard lets anything that isn't a number through, leaving the codec to refuse it with
        // its own type message. So "fast" is reported as not a number, while -2 gets as far as the
        // range check and its text. Calling get<float>() on a string would throw.
        checkFieldValue(
            typeOf<Walker>(), "speed", [](const json& v) { return !v.is_number() || v.get<float>() >= 0; },
            "a speed of 0 or more");
        SceneManager::registerScene("InspectorScene", [](Scene&, std::string&) {
            GameObject& root = GameObject::Create("Root");
            GameObject& hidden = GameObject::Create("Hidden", &root);
            GameObject::Create("Deep", &hidden);
            // Only Hidden is switched off. Deep keeps its own active flag and is inactive only
            // through its parent, which is the difference the tree test looks for.
            hidden.SetActive(false);
            GameObject::Create("Zombie").AddComponent<Walker>();
            return true;
        });
        std::string err;
        ASSERT_TRUE(SceneManager::LoadSceneNow("InspectorScene", &err)) << err;
    }
};

TEST_F(InspectorTest, TheTreeShowsInactiveObjectsUnderTheirParents) {
    const auto rows = Inspector::tree();
    // Gives rows.end() when no row has the label, so the asserts below must come before the
    // results are dereferenced.
    const auto at = [&](const std::string& name) {
        return std::find_if(rows.begin(), rows.end(),
                            [&](const Inspector::Row& r) { return r.label == name; });
    };
    ASSERT_NE(at("Hidden"), rows.end());
    ASSERT_NE(at("Deep"), rows.end());
    EXPECT_FALSE(at("Hidden")->active);
    EXPECT_EQ(at("Hidden")->depth, 1);
    EXPECT_TRUE(at("Deep")->active);
    EXPECT_FALSE(at("Deep")->activeInHierarchy);
    EXPECT_EQ(at("Deep")->depth, 2);
    // Iterators into the same vector compare by position, so this checks that a parent's row comes
    // before its child's.
    EXPECT_LT(at("Root"), at("Hidden"));
    EXPECT_EQ(World::findByInstanceId(at("Zombie")->id)->name, "Zombie");
}

TEST_F(InspectorTest, AnEditedFieldActsOnTheNextFrameAndABadValueIsRefusedWithTheCodecsMessage) {
    Walker* w = FindObjectOfType<Walker>();
    ASSERT_NE(w, nullptr);
    World::step(0.1);
    // Taken after a frame at the old speed, so the difference below covers just the frame after
    // the edit: 4 * 0.1 = 0.4, where the old speed of 1 would give 0.1.
    const float before = w->walked;
    std::string message;
    ASSERT_TRUE(Inspector::setField(*w, "speed", "4", message)) << message;
    EXPECT_EQ(Inspector::fieldText(*w, "speed"), "4.0");
    World::step(0.1);
    EXPECT_NEAR(w->walked - before, 0.4f, 1e-4f);

    // The text is parsed as JSON, so string values carry their own quotes. The rows fail at
    // different stages: wrong type, guard, parsing, looking up the object, and finding the field.
    const struct {
        const char* field;
        const char* text;
        const char* message;
    } refused[] = {
        {"speed", "\"fast\"", "expected a number, got \"fast\""},
        {"speed", "-2", "expected a speed of 0 or more, got -2"},
        {"speed", "4 4", "expected a JSON value"},
        {"label", "12", "expected a string, got 12"},
        {"target", "\"Nobody\"", "no object at \"Nobody\""},
        {"nothing", "1", "no field \"nothing\""},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        std::string why;
        EXPECT_FALSE(Inspector::setField(*w, c.field, c.text, why));
        // A substring match, so the full message may say more around the expected part.
        EXPECT_NE(why.find(c.message), std::string::npos) << why;
    }
    EXPECT_EQ(w->speed, 4.0f); // left as it was

    // The reference is set by path but reads back as the object's name alone, and an inactive
    // object can be its target.
    ASSERT_TRUE(Inspector::setField(*w, "target", "\"Root/Hidden\"", message)) << message;
    EXPECT_EQ(Inspector::fieldText(*w, "target"), "\"Hidden\"");
}

// The log panel: the newest lines only, filtered by text in any case and by the lowest level shown.
TEST(InspectorLog, KeepsTheNewestLinesAndFiltersByTextAndLevel) {
    // Room for three lines, so the fourth write below pushes out the first.
    LogRing ring(3, LogLevel::Debug);
    ring.write(LogLevel::Info, "dropped: the oldest");
    ring.write(LogLevel::Debug, "Zombie spawned");
    ring.write(LogLevel::Warning, "zombie stuck");
    ring.write(LogLevel::Error, "Cannot write the store");
    const auto texts = [&](const std::string& filter, LogLevel lowest) {
        std::vector<std::string> out;
        for (const LogLine& l : ring.lines(filter, lowest))
            out.push_back(l.text);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(texts("", LogLevel::Debug), (V{"Zombie spawned", "zombie stuck", "Cannot write the store"}));
    EXPECT_EQ(texts("ZOMBIE", LogLevel::Debug), (V{"Zombie spawned", "zombie stuck"}));
    // Both conditions must hold: "Zombie spawned" matches the text but is below Warning, and the
    // store error is high enough but lacks the text.
    EXPECT_EQ(texts("zombie", LogLevel::Warning), (V{"zombie stuck"}));
    EXPECT_EQ(texts("", LogLevel::Error), (V{"Cannot write the store"}));
    EXPECT_EQ(texts("nothing like it", LogLevel::Debug), V{});
}

// The frame panel's timing runs only while the inspector is open, and then covers every phase the
// frame ran.
TEST_F(InspectorTest, FramePhasesAreTimedOnlyWhileOpen) {
    Inspector::setOpen(false);
    // Compared with itself rather than with zero, as earlier profiling may have left a count.
    const uint64_t before = FrameProfile::framesProfiled();
    World::step(0.1);
    EXPECT_EQ(FrameProfile::framesProfiled(), before);
    Inspector::setOpen(true); // starts counting afresh
    World::stepFrames(3, 0.02);
    EXPECT_EQ(FrameProfile::framesProfiled(), 3u);
    double total = 0;
    // Only the sum must be positive, since a single phase may take no measurable time.
    for (int p = 0; p < FrameProfile::Count; ++p)
        total += FrameProfile::lastMs(static_cast<FrameProfile::Phase>(p));
    EXPECT_GT(total, 0.0);
    Inspector::setOpen(false);
    World::step(0.02);
    // Closing keeps the last count, and the frame stepped while closed adds nothing to it.
    EXPECT_EQ(FrameProfile::framesProfiled(), 3u);
}

} // namespace
} // namespace engine
