/*
 * Drives xml_parser through streams and records each handler callback as one line, so a whole
 * event sequence can be compared at once. parse_text wraps a run, capturing what the parser writes
 * to stderr together with its error_text; the tests expect the two to agree. The cases cover event
 * order, encoding conversion, errors with line numbers, entity expansion, stopping and refusal
 * from a handler, nesting depth, and the sizes of the reads seen through a counting stream buffer.
 * A last case reuses one parser object for two documents.
 */
#include "foundation/xml_parser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Prints "(null)" for a null pointer so optional ids still fit in an event line.
std::string text_or_null(const char* s) {
    return s ? std::string(s) : std::string("(null)");
}

// Writes every event as one line so that a test can compare the whole sequence.
class recording_handler : public sax_handler {
  public:
    std::vector<std::string> events_;
    // When set, the first start_element raises the base class's stop_parsing_ flag.
    bool stop_at_first_element_ = false;

    void start_document() override { events_.push_back("start_document"); }
    void end_document() override { events_.push_back("end_document"); }
    void start_element(const char* name, const char** attributes) override {
        std::string line = std::string("start ") + name;
        // Attributes arrive as a null-terminated array of names and values in turn, so the line
        // reads "x 1 y 2" pair by pair.
        for (const char** a = attributes; *a; ++a)
            line += std::string(" ") + *a;
        events_.push_back(line);
        if (stop_at_first_element_) stop_parsing_ = true;
    }
    void end_element(const char* name) override { events_.push_back(std::string("end ") + name); }
    void character_data(const char* text, int length) override {
        // Character data may come in several pieces. Appending to a text line just before merges
        // them, so expected lists do not depend on how the parser splits text. CDATA stays a
        // separate line only because start_cdata and end_cdata fall between.
        if (!events_.empty() && events_.back().rfind("text ", 0) == 0) {
            events_.back().append(text, static_cast<std::size_t>(length));
        } else {
            events_.push_back("text " + std::string(text, static_cast<std::size_t>(length)));
        }
    }
    void comment(const char* text) override { events_.push_back(std::string("comment ") + text); }
    void processing_instruction(const char* target, const char* data) override {
        events_.push_back(std::string("pi ") + target + " " + data);
    }
    void start_cdata() override { events_.push_back("start_cdata"); }
    void end_cdata() override { events_.push_back("end_cdata"); }
    void default_data(const char* text, int length) override {
        events_.push_back("default " + std::string(text, static_cast<std::size_t>(length)));
    }
    void start_doctype(const char* name, const char* system_id, const char* public_id,
                       int has_internal_subset) override {
        // has_internal_subset is 1 when the DOCTYPE has a bracketed subset, as in the first test.
        events_.push_back("doctype " + std::string(name) + " " + text_or_null(system_id) + " " +
                          text_or_null(public_id) + " " + std::to_string(has_internal_subset));
    }
    void end_doctype() override { events_.push_back("end_doctype"); }
    void entity_decl(const char* name, int is_parameter_entity, const char* value, int value_length,
                     const char*, const char* system_id, const char*, const char*) override {
        // The value is null for an entity with no literal value and is read by its length, not as
        // a C string.
        events_.push_back("entity " + std::string(name) + " " + std::to_string(is_parameter_entity) + " " +
                          (value ? std::string(value, static_cast<std::size_t>(value_length)) : "(null)") +
                          " " + text_or_null(system_id));
    }
    void notation_decl(const char* name, const char*, const char* system_id, const char*) override {
        events_.push_back("notation " + std::string(name) + " " + text_or_null(system_id));
    }

    bool saw(const std::string& event) const {
        for (const auto& e : events_)
            if (e == event) return true;
        return false;
    }
};

// Records how many bytes each read of the parser returned.
class counting_buffer : public std::streambuf {
  public:
    explicit counting_buffer(std::string data) : data_(std::move(data)) {}
    std::vector<std::streamsize> reads_;

  protected:
    // Serves at most n of the bytes left and records the count, so a final 0 marks the read that
    // met the end of the data.
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        const std::streamsize left = static_cast<std::streamsize>(data_.size() - pos_);
        const std::streamsize got = std::min(n, left);
        data_.copy(s, static_cast<std::size_t>(got), pos_);
        pos_ += static_cast<std::size_t>(got);
        reads_.push_back(got);
        return got;
    }
    // Reporting end here means only xsgetn delivers data, so every read the parser makes appears
    // in reads_.
    int_type underflow() override { return traits_type::eof(); }

  private:
    std::string data_;
    std::size_t pos_ = 0;
};

