#include "ads/mediation/merrow_sdk.hpp"

#include "ads/mediation/admob.hpp"

namespace ads {

engine::Ref<MerrowSdk> MerrowSdk::_instance;

MerrowSdk::MerrowSdk() = default;
MerrowSdk::~MerrowSdk() = default;

void MerrowSdk::reflect(engine::TypeBuilder<MerrowSdk>&) {}

MerrowSdk* MerrowSdk::Instance() {
    return _instance.get();
}

void MerrowSdk::Awake() {}
void MerrowSdk::ShowBanner() {}
void MerrowSdk::HideBanner() {}
void MerrowSdk::ShowSequence(int) {}
void MerrowSdk::ShowSplashAd() {}
void MerrowSdk::RateUs() {}
void MerrowSdk::MoreFun() {}

} // namespace ads
