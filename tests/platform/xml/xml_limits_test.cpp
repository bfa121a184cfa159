// Big and hostile documents: each is refused with its reason or parsed to the right result, in time
// linear in its size (bench/xml_parse.cpp measures it; nothing here is timed).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/xml/xml_document.hpp"

namespace {

using engine::XmlDocument;

// Builds documents at, just over or far beyond the parser's caps and checks that each is either
// refused with the right message or parsed correctly. Small builder functions make the text, and a
// table pairs each builder with a refusal text or a check on the parsed result. One parameterised
// test runs the whole table, building each document only when its case runs. A separate test
// covers character references, in element text and in attributes, with short inputs.
std::string manyAttributes(int n, bool repeatLast = false) {
    std::string s = "<games><count";
    // With repeatLast the final name goes back to a0: for n = 256 the names are a0 to a254 and
    // then a0 again, so the count stays at the cap and only the repeat can be refused.
    for (int i = 0; i < n; ++i)
        s += " a" + std::to_string(repeatLast && i == n - 1 ? 0 : i) + "=\"x\"";
    return s + "/></games>";
}

// The loop starts at 1 because the games element counts too: n = 100000 gives 99999 g elements
// inside it.
std::string manyElements(int n) {
    std::string s = "<games>";
    for (int i = 1; i < n; ++i)
        s += "<g/>";
    return s + "</games>";
}

std::string nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<d>";
    for (int i = 0; i < depth; ++i)
        s += "</d>";
    return s;
}

// A feed of about `bytes` bytes with games of the usual shape.
std::string bigFeed(size_t bytes, int* games) {
    std::string s = "<games><count id=\"3\"/>";
    int n = 0;
    // Stops about 300 bytes early to leave room for the last game and the closing tag. The
    // subtraction is unsigned, so bytes must be above 300 or it wraps round.
    while (s.size() < bytes - 300) {
        // Counted up before use, so the first game has id 1; the remainder keeps ids below 30000,
        // within 16 bits, while n goes on counting.
        const std::string id = std::to_string(++n % 30000);
        s += "<game id=\"" + id + "\"><promoText>Game " + id + " &amp; friends</promoText><thumbURL>http://" +
             "example.test/p" + id + ".png</thumbURL><Link>market://details?id=com.example.g" + id +
             "</Link></game>\n";
    }
    *games = n;
    return s + "</games>";
}

// refusal decides which way a case goes. check is called only when refusal is null, so refused
// cases leave it empty.
struct BigCase {
    const char* name;
    // A function rather than a finished string, so the megabytes aren't all built while the table
    // is initialised at program start.
    std::function<std::string()> make;
    const char* refusal; // part of the error; nullptr when the document must parse
    std::function<void(const XmlDocument&)> check;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const BigCase& c, std::ostream* os) {
    *os << c.name;
}

// Written by the TwoMegabyteFeed builder and read by its check, which works because the test
// builds the document before checking it.
int gBigFeedGames = 0;

const BigCase kBig[] = {
    {"FiftyThousandAttributesOnOneElement", [] { return manyAttributes(50000); }, "more than 256 attributes",
     nullptr},
    {"AttributesAtTheCap", [] { return manyAttributes(256); }, nullptr,
     [](const XmlDocument& d) { EXPECT_EQ(d.root().selectNode("games/count").attribute("a255"), "x"); }},
    {"RepeatedAttributeAtTheCap", [] { return manyAttributes(256, true); }, "duplicate attribute \"a0\"",
     nullptr},
    // The repeat check keeps its table from element to element: names of one element are never taken
    // for repeats on the next, and a repeat after a large element is still found.
    {"SameNamesOnEveryElement",
     [] {
         std::string s = "<games>";
         for (int i = 0; i < 1000; ++i)
             s += "<g a=\"1\" b=\"2\" c=\"3\"/>";
         return s + "</games>";
     },
     nullptr, [](const XmlDocument& d) { EXPECT_EQ(d.root().selectNodes("games/g").size(), 1000u); }},
    {"RepeatOnAnElementAfterALargeOne",
     [] {
         std::string s = manyAttributes(256);
         // Cuts the 8 characters of "</games>" so two more elements can follow the large one. Both
         // have a y, but only the second repeats it within itself.
         return s.substr(0, s.size() - 8) + "<g x=\"1\" y=\"2\"/><g y=\"1\" z=\"2\" y=\"3\"/></games>";
     },
     "duplicate attribute \"y\"", nullptr},
    {"ElementsOverTheCap", [] { return manyElements(100001); }, "more than 100000 elements", nullptr},
    {"ElementsAtTheCap", [] { return manyElements(100000); }, nullptr,
     [](const XmlDocument& d) { EXPECT_EQ(d.root().selectNodes("games/g").size(), 99999u); }},
    {"NestedOverTheCap", [] { return nested(257); }, "nested deeper than 256", nullptr},
    {"NestedAtTheCap", [] { return nested(256); }, nullptr,
     [](const XmlDocument& d) { EXPECT_EQ(d.documentElement().name(), "d"); }},
    {"NestedAHundredThousandDeep", [] { return nested(100000); }, "nested deeper than 256", nullptr},
    {"TwoMegabyteFeed", [] { return bigFeed(2u << 20, &gBigFeedGames); }, nullptr,
     [](const XmlDocument& d) {
         auto games = d.root().selectNodes("games/game");
         EXPECT_EQ(static_cast<int>(games.size()), gBigFeedGames);
         EXPECT_EQ(games[0].child("promoText").text(), "Game 1 & friends");
     }},
    {"TwoMegabytesOfText", [] { return "<games>" + std::string(2u << 20, 't') + "</games>"; }, nullptr,
     [](const XmlDocument& d) { EXPECT_EQ(d.documentElement().text().size(), 2u << 20); }},
    {"TwoMegabytesOfReferences",
     [] {
         // Each 11-byte round decodes to the two characters "&A", so nearly all of the input is
         // reference decoding.
         std::string s = "<games>";
         while (s.size() < (2u << 20))
             s += "&amp;&#x41;";
         return s + "</games>";
     },
     nullptr, [](const XmlDocument& d) { EXPECT_EQ(d.documentElement().text().substr(0, 4), "&A&A"); }},
    {"OverTheSizeCap", [] { return "<games>" + std::string((4u << 20) + 1, 't') + "</games>"; },
     "larger than 4194304", nullptr},
};

