#include "ads/promo/cross_promo.hpp"
#include "ads/promo/merrow_server_ads.hpp"
#include "ads/promo/promo_banner.hpp"
#include "platform/data/registry.hpp"

namespace ads {

// Registers the promotion components with the engine's registry.
void registerPromoComponents() {
    engine::registerType<CrossPromo>("CrossPromo");
    engine::registerType<PromoBanner>("PromoBanner");
    engine::registerType<PromoIcon>("PromoIcon");
    engine::registerType<MerrowServerAds>("MerrowServerAds");
}

} // namespace ads
