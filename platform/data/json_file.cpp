#include "platform/data/json_file.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/log_text.hpp"

namespace engine {

namespace {
constexpr int kMaxDepth = 200;
} // namespace

bool jsonNestedDeeperThan(const char* text, size_t size, int maxDepth) {
    int depth = 0;
    bool inString = false, escape = false;
    for (size_t i = 0; i < size; ++i) {
        const char ch = text[i];
        if (inString) {
            if (escape)
                escape = false;
            else if (ch == '\\')
                escape = true;
            else if (ch == '"')
                inString = false;
            continue;
        }
        if (ch == '"')
            inString = true;
        else if (ch == '[' || ch == '{') {
            if (++depth > maxDepth) return true;
        } else if (ch == ']' || ch == '}')
            --depth;
    }
    return false;
}

std::optional<nlohmann::json> parseJsonText(const std::string& text, const std::string& displayName,
                                            std::string& error) {
    if (jsonNestedDeeperThan(text.data(), text.size(), kMaxDepth)) {
        error = displayName + ": nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return std::nullopt;
    }
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        error = displayName + ": invalid JSON at byte " + std::to_string(e.byte) + ": " +
                cutOutsideText(e.what());
        return std::nullopt;
    } catch (const nlohmann::json::exception& e) { // a number too large for any type, and the like
        error = displayName + ": invalid JSON: " + cutOutsideText(e.what());
        return std::nullopt;
    }
}

std::optional<nlohmann::json> readJsonFile(const std::string& path, const std::string& displayName,
                                           std::string& error, size_t maxBytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = displayName + ": file not found";
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > maxBytes) {
        error = displayName + ": file too large or unreadable";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = displayName + ": cannot open file";
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return parseJsonText(ss.str(), displayName, error);
}

} // namespace engine
