#pragma once
namespace game {
// Registers every component type of the game with the engine's registry (idempotent). Also registers
// the engine's built-in types and the ad layer's.
void registerComponents();
} // namespace game
