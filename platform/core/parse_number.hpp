#pragma once
// Numbers read from data files: the whole text must be the number, in decimal, within the type's range.
// "8junk", " 8", "+8" and "" are refused rather than read as far as they go.
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace engine {

template <class T> std::optional<T> parseWhole(std::string_view text) {
    static_assert(std::is_integral_v<T>, "parseWhole reads integers");
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end || text.empty()) return std::nullopt;
    return value;
}

} // namespace engine
