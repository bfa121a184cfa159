namespace ads {

// Registers the promotion components with the engine's registry.
void registerPromoComponents() {}

} // namespace ads
