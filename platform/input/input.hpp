#pragma once
// Input as the game reads it: named axes ("Horizontal", "Vertical", "Mouse X"), named buttons held
// ("Fire1"), keys that went down this frame, and the pointer. Two kinds of writers set the state:
// scripts and tests (setAxis / setButton / setPointer, values that stay until changed) and the
// devices, through the on-screen controls kit (controls.hpp), whose values are worked out afresh at
// the start of every frame. The frame loop starts each frame with beginFrame(): queued key presses
// become this frame's "went down" set, the controls kit samples its devices, and button edges are
// fixed for the frame.
//
// Axes are raw (no smoothing over time) and clamped to [-1, 1]; where a script value and a device
// value meet on one name, the larger magnitude wins. A button is held while the script or any device
// holds it. A press that begins and ends between two frames still counts as held (and as down) for
// one frame, so a quick tap on the fire button fires once; its release shows on the next frame.
#include <set>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

namespace engine {

enum class KeyCode {
    None,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    Escape,
    Space,
    Return,
    Backspace,
    Tab,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Mouse0,
    Mouse1,
};

// "Alpha7", "Escape", "W"...; KeyCode::None for an unknown name.
KeyCode keyCodeFromName(std::string_view name);
std::string keyCodeName(KeyCode key);

class Input {
public:
    // 0 for a name nothing has written.
    static float GetAxis(std::string_view name);
    // The same value: axes are never smoothed.
    static float GetAxisRaw(std::string_view name) { return GetAxis(name); }
    // Held this frame (every frame while held, not only on the press).
    static bool GetButton(std::string_view name);
    // Went down / came up this frame.
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    static bool GetKeyDown(KeyCode key);
    static bool GetKey(KeyCode key);
    static glm::vec2 mousePosition();
    static bool touching();

    // Back ends and scripts.
    static void setAxis(const std::string& name, float value);
    static void setButton(const std::string& name, bool held);
    // The key counts as "went down" in the next frame that begins (and as held until released).
    static void pressKey(KeyCode key);
    static void releaseKey(KeyCode key);
    static void setPointer(glm::vec2 position, bool down);

    // Device side, used by the controls kit: names are interned once into slots whose numbers stay
    // valid for the process (reset() clears values, never slots), so the per-frame path compares no
    // strings. Device axes are rewritten every frame; device button holds are set as devices change.
    static int axisSlot(std::string_view name);
    static int buttonSlot(std::string_view name);
    static int axisSlotCount();
    static int buttonSlotCount();
    static void setDeviceAxis(int slot, float value);
    static void setDeviceButton(int slot, bool held);
    static float deviceAxis(int slot);

    static void beginFrame();
    // Clears every value, held key and device state (slots stay).
    static void reset();
    // Registers beginFrame as the frame's input phase (World::Hook::Input) and reset with World::reset
    // (idempotent; the engine start-up calls it).
    static void installFramePhase();
};

} // namespace engine
