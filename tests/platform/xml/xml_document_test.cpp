// XML documents: path queries, attributes, text content and the 16-bit id parse.
#include <gtest/gtest.h>

#include "platform/xml/xml_document.hpp"

namespace {

using engine::parseInt16;
using engine::XmlDocument;

// Feeds small XML texts and number strings to the parser and pins down what comes back, both for
// good input and for refused input. The query tests parse the same feed and walk from the root
// node to elements, their attributes and their text. That feed is uneven on purpose: it has a game
// nested one level too deep, a padded id with a plus sign, a repeated Link, and a Link mixing
// text, an element and CDATA. The last test needs no document and runs the 16-bit parse over a
// table of accepted and refused strings.
const char* kFeed = R"(<?xml version="1.0" encoding="utf-8"?>
<games>
  <count id="3"/>
  <game id="1">
    <promoText>First &amp; best</promoText>
    <thumbURL>http://example.test/1.png</thumbURL>
    <Link>market://details?id=com.example.one</Link>
    <Link>ignored second link</Link>
  </game>
  <game id=" +2 "><promoText>  spaced  </promoText><Link>a<b>b</b><![CDATA[<c>]]>d</Link></game>
  <other><game id="9"/></other>
  <count id="4"/>
</games>)";

TEST(XmlDocument, PathsSelectDirectChildrenInDocumentOrder) {
    auto doc = XmlDocument::parse(kFeed);
    ASSERT_TRUE(doc.ok()) << doc.error();
    auto counts = doc.root().selectNodes("games/count");
    // ASSERT rather than EXPECT, because the lines below index the list and would read past its
    // end if it came back short.
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].attribute("id"), "3");
    EXPECT_EQ(counts[1].attribute("id"), "4");
    auto games = doc.root().selectNodes("games/game");
    ASSERT_EQ(games.size(), 2u) << "the game under <other> is not a child of games";
    // The attribute is written " +2 ", so surrounding blanks and a plus sign must be accepted on
    // the way to 2.
    EXPECT_EQ(games[1].attributeInt16("id"), 2);
    EXPECT_EQ(doc.root().selectNode("games/game").attribute("id"), "1");
    // Relative to a node.
    EXPECT_EQ(games[0].selectNodes("Link").size(), 2u);
    // The document element is games itself, so the path starts at its children; from root() the
    // same node is "games/count".
    EXPECT_TRUE(doc.documentElement().selectNode("count"));
    // Nothing selected, and a bad path.
    EXPECT_TRUE(doc.root().selectNodes("feed/game").empty());
    std::string err;
    // A path that can't be compiled gives an empty list plus a message, so callers need the error
    // text to tell it from a path that matches nothing.
    EXPECT_TRUE(doc.root().selectNodes("games/[", &err).empty());
    EXPECT_NE(err, "");
    // This one is valid XPath but yields a number, which has to be reported instead of passing for
    // an empty selection.
    EXPECT_TRUE(doc.root().selectNodes("count(games/game)", &err).empty());
    EXPECT_NE(err.find("does not select nodes"), std::string::npos);
}

TEST(XmlDocument, ChildrenAttributesAndWholeText) {
    auto doc = XmlDocument::parse(kFeed);
    auto games = doc.root().selectNodes("games/game");
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].child("promoText").text(), "First & best");
    EXPECT_EQ(games[0].child("Link").text(), "market://details?id=com.example.one"); // first of two
    EXPECT_EQ(games[1].child("promoText").text(), "  spaced  ");                     // not trimmed
    // Pieces join in document order: "a", then "b" from the inner element, then the CDATA "<c>"
    // taken literally, then "d".
    EXPECT_EQ(games[1].child("Link").text(), "ab<c>d");  // all text below, CDATA included
    EXPECT_EQ(games[1].child("Link").childValue(), "a"); // first text child only
    EXPECT_FALSE(games[1].child("thumbURL"));
    // A missing child is an empty node that can still be asked for its text, so lookups chain
    // without a check at each step.
    EXPECT_EQ(games[1].child("thumbURL").text(), "");
    EXPECT_EQ(games[0].attribute("missing"), std::nullopt);
    EXPECT_FALSE(games[0].hasAttribute("missing"));
    EXPECT_EQ(games[0].name(), "game");
    // promoText, thumbURL and two Links; the line breaks between them don't count as children.
    EXPECT_EQ(games[0].children().size(), 4u);
    EXPECT_EQ(games[0].children("Link").size(), 2u);
    std::string err;
    EXPECT_EQ(games[0].child("promoText").attributeInt16("id", &err), std::nullopt);
    EXPECT_EQ(err, "missing attribute \"id\"");
    // White-space-only content is kept as written.
    auto ws = XmlDocument::parse("<a><b> \n </b></a>");
    EXPECT_EQ(ws.documentElement().child("b").text(), " \n ");
}

