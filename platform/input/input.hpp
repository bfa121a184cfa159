#pragma once
// Input as the game reads it: named axes ("Horizontal", "Vertical", "Mouse X"), named buttons held
// ("Fire1"), keys that went down this frame, and the pointer. A device back end (SDL in the windowed
// game, the script in headless runs) sets the state; the frame's input phase runs beginFrame(), which
// turns queued key presses into this frame's "went down" set.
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
    static float GetAxis(std::string_view name);
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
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

    static void beginFrame();
    static void reset();
    // Registers beginFrame as the frame's input phase (World::Hook::Input) and reset with World::reset
    // (idempotent; the engine start-up calls it).
    static void installFramePhase();
};

} // namespace engine
