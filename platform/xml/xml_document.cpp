#include "platform/xml/xml_document.hpp"

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>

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

// Name of the first repeated attribute on any element below (and including) `top`, or "".
std::string firstDuplicateAttribute(pugi::xml_node top) {
    pugi::xml_node n = top;
    while (n) {
        if (n.type() == pugi::node_element) {
            for (auto a = n.first_attribute(); a; a = a.next_attribute())
                for (auto b = a.next_attribute(); b; b = b.next_attribute())
                    if (std::strcmp(a.name(), b.name()) == 0) return a.name();
        }
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != top && !n.next_sibling())
            n = n.parent();
        if (!n || n == top) break;
        n = n.next_sibling();
    }
    return "";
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
    XmlDocument result;
    auto doc = std::make_shared<pugi::xml_document>();
    // parse_ws_pcdata keeps white-space-only text so text() returns content exactly as written;
    // parse_fragment keeps text outside the document element as nodes, so it can be refused below.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_fragment;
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
    if (auto dup = firstDuplicateAttribute(doc->document_element()); !dup.empty()) {
        result.error_ = "XML parse error: duplicate attribute \"" + dup + "\"";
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
