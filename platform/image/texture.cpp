/*
 * Turns PNG or JPEG bytes into an RGBA Texture and refuses pictures over the given limits before
 * decoding pixels. loadTextureFile checks the file's kind and size, reads it whole and passes the
 * bytes to decodeTexture, which checks the signature, then the dimensions in the header, and only
 * then runs the decoder under a heap budget. A failure gives nullptr and, if asked for, a one-line
 * reason.
 */
#include "platform/image/texture.hpp"

#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>
#include <sys/stat.h>

#include "platform/image/stb_budget.hpp"

#include <stb_image.h>

namespace engine {

namespace {

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Each length test comes before its bytes are read, so short input is refused without reading past
// its end.
bool looksLikePngOrJpeg(const uint8_t* data, size_t size) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size >= 8 && std::memcmp(data, png, 8) == 0) return true;
    return size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

// Shifts earlier bytes up as it goes: 0x01 0x2C gives 1 * 256 + 44 = 300. The result holds at most
// four bytes.
uint32_t bigEndian(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The size a PNG (IHDR) or baseline/progressive JPEG (SOFn) header claims, read without the decoder:
// the decoder refuses a huge claim with its own generic message, and the refusal should name the size.
bool claimedSize(const uint8_t* data, size_t size, int64_t& w, int64_t& h) {
    // After the 8-byte signature and a 4-byte chunk length, the chunk type sits at offset 12, the
    // width at 16 and the height at 20, so 24 bytes cover it all.
    if (size >= 24 && data[0] == 0x89 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        w = bigEndian(data + 16, 4);
        h = bigEndian(data + 20, 4);
        return true;
    }
    // Walks the JPEG segments from just behind the two-byte start marker. The bound covers the
    // furthest byte read below, at i + 8.
    for (size_t i = 2; size >= 4 && i + 9 < size;) {
        if (data[i] != 0xff) return false;
        const uint8_t marker = data[i + 1];
        // Extra 0xff bytes may pad a marker, so move one byte on and look again.
        if (marker == 0xff) {
            ++i;
            continue;
        }
        const size_t len = bigEndian(data + i + 2, 2);
        // C4, C8 and CC lie in the same range but are not frame headers, so they carry no picture
        // size.
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            h = bigEndian(data + i + 5, 2);
            w = bigEndian(data + i + 7, 2);
            return true;
        }
        // The length counts its own two bytes, so less than 2 is malformed. With len 16 the next
        // marker is 18 bytes further on.
        if (len < 2) return false;
        i += 2 + len;
    }
    return false;
}

} // namespace

std::shared_ptr<Texture> decodeTexture(const uint8_t* data, size_t size, std::string source,
                                       std::string* error, const PictureLimits& limits) {
    if (!data || size == 0) {
        setError(error, "empty picture");
        return nullptr;
    }
    // stb_image takes the length as an int, so a larger size could not be passed on unchanged.
    if (size > static_cast<size_t>(std::numeric_limits<int>::max())) {
        setError(error, "picture file too large");
        return nullptr;
    }
    if (!looksLikePngOrJpeg(data, size)) {
        setError(error, "not a PNG or JPEG picture");
        return nullptr;
    }
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) {
        int64_t cw = 0, ch = 0;
        const bool claims = claimedSize(data, size, cw, ch);
        // The product is formed only after both sides passed their int limits, so it fits in 64
        // bits.
        if (claims && (cw > limits.maxWidth || ch > limits.maxHeight || cw * ch > limits.maxPixels)) {
            setError(error, "picture too large: " + std::to_string(cw) + "x" + std::to_string(ch) +
                                " (limit " + std::to_string(limits.maxWidth) + "x" +
                                std::to_string(limits.maxHeight) + ", " + std::to_string(limits.maxPixels) +
                                " pixels)");
            return nullptr;
        }
        // The decoder says "unknown image type" for a file that starts like a PNG or JPEG but has no
        // usable header; name what is missing instead.
        if (!claims) {
            setError(error, data[0] == 0x89
                                ? "unreadable picture header: a PNG start without an IHDR header"
                                : "unreadable picture header: a JPEG start without a frame header");
            return nullptr;
        }
        setError(error, std::string("unreadable picture header: ") + stbi_failure_reason());
        return nullptr;
    }
    if (w <= 0 || h <= 0 || w > limits.maxWidth || h > limits.maxHeight ||
        static_cast<int64_t>(w) * h > limits.maxPixels) {
        setError(error, "picture too large: " + std::to_string(w) + "x" + std::to_string(h) + " (limit " +
                            std::to_string(limits.maxWidth) + "x" + std::to_string(limits.maxHeight) + ", " +
                            std::to_string(limits.maxPixels) + " pixels)");
        return nullptr;
    }

    // Room for the decoder's work buffers (16-bit samples, filter bytes, JPEG planes) and the RGBA
    // result, with slack; anything hungrier than that is a hostile or broken file.
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    // A 100x100 picture in a 10000-byte file gets 240000 + 20000 + 4194304 = 4454304 bytes.
    const size_t budget = pixels * 8 * 3 + size * 2 + (4u << 20);
    int dw = 0, dh = 0, dc = 0;
    stbi_uc* pixelsOut = nullptr;
    {
        // The budget belongs to this thread and ends with the block, so it covers this one decode.
        detail::StbBudget guard(budget);
        pixelsOut = stbi_load_from_memory(data, static_cast<int>(size), &dw, &dh, &dc, 4);
    }
    if (!pixelsOut) {
        const char* why = stbi_failure_reason();
        setError(error, std::string("picture could not be decoded: ") + (why ? why : "unknown reason"));
        return nullptr;
    }
    auto tex = std::make_shared<Texture>();
    tex->width = dw;
    tex->height = dh;
    tex->rgba.assign(pixelsOut, pixelsOut + static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4);
    tex->source = std::move(source);
    stbi_image_free(pixelsOut);
    return tex;
}

std::shared_ptr<Texture> loadTextureFile(const std::string& path, std::string* error,
                                         const PictureLimits& limits) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        setError(error, "cannot open picture file: " + path);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        setError(error, "not a regular file: " + path);
        return nullptr;
    }
    if (static_cast<uint64_t>(st.st_size) > limits.maxFileBytes) {
        setError(error, "picture file too large: " + path + " (" + std::to_string(st.st_size) +
                            " bytes, limit " + std::to_string(limits.maxFileBytes) + ")");
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setError(error, "cannot open picture file: " + path);
        return nullptr;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank after stat() is refused here instead of being decoded with a zero-filled
    // tail. An empty file passes and is refused by decodeTexture.
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        setError(error, "cannot read picture file: " + path);
        return nullptr;
    }
    std::string why;
    auto tex = decodeTexture(bytes.data(), bytes.size(), path, &why, limits);
    if (!tex) setError(error, path + ": " + why);
    return tex;
}

} // namespace engine
