// The content files' JSON reader against nlohmann's parser: the same tree (types included) for what
// it takes, the text left to nlohmann's parser for what it does not, and the same outcome either way.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/core/paths.hpp"
#include "platform/data/json_file.hpp"

namespace {

using nlohmann::json;

// Equal values of equal types all the way down (nlohmann's == takes 1 and 1u and 1.0 as equal).
::testing::AssertionResult sameTree(const json& a, const json& b, const std::string& at = "/") {
    if (a.type() != b.type())
        return ::testing::AssertionFailure() << at << ": " << a.type_name() << " against " << b.type_name();
    if (a.is_object()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": member counts differ";
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (!b.contains(it.key())) return ::testing::AssertionFailure() << at << ": no " << it.key();
            if (auto r = sameTree(it.value(), b[it.key()], at + it.key() + "/"); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": lengths differ";
        for (size_t i = 0; i < a.size(); ++i)
            if (auto r = sameTree(a[i], b[i], at + std::to_string(i) + "/"); !r) return r;
        return ::testing::AssertionSuccess();
    }
    if (a.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        if (x == y && std::signbit(x) == std::signbit(y)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << at << ": " << x << " against " << y;
    }
    if (a == b) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << at << ": " << a.dump() << " against " << b.dump();
}

struct Case {
    const char* text;
    bool taken; // read by the common reader itself (otherwise left to nlohmann's parser)
};

// Every kind of value, the number forms nlohmann types differently, repeated keys, UTF-8 at each
// sequence length, and the edges the common reader leaves to nlohmann's parser.
const Case kCases[] = {
    {R"({"a": [1, -2, 3.5, -0, -0.0, 0, 1e3, 2E-2, 1.5e+2], "b": {"c": null, "d": true, "e": false}})", true},
    {R"(  [ ]  )", true},
    {R"({})", true},
    {R"("plain")", true},
    {R"(18446744073709551615)", true},  // the largest unsigned
    {R"(-9223372036854775808)", true},  // the smallest signed
    {R"(18446744073709551616)", false}, // past 64 bits: a float for nlohmann
    {R"(-9223372036854775809)", false},
    {R"(1e400)", false},           // out of range: nlohmann's message
    {R"({"k": 1, "k": 2})", true}, // the last one counts
    {R"({"esc": "\"\\\/\b\f\n\r\t"})", true},
    {"{\"t\": \"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"}", true},
    {R"({"u": "\u00e9\ud83d\ude00"})", false},
    {"\xEF\xBB\xBF{\"bom\": 1}", false},
    {"\"\xC0\xAF\"", false},         // an overlong form
    {"\"\xED\xA0\x80\"", false},     // an encoded surrogate
    {"\"\xF4\x90\x80\x80\"", false}, // past U+10FFFF
    {"\"tab\tinside\"", false},      // a control character in a string
    {R"([1, 2,])", false},
    {R"({"a": 1,})", false},
    {R"([01])", false},
    {R"([1.])", false},
    {R"([.5])", false},
    {R"([+1])", false},
    {R"([1e])", false},
    {R"([tru])", false},
    {R"([truex])", false},
    {R"({"a" 1})", false},
    {R"({"a": 1} x)", false},
    {R"("unterminated)", false},
    {"", false},
    {"   ", false},
    {R"(// comment
        1)",
     false},
};

TEST(JsonText, CommonReaderGivesNlohmannsTreeOrLeavesTheText) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        json common;
        const bool taken = engine::parseCommonJson(text.data(), text.size(), common);
        EXPECT_EQ(taken, c.taken);
        const json reference = json::parse(text, nullptr, false);
        if (taken) {
            EXPECT_TRUE(sameTree(common, reference));
        }
        // Whatever reads it, parseJsonText ends as nlohmann's parser does.
        std::string error;
        const auto parsed = engine::parseJsonText(text, "t.json", error);
        ASSERT_EQ(parsed.has_value(), !reference.is_discarded()) << error;
        if (parsed) {
            EXPECT_TRUE(sameTree(*parsed, reference));
        } else {
            EXPECT_EQ(error.rfind("t.json: invalid JSON", 0), 0u) << error;
        }
    }
}

// 200 levels are read; one more is refused with the depth message, whichever reader looks first.
TEST(JsonText, NestingPastTheCapIsRefused) {
    for (const int levels : {200, 201}) {
        SCOPED_TRACE(levels);
        const std::string text =
            std::string(static_cast<size_t>(levels), '[') + std::string(static_cast<size_t>(levels), ']');
        json common;
        EXPECT_EQ(engine::parseCommonJson(text.data(), text.size(), common), levels == 200);
        std::string error;
        EXPECT_EQ(engine::parseJsonText(text, "t.json", error).has_value(), levels == 200);
        EXPECT_EQ(error, levels == 200 ? "" : "t.json: nested deeper than 200 levels");
    }
}

// The files the game starts from and loads levels from are read by the common reader, to the tree
// nlohmann's parser gives.
TEST(JsonText, EveryContentFileIsTakenByTheCommonReader) {
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(engine::Paths::contentDir())) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().string());
        std::string text;
        ASSERT_EQ(engine::readFileText(entry.path().string(), text, 16u << 20), engine::FileRead::Ok);
        json common;
        ASSERT_TRUE(engine::parseCommonJson(text.data(), text.size(), common));
        EXPECT_TRUE(sameTree(common, json::parse(text)));
        ++files;
    }
    EXPECT_GT(files, 20u);
}

TEST(JsonText, FilesThatCannotBeReadSayWhy) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "dz-json-file-test";
    std::filesystem::create_directories(dir);
    std::string error;
    EXPECT_FALSE(engine::readJsonFile((dir / "missing.json").string(), "missing.json", error));
    EXPECT_EQ(error, "missing.json: file not found");
    EXPECT_FALSE(engine::readJsonFile(dir.string(), "dir", error));
    EXPECT_EQ(error, "dir: file not found");
    {
        std::FILE* f = std::fopen((dir / "big.json").string().c_str(), "wb");
        std::fputs("[1, 2, 3, 4, 5, 6]", f);
        std::fclose(f);
    }
    EXPECT_FALSE(engine::readJsonFile((dir / "big.json").string(), "big.json", error, 8));
    EXPECT_EQ(error, "big.json: file too large or unreadable");
    const auto doc = engine::readJsonFile((dir / "big.json").string(), "big.json", error);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->size(), 6u);
    std::filesystem::remove_all(dir);
}

} // namespace
