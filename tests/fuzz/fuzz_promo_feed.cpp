// libFuzzer target: arbitrary documents through the promotion feed's count and pick passes and the
// server switch's walk.
//   fuzz_promo_feed tests/fixtures/promo_feed -max_total_time=60
#include <cstddef>
#include <cstdint>

#include "platform/core/log.hpp"
#include "tests/fuzz/promo_feed_fuzz.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Debug::clearSinks(); // the switch's progress lines would only slow the run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return promofuzz::runOne(data, size);
}
