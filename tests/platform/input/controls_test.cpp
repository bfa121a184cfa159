// The on-screen controls kit: every device feeds the named axes and "Fire1" through the same input
// layer the SDL translation calls; widgets own their kind of input, so a hidden joystick feeds nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/input/controls.hpp"
#include "platform/input/input.hpp"
#include "platform/ui/ui.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

// A 1280x720 HUD (canvas scale 1): joystick (under a left-half group) centred at (200, 200) with radius 100,
// a look area over the right half, a fire button centred at (1130, 150) inside it, and a pause button at
// (1220, 660).
const char* kHud = R"({"name": "Hud", "objects": [
  {"id": "canvas", "name": "Canvas", "components": [
     {"type": "Canvas"},
     {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
   "children": [
     {"name": "Left", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0.5, 1], "sizeDelta": [0, 0]}],
      "children": [
        {"name": "Joystick", "components": [
           {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [200, 200],
            "sizeDelta": [200, 200]},
           {"type": "Joystick"}]}]},
     {"name": "Look", "components": [
        {"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"type": "LookArea"}]},
     {"name": "Fire", "components": [
        {"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0], "anchoredPosition": [-150, 150],
         "sizeDelta": [120, 120]},
        {"type": "FireButton"}]},
     {"name": "Pause", "components": [
        {"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "anchoredPosition": [-60, -60],
         "sizeDelta": [80, 80]},
        {"type": "Button"}]}]}]})";

// Drives the controls through fake device events and checks what scripts would read from Input. A
// test loads a scene, usually kHud, sends touches, keys, mouse or controller events to Controls,
// runs a frame and then reads the named axes and buttons; events show up in the readings only
// after that frame. The device table is run both with and without widgets, and the later tests
// cover several fingers, hidden and destroyed widgets, button edges, UI buttons, dead zones and
// the loading and saving of fields. The points below are screen pixels with y upwards and must be
// kept in step with the rectangles in kHud.
constexpr glm::vec2 kStick{200, 200};
// Inside the right half (x from 640) but clear of the fire button, x 1070 to 1190, and the pause
// button, y 620 to 700, so that only the look area can take it.
constexpr glm::vec2 kLook{900, 400};
// Anchored to the bottom right corner: 1280 - 150 = 1130. The look area lies under this point too,
// so the button has to win the touch.
constexpr glm::vec2 kFire{1130, 150};
// Anchored to the top right corner: 1280 - 60 = 1220 and 720 - 60 = 660. This is a plain UI Button
// over the look area, not a control widget.
constexpr glm::vec2 kPause{1220, 660};

// One frame's answers as a script would get them. The tables fill it by position, so the order of
// the fields matters: the two move axes, the two look axes, then fire.
struct Reading {
    float h = 0, v = 0, mx = 0, my = 0;
    bool fire = false;
};

// Shared helpers for the tests: load() puts a scene in place, frame() lets the engine take in the
// events sent so far, and read() samples the result.
class ControlsTest : public testing_support::EngineTest {
protected:
    // Loads a scene document as the scene manager would; returns the error text ("" when accepted).
    std::string load(const std::string& text, const std::string& file = "scenes/hud.json") {
        std::string err;
        // The lambda keeps its own copies of text and file because it is handed to the scene
        // manager. Each load registers under the same name "Hud", so a test that loads several
        // documents relies on the newest registration being the one that runs.
        SceneManager::registerScene("Hud", [text, file](Scene&, std::string& e) {
            // Text that is not JSON at all makes parse throw; only errors the loader itself finds
            // come back as the returned string.
            return SceneLoader::loadScene(nlohmann::json::parse(text), file, e);
        });
        SceneManager::LoadSceneNow("Hud", &err);
        return err;
    }
    void hud() { ASSERT_EQ(load(kHud), ""); }
    // The path must exist in the loaded scene, since the result is dereferenced unchecked.
    // Inactive objects are found too, which lets a test look up something it has hidden and show
    // it again.
    static GameObject& object(const char* path) { return *GameObject::FindByPathIncludingInactive(path); }
    static Reading read() {
        return {Input::GetAxis("Horizontal"), Input::GetAxis("Vertical"), Input::GetAxis("Mouse X"),
                Input::GetAxis("Mouse Y"), Input::GetButton("Fire1")};
    }
    void frame() { frames(1); }
};

// A macro, so that a failure is reported at the line of the test. The do/while makes it one
// statement, which the if/else without braces further down needs. The argument r is evaluated once
// per field, so read() runs five times; that is harmless while no frame runs in between. The last
// argument lands after a <<, so it may be a whole chain such as c.name << " (released)".
#define EXPECT_READING(r, H, V, MX, MY, FIRE, what)                                                          \
    do {                                                                                                     \
        EXPECT_NEAR((r).h, H, 1e-4f) << what;                                                                \
        EXPECT_NEAR((r).v, V, 1e-4f) << what;                                                                \
        EXPECT_NEAR((r).mx, MX, 1e-4f) << what;                                                              \
        EXPECT_NEAR((r).my, MY, 1e-4f) << what;                                                              \
        EXPECT_EQ((r).fire, FIRE) << what;                                                                   \
    } while (0)

// One way of using a device: act sends the events between two frames and expected is the reading
// after the second. Without widgets, expected holds only for rows whose touch flag is false; the
// others must then read zero.
struct DeviceCase {
    const char* name;
    bool touch; // works only through the widgets
    std::function<void()> act;
    Reading expected;
};

