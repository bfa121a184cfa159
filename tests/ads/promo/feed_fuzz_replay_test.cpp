// Runs the fuzz target's entry point over the seed documents and over every prefix of each, so the
// plain test run exercises the same passes the fuzzer does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/log.hpp"
#include "tests/fuzz/promo_feed_fuzz.hpp"

TEST(PromoFeedFuzzReplay, SeedDocumentsAndTheirPrefixesPassTheInvariants) {
    engine::ScopedCapture quiet;
    const std::filesystem::path seeds = std::filesystem::path(DZ_TEST_FIXTURES) / "promo_feed";
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string doc = ss.str();
        SCOPED_TRACE(entry.path().filename().string());
        for (size_t n = 0; n <= doc.size(); ++n)
            EXPECT_EQ(promofuzz::runOne(reinterpret_cast<const uint8_t*>(doc.data()), n), 0);
        ++files;
    }
    EXPECT_GE(files, 5u);
}
