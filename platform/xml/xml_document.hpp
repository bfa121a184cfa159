#pragma once
// XML documents with path queries, over pugixml.
//
//   auto doc = XmlDocument::parse(text);
//   if (!doc.ok()) { Debug::LogError(doc.error()); return; }
//   for (const XmlNode& game : doc.root().selectNodes("games/game")) {
//       std::string err;
//       auto id = game.attributeInt16("id", &err);   // nullopt + err when missing or malformed
//       std::string link = game.child("Link").text();
//   }
//
// Paths are XPath 1.0 expressions evaluated relative to the node they are called on; the document's
// root() is the node above the document element, so "games/count" from root() selects the "count"
// children of a document element named "games". Paths are written by the program, never taken from
// outside input.
//
// Whole text content: XmlNode::text() is every piece of character data below the node (text and CDATA
// of the node and all its descendants), concatenated in document order, exactly as written: nothing is
// trimmed, white-space-only runs between elements are kept, entity and character references are
// replaced by their characters, and line ends are normalised to "\n" as XML requires. childValue() is
// the narrower "first text child only".
//
// Parsing never loads external entities or DTDs. Besides pugixml's own checks, a document must have
// exactly one top-level element, no text outside it, no attribute repeated on an element, no NUL byte
// and no character reference to a character XML does not allow ("&#0;", "&#x1;", "&#xD800;", ...), and
// it must stay within XmlLimits (size, elements, attributes per element, depth). Parsing and every
// check take time linear in the document's size: about 2 to 5 ms per megabyte, so a document at the
// 2 MB download cap parses in under 10 ms whatever its shape (bench/xml_parse.cpp). A node keeps its document
// alive, so nodes and node lists stay valid after the XmlDocument they came from is gone. Not thread-safe;
// one thread at a time per document.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
struct xml_node_struct;
class xml_document;
} // namespace pugi

namespace engine {

class XmlNode;
using XmlNodeList = std::vector<XmlNode>;

class XmlNode {
public:
    XmlNode() = default;

    // False for the empty node (what a failed lookup returns).
    explicit operator bool() const { return node_ != nullptr; }
    bool empty() const { return node_ == nullptr; }

    // Element name ("" for the document root, text nodes and the empty node).
    std::string name() const;

    // Attribute value, or nullopt when the node has no such attribute.
    std::optional<std::string> attribute(std::string_view name) const;
    bool hasAttribute(std::string_view name) const;
    // The attribute parsed with parseInt16; nullopt with an error text when it is missing ("missing
    // attribute \"id\"") or malformed (see parseInt16).
    std::optional<int16_t> attributeInt16(std::string_view name, std::string* error = nullptr) const;

    // First child element with this name, or the empty node.
    XmlNode child(std::string_view name) const;
    // All child elements, or those with this name, in document order.
    XmlNodeList children() const;
    XmlNodeList children(std::string_view name) const;
    XmlNode parent() const;

    // Whole text content (see the header comment).
    std::string text() const;
    // Value of the first text or CDATA child only ("" when there is none).
    std::string childValue() const;

    // First node the path selects (document order), or the empty node. An invalid path, or one that
    // yields no node set, gives the empty node and, when `error` is given, the reason.
    XmlNode selectNode(std::string_view path, std::string* error = nullptr) const;
    // Every node the path selects, in document order (attribute nodes are left out).
    XmlNodeList selectNodes(std::string_view path, std::string* error = nullptr) const;

private:
    friend class XmlDocument;
    XmlNode(std::shared_ptr<const pugi::xml_document> doc, pugi::xml_node_struct* node)
        : doc_(std::move(doc)), node_(node) {}

    std::shared_ptr<const pugi::xml_document> doc_;
    pugi::xml_node_struct* node_ = nullptr;
};

// What a document may hold; one over any of them is refused as a whole.
struct XmlLimits {
    size_t maxBytes = 4u << 20; // the text as given (downloads have their own, smaller cap)
    size_t maxElements = 100000;
    size_t maxAttributesPerElement = 256;
    size_t maxDepth = 256; // the document element is at depth 1
};

class XmlDocument {
public:
    // Parses a whole document. A document that is not well formed (empty text included) or is over a
    // limit gives ok() == false and an error text naming the problem (and its byte offset where the
    // parser reports one).
    static XmlDocument parse(std::string_view text);
    static XmlDocument parse(std::string_view text, const XmlLimits& limits);

    bool ok() const { return error_.empty() && doc_ != nullptr; }
    const std::string& error() const { return error_; }

    // The node above the document element; paths such as "games/count" start here. Empty when !ok().
    XmlNode root() const;
    // The single top-level element. Empty when !ok().
    XmlNode documentElement() const;

private:
    std::shared_ptr<const pugi::xml_document> doc_;
    std::string error_;
};

// Parses a signed 16-bit decimal integer the way the feed documents write ids:
//   optional white space (space, tab, CR, LF, VT, FF), an optional single '+' or '-', one or more
//   ASCII digits, optional white space; nothing else. Leading zeros are allowed ("007" is 7, "-0" is 0).
// Errors (nullopt, and `error` receives the text; <text> is the input quoted, shortened to 40
// characters, control bytes shown as \xNN):
//   empty, white space only, no digits, a decimal point, any other character, white space between the
//   sign and the digits -> "not an integer: <text>"
//   a well-formed number outside -32768..32767 -> "integer out of 16-bit range: <text>"
std::optional<int16_t> parseInt16(std::string_view text, std::string* error = nullptr);

} // namespace engine
