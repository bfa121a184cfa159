/*
 * Forwards to the promo and mediation registration functions, once per process however often it is
 * called.
 */
#include "ads/register.hpp"

namespace ads {

void registerPromoComponents();     // ads/promo
void registerMediationComponents(); // ads/mediation

void registerComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    registerPromoComponents();
    registerMediationComponents();
}

} // namespace ads
