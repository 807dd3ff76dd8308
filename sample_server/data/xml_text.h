// Small helpers for writing the sample server's XML documents: escaped attributes and elements whose
// attributes come in a fixed order.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/escape.h"

namespace sample {

// Attribute text for the documents the server writes; the escaping is the one the application sends with,
// and a tab or a line end is written as a character reference, which a reader keeps (a reader turns a tab or
// line end written as it is into a space): a menu text's tab before its shortcut arrives whole.
inline std::string xml_escape(std::string_view text) {
    std::string out;
    for (const char c : ::xml_escape(std::string(text))) {
        if (c == '\t')
            out += "&#9;";
        else if (c == '\n')
            out += "&#10;";
        else if (c == '\r')
            out += "&#13;";
        else
            out += c;
    }
    return out;
}

using xml_attributes = std::vector<std::pair<std::string, std::string>>;

// One empty element on its own line: <name a="1" b="2"/>; the order of the attributes is kept, since
// some importers read them by position.
inline std::string xml_element(std::string_view name, const xml_attributes& attributes) {
    std::string out = "  <";
    out += name;
    for (const auto& [key, value] : attributes) {
        out += ' ';
        out += key;
        out += "=\"";
        out += xml_escape(value);
        out += '"';
    }
    out += "/>\n";
    return out;
}

inline std::string xml_document(std::string_view root, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + std::string(root) + ">\n" + body + "</" +
           std::string(root) + ">\n";
}

// Fixed-point text with the given decimals (C locale: the server never changes LC_NUMERIC).
inline std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

}  // namespace sample
