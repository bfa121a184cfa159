/*
 * Both requests go through the MerrowSdk singleton and are silently dropped when Instance()
 * returns null.
 */
#include "ads/mediation/test_promo.hpp"

#include "ads/mediation/merrow_sdk.hpp"

namespace ads {

void TestPromo::reflect(engine::TypeBuilder<TestPromo>& t) {
    t.method("Show", &TestPromo::Show);
}

void TestPromo::Awake() {
    if (auto* sdk = MerrowSdk::Instance()) sdk->ShowSplashAd();
}

void TestPromo::Show() {
    if (auto* sdk = MerrowSdk::Instance()) sdk->ShowSequence(0);
}

} // namespace ads
