#pragma once
// Included first in every C++ file of the browser build: what emscripten 3.1.6's C++ library lacks
// and the code uses. std::to_chars of a double (the shortest text that reads back to the same value),
// on printf's conversions.
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace std {
inline to_chars_result to_chars(char* first, char* last, double value, chars_format fmt) {
    const char* spec = fmt == chars_format::scientific ? "%.*e"
                       : fmt == chars_format::fixed    ? "%.*f"
                                                       : "%.*g";
    char buf[400];
    int n = 0;
    for (int precision = 0; precision <= 17; ++precision) {
        n = std::snprintf(buf, sizeof buf, spec, precision, value);
        if (n > 0 && n < static_cast<int>(sizeof buf) && std::strtod(buf, nullptr) == value) break;
    }
    if (n <= 0 || n >= static_cast<int>(sizeof buf) || n > last - first) return {last, errc::value_too_large};
    for (int i = 0; i < n; ++i)
        first[i] = buf[i];
    return {first + n, errc{}};
}
} // namespace std