struct parse_outcome {
    bool ok;
    std::string stderr_text;
    std::string error_text;
};

// length goes to parse unchanged; a nonzero value caps the bytes read, as the length test shows.
// error_text is taken from the parser after the call.
parse_outcome parse_text(const std::string& xml, sax_handler& handler, int length = 0) {
    std::istringstream in(xml);
    xml_parser parser;
    testing::internal::CaptureStderr();
    const bool ok = parser.parse(in, handler, length);
    return {ok, testing::internal::GetCapturedStderr(), parser.error_text()};
}

TEST(xml_parser, delivers_every_event_in_document_order) {
    recording_handler h;
    const auto r = parse_text(
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE a [<!NOTATION gif SYSTEM \"image/gif\"><!ENTITY e \"xyz\">]>"
        "<a x=\"1\" y=\"2\"><!--note--><?tool run?><![CDATA[<raw>]]>t&amp;&e;</a>",
        h);
    ASSERT_TRUE(r.ok) << r.stderr_text;
    EXPECT_EQ(r.stderr_text, "");
    // &amp; is expanded and joins "t" as "t&". &e; from the internal subset goes to default_data
    // unexpanded, though its declaration still raises an entity event.
    const std::vector<std::string> expected = {"start_document",
                                               "doctype a (null) (null) 1",
                                               "notation gif image/gif",
                                               "entity e 0 xyz (null)",
                                               "end_doctype",
                                               "start a x 1 y 2",
                                               "comment note",
                                               "pi tool run",
                                               "start_cdata",
                                               "text <raw>",
                                               "end_cdata",
                                               "text t&",
                                               "default &e;",
                                               "end a",
                                               "end_document"};
    std::vector<std::string> meaningful;
    for (const auto& e : h.events_) {
        // Declaration and DTD punctuation reach default_data too; only the entity reference matters here.
        if (e.rfind("default ", 0) == 0 && e != "default &e;") continue;
        meaningful.push_back(e);
    }
    EXPECT_EQ(meaningful, expected);
}

// The declared encoding differs from UTF-8; the handler must still receive the content converted
// to UTF-8.
TEST(xml_parser, latin1_document_reaches_handler_as_utf8) {
    recording_handler h;
    const auto r = parse_text("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>", h);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(h.saw("text \xC3\xA9"));
}

TEST(xml_parser, malformed_documents_report_message_and_line) {
    struct error_case {
        const char* name;
        std::string xml;
        std::string expected_stderr;
    };
    const std::vector<error_case> cases = {
        {"mismatched tag on line 3", "<a>\n<b>\n</a>", "mismatched tag at line 3\n"},
        {"empty stream", "", "no element found at line 1\n"},
        {"cut mid element", "<a><b x=\"1\"/><b x=", "unclosed token at line 1\n"},
        {"cut inside content", "<a>\n<b/>", "no element found at line 2\n"},
    };
    for (const auto& c : cases) {
        recording_handler h;
        const auto r = parse_text(c.xml, h);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.stderr_text, c.expected_stderr) << c.name;
        // The stderr line is exactly error_text plus a newline.
        EXPECT_EQ(r.error_text + "\n", c.expected_stderr) << c.name;
        ASSERT_FALSE(h.events_.empty());
        EXPECT_EQ(h.events_.front(), "start_document") << c.name;
        EXPECT_EQ(h.events_.back(), "end_document") << c.name;
    }
}

TEST(xml_parser, billion_laughs_is_refused) {
    // lol holds 30 bytes, and each lolN refers to the one before it ten times. lol1 would
    // therefore be 300 bytes and lol9 30 × 10^9 bytes.
    std::string xml =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lollollollollollollollollollol\">";
    std::string previous = "lol";
    for (int i = 1; i <= 9; ++i) {
        const std::string name = "lol" + std::to_string(i);
        xml += "<!ENTITY " + name + " \"";
        for (int k = 0; k < 10; ++k)
            xml += "&" + previous + ";";
        xml += "\">";
        previous = name;
    }
    // In an attribute value the entities are expanded: Expat's amplification guard must stop it. In
    // content the reference goes to default_data unexpanded.
    {
        recording_handler h;
        const auto r = parse_text(xml + "]><lolz a=\"&lol9;\"/>", h);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error_text.find("amplification"), std::string::npos) << r.error_text;
        // Attribute values are expanded before start_element, so the refusal comes before the
        // element is reported.
        EXPECT_FALSE(h.saw("start lolz"));
    }
    {
        recording_handler h;
        const auto r = parse_text(xml + "]><lolz>&lol9;</lolz>", h);
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(h.saw("default &lol9;"));
        for (const auto& e : h.events_)
            EXPECT_LT(e.size(), 1000u);
    }
}

