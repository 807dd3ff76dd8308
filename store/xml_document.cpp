#include "store/xml_document.h"

#include <iostream>

#include "foundation/xml_tree.h"

std::shared_ptr<xml_node> read_complete_document(std::istream& in) {
    xml_parse_status status;
    try {
        auto root = xml_parse_tree(in, status);
        if (!status.ok_) return nullptr;
        return root;
    } catch (const dom_error& e) {
        std::cerr << e.what() << std::endl;
        return nullptr;
    }
}

void report_import_error(const std::string& what, const std::string& text) {
    std::cerr << what << ": " << text << std::endl;
}
