#pragma once
// Text for the debug overlay: what each ad sequence will try next, and the latest decisions.
#include <string>
#include <vector>

namespace ads {

class MerrowSdk;

// One line per configured sequence ("seq 1: next APPLOVIN (position 1), fail-over ADMOBINTERSTITIAL"),
// then the newest `recent` journal entries, newest last. Reading it shows nothing and moves nothing.
std::vector<std::string> adDebugLines(const MerrowSdk& sdk, size_t recent = 6);

} // namespace ads
