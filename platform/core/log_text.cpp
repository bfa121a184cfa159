/*
 * Makes outside text fit for one log line. The text is walked once, by single bytes for ASCII and
 * by whole sequences for UTF-8, and each piece is either copied or replaced by a visible escape.
 * Limits count input bytes, so an escaped result can be longer than `maxBytes`.
 */
#include "platform/core/log_text.hpp"

#include <cstdint>

namespace engine {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendByte(std::string& out, unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// Four digits are enough because the highest code point hidden() accepts is U+FEFF.
void appendCodePoint(std::string& out, uint32_t cp) {
    out += "\\u{";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(cp >> shift) & 15];
    out += '}';
}

bool hidden(uint32_t cp) {
    return (cp >= 0x80 && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029 || cp == 0x061c || cp == 0x200e ||
           cp == 0x200f || (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xfeff;
}

// Length of the well-formed UTF-8 sequence at text[i] (and its code point), or 0 when it is not one:
// overlong forms, surrogates and values above U+10FFFF are refused as the standard says.
size_t decodeUtf8(std::string_view text, size_t i, uint32_t& cp) {
    // Lead bytes 0xc0 and 0xc1 could only start overlong forms and those above 0xf4 only values
    // past U+10FFFF, so they fail here along with stray continuation bytes.
    const auto b0 = static_cast<unsigned char>(text[i]);
    size_t len;
    uint32_t min;
    if (b0 >= 0xc2 && b0 <= 0xdf) {
        len = 2;
        cp = b0 & 0x1f;
        min = 0x80;
    } else if (b0 >= 0xe0 && b0 <= 0xef) {
        len = 3;
        cp = b0 & 0x0f;
        min = 0x800;
    } else if (b0 >= 0xf0 && b0 <= 0xf4) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xc0) != 0x80) return 0;
        // Each continuation byte adds six bits: e2 80 a8 goes 0x2, 0x80, 0x2028.
        cp = (cp << 6) | (b & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
    return len;
}

} // namespace

std::string escapeForLog(std::string_view text, size_t maxBytes) {
    const std::string_view shown = text.substr(0, maxBytes);
    std::string out;
    out.reserve(shown.size() + 16);
    for (size_t i = 0; i < shown.size();) {
        const auto c = static_cast<unsigned char>(shown[i]);
        if (c < 0x20 || c == 0x7f) {
            appendByte(out, c);
            ++i;
        } else if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            uint32_t cp = 0;
            const size_t len = decodeUtf8(shown, i, cp);
            if (len == 0) {
                // Only one byte is skipped, so a valid character right after a bad byte is still
                // recognised.
                appendByte(out, c);
                ++i;
            } else {
                if (hidden(cp))
                    appendCodePoint(out, cp);
                else
                    out.append(shown.substr(i, len));
                i += len;
            }
        }
    }
    if (text.size() > maxBytes) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string cutOutsideText(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // text[cut] is the first byte left out, and exists because the text is longer than the limit.
    // For "abc" plus the bytes c3 a9 and a limit of 4 it is a9, so the cut moves back to 3.
    size_t cut = maxBytes;
    // Back off to the start of a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

} // namespace engine
