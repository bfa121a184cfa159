namespace ads {

// Registers the ad controller's components with the engine's registry.
void registerMediationComponents() {}

} // namespace ads
