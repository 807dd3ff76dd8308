// Feeds arbitrary bytes to the XML reader and the tree builder, then queries the tree.
#include "foundation/error_sink.h"
#include "foundation/xml_parser.h"
#include "foundation/xml_tree.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

namespace {

// Touches every text the reader hands over, so that a bad pointer or length shows up under ASan.
class touching_handler : public sax_handler {
  public:
    // Sum of what was read; nothing checks its value.
    std::size_t total_ = 0;
    void touch(const char* s) {
        // Text ended by a terminator is read up to it with strlen; a null pointer is skipped.
        if (s) total_ += std::strlen(s);
    }
    void touch(const char* s, int n) {
        // Counted text is read byte by byte for exactly n bytes, none when n is zero or negative.
        for (int i = 0; i < n; ++i)
            total_ += static_cast<unsigned char>(s[i]);
    }
    void start_element(const char* name, const char** attributes) override {
        touch(name);
        // The attribute array is walked until its null entry.
        for (const char** a = attributes; *a; ++a)
            touch(*a);
    }
    void end_element(const char* name) override { touch(name); }
    void character_data(const char* text, int length) override { touch(text, length); }
    void comment(const char* text) override { touch(text); }
    void processing_instruction(const char* target, const char* data) override {
        touch(target);
        touch(data);
    }
    void default_data(const char* text, int length) override { touch(text, length); }
    void start_doctype(const char* name, const char* system_id, const char* public_id, int) override {
        touch(name);
        touch(system_id);
        touch(public_id);
    }
    void entity_decl(const char* name, int, const char* value, int value_length, const char* base,
                     const char* system_id, const char* public_id, const char* notation) override {
        touch(name);
        // A value is read by its length only when the pointer is set.
        if (value) touch(value, value_length);
        touch(base);
        touch(system_id);
        touch(public_id);
        touch(notation);
    }
    void notation_decl(const char* name, const char* base, const char* system_id,
                       const char* public_id) override {
        touch(name);
        touch(base);
        touch(system_id);
        touch(public_id);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every malformed input reports a line; keep the run quiet and fast.
    const error_capture quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(text);
        touching_handler handler;
        xml_parser parser;
        const bool ok = parser.parse(in, handler);
        // The parser must give an error text exactly when parse returns false, and none on
        // success.
        if (ok != parser.error_text().empty()) __builtin_trap();
    }
    // The tree read needs a fresh stream, since the first parse used up the other one.
    std::istringstream in(text);
    xml_parse_status status;
    const auto root = xml_parse_tree(in, status);
    // Even empty or malformed input must yield a root named root.
    if (!root || root->name_ != "root") __builtin_trap();
    if (!root->children_.empty()) {
        const std::string top = root->children_[0]->name_;
        // Paths are built from names that really occur: the first top-level element's name, then
        // each child name under every element of that name.
        for (const auto& node : root->find_all(top)) {
            for (const auto& child : node->children_) {
                const std::string path = top + "/" + child->name_;
                // The empty attribute name still gets its own column, so every row must have
                // exactly three entries.
                const auto rows = root->attribute_rows(path, {"id", "name", ""});
                for (const auto& row : rows)
                    if (row.size() != 3) __builtin_trap();
                // Children named a and b need not exist; the call only has to return.
                root->child_text_rows(path, {"a", "b"});
                if (!root->find(path)) __builtin_trap();
            }
        }
    }
    return 0;
}
