#pragma once
// SDL events into the on-screen controls kit (platform/input/controls.hpp). The window's event pump
// hands every event here; this file owns no window state of its own besides the open game controllers.
//
// Translation:
// - finger events (normalised to the window, y down) become touches in window pixels, origin
//   bottom-left; one id per finger of each touch device. Touches SDL makes up from the mouse are
//   dropped (the mouse is read as a mouse).
// - mouse motion and buttons, except the ones SDL makes up from touches (a finger on the joystick
//   must not also be a left click that fires). A press while the debug overlay has the mouse is not
//   the game's.
// - W/A/S/D, the arrow keys and Space (by key, not position); key repeats are dropped.
// - game controllers through SDL's GameController mapping: opened when they appear (the window starts the
//   subsystem with startGameControllers() after its first frame), sticks scaled to [-1, 1] with y up,
//   triggers to [0, 1], buttons A, B, X, Y, the d-pad, Start and Back; a removed controller lets go of
//   everything it held.
// - losing the window's focus lets go of every key, button and finger (their releases would be lost).
#include <SDL_keycode.h>

#include <glm/glm.hpp>

#include "platform/input/input.hpp"

union SDL_Event;

namespace engine {

// `windowSize` in pixels (the UI's screen size); it also becomes Controls::screenSize().
void feedControls(const SDL_Event& event, glm::vec2 windowSize);

// Starts SDL's game controller subsystem once per SDL session (the window shell quits SDL at the end
// of a run; the handles of the last session are gone with it); the controllers present then arrive as
// SDL_CONTROLLERDEVICEADDED events.
void startGameControllers();

// The engine's key for an SDL key (KeyCode::None for keys the game does not use); the controls kit
// takes the ones it maps (W/A/S/D, arrows, Space) and ignores the rest.
KeyCode keyFromSdl(SDL_Keycode key);

} // namespace engine