// The rows run one after another in two tests, each from a reset engine, so a row need not release
// what it presses.
const DeviceCase kDeviceCases[] = {
    {"joystick pushed fully right",
     true,
     [] {
         Controls::touchDown(1, kStick);
         // A drag of 100 pixels is the full radius: (1 - 0.1) / 0.9 = 1.
         Controls::touchMove(1, kStick + glm::vec2(100, 0));
     },
     {1, 0, 0, 0, false}},
    // 55% of the radius is 0.5 once the 10% dead zone is taken off.
    {"joystick pushed half up",
     true,
     [] {
         Controls::touchDown(1, kStick);
         // (0.55 - 0.1) / 0.9 = 0.5.
         Controls::touchMove(1, kStick + glm::vec2(0, 55));
     },
     {0, 0.5f, 0, 0, false}},
    {"joystick pulled back past its edge",
     true,
     [] {
         Controls::touchDown(1, kStick);
         // 300 pixels is three times the radius; the length is cut to 1, and the finger keeps the
         // knob although it has left the rectangle.
         Controls::touchMove(1, kStick + glm::vec2(0, -300));
     },
     {0, -1, 0, 0, false}},
    {"look area dragged",
     true,
     [] {
         Controls::touchDown(2, kLook);
         // Look values are pixels times 0.1: 5 gives 0.5 and -2 gives -0.2.
         Controls::touchMove(2, kLook + glm::vec2(5, -2));
     },
     {0, 0, 0.5f, -0.2f, false}},
    {"fire button touched", true, [] { Controls::touchDown(3, kFire); }, {0, 0, 0, 0, true}},
    {"keys D, up arrow and Space",
     false,
     [] {
         // Both key sets count, letters and arrows, and they can be mixed: D gives +1 across and
         // the up arrow +1 upwards.
         Controls::key(KeyCode::D, true);
         Controls::key(KeyCode::UpArrow, true);
         Controls::key(KeyCode::Space, true);
     },
     {1, 1, 0, 0, true}},
    {"keys A and S",
     false,
     [] {
         Controls::key(KeyCode::A, true);
         Controls::key(KeyCode::S, true);
     },
     {-1, -1, 0, 0, false}},
    {"mouse moved and left button",
     false,
     [] {
         // The second argument is the motion, and only it makes the look value: 3 x 0.1 = 0.3 and
         // 1 x 0.1 = 0.1. The position matters for the click, which must not land on a UI button.
         Controls::mouseMove(kLook, {3, 1});
         Controls::mouseButton(MouseButton::Left, true, kLook);
     },
     {0, 0, 0.3f, 0.1f, true}},
    // 0.6 is 0.5 once the 20% stick dead zone is taken off; the right stick looks 1 per frame at full.
    {"controller sticks and right trigger",
     false,
     [] {
         // (0.6 - 0.2) / 0.8 = 0.5. The trigger is analogue as well: 0.8 counts as pressed here,
         // while 0.3 in the last row does not.
         Controls::padAxis(0, PadAxis::LeftX, 0.6f);
         Controls::padAxis(0, PadAxis::RightX, -1.0f);
         Controls::padAxis(0, PadAxis::RightTrigger, 0.8f);
     },
     {0.5f, 0, -1, 0, true}},
    {"controller d-pad and A",
     false,
     [] {
         // Controller 3 instead of 0, so a pad need not be the first one to be heard.
         Controls::padButton(3, PadButton::DPadUp, true);
         Controls::padButton(3, PadButton::A, true);
     },
     {0, 1, 0, 0, true}},
    {"controller trigger below its threshold",
     false,
     [] { Controls::padAxis(0, PadAxis::RightTrigger, 0.3f); },
     {0, 0, 0, 0, false}},
};

TEST_F(ControlsTest, EveryDeviceFeedsTheNamedAxesAndFire1ThroughTheWidgets) {
    for (const DeviceCase& c : kDeviceCases) {
        // Drops the keys, fingers and sticks still held from the row before, along with its scene,
        // which is why hud() has to follow.
        Engine::resetForTests();
        hud();
        frame();
        c.act();
        frame();
        EXPECT_READING(read(), c.expected.h, c.expected.v, c.expected.mx, c.expected.my, c.expected.fire,
                       c.name);
        // Lets go of whatever the row used, stick and trigger positions included, so one frame
        // later all five readings must be back at zero.
        Controls::releaseAll();
        frame();
        EXPECT_READING(read(), 0, 0, 0, 0, false, c.name << " (released)");
    }
}

// Without any widget in the scene the devices feed the default names directly; touches only move the
// pointer.
TEST_F(ControlsTest, WithoutWidgetsDevicesFeedTheDefaultNames) {
    for (const DeviceCase& c : kDeviceCases) {
        // No hud() after the reset, so no joystick, look area or fire button exists and devices
        // write straight to the default names.
        Engine::resetForTests();
        frame();
        c.act();
        frame();
        if (c.touch)
            EXPECT_READING(read(), 0, 0, 0, 0, false, c.name);
        else
            EXPECT_READING(read(), c.expected.h, c.expected.v, c.expected.mx, c.expected.my, c.expected.fire,
                           c.name);
    }
}

TEST_F(ControlsTest, ScriptValuesAndDevicesMeetOnOneName) {
    hud();
    // A script value stays until it is set again: 0.25 is still there when A is pressed below, and
    // loses to it because 1 is larger than 0.25, sign aside.
    Input::setAxis("Horizontal", 0.25f);
    Input::setButton("Fire1", true);
    frame();
    EXPECT_READING(read(), 0.25f, 0, 0, 0, true, "script alone");
    Controls::key(KeyCode::A, true); // the larger magnitude wins
    frame();
    EXPECT_NEAR(Input::GetAxis("Horizontal"), -1.0f, 1e-6f);
    Controls::key(KeyCode::A, false);
    Input::setAxis("Horizontal", 7.0f); // clamped
    frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1.0f);
    // The script's press has to be taken back by the script; no device ever held the button here.
    Input::setButton("Fire1", false);
    frame();
    EXPECT_FALSE(Input::GetButton("Fire1"));
}

