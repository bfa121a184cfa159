/*
 * Turns one SDL event at a time into calls on Controls, which holds the resulting input state.
 * feedControls passes on the window size first, then sorts the event by type; pointer positions
 * are converted to pixels counted from the bottom-left corner, and SDL's keys, buttons and axes go
 * through small mapping functions. Game controllers have to be opened before SDL reports their
 * input, so the added and removed events maintain a list of open handles. startGameControllers
 * must have succeeded for those events to arrive.
 */
#include "platform/app/controls_sdl.hpp"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/core/log_text.hpp"
#include "platform/input/controls.hpp"

namespace engine {

namespace {

// The id is SDL's instance id, which axis, button and removal events carry; the handle is kept so
// that it can be closed on removal.
struct OpenController {
    SDL_JoystickID id;
    SDL_GameController* controller;
};

std::vector<OpenController>& controllers() {
    static std::vector<OpenController> list;
    return list;
}

// Two touch devices can use the same finger number, so the device id is mixed into the upper half:
// touch 1 with finger 2 gives 0x100000002.
uint64_t fingerId(SDL_TouchID touch, SDL_FingerID finger) {
    uint64_t id = static_cast<uint64_t>(finger) ^ (static_cast<uint64_t>(touch) << 32);
    if (id == Controls::kMouseFinger) id ^= 1; // that value is the mouse working a widget
    return id;
}

// Returns false for a button without a counterpart and leaves `out` unset, so the caller must test
// the result before reading it.
bool padButtonOf(Uint8 b, PadButton& out) {
    switch (b) {
    case SDL_CONTROLLER_BUTTON_A:
        out = PadButton::A;
        return true;
    case SDL_CONTROLLER_BUTTON_B:
        out = PadButton::B;
        return true;
    case SDL_CONTROLLER_BUTTON_X:
        out = PadButton::X;
        return true;
    case SDL_CONTROLLER_BUTTON_Y:
        out = PadButton::Y;
        return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        out = PadButton::DPadUp;
        return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        out = PadButton::DPadDown;
        return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        out = PadButton::DPadLeft;
        return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        out = PadButton::DPadRight;
        return true;
    case SDL_CONTROLLER_BUTTON_START:
        out = PadButton::Start;
        return true;
    case SDL_CONTROLLER_BUTTON_BACK:
        out = PadButton::Back;
        return true;
    default:
        return false;
    }
}

void padAxisEvent(const SDL_ControllerAxisEvent& e) {
    // SDL's range is lopsided: -32768 / 32767 falls slightly below -1, and the clamp brings it
    // back to exactly -1.
    const float v = std::clamp(static_cast<float>(e.value) / 32767.0f, -1.0f, 1.0f);
    switch (e.axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
        Controls::padAxis(e.which, PadAxis::LeftX, v);
        break;
    case SDL_CONTROLLER_AXIS_LEFTY:
        Controls::padAxis(e.which, PadAxis::LeftY, -v); // SDL's y grows downwards
        break;
    case SDL_CONTROLLER_AXIS_RIGHTX:
        Controls::padAxis(e.which, PadAxis::RightX, v);
        break;
    case SDL_CONTROLLER_AXIS_RIGHTY:
        Controls::padAxis(e.which, PadAxis::RightY, -v);
        break;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        Controls::padAxis(e.which, PadAxis::LeftTrigger, std::max(v, 0.0f));
        break;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
        Controls::padAxis(e.which, PadAxis::RightTrigger, std::max(v, 0.0f));
        break;
    default:
        break;
    }
}

void controllerAdded(int deviceIndex) {
    SDL_GameController* gc = SDL_GameControllerOpen(deviceIndex);
    if (!gc) {
        Debug::Log(std::string("Cannot open game controller: ") + escapeForLog(SDL_GetError()));
        return;
    }
    // The device index is a position in SDL's current device list and can shift as pads come and
    // go; the instance id stays with the pad while it is connected.
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
    for (const OpenController& c : controllers())
        if (c.id == id) { // already open (SDL reports pads present at start-up once more)
            // Opening a pad twice returns the same handle with a higher reference count, so this
            // close drops the extra reference and the listed handle stays usable.
            SDL_GameControllerClose(gc);
            return;
        }
    controllers().push_back({id, gc});
    const char* name = SDL_GameControllerName(gc);
    Debug::Log("Game controller: " + (name ? escapeForLog(name) : std::string("unnamed")));
}

// Controls is told even when the pad is not in the list, so whatever it holds for this id is
// released in either case.
void controllerRemoved(SDL_JoystickID id) {
    auto& list = controllers();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->id == id) {
            SDL_GameControllerClose(it->controller);
            // Erasing invalidates the iterator, so the loop has to end here.
            list.erase(it);
            break;
        }
    Controls::padRemoved(id);
}

MouseButton mouseButtonOf(Uint8 b) {
    return b == SDL_BUTTON_RIGHT    ? MouseButton::Right
           : b == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                    : MouseButton::Left;
}

} // namespace

