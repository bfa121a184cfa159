// Feeds arbitrary text to the animation clip and controller readers: every document is read or refused
// with a message naming it, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/anim/clip.hpp"
#include "platform/anim/controller.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded()) return 0;
    std::string error;
    auto clip = engine::AnimationClip::fromJson(doc, "fuzz.clip.json", error);
    if (!clip && error.find("fuzz.clip.json") == std::string::npos) std::abort();
    error.clear();
    auto controller = engine::AnimatorController::fromJson(doc, "fuzz.controller.json", error);
    if (!controller && error.find("fuzz.controller.json") == std::string::npos) std::abort();
    return 0;
}
