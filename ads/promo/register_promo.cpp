#include "ads/promo/cross_promo.hpp"
#include "platform/core/reflection.hpp"

namespace ads {

// Registers the promotion components with the engine's registry.
void registerPromoComponents() {
    engine::registerType<CrossPromo>("CrossPromo");
}

} // namespace ads
