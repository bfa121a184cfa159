#pragma once
// Reading animation documents (clips, controllers) with messages "<file>: <JSON path>: <what>", the
// same form the scene loader uses. Internal to platform/anim.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine::anim_detail {

using json = nlohmann::json;

class DocCheck {
public:
    explicit DocCheck(std::string file) : file_(std::move(file)) {}

    const std::string& file() const { return file_; }
    bool ok() const { return errors_.empty(); }
    // Every message, one per line.
    std::string text() const;

    // Records "expected <what>, got <value>" at the current path; returns false.
    bool expected(const std::string& what, const json& got);
    // Records a message at the current path; returns false.
    bool fail(const std::string& message);
    // A nested document's own messages (a clip refused while its controller is read), as they are.
    void addRaw(const std::string& lines);

    void push(const std::string& key) { path_.push_back(key); }
    void push(size_t index) { path_.push_back(std::to_string(index)); }
    void pop() { path_.pop_back(); }

    // Refuses keys of `obj` outside `allowed`.
    bool onlyKeys(const json& obj, std::initializer_list<const char*> allowed);

    // Optional members: absent keeps `out`; present and wrong records an error and returns false.
    bool number(const json& obj, const char* key, float& out, bool required = false);
    bool number(const json& obj, const char* key, double& out, bool required = false);
    bool integer(const json& obj, const char* key, int& out, bool required = false);
    bool boolean(const json& obj, const char* key, bool& out, bool required = false);
    bool string(const json& obj, const char* key, std::string& out, bool required = false);

    std::string pathText() const;

private:
    bool missing(const char* key);
    std::string file_;
    std::vector<std::string> path_;
    std::vector<std::string> errors_;
};

// Shortest form of a number for messages ("0.6", not "0.600000").
std::string numberText(double v);

// Pushes a path segment for the lifetime of the object.
class PathScope {
public:
    template <class K> PathScope(DocCheck& c, const K& key) : c_(c) { c_.push(key); }
    ~PathScope() { c_.pop(); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

private:
    DocCheck& c_;
};

} // namespace engine::anim_detail
