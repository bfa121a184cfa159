// Faults reported one way each: whatever a callback throws is logged in one form and goes no further;
// misuse that data can cause (a slot or layer number out of range, a zero fixed step) is refused and
// logged in a release build, and stops the program in a debug build.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/core/game_object.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/time.hpp"
#include "platform/input/input.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

// Throws from each callback: a std::exception from Update, a plain value from OnEnable and OnDisable.
struct Thrower2 : Component {
    bool armed = false;
    void OnEnable() override {
        if (armed) throw 7;
    }
    void OnDisable() override {
        if (armed) throw std::string("not an exception class");
    }
    void Update() override { throw std::logic_error("bad state"); }
};

class Misuse : public testing_support::EngineTest {};

TEST_F(Misuse, AnythingACallbackThrowsIsLoggedInOneFormAndGoesNoFurther) {
    GameObject& go = GameObject::Create("Box");
    auto& t = go.AddComponent<Thrower2>();
    t.armed = true;
    EXPECT_NO_THROW(t.setEnabled(false));
    EXPECT_NO_THROW(t.setEnabled(true));
    EXPECT_NO_THROW(frames(1));
    EXPECT_EQ(log->count("Exception in Thrower2.OnDisable on 'Box'"), 1u);
    EXPECT_EQ(log->count("Exception in Thrower2.OnEnable on 'Box'"), 1u);
    EXPECT_EQ(log->count("Exception in Thrower2.Update on 'Box': bad state"), 1u);
}

#ifdef NDEBUG
TEST_F(Misuse, OutOfRangeSlotsAndLayersAreRefusedAndLogged) {
    const int axis = Input::axisSlot("Horizontal");
    const int button = Input::buttonSlot("Fire1");
    Input::setDeviceAxis(axis, 0.5f);
    Input::setDeviceAxis(Input::axisSlotCount(), 1.0f);
    Input::setDeviceAxis(-1, 1.0f);
    Input::setDeviceButton(Input::buttonSlotCount() + 3, true);
    EXPECT_EQ(Input::deviceAxis(Input::axisSlotCount() + 100), 0.0f);
    EXPECT_EQ(Input::deviceAxis(axis), 0.5f) << "the good slot keeps its value";
    Input::setDeviceButton(button, false);
    const int n = Input::axisSlotCount(), m = Input::buttonSlotCount();
    EXPECT_TRUE(log->contains("Input: axis slot " + std::to_string(n) + " is out of range (" +
                              std::to_string(n) + " slots)"));
    EXPECT_TRUE(log->contains("Input: axis slot -1 is out of range (" + std::to_string(n) + " slots)"));
    EXPECT_TRUE(log->contains("Input: button slot " + std::to_string(m + 3) + " is out of range (" +
                              std::to_string(m) + " slots)"));
    EXPECT_TRUE(log->contains("Input: axis slot " + std::to_string(n + 100) + " is out of range (" +
                              std::to_string(n) + " slots)"));

    GameObject& go = GameObject::Create("L");
    go.setLayer(40);
    EXPECT_EQ(go.layer(), 0);
    EXPECT_TRUE(log->contains("Layer 40 of 'L' is out of range (0 to 31)"));
    Time::setFixedDeltaTime(0);
    EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.02f);
    EXPECT_TRUE(log->contains("Time.fixedDeltaTime must be positive, got 0.000000"));
}
#else
TEST(MisuseDeathTest, OutOfRangeSlotsStopADebugBuild) {
    EXPECT_DEATH(Input::setDeviceAxis(Input::axisSlotCount() + 1, 1.0f), "axis slot .* is out of range");
    EXPECT_DEATH(Input::setDeviceButton(-1, true), "button slot -1 is out of range");
}
#endif

} // namespace
