#pragma once
namespace ads {
// Registers every component type of the ad layer with the engine's registry (idempotent).
void registerComponents();
} // namespace ads
