#include "platform/xml/xml_document.hpp"

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <functional>

namespace engine {

namespace {

pugi::xml_node wrap(pugi::xml_node_struct* n) {
    return pugi::xml_node(n);
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Appends every text and CDATA node below `start` in document order, without recursion so a deeply
// nested document cannot exhaust the stack.
void appendText(pugi::xml_node start, std::string& out) {
    if (start.type() == pugi::node_pcdata || start.type() == pugi::node_cdata) {
        out += start.value();
        return;
    }
    pugi::xml_node n = start.first_child();
    while (n) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != start && !n.next_sibling())
            n = n.parent();
        if (!n || n == start) break;
        n = n.next_sibling();
    }
}

bool isLegalXmlChar(uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

size_t encodeUtf8(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Replaces the five predefined entities and character references in the value, in place (a decoded
// reference is never longer than its text). A reference to a character XML does not allow (&#0; among
// them) makes the document not well formed: false, with the reference in `bad`. Anything else that
// looks like a reference but is none stays as written, as the parser itself would leave it.
bool decodeReferences(char* value, std::string& bad) {
    // Most values are short and hold no reference: look at the first bytes here before calling strchr.
    char* out = value;
    for (int k = 0; k < 16 && *out && *out != '&'; ++k)
        ++out;
    if (*out != '&') out = *out ? std::strchr(out, '&') : nullptr;
    if (!out) return true;
    const char* p = out;
    while (*p) {
        if (*p != '&') {
            *out++ = *p++;
            continue;
        }
        const char* semi = nullptr;
        for (const char* q = p + 1; *q && q - p <= 32; ++q)
            if (*q == ';') {
                semi = q;
                break;
            }
        if (!semi) {
            *out++ = *p++;
            continue;
        }
        const std::string_view name(p + 1, static_cast<size_t>(semi - p - 1));
        char decoded[4];
        size_t len = 1;
        if (!name.empty() && name[0] == '#') {
            const bool hex = name.size() > 1 && name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            uint64_t cp = 0;
            bool ok = !digits.empty();
            for (char c : digits) {
                int d = c >= '0' && c <= '9'          ? c - '0'
                        : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                      : -1;
                if (d < 0) {
                    ok = false;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + static_cast<uint64_t>(d);
                if (cp > 0x10FFFF) cp = 0x110000; // stays out of range without overflowing
            }
            if (!ok) {
                *out++ = *p++;
                continue;
            }
            if (!isLegalXmlChar(static_cast<uint32_t>(cp))) {
                bad = "&" + std::string(name.substr(0, 24)) + ";";
                return false;
            }
            len = encodeUtf8(static_cast<uint32_t>(cp), decoded);
        } else if (name == "lt") {
            decoded[0] = '<';
        } else if (name == "gt") {
            decoded[0] = '>';
        } else if (name == "amp") {
            decoded[0] = '&';
        } else if (name == "apos") {
            decoded[0] = '\'';
        } else if (name == "quot") {
            decoded[0] = '"';
        } else {
            *out++ = *p++;
            continue;
        }
        for (size_t k = 0; k < len; ++k)
            *out++ = decoded[k];
        p = semi + 1;
    }
    *out = '\0';
    return true;
}

// Finds a repeated name among one element's attributes in time linear in their number: an
// open-addressing table reused from element to element. A slot belongs to the current element only when
// it carries the element's stamp, so nothing is cleared between elements; names are hashed in one pass
// (FNV-1a) and compared in full only when their hashes are equal.
class AttributeNames {
public:
    // The repeated name, or empty.
    std::string_view firstRepeat(pugi::xml_node element, size_t count) {
        if (slots_.size() < count * 2) {
            size_t size = 16;
            while (size < count * 2)
                size *= 2;
            slots_.assign(size, Slot{});
            stamp_ = 0;
        }
        ++stamp_;
        const size_t mask = slots_.size() - 1;
        for (auto a = element.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            uint32_t hash = 2166136261u;
            for (const char* c = name; *c; ++c)
                hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
            size_t h = hash & mask;
            while (slots_[h].stamp == stamp_) {
                if (slots_[h].hash == hash && std::strcmp(slots_[h].name, name) == 0) return name;
                h = (h + 1) & mask;
            }
            slots_[h] = Slot{name, hash, stamp_};
        }
        return {};
    }

private:
    struct Slot {
        const char* name = nullptr;
        uint32_t hash = 0;
        uint64_t stamp = 0;
    };
    std::vector<Slot> slots_;
    uint64_t stamp_ = 0;
};

// The parser leaves values in its own writable buffer (or in memory the document owns), so the
// references can be decoded where they stand.
char* writable(const char* value) {
    return const_cast<char*>(value);
}

// One walk over the parsed tree: the limits, repeated attributes, and the references in every text
// and attribute value (decoded in place). Linear in the size of the tree.
std::string checkTree(pugi::xml_node top, const XmlLimits& limits) {
    size_t elements = 0;
    size_t depth = 1;
    AttributeNames names;
    std::string bad;
    pugi::xml_node n = top;
    while (n) {
        if (n.type() == pugi::node_element) {
            if (++elements > limits.maxElements)
                return "more than " + std::to_string(limits.maxElements) + " elements";
            if (depth > limits.maxDepth)
                return "elements nested deeper than " + std::to_string(limits.maxDepth) + " levels";
            size_t count = 0;
            for (auto a = n.first_attribute(); a; a = a.next_attribute()) {
                if (++count > limits.maxAttributesPerElement)
                    return "more than " + std::to_string(limits.maxAttributesPerElement) +
                           " attributes on one element";
                if (!decodeReferences(writable(a.value()), bad))
                    return "reference " + bad + " to a character XML does not allow";
            }
            if (count > 1) {
                if (auto dup = names.firstRepeat(n, count); !dup.empty())
                    return "duplicate attribute \"" + std::string(dup.substr(0, 40)) + "\"";
            }
        } else if (n.type() == pugi::node_pcdata) {
            if (!decodeReferences(writable(n.value()), bad))
                return "reference " + bad + " to a character XML does not allow";
        }
        if (n.first_child()) {
            n = n.first_child();
            ++depth;
            continue;
        }
        while (n && n != top && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (!n || n == top) break;
        n = n.next_sibling();
    }
    return "";
}

// UTF-16 and UTF-32 text holds zero bytes by nature; anything else may not.
bool mayHoldZeroBytes(std::string_view text) {
    if (text.size() < 2) return false;
    const auto b0 = static_cast<unsigned char>(text[0]), b1 = static_cast<unsigned char>(text[1]);
    return (b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE) || b0 == 0 || b1 == 0;
}

bool evaluate(const pugi::xml_node& context, std::string_view path, pugi::xpath_node_set& out,
              std::string* error) {
    try {
        pugi::xpath_query query(std::string(path).c_str());
        if (!query) {
            if (error) *error = "invalid path \"" + std::string(path) + "\": " + query.result().description();
            return false;
        }
        if (query.return_type() != pugi::xpath_type_node_set) {
            if (error) *error = "path \"" + std::string(path) + "\" does not select nodes";
            return false;
        }
        out = query.evaluate_node_set(context);
        out.sort();
        return true;
    } catch (const pugi::xpath_exception& e) {
        if (error) *error = "invalid path \"" + std::string(path) + "\": " + e.what();
    } catch (const std::bad_alloc&) {
        if (error) *error = "out of memory evaluating path \"" + std::string(path) + "\"";
    }
    return false;
}

std::string quoteForMessage(std::string_view text) {
    constexpr size_t kMax = 40;
    std::string out = "\"";
    for (size_t i = 0; i < text.size() && i < kMax; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += text.size() > kMax ? "...\"" : "\"";
    return out;
}

} // namespace

std::string XmlNode::name() const {
    auto n = wrap(node_);
    return n.type() == pugi::node_element ? n.name() : "";
}

std::optional<std::string> XmlNode::attribute(std::string_view name) const {
    auto a = wrap(node_).attribute(std::string(name).c_str());
    if (!a) return std::nullopt;
    return std::string(a.value());
}

bool XmlNode::hasAttribute(std::string_view name) const {
    return static_cast<bool>(wrap(node_).attribute(std::string(name).c_str()));
}

std::optional<int16_t> XmlNode::attributeInt16(std::string_view name, std::string* error) const {
    auto value = attribute(name);
    if (!value) {
        if (error) *error = "missing attribute \"" + std::string(name) + "\"";
        return std::nullopt;
    }
    return parseInt16(*value, error);
}

XmlNode XmlNode::child(std::string_view name) const {
    auto c = wrap(node_).child(std::string(name).c_str());
    return c ? XmlNode(doc_, c.internal_object()) : XmlNode();
}

XmlNodeList XmlNode::children() const {
    XmlNodeList out;
    for (auto c = wrap(node_).first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) out.push_back(XmlNode(doc_, c.internal_object()));
    return out;
}

XmlNodeList XmlNode::children(std::string_view name) const {
    XmlNodeList out;
    std::string key(name);
    for (auto c = wrap(node_).child(key.c_str()); c; c = c.next_sibling(key.c_str()))
        out.push_back(XmlNode(doc_, c.internal_object()));
    return out;
}

XmlNode XmlNode::parent() const {
    auto p = wrap(node_).parent();
    return p ? XmlNode(doc_, p.internal_object()) : XmlNode();
}

std::string XmlNode::text() const {
    std::string out;
    if (node_) appendText(wrap(node_), out);
    return out;
}

std::string XmlNode::childValue() const {
    return node_ ? wrap(node_).child_value() : "";
}

XmlNode XmlNode::selectNode(std::string_view path, std::string* error) const {
    if (!node_) {
        if (error) *error = "path \"" + std::string(path) + "\" asked of an empty node";
        return {};
    }
    pugi::xpath_node_set set;
    if (!evaluate(wrap(node_), path, set, error)) return {};
    for (const auto& x : set)
        if (x.node()) return XmlNode(doc_, x.node().internal_object());
    return {};
}

XmlNodeList XmlNode::selectNodes(std::string_view path, std::string* error) const {
    XmlNodeList out;
    if (!node_) {
        if (error) *error = "path \"" + std::string(path) + "\" asked of an empty node";
        return out;
    }
    pugi::xpath_node_set set;
    if (!evaluate(wrap(node_), path, set, error)) return out;
    out.reserve(set.size());
    for (const auto& x : set)
        if (x.node()) out.push_back(XmlNode(doc_, x.node().internal_object()));
    return out;
}

XmlDocument XmlDocument::parse(std::string_view text) {
    return parse(text, XmlLimits{});
}

XmlDocument XmlDocument::parse(std::string_view text, const XmlLimits& limits) {
    XmlDocument result;
    if (text.size() > limits.maxBytes) {
        result.error_ = "XML parse error: document of " + std::to_string(text.size()) +
                        " bytes is larger than " + std::to_string(limits.maxBytes);
        return result;
    }
    if (const void* zero = std::memchr(text.data(), 0, text.size()); zero && !mayHoldZeroBytes(text)) {
        result.error_ = "XML parse error: NUL byte at offset " +
                        std::to_string(static_cast<const char*>(zero) - text.data());
        return result;
    }
    auto doc = std::make_shared<pugi::xml_document>();
    // parse_ws_pcdata keeps white-space-only text so text() returns content exactly as written;
    // parse_fragment keeps text outside the document element as nodes, so it can be refused below.
    // References are decoded by checkTree rather than the parser, which would cut a value at "&#0;".
    const unsigned options =
        (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_ws_pcdata | pugi::parse_fragment;
    pugi::xml_parse_result r = doc->load_buffer(text.data(), text.size(), options, pugi::encoding_auto);
    if (!r) {
        result.error_ =
            std::string("XML parse error: ") + r.description() + " at offset " + std::to_string(r.offset);
        return result;
    }
    // pugixml accepts fragments that XML does not: insist on exactly one top-level element and no
    // character data outside it.
    int elements = 0;
    for (auto n = doc->first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) {
            ++elements;
        } else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            for (const char* p = n.value(); *p; ++p) {
                if (!isXmlSpace(*p)) {
                    result.error_ = "XML parse error: text outside the document element";
                    return result;
                }
            }
        }
    }
    if (elements != 1) {
        result.error_ = elements == 0 ? "XML parse error: no document element"
                                      : "XML parse error: more than one document element";
        return result;
    }
    if (auto problem = checkTree(doc->document_element(), limits); !problem.empty()) {
        result.error_ = "XML parse error: " + problem;
        return result;
    }
    result.doc_ = std::move(doc);
    return result;
}

XmlNode XmlDocument::root() const {
    if (!doc_) return {};
    return XmlNode(doc_, doc_->internal_object());
}

XmlNode XmlDocument::documentElement() const {
    if (!doc_) return {};
    return XmlNode(doc_, doc_->document_element().internal_object());
}

std::optional<int16_t> parseInt16(std::string_view text, std::string* error) {
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    size_t i = 0, end = text.size();
    while (i < end && isSpace(text[i]))
        ++i;
    while (end > i && isSpace(text[end - 1]))
        --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == end) {
        if (error) *error = "not an integer: " + quoteForMessage(text);
        return std::nullopt;
    }
    // Accumulate as a negative magnitude so -32768 needs no special case; stop growing once out of
    // range but keep checking that the rest is digits (a malformed text is a format error first).
    int32_t value = 0;
    bool overflow = false;
    for (size_t k = i; k < end; ++k) {
        char c = text[k];
        if (c < '0' || c > '9') {
            if (error) *error = "not an integer: " + quoteForMessage(text);
            return std::nullopt;
        }
        if (!overflow) {
            value = value * 10 - (c - '0');
            if (value < -32768) overflow = true;
        }
    }
    if (!negative) {
        if (value < -32767) overflow = true;
        value = -value;
    }
    if (overflow) {
        if (error) *error = "integer out of 16-bit range: " + quoteForMessage(text);
        return std::nullopt;
    }
    return static_cast<int16_t>(value);
}

} // namespace engine
