/*
 * Collects error messages while a JSON document is read member by member. Callers push keys and
 * indexes onto a path as they go down, often through PathScope, and each refusal is stored as
 * file, path and text. The typed readers leave the caller's variable untouched on a wrong value,
 * so reading can go on and one pass can report several mistakes.
 */
#include "platform/anim/doc_check.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

namespace engine::anim_detail {

namespace {
// Messages past this count are dropped, but fail() still returns false and ok() stays false.
constexpr size_t kMaxErrors = 25;

std::string brief(const json& j) {
    std::string s = j.dump();
    // 57 characters plus three dots keep the quoted value within 60.
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}
} // namespace

std::string numberText(double v) {
    char buf[32];
    // Six significant digits at most, so 1234567 becomes 1.23457e+06 and the text fits the buffer.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string DocCheck::text() const {
    std::string out;
    for (auto& e : errors_) {
        if (!out.empty()) out += "\n";
        out += e;
    }
    return out;
}

std::string DocCheck::pathText() const {
    // The root has no segments and shows as "/"; the segments states, 2, speed give
    // "/states/2/speed".
    if (path_.empty()) return "/";
    std::string p;
    for (auto& k : path_)
        p += "/" + k;
    return p;
}

bool DocCheck::fail(const std::string& message) {
    if (errors_.size() < kMaxErrors) errors_.push_back(file_ + ": " + pathText() + ": " + message);
    return false;
}

bool DocCheck::expected(const std::string& what, const json& got) {
    return fail("expected " + what + ", got " + brief(got));
}

void DocCheck::addRaw(const std::string& lines) {
    size_t start = 0;
    while (start < lines.size() && errors_.size() < kMaxErrors) {
        // Without a further newline, find gives npos and min turns it into the end of the text.
        // For "a\nb" the ends are 1 and 3, then start is 4 and the loop stops; a trailing newline
        // adds no empty message.
        const size_t end = std::min(lines.find('\n', start), lines.size());
        errors_.push_back(lines.substr(start, end - start));
        start = end + 1;
    }
}

bool DocCheck::onlyKeys(const json& obj, std::initializer_list<const char*> allowed) {
    bool good = true;
    // `obj` must be an object, as key() throws on array elements. The loop runs on after an
    // unknown key so that each one is reported.
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool known = false;
        for (const char* a : allowed)
            known = known || it.key() == a;
        if (!known) {
            std::string list;
            for (const char* a : allowed)
                list += std::string(list.empty() ? "" : ", ") + a;
            PathScope s(*this, it.key());
            good = fail("unknown key \"" + it.key() + "\" (known: " + list + ")");
        }
    }
    return good;
}

bool DocCheck::missing(const char* key) {
    return fail(std::string("missing \"") + key + "\"");
}

bool DocCheck::number(const json& obj, const char* key, double& out, bool required) {
    auto it = obj.find(key);
    // Tested before the scope is opened, so a missing member is reported at the path of its parent
    // and a wrong value at its own.
    if (it == obj.end()) return required ? missing(key) : true;
    PathScope s(*this, key);
    if (!it->is_number() || !std::isfinite(it->get<double>())) return expected("a number", *it);
    out = it->get<double>();
    return true;
}

bool DocCheck::number(const json& obj, const char* key, float& out, bool required) {
    // Starts from the current value, so an absent optional member writes the same number back.
    double d = out;
    if (!number(obj, key, d, required)) return false;
    // 1e39 is a valid double but beyond a float's range of about 3.4e38. The inner call has
    // already popped the key, hence the new scope.
    if (std::abs(d) > std::numeric_limits<float>::max()) {
        PathScope s(*this, key);
        return expected("a number in the range of a float", obj[key]);
    }
    out = static_cast<float>(d);
    return true;
}

bool DocCheck::integer(const json& obj, const char* key, int& out, bool required) {
    auto it = obj.find(key);
    if (it == obj.end()) return required ? missing(key) : true;
    PathScope s(*this, key);
    if (it->is_number_unsigned()) { // before the signed test: a huge unsigned value must not wrap
        if (it->get<unsigned long long>() <=
            static_cast<unsigned long long>(std::numeric_limits<int>::max())) {
            out = static_cast<int>(it->get<unsigned long long>());
            return true;
        }
    } else if (it->is_number_integer() && it->get<long long>() >= std::numeric_limits<int>::min() &&
               it->get<long long>() <= std::numeric_limits<int>::max()) {
        out = static_cast<int>(it->get<long long>());
        return true;
    }
    // Reached by 3000000000, which is above 2147483647, and by 2.0, which the parser stores as a
    // floating-point number.
    return expected("a 32-bit integer", *it);
}

bool DocCheck::boolean(const json& obj, const char* key, bool& out, bool required) {
    auto it = obj.find(key);
    if (it == obj.end()) return required ? missing(key) : true;
    PathScope s(*this, key);
    if (!it->is_boolean()) return expected("true or false", *it);
    out = it->get<bool>();
    return true;
}

bool DocCheck::string(const json& obj, const char* key, std::string& out, bool required) {
    auto it = obj.find(key);
    if (it == obj.end()) return required ? missing(key) : true;
    PathScope s(*this, key);
    if (!it->is_string()) return expected("a string", *it);
    out = it->get<std::string>();
    return true;
}

} // namespace engine::anim_detail
