#include "ads/mediation/admob.hpp"

namespace ads {

struct AdMob::RewardedSubscriptions {};

AdMob::AdMob() = default;
AdMob::~AdMob() = default;

} // namespace ads
