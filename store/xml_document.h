// Reads a whole XML document into an element tree and tells a complete document from a broken one.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

class sax_handler;
class xml_node;
struct xml_parse_status;
struct xml_tree_limits;

// The largest decoded document an import reads. The largest package the server sends (the city list)
// decodes to about 20 MB; this leaves room to grow six-fold while a tree of the cap (about 4 bytes of
// memory per document byte) stays well below the memory of any machine the program runs on.
inline constexpr std::int64_t default_document_cap = std::int64_t{128} << 20;
// The cap in force: default_document_cap unless a test lowered it.
std::int64_t document_cap();
void set_document_cap(std::int64_t bytes);

// Passes the bytes of a stream through up to a cap; past it the reader sees the end of the stream and
// exceeded() tells why.
class capped_input : public std::streambuf {
  public:
    capped_input(std::istream& in, std::int64_t cap) : in_(in), left_(cap) {}
    bool exceeded() const { return exceeded_; }

  protected:
    int_type underflow() override;

  private:
    std::istream& in_;
    std::int64_t left_;
    bool exceeded_ = false;
    char buffer_[64 * 1024];
};

// The tree of a well-formed document of at most `cap` bytes (document_cap() when not given); null when the
// document is broken, truncated or too large (the message is on the standard error stream), so that no
// importer ever stores a partial table.
std::shared_ptr<xml_node> read_complete_document(std::istream& in);
std::shared_ptr<xml_node> read_complete_document(std::istream& in, std::int64_t cap);
// The same, telling the caller how the read went (the document's XML version among it).
std::shared_ptr<xml_node> read_complete_document(std::istream& in, std::int64_t cap,
                                                 xml_parse_status& status);
// And with the tree's limits given; status.failure_ tells a refusal for size or depth from a broken document.
std::shared_ptr<xml_node> read_complete_document(std::istream& in, std::int64_t cap, xml_parse_status& status,
                                                 const xml_tree_limits& limits);

// The rows xml_node::attribute_rows would give for the path and names, read straight from the parser's
// events without building the tree (a table import needs its rows only, at a fraction of the memory).
// False, with no rows, when the document is broken, truncated or larger than document_cap().
bool read_attribute_rows(std::istream& in, const std::string& path, const std::vector<std::string>& names,
                         std::vector<std::vector<std::string>>& rows);

// Writes "<what>: <text>" and a line end to the standard error stream.
void report_import_error(const std::string& what, const std::string& text);

// Streams a whole document of at most `cap` bytes through the handler; raises std::runtime_error when it is
// broken, truncated or too large.
void parse_complete_document(std::istream& in, sax_handler& handler);
void parse_complete_document(std::istream& in, sax_handler& handler, std::int64_t cap);

// The message of a document that passed the cap.
std::string document_too_large(std::int64_t cap);
