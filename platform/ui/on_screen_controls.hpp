#pragma once
// Connects the on-screen controls kit (platform/input/controls.hpp) to the UI layout: widget rects
// come from their RectTransforms under their canvas's scaling, a widget takes touches only while its
// canvas draws and no canvas group above it lets touches through, and a touch that a UI button on
// another object would take is left to the button.
namespace engine {

// Registers Joystick, LookArea and FireButton and installs the UI hooks (idempotent).
void registerOnScreenControls();

} // namespace engine