class XmlBigDocuments : public ::testing::TestWithParam<BigCase> {};

TEST_P(XmlBigDocuments, RefusedWithItsReasonOrParsed) {
    const BigCase& c = GetParam();
    const XmlDocument doc = XmlDocument::parse(c.make());
    if (c.refusal) {
        EXPECT_FALSE(doc.ok());
        EXPECT_NE(doc.error().find(c.refusal), std::string::npos) << doc.error();
        EXPECT_FALSE(doc.root());
    } else {
        // Stops here on a failed parse, since the checks index nodes that would not exist.
        ASSERT_TRUE(doc.ok()) << doc.error();
        c.check(doc);
    }
}

// GoogleTest requires these names to be unique and free of spaces and punctuation, which a new
// row's name must respect.
INSTANTIATE_TEST_SUITE_P(Documents, XmlBigDocuments, ::testing::ValuesIn(kBig),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XmlReferences, NulAndOtherCharactersXmlForbidsRefuseTheDocument) {
    struct Case {
        // A std::string because one row contains a real NUL byte, where a C string would end
        // early.
        std::string link;    // as written inside <Link>
        const char* decoded; // nullptr: the document is refused
    } cases[] = {
        {"market://details?id=com.evil&#0;.example", nullptr},
        {"market://details?id=com.evil&#x0;", nullptr},
        {"market://details?id=com.evil&#0000;", nullptr},
        {"a&#x1;b", nullptr},
        {"a&#xD800;b", nullptr},
        {"a&#xFFFE;b", nullptr},
        {"a&#x110000;b", nullptr},
        {"a&#99999999999999999999;b", nullptr},
        {std::string("market://details?id=com.evil\0.example", 38), nullptr},
        {"a&#9;b&#xA;c&#13;d", "a\tb\nc\rd"},
        {"smile &#x1F600;", "smile \xF0\x9F\x98\x80"},
        {"&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
        {"&amp;#0;", "&#0;"},
        {"&unknown; &#; &#xZZ; a & b", "&unknown; &#; &#xZZ; a & b"},
        {"<![CDATA[&#0;]]>", "&#0;"},
    };
    // Refused rows name code points XML doesn't allow: NUL in several spellings, a surrogate,
    // U+FFFE, a value past U+10FFFF, and one with too many digits, which must not wrap round to
    // something valid.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string text = "<games><game id=\"1\"><Link>" + c.link + "</Link></game></games>";
        const XmlDocument doc = XmlDocument::parse(text);
        if (!c.decoded) {
            EXPECT_FALSE(doc.ok());
            EXPECT_NE(doc.error(), "");
            continue;
        }
        ASSERT_TRUE(doc.ok()) << doc.error();
        // Decoding happens once: "&amp;#0;" becomes the plain text "&#0;" and is not read again as
        // a reference. Unknown or malformed references stay as written, and CDATA is not decoded.
        EXPECT_EQ(doc.root().selectNode("games/game/Link").text(), c.decoded);
    }
    // Attributes follow the same rules.
    EXPECT_FALSE(XmlDocument::parse("<games><game id=\"1&#0;\"/></games>").ok());
    // The references become spaces before the number is read, so the parse sees " 2 " and gives 2.
    auto doc = XmlDocument::parse("<games><game id=\"&#32;2&#x20;\"/></games>");
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_EQ(doc.root().selectNode("games/game").attributeInt16("id"), 2);
}

} // namespace