TEST_F(ControlsTest, FingersOnDifferentWidgetsWorkAtOnce) {
    hud();
    Controls::touchDown(10, kStick);
    Controls::touchDown(11, kLook);
    Controls::touchDown(12, kFire);
    // Each finger id belongs to the widget it came down on. Finger 10 goes a full radius left for
    // -1, finger 11 moves 3 pixels for -0.3, and finger 12 only holds the fire button.
    Controls::touchMove(10, kStick + glm::vec2(-100, 0));
    Controls::touchMove(11, kLook + glm::vec2(-3, 0));
    frame();
    EXPECT_READING(read(), -1, 0, -0.3f, 0, true, "three fingers");
    EXPECT_EQ(Input::mousePosition(), kLook + glm::vec2(-3, 0)) << "the look finger is the pointer";
    EXPECT_TRUE(Input::touching());

    // A second finger on a widget that already has one is nobody's: the joystick keeps the first.
    Controls::touchDown(13, kStick + glm::vec2(0, 90));
    // Were finger 13 given the joystick, the vertical axis would go to 1; it must stay 0 while
    // finger 10 still holds -1 across.
    Controls::touchMove(13, kStick + glm::vec2(0, 100));
    Controls::touchUp(12, kFire);
    Controls::touchMove(11, kLook + glm::vec2(-3, 4)); // moved 4 up since the last frame
    frame();
    EXPECT_READING(read(), -1, 0, 0, 0.4f, false, "fire lifted, look moved up");
    EXPECT_TRUE(Input::GetButtonUp("Fire1"));
    EXPECT_EQ(Input::mousePosition(), kLook + glm::vec2(-3, 4)) << "the extra finger is not the pointer";

    // The lift is reported at the centre, not where the finger was held, and must leave no trace:
    // the axis returns to zero and the knob to the middle.
    Controls::touchUp(10, kStick);
    frame();
    EXPECT_READING(read(), 0, 0, 0, 0, false, "joystick lifted, look finger still down but still");
    auto* stick = object("Canvas/Left/Joystick").GetComponent<Joystick>();
    EXPECT_FALSE(stick->touched());
    EXPECT_EQ(stick->knob(), glm::vec2(0.0f));
}

// The mission hides the joystick: whatever way it leaves, it lets go of its finger at once and no
// device moves through it until it is back.
TEST_F(ControlsTest, HiddenJoystickFeedsNothing) {
    // A pair of actions that takes the joystick away and brings it back.
    struct Way {
        const char* name;
        std::function<void(GameObject&stick)> hide, show;
    };
    // The third row leaves the joystick's own active and enabled flags alone and hides it only
    // through its parent.
    const Way ways[] = {
        {"object deactivated", [](GameObject& s) { s.SetActive(false); },
         [](GameObject& s) { s.SetActive(true); }},
        {"component disabled", [](GameObject& s) { s.GetComponent<Joystick>()->setEnabled(false); },
         [](GameObject& s) { s.GetComponent<Joystick>()->setEnabled(true); }},
        {"parent deactivated", [](GameObject& s) { s.parentObject()->SetActive(false); },
         [](GameObject& s) { s.parentObject()->SetActive(true); }},
    };
    for (const Way& w : ways) {
        Engine::resetForTests();
        hud();
        GameObject& stick = object("Canvas/Left/Joystick");
        Controls::touchDown(1, kStick);
        Controls::touchMove(1, kStick + glm::vec2(100, 0));
        frame();
        ASSERT_NEAR(Input::GetAxis("Horizontal"), 1.0f, 1e-5f) << w.name;

        w.hide(stick);
        frame();
        EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f) << w.name << ": the held finger feeds nothing";
        // Everything that could move the joystick now pushes at once: the old finger, a key, a
        // controller stick and a new finger inside the hidden rectangle. None may reach the move
        // axes, nor spill over into the look axes.
        Controls::touchMove(1, kStick + glm::vec2(-100, 0));
        Controls::key(KeyCode::D, true);
        Controls::padAxis(0, PadAxis::LeftY, 1.0f);
        Controls::touchDown(2, kStick + glm::vec2(0, 50));
        Controls::touchMove(2, kStick + glm::vec2(0, 100));
        frame();
        EXPECT_READING(read(), 0, 0, 0, 0, false, w.name << ": keys, stick and a new finger");
        // The look area is still there.
        Controls::touchDown(3, kLook);
        // 2 pixels x 0.1 = 0.2. Hiding one kind of widget must not silence another.
        Controls::touchMove(3, kLook + glm::vec2(2, 0));
        frame();
        EXPECT_NEAR(Input::GetAxis("Mouse X"), 0.2f, 1e-5f) << w.name;

        if (!w.show) continue;
        // D and the controller stick were never let go, so they count again without a new event: 1
        // across from the key and 1 up from the stick. They are joined axis by axis; cut to length
        // 1 as one diagonal they would read 0.707 each.
        w.show(stick);
        frame();
        EXPECT_READING(read(), 1, 1, 0, 0, false, w.name << ": back, the devices move again");
        // The key and the controller must go first, or their held values would compete with the -1
        // of the new finger. Finger 2 is still down, but it landed while the joystick was hidden
        // and so must not keep finger 4 from taking it.
        Controls::touchUp(1, kStick);
        Controls::key(KeyCode::D, false);
        Controls::padRemoved(0);
        Controls::touchDown(4, kStick);
        Controls::touchMove(4, kStick + glm::vec2(0, -100));
        frame();
        EXPECT_NEAR(Input::GetAxis("Vertical"), -1.0f, 1e-5f) << w.name << ": a new finger works";
    }
}

