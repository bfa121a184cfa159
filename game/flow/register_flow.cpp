namespace game {

// Registers the screens, match controller and level set-up components.
void registerFlowComponents() {}

} // namespace game
