namespace game {

// Registers the combat components (player, weapons, zombies, missions).
void registerCombatComponents() {}

} // namespace game
