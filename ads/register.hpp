#pragma once
namespace ads {
// Registers every component type of the ad layer with the engine's registry (idempotent).
void registerComponents();
// Lets replay checkpoints carry the ad layer over scene loads (idempotent): the ad controller's object
// with its state, the promotions' class-wide rotations and the simulated ad clients' state.
void installReplayState();
} // namespace ads
