// Feeds arbitrary bytes to the picture decoder: every input is decoded within the limits or refused
// with a reason, never a crash; a decoded picture holds exactly its pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/image/texture.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::PictureLimits limits;
    limits.maxWidth = 512;
    limits.maxHeight = 512;
    limits.maxPixels = 256 * 256;
    std::string error;
    auto texture = engine::decodeTexture(data, size, "fuzz.png", &error, limits);
    if (!texture) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (texture->width <= 0 || texture->height <= 0 || texture->width > limits.maxWidth ||
        texture->height > limits.maxHeight ||
        static_cast<int64_t>(texture->width) * texture->height > limits.maxPixels ||
        texture->rgba.size() != static_cast<size_t>(texture->width) * texture->height * 4)
        std::abort();
    return 0;
}