// A destroyed joystick lets go of its finger at once; once it is gone the scene has no joystick and
// the keys feed the default names again.
TEST_F(ControlsTest, DestroyedJoystickLetsGoOfItsFinger) {
    hud();
    Controls::touchDown(1, kStick);
    Controls::touchMove(1, kStick + glm::vec2(100, 0));
    frame();
    // Destroyed while finger 1 still holds it at full right, so the next frame shows whether the
    // value goes with it.
    DestroyImmediate(&object("Canvas/Left/Joystick"));
    frame();
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);
    // The look area and the fire button remain.
    EXPECT_TRUE(Controls::widgets().size() == 2u);
    // The system goes on reporting a finger whose widget is gone, so its move and lift must be
    // accepted with no widget behind them.
    Controls::touchMove(1, kStick);
    Controls::touchUp(1, kStick);
    // This count is what tells the two cases apart: a hidden joystick keeps the keys silent, while
    // with none left in the scene D feeds "Horizontal" directly.
    EXPECT_EQ(ControlWidget::instanceCount(ControlWidget::Kind::Joystick), 0);
    Controls::key(KeyCode::D, true);
    frame();
    EXPECT_EQ(Input::GetAxis("Horizontal"), 1.0f);
}

TEST_F(ControlsTest, Fire1IsHeldEveryFrameWhileHeldWithEdgesOnce) {
    hud();
    Controls::touchDown(5, kFire);
    // One group per frame: H for held or - for not, then D for the down edge and U for the up
    // edge. The expected text reads as a press, two more held frames, the slide off the button,
    // the lift with its edge, and one quiet frame.
    std::string seen;
    for (int i = 0; i < 3; ++i) {
        frame();
        seen += std::string(Input::GetButton("Fire1") ? "H" : "-") +
                (Input::GetButtonDown("Fire1") ? "D" : "") + (Input::GetButtonUp("Fire1") ? "U" : "") + " ";
    }
    Controls::touchMove(5, {600, 600}); // slid off the button: still held until lifted
    frame();
    seen += Input::GetButton("Fire1") ? "H " : "- ";
    Controls::touchUp(5, {600, 600});
    for (int i = 0; i < 2; ++i) {
        frame();
        seen += std::string(Input::GetButton("Fire1") ? "H" : "-") +
                (Input::GetButtonUp("Fire1") ? "U" : "") + " ";
    }
    EXPECT_EQ(seen, "HD H H H -U - ");

    // A tap that begins and ends between two frames is held for one frame, then comes up.
    Controls::key(KeyCode::Space, true);
    Controls::key(KeyCode::Space, false);
    frame();
    EXPECT_TRUE(Input::GetButton("Fire1"));
    EXPECT_TRUE(Input::GetButtonDown("Fire1"));
    frame();
    EXPECT_FALSE(Input::GetButton("Fire1"));
    EXPECT_TRUE(Input::GetButtonUp("Fire1"));

    // Hiding the fire button while it is held lets go at once, and Space no longer fires without it.
    Controls::touchDown(6, kFire);
    frame();
    ASSERT_TRUE(Input::GetButton("Fire1"));
    // Finger 6 is still down and Space is pressed as well; neither may keep the button held, and
    // the up edge must still come.
    object("Canvas/Fire").SetActive(false);
    Controls::key(KeyCode::Space, true);
    frame();
    EXPECT_FALSE(Input::GetButton("Fire1"));
    EXPECT_TRUE(Input::GetButtonUp("Fire1"));
    object("Canvas/Fire").SetActive(true);
    frame();
    EXPECT_TRUE(Input::GetButton("Fire1")) << "Space, still down, fires through the button again";
    // The button shows as pressed although no finger came back to it: a key working through the
    // widget counts as well.
    EXPECT_TRUE(object("Canvas/Fire").GetComponent<FireButton>()->pressed());
}

TEST_F(ControlsTest, TouchesAndClicksOnAUiButtonAreTheButtons) {
    hud();
    // This finger stays down for the whole test, so the pointer has a known owner and place while
    // the pause button is touched.
    Controls::touchDown(1, kLook);
    frame();
    Controls::touchDown(2, kPause);
    // Were this drag to reach the look area underneath, -10 pixels x 0.1 would read as -1.
    Controls::touchMove(2, kPause + glm::vec2(-10, 0));
    frame();
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f) << "no look from a finger on the pause button";
    EXPECT_EQ(Input::mousePosition(), kLook) << "nor does it move the pointer";
    Controls::mouseButton(MouseButton::Left, true, kPause);
    frame();
    EXPECT_FALSE(Input::GetButton("Fire1")) << "a click on the pause button does not fire";
    // The press on the pause button is ended first, so that the next one is a new press judged by
    // its own position.
    Controls::mouseButton(MouseButton::Left, false, kPause);
    Controls::mouseButton(MouseButton::Left, true, kLook);
    frame();
    EXPECT_TRUE(Input::GetButton("Fire1")) << "a click elsewhere does";
}