TEST(xml_parser, external_entities_are_never_loaded) {
    recording_handler h;
    // The entity names a local file. The test passes only if the reference reaches default_data
    // and no event is a text line, so nothing from the file enters the document.
    const auto r = parse_text("<!DOCTYPE a [<!ENTITY ext SYSTEM \"/etc/hostname\">]><a>&ext;</a>", h);
    EXPECT_TRUE(r.ok) << r.stderr_text;
    for (const auto& e : h.events_)
        EXPECT_NE(e.rfind("text ", 0), 0u) << e;
    EXPECT_TRUE(h.saw("default &ext;"));
}

// Stopping takes effect at the end of the buffer in hand. The 20000 spaces push <c/> past the
// first 8192-byte read, so it is never reported. The parse counts as a success with end_document,
// although <a> is never closed.
TEST(xml_parser, handler_stop_ends_after_current_buffer) {
    recording_handler h;
    h.stop_at_first_element_ = true;
    std::string xml = "<a><b/>" + std::string(20000, ' ') + "<c/>";  // never closed
    const auto r = parse_text(xml, h);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.stderr_text, "");
    EXPECT_FALSE(h.saw("start c"));
    EXPECT_EQ(h.events_.back(), "end_document");
}

TEST(xml_parser, reads_in_8192_byte_buffers_and_ends_on_an_empty_read) {
    // 3 + 8185 + 4 gives exactly 8192 bytes, one full read. The next read returns 0 and ends the
    // input, so the expected reads are {8192, 0}.
    std::string xml = "<a>" + std::string(8192 - 7, 'x') + "</a>";
    ASSERT_EQ(xml.size(), 8192u);
    counting_buffer buffer(xml);
    std::istream in(&buffer);
    recording_handler h;
    xml_parser parser;
    EXPECT_TRUE(parser.parse(in, h));
    EXPECT_EQ(buffer.reads_, (std::vector<std::streamsize>{8192, 0}));
}

TEST(xml_parser, length_limits_what_is_read) {
    recording_handler h;
    // With a length of 4 only "<a/>" is read, so the unfinished "<garbage" never reaches the
    // parser and the parse succeeds.
    const auto r = parse_text("<a/><garbage", h, 4);
    EXPECT_TRUE(r.ok) << r.stderr_text;
    EXPECT_TRUE(h.saw("start a"));
}

TEST(xml_parser, handler_exception_leaves_without_end_document) {
    struct throwing_handler : recording_handler {
        void start_element(const char*, const char**) override { throw std::logic_error("db failed"); }
    } h;
    std::istringstream in("<a/>");
    xml_parser parser;
    // The handler's exception leaves parse unchanged and end_document is never sent, so
    // start_document is the only event.
    EXPECT_THROW(parser.parse(in, h), std::logic_error);
    EXPECT_EQ(h.events_, std::vector<std::string>{"start_document"});
}

