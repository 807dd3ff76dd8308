#include "store/xml_document.h"

#include <atomic>
#include <iostream>
#include <stdexcept>

#include "foundation/xml_parser.h"
#include "foundation/xml_tree.h"

capped_input::int_type capped_input::underflow() {
    if (left_ <= 0) {
        // One byte more than the cap tells a document of exactly the cap from a larger one.
        exceeded_ = in_.peek() != std::char_traits<char>::eof();
        return traits_type::eof();
    }
    const std::streamsize want = static_cast<std::streamsize>(std::min<std::int64_t>(sizeof buffer_, left_));
    in_.read(buffer_, want);
    const std::streamsize got = in_.gcount();
    if (got <= 0) return traits_type::eof();
    left_ -= got;
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(buffer_[0]);
}

namespace {
std::atomic<std::int64_t> cap_in_force{default_document_cap};
}

std::int64_t document_cap() {
    return cap_in_force.load();
}

void set_document_cap(std::int64_t bytes) {
    cap_in_force.store(bytes);
}

std::shared_ptr<xml_node> read_complete_document(std::istream& in) {
    return read_complete_document(in, document_cap());
}

void parse_complete_document(std::istream& in, sax_handler& handler) {
    parse_complete_document(in, handler, document_cap());
}

std::string document_too_large(std::int64_t cap) {
    return "document larger than " + std::to_string(cap) + " bytes; refused";
}

void parse_complete_document(std::istream& in, sax_handler& handler, std::int64_t cap) {
    capped_input capped(in, cap);
    std::istream limited(&capped);
    xml_parser parser;
    const bool whole = parser.parse(limited, handler, 0);
    if (capped.exceeded()) throw std::runtime_error(document_too_large(cap));
    if (!whole) throw std::runtime_error("broken or truncated document");
}

std::shared_ptr<xml_node> read_complete_document(std::istream& in, std::int64_t cap) {
    capped_input capped(in, cap);
    std::istream limited(&capped);
    xml_parse_status status;
    try {
        auto root = xml_parse_tree(limited, status);
        if (capped.exceeded()) {
            root.reset();
            std::cerr << document_too_large(cap) << std::endl;
            return nullptr;
        }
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