void startGameControllers() {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    // The handles are dropped without closing them, because they belonged to an SDL session that
    // has already ended.
    controllers().clear();
    // Later calls try the start again after a failure, but the message is logged once per process.
    static bool warned = false;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0 && !warned) {
        warned = true;
        Debug::Log(std::string("No game controllers: ") + escapeForLog(SDL_GetError()));
    }
}

void feedControls(const SDL_Event& e, glm::vec2 window) {
    Controls::setScreenSize(window);
    switch (e.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
        // Flips y as well as scaling: in an 800 by 600 window, (0.25, 0.25) becomes (200, 450).
        const glm::vec2 p{e.tfinger.x * window.x, (1.0f - e.tfinger.y) * window.y};
        const uint64_t id = fingerId(e.tfinger.touchId, e.tfinger.fingerId);
        if (e.type == SDL_FINGERDOWN) Controls::touchDown(id, p);
        if (e.type == SDL_FINGERMOTION) Controls::touchMove(id, p);
        if (e.type == SDL_FINGERUP) Controls::touchUp(id, p);
        break;
    }
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        // Positions are subtracted from the height, but relative motion has no origin and just
        // changes sign: at height 600, y 100 becomes 500 and a yrel of 5 becomes -5.
        Controls::mouseMove({static_cast<float>(e.motion.x), window.y - static_cast<float>(e.motion.y)},
                            {static_cast<float>(e.motion.xrel), -static_cast<float>(e.motion.yrel)});
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // Applies to presses alone. A release goes through even over the overlay, otherwise a
        // button pressed in the game and let go there would stay down. The context is tested first
        // because GetIO needs one.
        if (down && ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureMouse) break;
        Controls::mouseButton(mouseButtonOf(e.button.button), down,
                              {static_cast<float>(e.button.x), window.y - static_cast<float>(e.button.y)});
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (e.type == SDL_KEYDOWN && e.key.repeat) break;
        if (const KeyCode k = keyFromSdl(e.key.keysym.sym); k != KeyCode::None)
            Controls::key(k, e.type == SDL_KEYDOWN);
        break;
    case SDL_CONTROLLERDEVICEADDED:
        // For this event `which` is a device index; in the other controller events it is the
        // instance id.
        controllerAdded(e.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        controllerRemoved(e.cdevice.which);
        break;
    case SDL_CONTROLLERAXISMOTION:
        padAxisEvent(e.caxis);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (PadButton b; padButtonOf(e.cbutton.button, b))
            Controls::padButton(e.cbutton.which, b, e.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Controls::releaseAll();
        break;
    default:
        break;
    }
}

KeyCode keyFromSdl(SDL_Keycode k) {
    // The arithmetic relies on KeyCode listing Alpha0 to Alpha9, and A to Z below, without gaps in
    // the same order as SDL: SDLK_c is 2 past SDLK_a, so it becomes A + 2.
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
    switch (k) {
    case SDLK_ESCAPE:
        return KeyCode::Escape;
    case SDLK_SPACE:
        return KeyCode::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return KeyCode::Return;
    case SDLK_BACKSPACE:
        return KeyCode::Backspace;
    case SDLK_TAB:
        return KeyCode::Tab;
    case SDLK_UP:
        return KeyCode::UpArrow;
    case SDLK_DOWN:
        return KeyCode::DownArrow;
    case SDLK_LEFT:
        return KeyCode::LeftArrow;
    case SDLK_RIGHT:
        return KeyCode::RightArrow;
    default:
        return KeyCode::None;
    }
}

} // namespace engine