// On a desktop the widgets are not drawn and the mouse goes past them; asked for, it works them.
TEST_F(ControlsTest, MouseWorksTheWidgetsOnlyWhenTheyAreShownOnTheDesktop) {
    hud();
    // Nothing has asked for widgets on the desktop yet, so this press on the joystick's centre
    // counts as a plain click and fires. The motion of 100 pixels is 10 after the factor 0.1,
    // clamped to 1.
    Controls::mouseButton(MouseButton::Left, true, kStick);
    Controls::mouseMove(kStick + glm::vec2(100, 0), {100, 0});
    frame();
    EXPECT_READING(read(), 0, 0, 1, 0, true, "hidden widgets: a click fires, motion looks");
    Controls::mouseButton(MouseButton::Left, false, kStick);
    frame();

    // Set only after the button is up, so the same press and drag can start afresh with the
    // widgets shown.
    Controls::settings().showOnDesktop = true;
    Controls::mouseButton(MouseButton::Left, true, kStick);
    // The joystick now takes the drag: 100 pixels is its radius, so it reads 1, and the same
    // motion must not also turn the look.
    Controls::mouseMove(kStick + glm::vec2(100, 0), {100, 0});
    frame();
    EXPECT_READING(read(), 1, 0, 0, 0, false, "shown: the mouse drags the knob");
    // Release and new press fall into one frame. The press belongs to the widget under it at that
    // moment, so the knob is back at zero and the button is down in the same reading.
    Controls::mouseButton(MouseButton::Left, false, kStick + glm::vec2(100, 0));
    Controls::mouseButton(MouseButton::Left, true, kFire);
    frame();
    EXPECT_READING(read(), 0, 0, 0, 0, true, "and presses the fire button");
    EXPECT_FALSE(Controls::touchSeen()) << "the mouse is not a touch";
}

TEST_F(ControlsTest, LookValuesArePerFrameAndClamped) {
    hud();
    Controls::touchDown(1, kLook);
    Controls::touchMove(1, kLook + glm::vec2(50, 0));
    frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 1.0f) << "50 pixels x 0.1 clamped";
    frame();
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f) << "no motion since the last frame";
    // Counted from the last position, 50: +3 and then -2 make 1 pixel, which gives 0.1.
    Controls::touchMove(1, kLook + glm::vec2(53, 0));
    Controls::touchMove(1, kLook + glm::vec2(51, 0));
    frame();
    EXPECT_NEAR(Input::GetAxis("Mouse X"), 0.1f, 1e-5f) << "the sum of the frame's motion";

    // Mouse look with MouseLook::Drag: only while a button is held.
    Controls::touchUp(1, kLook + glm::vec2(51, 0)); // where it was: no motion
    Controls::settings().mouseLook = MouseLook::Drag;
    // Motion without a button is dropped, not saved up: the reading after the right button goes
    // down is 0.4 for its own 4 pixels, not 0.8.
    Controls::mouseMove(kLook, {4, 0});
    frame();
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);
    Controls::mouseButton(MouseButton::Right, true, kLook);
    Controls::mouseMove(kLook, {4, 0});
    frame();
    EXPECT_NEAR(Input::GetAxis("Mouse X"), 0.4f, 1e-5f);
}

TEST_F(ControlsTest, JoystickDeadZoneFloatingBaseAndAxisOptions) {
    hud();
    auto* stick = object("Canvas/Left/Joystick").GetComponent<Joystick>();
    // 8 of 100 pixels is 0.08, below 0.1, so the axis stays at zero while the knob still follows.
    Controls::touchDown(1, kStick + glm::vec2(8, 0)); // inside the 10% dead zone
    frame();
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);
    EXPECT_NEAR(stick->knob().x, 0.08f, 1e-5f) << "the knob is drawn where the finger is";
    Controls::touchUp(1, kStick);

    // The fields are changed on the live widget between two touches and hold from the next one on.
    stick->floating = true;
    stick->axisOptions = AxisOptions::OnlyVertical;
    // With a fixed base this touch would already push the joystick up and right; a floating base
    // starts at zero wherever the finger lands.
    Controls::touchDown(2, kStick + glm::vec2(60, 60)); // the base centres here
    frame();
    EXPECT_EQ(stick->touchCentre(), kStick + glm::vec2(60, 60));
    EXPECT_EQ(Input::GetAxis("Vertical"), 0.0f);
    // (160 - 60) / 100 = 1 on both axes, a length of 1.414 that is cut to 1, so 0.707 each. The
    // horizontal part is dropped only after that; dropped before, the vertical would read 1.
    Controls::touchMove(2, kStick + glm::vec2(160, 160)); // (100, 100) from the base: a diagonal of 1
    frame();
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f) << "only vertical";
    EXPECT_NEAR(Input::GetAxis("Vertical"), 0.70710678f, 1e-4f);

    // A controller stick in a corner is no longer than 1 either.
    Controls::touchUp(2, kStick);
    stick->axisOptions = AxisOptions::Both;
    // Both axes at full give the same diagonal as above, and value() reports it even though no
    // finger is on the joystick.
    Controls::padAxis(1, PadAxis::LeftX, 1.0f);
    Controls::padAxis(1, PadAxis::LeftY, 1.0f);
    frame();
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.70710678f, 1e-4f);
    EXPECT_NEAR(stick->value().y, 0.70710678f, 1e-4f);
    // An unplugged controller sends no more events to bring its sticks back, so removing it has to
    // clear the values it held.
    Controls::padRemoved(1);
    frame();
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);
}

TEST_F(ControlsTest, WidgetsNameTheirAxesAndButtons) {
    // The rectangles match those in kHud, so kStick and kFire still hit. With a dead zone of 0, 30
    // of 100 pixels reads as 0.3; with the 10% one it would be 0.222.
    ASSERT_EQ(load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"},
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
      "children": [
        {"name": "Aim", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
           "anchoredPosition": [200, 200], "sizeDelta": [200, 200]},
           {"type": "Joystick", "horizontalAxis": "Aim X", "verticalAxis": "Aim Y", "deadZone": 0}]},
        {"name": "Jump", "components": [{"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0],
           "anchoredPosition": [-150, 150], "sizeDelta": [120, 120]},
           {"type": "FireButton", "buttonName": "Jump"}]}]}]})"),
              "");
    Controls::touchDown(1, kStick);
    Controls::touchMove(1, kStick + glm::vec2(30, 0));
    Controls::touchDown(2, kFire);
    frame();
    EXPECT_NEAR(Input::GetAxis("Aim X"), 0.3f, 1e-5f);
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);
    EXPECT_TRUE(Input::GetButton("Jump"));
    EXPECT_FALSE(Input::GetButton("Fire1"));
    Controls::key(KeyCode::D, true); // keys move through the joystick, onto its names
    Controls::key(KeyCode::Space, true);
    // With the finger gone, only Space can still hold "Jump".
    Controls::touchUp(2, kFire);
    frame();
    EXPECT_NEAR(Input::GetAxis("Aim X"), 1.0f, 1e-5f);
    EXPECT_TRUE(Input::GetButton("Jump"));
    EXPECT_FALSE(Input::GetButton("Fire1"));
}

