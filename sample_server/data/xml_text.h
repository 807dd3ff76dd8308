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

// Attribute text for the documents the server writes: the escaping the application sends with, and a line
// feed as a character reference, since a reader turns a bare one inside an attribute into a blank.
inline std::string xml_escape(std::string_view text) {
    std::string out;
    for (char c : ::xml_escape(std::string(text)))
        out += c == '\n' ? std::string("&#10;") : std::string(1, c);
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
