#pragma once
// Outside text in log lines. Anything that came from outside the program (feed fields, URLs, server and
// SDK messages, file names, error texts that quote them) goes through escapeForLog() before it is put
// into a log line, so it can never start a new line, move the cursor, recolour a terminal or reorder
// what a reader sees.
//
//   Debug::Log("starting thumb setting : " + escapeForLog(thumbURL));
//
// Escaped: the C0 controls and DEL as \xNN (lower-case hex; "\n" becomes \x0a), the backslash as \\ (so
// an escape in the output always comes from the escaping), bytes that are not valid UTF-8 as \xNN, and
// the invisible or direction-changing characters as \u{XXXX}: the C1 controls U+0080..U+009F, U+2028
// and U+2029 (line and paragraph separators), the bidirectional controls U+061C, U+200E, U+200F,
// U+202A..U+202E, U+2066..U+2069, and U+FEFF. Everything else, other UTF-8 text included, is kept.
// Text longer than `maxBytes` (of input) is cut there and "... (<n> bytes)" added with the full length.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

inline constexpr size_t kLogTextMaxBytes = 2048;

std::string escapeForLog(std::string_view text, size_t maxBytes = kLogTextMaxBytes);

// Outside text quoted in an error message (a parser's or a server's words, a field's value): cut to
// `maxBytes` at a character boundary, with "... (<n> bytes)" after it when cut. Not escaped: the
// message is escaped where it is logged.
inline constexpr size_t kErrorQuoteMaxBytes = 300;
std::string cutOutsideText(std::string_view text, size_t maxBytes = kErrorQuoteMaxBytes);

} // namespace engine
