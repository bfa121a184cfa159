#pragma once
// Loading of the animation content files (clips and controllers): a path inside the content folder,
// read once and kept by its full file name. Shared by clip.cpp and controller.cpp.
#include <map>
#include <memory>
#include <string>

#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/data/assets.hpp"
#include "platform/data/json_file.hpp"
#include "platform/data/refusals.hpp"

namespace engine::anim_detail {

// T::fromJson(doc, displayName, error) builds the asset. A failure goes to `error` when given, else to
// the log, and is remembered with the file's bytes: later references get the same refusal without a
// new parse (RefusalMemory).
template <class T>
std::shared_ptr<T> loadCached(const std::string& path, std::string* error,
                              std::map<std::string, std::shared_ptr<T>>& cache) {
    auto report = [&](const std::string& text) {
        if (error)
            *error = text;
        else
            Debug::LogError(text);
    };
    if (!isSafeContentPath(path)) {
        report(path + ": not a relative path inside the content folder");
        return nullptr;
    }
    // Keyed by the full file name: tests point the content folder elsewhere.
    const std::string file = Paths::content(path);
    if (auto it = cache.find(file); it != cache.end()) return it->second;
    static RefusalMemory refusals;
    if (auto refused = refusals.recall(file)) {
        report(*refused);
        return nullptr;
    }
    std::string err;
    auto doc = readJsonFile(file, path, err);
    if (!doc) {
        refusals.rememberFile(file, err);
        report(err);
        return nullptr;
    }
    auto asset = T::fromJson(*doc, path, err);
    if (!asset) {
        refusals.rememberFile(file, err);
        report(err);
        return nullptr;
    }
    cache[file] = asset;
    return asset;
}

} // namespace engine::anim_detail
