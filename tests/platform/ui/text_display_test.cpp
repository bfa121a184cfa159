// What the drawing shows of a text: whole up to the byte limit, otherwise cut at a character boundary
// and ended with "...".
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/ui.hpp"

namespace {

TEST(TextDisplay, LongTextsAreCutAtACharacterBoundaryWithAnEllipsis) {
    const std::string e = "\xC3\xA9"; // U+00E9, two bytes
    struct Case {
        const char* what;
        std::string text;
        size_t limit;
        std::string shown;
    };
    const Case cases[] = {
        {"short", "Dead Zone", 20, "Dead Zone"},
        {"exactly the limit", "0123456789", 10, "0123456789"},
        {"one byte over", "01234567890", 10, "0123456..."},
        {"a character across the cut", "abcde" + e + e + "xyz", 9, "abcde..."},
        {"a character just before the cut", "abcd" + e + "wxyz", 9, "abcd" + e + "..."},
        {"spaces before the cut", "ab     cdefghijk", 10, "ab..."},
        {"nothing fits but the ellipsis", "abcdefgh", 3, "..."},
        {"a limit under the ellipsis", "abcdefgh", 1, "..."},
        {"2 MB", std::string(2000000, 'x'), 4096, std::string(4093, 'x') + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shown = engine::shortenedForDisplay(c.text, c.limit);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(shown.size(), std::max<size_t>(c.limit, 3));
    }
}

} // namespace
