// Event-based XML reading over Expat: a byte stream is fed to the parser in 8192-byte buffers (larger ones
// while a long token is read) and every Expat callback becomes a virtual operation of a sax_handler.
#pragma once

#include <expat.h>

#include <istream>
#include <stdexcept>
#include <string>

// The reader's exception; raised inside the parser for a malformed document and caught there.
class xml_error : public std::runtime_error {
  public:
    explicit xml_error(const std::string& text) : std::runtime_error(text) {}
};

// Base of every handler; each operation does nothing by default. Texts are NUL-terminated UTF-8 unless a
// length is given; absent ids and prefixes arrive as null pointers.
class sax_handler {
  public:
    virtual ~sax_handler() = default;
    virtual void start_document() {}
    virtual void end_document() {}
    // attributes: name, value, name, value, ..., nullptr, in document order.
    virtual void start_element(const char* /*name*/, const char** /*attributes*/) {}
    virtual void end_element(const char* /*name*/) {}
    virtual void character_data(const char* /*text*/, int /*length*/) {}
    virtual void comment(const char* /*text*/) {}
    virtual void processing_instruction(const char* /*target*/, const char* /*data*/) {}
    virtual void start_cdata() {}
    virtual void end_cdata() {}
    virtual void default_data(const char* /*text*/, int /*length*/) {}
    virtual void start_doctype(const char* /*name*/, const char* /*system_id*/, const char* /*public_id*/,
                               int /*has_internal_subset*/) {}
    virtual void end_doctype() {}
    virtual void entity_decl(const char* /*name*/, int /*is_parameter_entity*/, const char* /*value*/,
                             int /*value_length*/, const char* /*base*/, const char* /*system_id*/,
                             const char* /*public_id*/, const char* /*notation_name*/) {}
    virtual void notation_decl(const char* /*name*/, const char* /*base*/, const char* /*system_id*/,
                               const char* /*public_id*/) {}
    // The XML declaration: its version, and its encoding (null when not given); standalone is -1 when not
    // given, else 0 or 1.
    virtual void xml_declaration(const char* /*version*/, const char* /*encoding*/, int /*standalone*/) {}
    virtual void start_namespace(const char* /*prefix*/, const char* /*uri*/) {}
    virtual void end_namespace(const char* /*prefix*/) {}
    // Kept for handlers that extend the protocol; the reader never calls them.
    virtual void reserved_event(void* /*first*/, void* /*second*/) {}
    virtual int reserved_query(void* /*first*/, void* /*second*/) { return 0; }

    // A handler that sets this ends the parse after the buffer being parsed.
    bool stop_parsing_ = false;
    // A handler that sets this refuses the document: the parse ends at once and fails with this text.
    std::string refusal_;
};

// One parser object serves one parse: create it on the stack for one document.
class xml_parser {
  public:
    static constexpr int buffer_size = 8192;
    // Elements nested deeper than this are refused. Every open element costs the reader memory until it
    // closes, so without a bound a file of nothing but start tags takes memory many times its size; no
    // document the program reads nests deeper than a handful of levels.
    static constexpr int default_max_depth = 256;

    xml_parser();
    ~xml_parser();
    xml_parser(const xml_parser&) = delete;
    xml_parser& operator=(const xml_parser&) = delete;

    // Reads the stream to its end (length 0) or to length bytes and drives the handler. Returns true when
    // the document was read without an error; an error is written to stderr and kept in error_text().
    // start_document and end_document always run, except when a handler throws (that leaves at once).
    bool parse(std::istream& in, sax_handler& handler, int length = 0);

    // "<expat message> at line <n>" of the last failed parse, or empty.
    const std::string& error_text() const { return error_text_; }

    void set_max_depth(int depth) { max_depth_ = depth; }
    // The last parse failed because its elements nested deeper than the limit.
    bool refused_for_depth() const { return refused_for_depth_; }

    // What the Expat callbacks reach through the user-data pointer during one parse.
    struct run_state {
        sax_handler* handler;
        XML_Parser parser;
        int max_depth;
        int depth = 0;
        // Handler calls so far: a feed that makes none is still inside one token.
        unsigned long long events = 0;
        std::string refusal;
    };

  private:
    // Creates the Expat parser with every callback installed; throws xml_error when Expat can't.
    void XML_ParserCreate();
    [[noreturn]] void raise_parse_error(const run_state& run);

    XML_Parser parser_ = nullptr;
    XML_Memory_Handling_Suite memory_;
    std::string error_text_;
    int max_depth_ = default_max_depth;
    bool refused_for_depth_ = false;
};
