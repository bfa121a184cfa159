/*
 * Checks that escapeForLog turns arbitrary bytes into a single visible line. A table of named
 * inputs drives one parameterised test, which compares the exact output and then scans it for
 * leftover control bytes. A separate test covers the length limit.
 */
#include "platform/core/log_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::escapeForLog;

struct Hostile {
    const char* name;
    std::string input;
    std::string logged;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of dumping
// the struct's raw bytes.
void PrintTo(const Hostile& h, std::ostream* os) {
    *os << h.name;
}

const Hostile kHostile[] = {
    {"Plain", "market://details?id=com.example.game", "market://details?id=com.example.game"},
    {"NewlineForgesALine", "https://a.example/x\nTovik icon ERROR: forged",
     "https://a.example/x\\x0aTovik icon ERROR: forged"},
    {"CarriageReturnOverwrites", "ok\rERROR: forged", "ok\\x0dERROR: forged"},
    {"CrLf", "a\r\nb", "a\\x0d\\x0ab"},
    {"NulCutsNothing", std::string("link\0tail", 9), "link\\x00tail"},
    {"TerminalColour", "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
    {"BackspaceAndBell", "ab\b\b\a", "ab\\x08\\x08\\x07"},
    {"TabAndDelete", "a\tb\x7f", "a\\x09b\\x7f"},
    {"BackslashCannotFakeAnEscape", "looks like \\x0a", "looks like \\\\x0a"},
    {"Utf8TextKept", "Spiel f\xc3\xbcr dich \xe2\x9c\x93", "Spiel f\xc3\xbcr dich \xe2\x9c\x93"},
    {"C1NextLine",
     "a\xc2\x85"
     "b",
     "a\\u{0085}b"},
    {"LineSeparator",
     "a\xe2\x80\xa8"
     "b\xe2\x80\xa9",
     "a\\u{2028}b\\u{2029}"},
    {"RightToLeftOverride",
     "evil\xe2\x80\xae"
     "gpj.exe",
     "evil\\u{202e}gpj.exe"},
    {"ByteOrderMark", "\xef\xbb\xbfhello", "\\u{feff}hello"},
    {"InvalidUtf8",
     "a\xff\xfe"
     "b",
     "a\\xff\\xfeb"},
    {"TruncatedSequence", "a\xe2\x80", "a\\xe2\\x80"},
    {"OverlongSlash", "\xc0\xaf", "\\xc0\\xaf"},
    {"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"Empty", "", ""},
};

class LogTextHostile : public ::testing::TestWithParam<Hostile> {};

TEST_P(LogTextHostile, EscapedToOneVisibleLine) {
    const Hostile& h = GetParam();
    const std::string out = escapeForLog(h.input);
    EXPECT_EQ(out, h.logged);
    // The bytes must be unsigned: as signed char, UTF-8 bytes such as 0xc3 would be negative and
    // count as below 0x20.
    for (unsigned char c : out)
        EXPECT_FALSE(c < 0x20 || c == 0x7f) << "control byte " << int(c) << " left in " << out;
}

INSTANTIATE_TEST_SUITE_P(Strings, LogTextHostile, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogText, LongTextIsCutWithItsLength) {
    const std::string big(100000, 'a');
    const std::string out = escapeForLog(big, 10);
    EXPECT_EQ(out, "aaaaaaaaaa... (100000 bytes)");
    // Exactly at the limit nothing is cut and no length is added. The limit counts input bytes,
    // not escaped output.
    EXPECT_EQ(escapeForLog(std::string(10, 'b'), 10), std::string(10, 'b'));
    // A multi-byte character cut at the limit is shown as bytes, never as half a character.
    EXPECT_EQ(escapeForLog("ab\xc3\xbc", 3), "ab\\xc3... (4 bytes)");
}

} // namespace