TEST(XmlDocument, NodesOutliveTheirDocument) {
    // Declared outside the block so that the document is destroyed first; the nodes themselves
    // must keep the parsed tree alive.
    engine::XmlNodeList games;
    {
        auto doc = XmlDocument::parse(kFeed);
        games = doc.root().selectNodes("games/game");
    }
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].child("promoText").text(), "First & best");
}

TEST(XmlDocument, MalformedDocumentsAreRefused) {
    const char* bad[] = {"",        "   ",      "not xml at all", "<games>",
                         "<a></b>", "<a/><b/>", "<a/>trailing",   "<a x='1' x='2'/>"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        auto doc = XmlDocument::parse(text);
        EXPECT_FALSE(doc.ok());
        EXPECT_NE(doc.error(), "");
        // A refused document still hands out a root, but an empty one, and querying it selects
        // nothing.
        EXPECT_FALSE(doc.root());
        EXPECT_TRUE(doc.root().selectNodes("games/game").empty());
    }
    // Another root name is a valid document that simply holds no games.
    auto other = XmlDocument::parse("<feed><game id='1'/></feed>");
    ASSERT_TRUE(other.ok());
    EXPECT_TRUE(other.root().selectNodes("games/game").empty());
}

TEST(ParseInt16, Table) {
    struct Case {
        const char* text;
        std::optional<int16_t> value;
        const char* error; // expected text when value is empty
    };
    // Covers both ends of the range and one step beyond each. Leading zeros don't count towards
    // the size, digits that overflow get the range message, and everything else gets "not an
    // integer". Messages quote the input, with control bytes escaped and long text cut off with
    // dots.
    const Case cases[] = {
        {"2", 2, nullptr},
        {"+2", 2, nullptr},
        {"-2", -2, nullptr},
        {"  7 ", 7, nullptr},
        {"\t\r\n 12\n", 12, nullptr},
        {" +3 ", 3, nullptr},
        {"007", 7, nullptr},
        {"-0", 0, nullptr},
        {"32767", 32767, nullptr},
        {"-32768", -32768, nullptr},
        {"0000000000000000000000001", 1, nullptr},
        {"32768", std::nullopt, "integer out of 16-bit range: \"32768\""},
        {"-32769", std::nullopt, "integer out of 16-bit range: \"-32769\""},
        {"99999999999999999999", std::nullopt, "integer out of 16-bit range: \"99999999999999999999\""},
        {"", std::nullopt, "not an integer: \"\""},
        {"   ", std::nullopt, "not an integer: \"   \""},
        {"+", std::nullopt, "not an integer: \"+\""},
        {"-", std::nullopt, "not an integer: \"-\""},
        {"1.0", std::nullopt, "not an integer: \"1.0\""},
        {"2.", std::nullopt, "not an integer: \"2.\""},
        {"1e3", std::nullopt, "not an integer: \"1e3\""},
        {"0x10", std::nullopt, "not an integer: \"0x10\""},
        {"+-1", std::nullopt, "not an integer: \"+-1\""},
        {"- 1", std::nullopt, "not an integer: \"- 1\""},
        {"1 2", std::nullopt, "not an integer: \"1 2\""},
        {"1,000", std::nullopt, "not an integer: \"1,000\""},
        {"\xd9\xa3", std::nullopt, "not an integer: \"\xd9\xa3\""}, // non-ASCII digit
        {"12\x01", std::nullopt, "not an integer: \"12\\x01\""},
        {"1.5e99999999999999999999999999999999999999999", std::nullopt,
         "not an integer: \"1.5e999999999999999999999999999999999999...\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string err;
        auto v = parseInt16(c.text, &err);
        EXPECT_EQ(v, c.value);
        // Accepted rows hold a null error, which must not reach a string comparison.
        if (!c.value) {
            EXPECT_EQ(err, c.error);
        }
    }
    // The explicit length of 2 keeps the NUL in the view; built from a plain C string it would end
    // after "1" and parse.
    EXPECT_EQ(parseInt16(std::string_view("1\0", 2)), std::nullopt); // embedded NUL
}

} // namespace
