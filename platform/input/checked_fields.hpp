#pragma once
// Value checks on registered fields: wraps a field's reader so a value outside its range is refused
// with the file and JSON path ("expected <what>, got ..."), the way a wrong type is. Used right after
// registerType, before any file is read.
#include <string>
#include <utility>

#include "platform/data/registry.hpp"

namespace engine {

// The field must be a number in [lo, hi] (inclusive); `what` names the range for the message. Other
// kinds of value reach the field's reader, which names the kind it wanted.
inline void limitNumberField(ComponentType& type, const std::string& field, double lo, double hi,
                             std::string what) {
    checkFieldValue(
        type, field,
        [lo, hi](const json& j) {
            return !j.is_number() || (j.get<double>() >= lo && j.get<double>() <= hi);
        },
        std::move(what));
}

// The field must be a non-empty string.
inline void nonEmptyStringField(ComponentType& type, const std::string& field) {
    checkFieldValue(
        type, field, [](const json& j) { return !j.is_string() || !j.get<std::string>().empty(); },
        "a non-empty name");
}

} // namespace engine
