// Picture decoding limits and content picture files.
#include <gtest/gtest.h>

#include "platform/image/texture.hpp"
#include "tests/platform/net/net_test_support.hpp"

namespace {

using engine::decodeTexture;
using engine::loadTextureFile;

// Puts small pictures through decodeTexture and loadTextureFile and checks the pixels that come
// back or the error text of a refusal, which is a null texture plus a message in err. decode()
// hands the bytes of a string to decodeTexture under the source name "test", while the file test
// first writes its pictures to a temporary directory. The 3x2 picture of samplePixels is the good
// input in both tests.
std::shared_ptr<engine::Texture> decode(const std::string& bytes, std::string* err,
                                        const engine::PictureLimits& limits = {}) {
    return decodeTexture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "test", err, limits);
}

TEST(Texture, DecodesAndRefusesByTheHeader) {
    std::string err;
    auto ok = decode(nettest::makePng(3, 2, nettest::samplePixels()), &err);
    ASSERT_NE(ok, nullptr) << err;
    EXPECT_EQ(ok->rgba, nettest::samplePixels());

    struct Case {
        const char* name;
        std::string bytes;
        engine::PictureLimits limits;
        std::string error;
    };
    // Only the width is narrowed, so the 3x2 picture fails on 3 > 2 while the message still shows
    // the default height of 4096 and 16777216 pixels.
    engine::PictureLimits narrow;
    narrow.maxWidth = 2;
    const Case cases[] = {
        {"empty", "", {}, "empty picture"},
        {"text", "hello, not a picture", {}, "not a PNG or JPEG picture"},
        {"png signature then junk",
         std::string("\x89PNG\r\n\x1a\n", 8) + "junkjunkjunkjunk",
         {},
         "unreadable picture header: a PNG start without an IHDR header"},
        {"jpeg start then junk",
         std::string("\xff\xd8\xff", 3) + "junkjunkjunkjunk",
         {},
         "unreadable picture header: a JPEG start without a frame header"},
        {"too wide for the limit", nettest::makePng(3, 2, nettest::samplePixels()), narrow,
         "picture too large: 3x2 (limit 2x4096, 16777216 pixels)"},
        {"header claims more than the data holds",
         nettest::makePng(1, 1, {1, 2, 3, 4}, 64, 64),
         {},
         "picture could not be decoded: not enough pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string e;
        EXPECT_EQ(decode(c.bytes, &e, c.limits), nullptr);
        EXPECT_EQ(e, c.error);
    }
}

TEST(Texture, FilesAreCheckedLikeDownloads) {
    nettest::TempDir dir;
    dir.write("ok.png", nettest::makePng(3, 2, nettest::samplePixels()));
    // One pixel of data under a header that claims 9000x1: the refusal names the size, so the
    // header is judged before the missing pixels matter.
    dir.write("wide.png", nettest::makePng(1, 1, {1, 2, 3, 4}, 9000, 1));
    std::string err;
    auto tex = loadTextureFile((dir.path() / "ok.png").string(), &err);
    ASSERT_NE(tex, nullptr) << err;
    EXPECT_EQ(tex->width, 3);
    EXPECT_EQ(tex->source, (dir.path() / "ok.png").string());

    // err is reused from here on, so the exact comparisons also need each failure to replace the
    // old text, not add to it.
    EXPECT_EQ(loadTextureFile((dir.path() / "missing.png").string(), &err), nullptr);
    EXPECT_EQ(err, "cannot open picture file: " + (dir.path() / "missing.png").string());
    EXPECT_EQ(loadTextureFile(dir.path().string(), &err), nullptr);
    EXPECT_EQ(err, "not a regular file: " + dir.path().string());
    EXPECT_EQ(loadTextureFile((dir.path() / "wide.png").string(), &err), nullptr);
    EXPECT_NE(err.find("picture too large: 9000x1"), std::string::npos) << err;
    engine::PictureLimits small;
    // A PNG signature and IHDR chunk alone take 33 bytes, so a limit of 10 refuses the same file
    // that loaded above.
    small.maxFileBytes = 10;
    EXPECT_EQ(loadTextureFile((dir.path() / "ok.png").string(), &err, small), nullptr);
    EXPECT_NE(err.find("picture file too large"), std::string::npos) << err;
}

} // namespace