TEST_F(ControlsTest, WidgetsTakeTouchesOnlyWhereTheirCanvasDrawsAndTakesThem) {
    hud();
    GameObject& canvas = object("Canvas");
    // Only the Canvas component is turned off; the object and the widgets under it stay active, so
    // this shows that the canvas itself decides.
    canvas.GetComponent<Canvas>()->setEnabled(false);
    Controls::touchDown(1, kFire);
    frame();
    EXPECT_FALSE(Input::GetButton("Fire1")) << "canvas off";
    // The finger that landed while the canvas was off is lifted before it comes back, so the next
    // touch starts clean.
    Controls::touchUp(1, kFire);
    canvas.GetComponent<Canvas>()->setEnabled(true);
    auto& group = object("Canvas/Fire").AddComponent<CanvasGroup>();
    // The group sits on the fire button itself, so the look area underneath is still open to the
    // touch. The pointer at kFire shows who got it, because a look finger moves the pointer.
    group.blocksRaycasts = false;
    Controls::touchDown(2, kFire);
    frame();
    EXPECT_FALSE(Input::GetButton("Fire1")) << "a group that lets touches through: the look area gets it";
    EXPECT_EQ(Input::mousePosition(), kFire);
}

TEST_F(ControlsTest, FieldsLoadSaveAndBadValuesAreRefusedWithWhere) {
    ASSERT_EQ(load(R"({"objects": [{"name": "C", "components": [{"type": "Canvas"}], "children": [
        {"name": "J", "components": [{"type": "RectTransform"}, {"type": "Joystick", "deadZone": 0.25,
          "handleRange": 0.8, "floating": true, "axisOptions": "OnlyHorizontal", "horizontalAxis": "Turn",
          "baseColor": [1, 0, 0, 0.5], "enabled": false}]},
        {"name": "L", "components": [{"type": "RectTransform"}, {"type": "LookArea", "sensitivity": 0.5,
          "invertY": true, "movesPointer": false, "verticalAxis": "Pitch", "turnRate": 120,
          "degreesPerPixel": 0.4, "keyTurning": true}]},
        {"name": "F", "components": [{"type": "RectTransform"}, {"type": "FireButton", "buttonName": "Fire2",
          "pressedColor": [0, 1, 0, 1]}]}]}]})"),
              "");
    const nlohmann::json saved = SceneLoader::saveScene(*SceneManager::GetActiveScene());
    ASSERT_EQ(load(saved.dump()), "") << saved.dump(2);
    EXPECT_EQ(SceneLoader::saveScene(*SceneManager::GetActiveScene()), saved);
    auto* j = object("C/J").GetComponent<Joystick>();
    auto* l = object("C/L").GetComponent<LookArea>();
    auto* f = object("C/F").GetComponent<FireButton>();
    EXPECT_FLOAT_EQ(j->deadZone, 0.25f);
    EXPECT_FLOAT_EQ(j->handleRange, 0.8f);
    EXPECT_TRUE(j->floating);
    EXPECT_EQ(j->axisOptions, AxisOptions::OnlyHorizontal);
    EXPECT_EQ(j->horizontalAxis, "Turn");
    EXPECT_EQ(j->baseColor, glm::vec4(1, 0, 0, 0.5f));
    EXPECT_FALSE(j->enabled());
    EXPECT_FLOAT_EQ(l->sensitivity, 0.5f);
    EXPECT_TRUE(l->invertY);
    EXPECT_FALSE(l->movesPointer);
    EXPECT_EQ(l->verticalAxis, "Pitch");
    EXPECT_FLOAT_EQ(l->turnRate, 120.0f);
    EXPECT_FLOAT_EQ(l->degreesPerPixel, 0.4f);
    EXPECT_TRUE(l->keyTurning);
    EXPECT_EQ(f->buttonName, "Fire2");
    EXPECT_EQ(f->pressedColor, glm::vec4(0, 1, 0, 1));

    struct Bad {
        const char* component;
        const char* message;
    };
    const Bad bad[] = {
        {R"({"type": "Joystick", "deadZone": 1.5})",
         "/objects/0/components/0/deadZone: expected a dead zone from 0 to 0.95, got 1.5"},
        {R"({"type": "Joystick", "handleRange": 0})",
         "/objects/0/components/0/handleRange: expected a handle range above 0 (at most 100), got 0"},
        {R"({"type": "Joystick", "axisOptions": "Diagonal"})",
         "/objects/0/components/0/axisOptions: expected one of Both OnlyHorizontal OnlyVertical"},
        {R"({"type": "Joystick", "verticalAxis": ""})",
         "/objects/0/components/0/verticalAxis: expected a non-empty name, got \"\""},
        {R"({"type": "LookArea", "sensitivity": -1})",
         "/objects/0/components/0/sensitivity: expected a sensitivity from 0 to 1000, got -1"},
        {R"({"type": "LookArea", "turnRate": -150})", "/objects/0/components/0/turnRate: expected a turn "
                                                      "rate from 0 to 10000 degrees per second, got -150"},
        {R"({"type": "LookArea", "degreesPerPixel": 500})",
         "/objects/0/components/0/degreesPerPixel: expected degrees per pixel from 0 to 100, got 500"},
        {R"({"type": "LookArea", "invertY": 1})",
         "/objects/0/components/0/invertY: expected a boolean, got 1"},
        {R"({"type": "FireButton", "buttonName": 3})",
         "/objects/0/components/0/buttonName: expected a string, got 3"},
        {R"({"type": "FireButton", "sprite": "ui/none.png"})",
         "/objects/0/components/0/sprite: expected an existing sprite file"},
    };
    for (const Bad& b : bad) {
        const std::string err = load(std::string(R"({"objects": [{"components": [)") + b.component + "]}]}");
        EXPECT_NE(err.find(std::string("scenes/hud.json: ") + b.message), std::string::npos)
            << b.component << "\n got: " << err;
    }
}

} // namespace

