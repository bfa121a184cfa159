#pragma once
// Value checks on registered fields: wraps a field's reader so a value outside its range is refused
// with the file and JSON path ("expected <what>, got ..."), the way a wrong type is. Used right after
// registerType, before any file is read.
#include <string>

#include "platform/data/registry.hpp"

namespace engine {

// The field must be a number in [lo, hi] (inclusive); `what` names the range for the message.
inline void limitNumberField(ComponentType& type, const std::string& field, double lo, double hi,
                             std::string what) {
    for (FieldInfo& f : mutableFieldsOf(type))
        if (f.name == field) {
            auto read = f.read;
            f.read = [read, lo, hi, what](Component& c, const json& j, FieldReader& r) {
                if (j.is_number() && (j.get<double>() < lo || j.get<double>() > hi))
                    return r.expected(what, j);
                return read(c, j, r);
            };
            return;
        }
    throw std::logic_error(type.name + ": no field " + field + " to check");
}

// The field must be a non-empty string.
inline void nonEmptyStringField(ComponentType& type, const std::string& field) {
    for (FieldInfo& f : mutableFieldsOf(type))
        if (f.name == field) {
            auto read = f.read;
            f.read = [read](Component& c, const json& j, FieldReader& r) {
                if (j.is_string() && j.get<std::string>().empty()) return r.expected("a non-empty name", j);
                return read(c, j, r);
            };
            return;
        }
    throw std::logic_error(type.name + ": no field " + field + " to check");
}

} // namespace engine
