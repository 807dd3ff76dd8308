// XML element tree: a whole document read into xml_node objects under a root named "root", queried by
// paths of element names joined by slashes.
#pragma once

#include "foundation/xml_parser.h"

#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The tree's exception: an xml_error that escaped the reader, with the same text.
class dom_error : public std::runtime_error {
  public:
    explicit dom_error(const std::string& text) : std::runtime_error(text) {}
};

class xml_node;
using xml_node_ptr = std::shared_ptr<xml_node>;

class xml_node {
  public:
    xml_node() = default;
    explicit xml_node(std::string name) : name_(std::move(name)) {}
    // Releases the subtree without recursion, so that a hostile, deeply nested document can't
    // overflow the stack when its tree goes away.
    ~xml_node();
    xml_node(const xml_node&) = delete;
    xml_node& operator=(const xml_node&) = delete;

    // A path follows only the first element of each name on the way: a/b searches the first a only.
    xml_node_ptr find(const std::string& path) const;
    std::vector<xml_node_ptr> find_all(const std::string& path) const;
    // The first attribute of that name, or the empty text.
    std::string attribute(const std::string& name) const;
    // One row per node of the path, one entry per name; a missing attribute is the empty text.
    std::vector<std::vector<std::string>> attribute_rows(const std::string& path,
                                                         const std::vector<std::string>& names) const;
    // One row per node of the path, one entry per name: that child's text, or the empty text.
    std::vector<std::vector<std::string>> child_text_rows(const std::string& path,
                                                          const std::vector<std::string>& names) const;

    std::string name_;
    // All character data received while this element was the innermost open one, joined.
    std::string text_;
    std::vector<std::pair<std::string, std::string>> attributes_;
    std::vector<xml_node_ptr> children_;
};

// The most memory a tree may take. A node costs far more than the bytes of its tag: a document of nothing
// but empty elements would need some 40 bytes of tree per byte. An ordinary table needs 4 to 6 bytes per
// byte, so a flat document of the full import cap still fits, while no document can take the memory of
// a machine (or of a process limited to a 4 GiB address space) away.
inline constexpr std::size_t default_max_tree_bytes = std::size_t{1} << 30;

// How large a tree a document may make: its depth, and the memory of its nodes.
struct xml_tree_limits {
    int max_depth = xml_parser::default_max_depth;
    std::size_t max_bytes = default_max_tree_bytes;
};

// Builds the tree from parser events; comments, instructions, doctype and CDATA markers leave no trace.
// A document whose tree would pass the memory limit is refused.
class dom_builder : public sax_handler {
  public:
    explicit dom_builder(xml_node_ptr root, std::size_t max_bytes = default_max_tree_bytes)
        : max_bytes_(max_bytes) {
        stack_.push_back(std::move(root));
    }
    void start_element(const char* name, const char** attributes) override;
    void end_element(const char* name) override;
    void character_data(const char* text, int length) override;
    void xml_declaration(const char* version, const char* encoding, int standalone) override;

    // The version the XML declaration names; "1.0", the version a document without one has, until then.
    const std::string& version() const { return version_; }

  private:
    // Counts memory the tree is about to take; false, with the document refused, past the limit.
    bool take(std::size_t bytes);

    std::vector<xml_node_ptr> stack_;
    std::size_t max_bytes_;
    std::size_t bytes_ = 0;
    std::string version_ = "1.0";
};

// Why a document was not read whole: malformed (cut short or unreadable included), nested deeper than the
// limit, or larger than a limit allows (its bytes, or the memory of its tree).
enum class xml_read_failure { none, malformed, too_deep, too_large };

// How a tree read went: ok_ is false when the document was malformed, cut short, unreadable or refused
// for its depth or size; the tree then holds what was read before the error, error_ the reader's message
// and failure_ its cause.
struct xml_parse_status {
    bool ok_ = true;
    std::string error_;
    xml_read_failure failure_ = xml_read_failure::none;
    // The XML version of the document: as declared, else "1.0".
    std::string version_ = "1.0";
};

// Reads a whole document; returns the root (never empty). A malformed document yields the tree read so far.
xml_node_ptr xml_parse_tree(std::istream& in);
// The same, telling the caller whether the document was read whole.
xml_node_ptr xml_parse_tree(std::istream& in, xml_parse_status& status);
xml_node_ptr xml_parse_tree(std::istream& in, xml_parse_status& status, const xml_tree_limits& limits);
