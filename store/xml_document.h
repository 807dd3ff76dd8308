// Reads a whole XML document into an element tree and tells a complete document from a broken one.
#pragma once

#include <istream>
#include <memory>
#include <string>

class xml_node;

// The tree of a well-formed document; null when the document is broken or truncated (the parser has
// written its message to the standard error stream), so that no importer ever stores a partial table.
std::shared_ptr<xml_node> read_complete_document(std::istream& in);

// Writes "<what>: <text>" and a line end to the standard error stream.
void report_import_error(const std::string& what, const std::string& text);