// ---- Metered turning ------------------------------------------------------------------------------

namespace {

constexpr float kRate = 150; // degrees per second the test's consumer turns at

// The HUD above with its look area metering for a consumer turning at kRate, and taking the turn keys.
std::string meteredHud(const char* extra = R"(, "keyTurning": true)") {
    std::string text = kHud;
    const std::string plain = R"({"type": "LookArea"})";
    text.replace(text.find(plain), plain.size(),
                 std::string(R"({"type": "LookArea", "turnRate": 150, "degreesPerPixel": 0.25)") + extra +
                     "}");
    return text;
}

// Steps frames as a consumer that turns by the sign of "Mouse X" at kRate would, and answers how far it
// turned (positive is right), stopping once "Mouse X" has been 0 for a few frames in a row.
struct Turner {
    double dt = 1.0 / 60.0;
    int maxFrames = 2000;
    int framesTurning = 0;
    float operator()() {
        float turned = 0;
        int still = 0;
        for (int f = 0; f < maxFrames && still < 3; ++f) {
            World::stepFrames(1, dt);
            const float x = Input::GetAxis("Mouse X");
            if (x != 0) {
                EXPECT_EQ(std::fabs(x), 1.0f) << "a metered look area reports only the budget's sign";
                turned += (x > 0 ? 1.0f : -1.0f) * kRate * Time::deltaTime();
                ++framesTurning;
                still = 0;
            } else {
                ++still;
            }
        }
        return turned;
    }
};

} // namespace

// A flick of the mouse turns as far as it moved: pixels x 0.15 degrees x the look sensitivity, to
// within half a frame's turn, at any frame rate and however the motion was split into events; twice
// the sensitivity turns twice as far; the budget stops at a full turn.
TEST_F(ControlsTest, MeteredLookTurnsAsFarAsTheMouseMoved) {
    struct Case {
        float pixels;      // total motion along x
        int events;        // split over this many events in as many frames
        float sensitivity; // the player's setting
        double dt;         // frame time
        float degrees;     // expected turn
    };
    const Case cases[] = {
        {373.33f, 1, 1.0f, 1.0 / 60, 56.0f},  // a 56-degree flick
        {373.33f, 1, 2.0f, 1.0 / 60, 112.0f}, // twice the sensitivity, twice the turn
        {373.33f, 1, 0.5f, 1.0 / 60, 28.0f},  {-200.0f, 1, 1.0f, 1.0 / 60, -30.0f}, // left
        {-200.0f, 8, 1.0f, 1.0 / 60, -30.0f}, // the same motion spread over eight frames
        {100.0f, 1, 1.0f, 1.0 / 144, 15.0f},  // a fast display
        {100.0f, 1, 1.0f, 1.0 / 25, 15.0f},   // a slow one
        {3, 1, 1.0f, 1.0 / 60, 0.0f},         // 0.45 degrees: less than half a 2.5-degree step
        {6000.0f, 1, 3.0f, 1.0 / 60, 360.0f}, // capped at a full turn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixels << " px in " << c.events << " event(s) at sensitivity "
                                        << c.sensitivity << ", " << 1 / c.dt << " fps");
        Engine::resetForTests();
        ASSERT_EQ(load(meteredHud()), "");
        Controls::settings().lookSensitivity = c.sensitivity;
        World::stepFrames(2, c.dt);
        float turned = 0;
        for (int e = 0; e < c.events; ++e) { // one event per frame, the turning already under way
            Controls::mouseMove(kLook, {c.pixels / static_cast<float>(c.events), 0});
            World::stepFrames(1, c.dt);
            const float x = Input::GetAxis("Mouse X");
            turned += (x > 0 ? 1.0f : x < 0 ? -1.0f : 0.0f) * kRate * Time::deltaTime();
        }
        Turner turn{c.dt};
        turned += turn();
        EXPECT_NEAR(turned, c.degrees, 0.5f * kRate * c.dt + 1e-3f);
        EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f) << "stopped";
    }
}

// No motion, no turn; slow motion below a frame's step adds up and turns in proportion; a mouse moved
// while the game stands still (paused, timeScale 0) banks nothing; a finger lifted or the window's
// focus lost ends a turn.
TEST_F(ControlsTest, MeteredLookZeroSlowPausedAndStopped) {
    ASSERT_EQ(load(meteredHud()), "");
    Turner turn;
    EXPECT_EQ(turn(), 0.0f) << "no motion";
    EXPECT_EQ(turn.framesTurning, 0);

    float turned = 0;
    for (int f = 0; f < 60; ++f) { // 1 pixel a frame: 0.15 degrees a frame, 9 degrees in all
        Controls::mouseMove(kLook, {1, 0});
        turned += Turner{1.0 / 60, 1}();
    }
    turned += turn();
    EXPECT_NEAR(turned, 9.0f, 1.25f + 1e-3f);

    Time::setTimeScale(0);
    Controls::mouseMove(kLook, {400, 0}); // over the pause panel
    frames(5);
    Time::setTimeScale(1);
    EXPECT_EQ(turn(), 0.0f) << "motion while the clock stood still";

    Controls::mouseMove(kLook, {400, 0});
    frames(3);
    EXPECT_EQ(Input::GetAxis("Mouse X"), 1.0f);
    Controls::releaseAll(); // the window lost its focus
    frames(1);
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f) << "the turn ends with the focus";
    EXPECT_EQ(object("Canvas/Look").GetComponent<LookArea>()->turnBudget(), 0.0f);
}

