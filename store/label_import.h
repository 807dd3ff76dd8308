// Importers of the label styles (tx_context) and the placed country and ocean labels (tx_overlay).
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

// Splits at spaces as the label files mean it: runs of spaces are one separator, but a leading or
// trailing space still gives an empty first or last part.
std::vector<std::string> split_at_spaces(const std::string& text);

// The drop shadow "x y" packed as ((trunc(x*1000) rem 1000) << 16) | ((trunc(y*1000) rem 1000) & 0xFFFF);
// nullopt unless the text has exactly two parts; a part that is not a number raises std::invalid_argument.
std::optional<std::uint32_t> pack_dropshadow(const std::string& text);

// Reads a decimal number as the label files write it; raises std::invalid_argument otherwise.
double parse_decimal(const std::string& text);

// Replaces tx_context with the styles of the document; false and nothing changed on a broken document,
// no context element, a malformed number or a database error.
bool import_tx_context(std::istream& in);

// Adds the label rows of the document in one transaction (deletes nothing).
bool import_tx_overlay(std::istream& in);

// Replace the labels of type 1 (countries) or type 0 (oceans) inside one transaction, so a failed or
// empty file leaves the previous labels in place.
bool import_country_labels(std::istream& in);
bool import_ocean_labels(std::istream& in);
