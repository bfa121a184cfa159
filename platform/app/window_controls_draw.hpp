#pragma once
// Draws what the on-screen controls kit and the mini-map kit put on a UI object, in the UI pass at
// the object's place in the drawing order (so a panel above the HUD covers them):
// - MiniMap: every icon of MiniMap::icons() (sprite tinted by the marker colour and turned by its
//   rotation; without a sprite a dot, or an arrow when the marker rotates), clipped to the map's rect;
// - Joystick: base and knob (sprites or circles), the knob where Joystick::knob() puts it;
// - FireButton: its sprite or a circle, in pressedColor while pressed.
// The controls are drawn where touch is used (a phone platform, or once a touch has been seen) or
// when ControlsSettings::showOnDesktop asks for them; a look area draws nothing.
#include <glm/glm.hpp>

struct ImDrawList;

namespace engine {

class GameObject;
class GlTextureCache;
struct Rect;

void drawControlsOf(ImDrawList* list, const GameObject& go, const Rect& rect, float alpha, glm::vec2 screen,
                    GlTextureCache& textures);

} // namespace engine
