#pragma once
// A decoded picture in memory: 8-bit RGBA rows, top row first, no padding. The renderer uploads it
// later; until then it is plain data that any thread may read once built.
//
// Pictures from outside (downloads, content files) are untrusted: their size is read from the file
// header and checked against PictureLimits before any pixel is decoded, and the decoder's own memory
// use is bounded, so a hostile file costs at most a refusal. Only PNG and JPEG are understood.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct Texture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // width * height * 4 bytes
    std::string source;        // where it came from (URL or file path), for messages
};

struct PictureLimits {
    int maxWidth = 4096;               // pixels
    int maxHeight = 4096;              // pixels
    int64_t maxPixels = 4096LL * 4096; // width * height
    size_t maxFileBytes = 8u << 20;    // encoded size (loadTextureFile; downloads cap their own)
};

// Decodes PNG or JPEG bytes. On failure returns nullptr and, when `error` is given, a one-line reason
// such as "picture too large: 5000x5000 (limit 4096x4096)" or "not a PNG or JPEG picture".
// Thread-safe.
std::shared_ptr<Texture> decodeTexture(const uint8_t* data, size_t size, std::string source,
                                       std::string* error = nullptr, const PictureLimits& limits = {});

// Reads a picture file (content pictures) with the same checks; refuses what is not a regular file
// or is larger than limits.maxFileBytes.
std::shared_ptr<Texture> loadTextureFile(const std::string& path, std::string* error = nullptr,
                                         const PictureLimits& limits = {});

} // namespace engine