// With keyTurning, A/D, the left/right arrows, the d-pad's left/right and the left stick's x turn at
// the full rate while held (through "Mouse X", not "Horizontal"); W and the up arrow still move
// forward, S and the down arrow give "Vertical" -1. A held turn wins over a mouse budget, which waits.
TEST_F(ControlsTest, TurnKeysAndTheLeftStickTurnWhileHeld) {
    struct Case {
        const char* name;
        std::function<void(bool)> hold;
        float mouseX;
        float vertical;
    };
    const Case cases[] = {
        {"A", [](bool on) { Controls::key(KeyCode::A, on); }, -1, 0},
        {"D", [](bool on) { Controls::key(KeyCode::D, on); }, 1, 0},
        {"left arrow", [](bool on) { Controls::key(KeyCode::LeftArrow, on); }, -1, 0},
        {"right arrow", [](bool on) { Controls::key(KeyCode::RightArrow, on); }, 1, 0},
        {"W and D",
         [](bool on) {
             Controls::key(KeyCode::W, on);
             Controls::key(KeyCode::D, on);
         },
         1, 1},
        {"down arrow and A",
         [](bool on) {
             Controls::key(KeyCode::DownArrow, on);
             Controls::key(KeyCode::A, on);
         },
         -1, -1},
        {"left stick pushed left", [](bool on) { Controls::padAxis(0, PadAxis::LeftX, on ? -0.7f : 0); }, -1,
         0},
        {"left stick pushed right and up",
         [](bool on) {
             Controls::padAxis(0, PadAxis::LeftX, on ? 0.5f : 0);
             Controls::padAxis(0, PadAxis::LeftY, on ? 1.0f : 0);
         },
         1, 0.894f}, // (0.5, 1) capped to length 1; its x only turns
        {"left stick barely off centre",
         [](bool on) { Controls::padAxis(0, PadAxis::LeftX, on ? 0.15f : 0); }, 0, 0},
        {"d-pad right", [](bool on) { Controls::padButton(0, PadButton::DPadRight, on); }, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::resetForTests();
        ASSERT_EQ(load(meteredHud()), "");
        frame();
        c.hold(true);
        float turned = 0;
        for (int f = 0; f < 30; ++f) {
            frame();
            EXPECT_EQ(Input::GetAxis("Mouse X"), c.mouseX);
            EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f) << "left and right turn, never strafe";
            turned += Input::GetAxis("Mouse X") * kRate * Time::deltaTime();
        }
        EXPECT_NEAR(Input::GetAxis("Vertical"), c.vertical, 1e-3f);
        EXPECT_NEAR(turned, c.mouseX * kRate * 0.5f, 1e-3f) << "half a second at the full rate";
        c.hold(false);
        frame();
        EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f) << "released";
    }

    // A held turn decides the frame; the mouse's budget waits and turns once the key is up.
    Engine::resetForTests();
    ASSERT_EQ(load(meteredHud()), "");
    frame();
    Controls::mouseMove(kLook, {100, 0}); // 15 degrees right
    Controls::key(KeyCode::A, true);
    frames(10);
    EXPECT_EQ(Input::GetAxis("Mouse X"), -1.0f);
    Controls::key(KeyCode::A, false);
    EXPECT_NEAR(Turner{}(), 15.0f, 1.25f + 1e-3f);

    // Without keyTurning the keys move the joystick as before.
    Engine::resetForTests();
    ASSERT_EQ(load(meteredHud("")), "");
    frame();
    Controls::key(KeyCode::D, true);
    frame();
    EXPECT_EQ(Input::GetAxis("Horizontal"), 1.0f);
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);
}

// A finger dragged over a metered look area turns in proportion to its travel: 0.25 degrees per pixel
// of a 720-pixel-high screen, so the same swipe across the same share of a larger screen turns as far;
// the look sensitivity scales it too. A still finger turns nothing.
TEST_F(ControlsTest, TouchLookTravelTurnsInProportion) {
    struct Case {
        glm::vec2 screen;
        float travel; // pixels along x, in steps of 10 per frame
        float sensitivity;
        float degrees;
    };
    const Case cases[] = {
        {{1280, 720}, 120, 1, 30},    {{1280, 720}, -120, 1, -30}, {{2560, 1440}, 240, 1, 30},
        {{1280, 720}, 120, 1.5f, 45}, {{1280, 720}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.travel << " px on " << c.screen.x << "x" << c.screen.y
                                        << " at sensitivity " << c.sensitivity);
        Engine::resetForTests();
        ASSERT_EQ(load(meteredHud()), "");
        Controls::setScreenSize(c.screen);
        Controls::settings().lookSensitivity = c.sensitivity;
        const glm::vec2 at = c.screen * glm::vec2(0.7f, 0.55f); // in the look area
        Controls::touchDown(7, at);
        frame();
        float turned = 0;
        const int steps = static_cast<int>(std::fabs(c.travel) / 10);
        for (int i = 1; i <= steps; ++i) {
            Controls::touchMove(7, at + glm::vec2(std::copysign(10.0f * static_cast<float>(i), c.travel), 0));
            turned += Turner{1.0 / 60, 1}();
        }
        turned += Turner{}();
        EXPECT_NEAR(turned, c.degrees, 1.25f + 1e-3f);
        Controls::touchUp(7, at);
    }
}
