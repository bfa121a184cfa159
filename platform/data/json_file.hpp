#pragma once
// Reading JSON documents from disk with messages that name the file. Refuses files larger than
// `maxBytes` and nesting deeper than 200 levels before parsing, so a bad file costs a message, never
// a crash.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

// Bracket depth outside strings beyond `maxDepth`: checked before parsing, since JSON parsers recurse
// once per level.
bool jsonNestedDeeperThan(const char* text, size_t size, int maxDepth);

// A whole file into `out` (empty unless Ok). TooLarge also stands for a file that cannot be read
// through.
enum class FileRead { Ok, NotFound, TooLarge, CannotOpen };
FileRead readFileText(const std::string& path, std::string& out, size_t maxBytes);

// Reads the JSON that content files are made of into `out` in one pass: the same tree nlohmann's parser
// gives. False (with `out` unspecified) where it leaves the text to nlohmann's parser: a \u escape, a
// number out of range, nesting deeper than 200 levels, anything malformed. parseJsonText tries it first.
bool parseCommonJson(const char* text, size_t size, nlohmann::json& out);

std::optional<nlohmann::json> parseJsonText(std::string_view text, const std::string& displayName,
                                            std::string& error);
std::optional<nlohmann::json> readJsonFile(const std::string& path, const std::string& displayName,
                                           std::string& error, size_t maxBytes = 16u << 20);

} // namespace engine