// A token that spans many reads is scanned again from its start on every read; the reads grow while one
// finishes nothing, so a long token takes a number of reads that grows with the logarithm of its length,
// and ordinary content after it is read in the usual buffers again.
TEST(xml_parser, reads_grow_while_a_long_token_finishes_nothing) {
    // 1 MiB would take 128 reads of 8192 bytes. Allowing at most 12 reads to take it in proves the
    // reads grew.
    const std::size_t long_value = 1u << 20;
    std::string xml = "<a v=\"" + std::string(long_value, 'x') + "\">";
    for (int i = 0; i < 300000; ++i)
        xml += "<b>text</b>";
    xml += "</a>";
    counting_buffer buffer(xml);
    std::istream in(&buffer);
    struct value_length : sax_handler {
        std::size_t length = 0;
        void start_element(const char*, const char** attributes) override {
            // Keeps the longest first attribute value seen; only <a> has attributes.
            if (attributes[0]) length = std::max(length, std::string(attributes[1]).size());
        }
    } h;
    xml_parser parser;
    ASSERT_TRUE(parser.parse(in, h)) << parser.error_text();
    EXPECT_EQ(h.length, long_value);
    const auto& reads = buffer.reads_;
    ASSERT_GE(reads.size(), 4u);
    std::size_t before_end = 0;
    // before_end ends on the index of the first empty read, the one that found the end of the
    // stream.
    while (before_end < reads.size() && reads[before_end] > 0)
        ++before_end;
    std::size_t to_long_token = 0;
    std::streamsize read = 0;
    while (read < static_cast<std::streamsize>(long_value)) {
        ASSERT_LT(to_long_token, reads.size());
        read += reads[to_long_token++];
    }
    EXPECT_LE(to_long_token, 12u) << "reads until the long value was in";
    // Back to the usual buffers once elements finish again.
    EXPECT_EQ(reads[before_end - 2], xml_parser::buffer_size);
}

// Each open element holds memory until it closes: nesting is bounded, and a handler may refuse a document.
TEST(xml_parser, too_deep_or_refused_documents_end_the_parse_at_once_with_the_reason) {
    auto nested = [](int depth) {
        std::string xml;
        for (int i = 0; i < depth; ++i)
            xml += "<a>";
        xml += "\n<b/>";
        for (int i = 0; i < depth; ++i)
            xml += "</a>";
        return xml;
    };
    struct row {
        int depth;
        bool ok;
        const char* error;
    };
    for (const row& r : {row{xml_parser::default_max_depth - 1, true, ""},
                         row{xml_parser::default_max_depth, false,
                             "elements nested deeper than 256 levels; refused at line 2"},
                         row{100000, false, "elements nested deeper than 256 levels; refused at line 1"}}) {
        SCOPED_TRACE(r.depth);
        recording_handler h;
        const auto outcome = parse_text(nested(r.depth), h);
        EXPECT_EQ(outcome.ok, r.ok);
        EXPECT_EQ(h.saw("start b"), r.ok);
        // Even a refused parse ends with end_document.
        EXPECT_EQ(h.events_.back(), "end_document");
        EXPECT_EQ(outcome.error_text, r.error);
        EXPECT_EQ(outcome.stderr_text, r.ok ? "" : outcome.error_text + "\n");
    }

    struct refusing_handler : recording_handler {
        void start_element(const char* name, const char** attributes) override {
            recording_handler::start_element(name, attributes);
            // Setting refusal_ ends the parse at once with that text plus the line as the error.
            // Unlike stop_parsing_, it holds back <c/> even though <c/> is in the same buffer.
            if (std::string(name) == "b") refusal_ = "no b here";
        }
    } h;
    const auto outcome = parse_text("<a><b/><c/>" + std::string(20000, ' ') + "</a>", h);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error_text, "no b here at line 1");
    EXPECT_FALSE(h.saw("start c"));
}

// The declaration's version reaches the handler; a document without one declares nothing.
TEST(xml_parser, the_xml_declaration_reaches_the_handler) {
    struct declaration : sax_handler {
        std::vector<std::string> seen;
        // standalone arrives as -1 when the declaration does not set it, and the callback never
        // runs for a document without a declaration.
        void xml_declaration(const char* version, const char* encoding, int standalone) override {
            seen.push_back(std::string(version) + " " + text_or_null(encoding) + " " +
                           std::to_string(standalone));
        }
    };
    declaration with, without;
    parse_text("<?xml version=\"1.1\" encoding=\"UTF-8\"?><a/>", with);
    parse_text("<a/>", without);
    EXPECT_EQ(with.seen, std::vector<std::string>{"1.1 UTF-8 -1"});
    EXPECT_TRUE(without.seen.empty());
}

TEST(xml_parser, one_object_can_parse_twice) {
    xml_parser parser;
    recording_handler first, second;
    std::istringstream a("<a/>"), b("<b/>");
    // A parser that has finished one stream must accept a second stream and report its events to
    // the new handler.
    EXPECT_TRUE(parser.parse(a, first));
    EXPECT_TRUE(parser.parse(b, second));
    EXPECT_TRUE(second.saw("start b"));
}

}  // namespace
