// The system library is built with DTD support; this exposes its entity-amplification limits.
#ifndef XML_DTD
#define XML_DTD
#endif
#include "foundation/xml_parser.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cstdlib>

#include "foundation/error_sink.h"

namespace {

// Entity expansion may grow the input at most this much, once past the threshold below; a document
// that tries more (a "billion laughs" bomb) fails with Expat's amplification error.
constexpr float max_amplification = 100.0f;
constexpr unsigned long long amplification_threshold = 8ull << 20;

using run_state = xml_parser::run_state;

// A feed grows to at most this many bytes.
constexpr int max_feed = 1 << 28;

run_state& run_of(void* user_data) {
    return *static_cast<run_state*>(user_data);
}

// Passes one event on to the handler, and stops Expat at once when the handler refused the document.
template <typename Call>
void deliver(void* u, Call call) {
    run_state& run = run_of(u);
    ++run.events;
    call(*run.handler);
    if (!run.handler->refusal_.empty()) XML_StopParser(run.parser, XML_FALSE);
}

void on_start_element(void* u, const XML_Char* name, const XML_Char** attributes) {
    run_state& run = run_of(u);
    if (++run.depth > run.max_depth) {
        run.refusal = "elements nested deeper than " + std::to_string(run.max_depth) + " levels; refused";
        XML_StopParser(run.parser, XML_FALSE);
        return;
    }
    deliver(u, [&](sax_handler& h) { h.start_element(name, attributes); });
}
void on_end_element(void* u, const XML_Char* name) {
    run_state& run = run_of(u);
    // The end of an element refused for its depth may still arrive; the handler never saw its start.
    if (run.depth-- > run.max_depth) return;
    deliver(u, [&](sax_handler& h) { h.end_element(name); });
}
void on_character_data(void* u, const XML_Char* text, int length) {
    deliver(u, [&](sax_handler& h) { h.character_data(text, length); });
}
void on_processing_instruction(void* u, const XML_Char* target, const XML_Char* data) {
    deliver(u, [&](sax_handler& h) { h.processing_instruction(target, data); });
}
void on_comment(void* u, const XML_Char* text) {
    deliver(u, [&](sax_handler& h) { h.comment(text); });
}
void on_start_cdata(void* u) {
    deliver(u, [&](sax_handler& h) { h.start_cdata(); });
}
void on_end_cdata(void* u) {
    deliver(u, [&](sax_handler& h) { h.end_cdata(); });
}
void on_default(void* u, const XML_Char* text, int length) {
    deliver(u, [&](sax_handler& h) { h.default_data(text, length); });
}
void on_start_doctype(void* u, const XML_Char* name, const XML_Char* system_id, const XML_Char* public_id,
                      int has_internal_subset) {
    deliver(u, [&](sax_handler& h) { h.start_doctype(name, system_id, public_id, has_internal_subset); });
}
void on_end_doctype(void* u) {
    deliver(u, [&](sax_handler& h) { h.end_doctype(); });
}
void on_entity_decl(void* u, const XML_Char* name, int is_parameter_entity, const XML_Char* value,
                    int value_length, const XML_Char* base, const XML_Char* system_id,
                    const XML_Char* public_id, const XML_Char* notation_name) {
    deliver(u, [&](sax_handler& h) {
        h.entity_decl(name, is_parameter_entity, value, value_length, base, system_id, public_id,
                      notation_name);
    });
}
void on_notation_decl(void* u, const XML_Char* name, const XML_Char* base, const XML_Char* system_id,
                      const XML_Char* public_id) {
    deliver(u, [&](sax_handler& h) { h.notation_decl(name, base, system_id, public_id); });
}
void on_xml_declaration(void* u, const XML_Char* version, const XML_Char* encoding, int standalone) {
    // Expat reports a text declaration of an external entity the same way, without a version.
    if (version) deliver(u, [&](sax_handler& h) { h.xml_declaration(version, encoding, standalone); });
}
void on_start_namespace(void* u, const XML_Char* prefix, const XML_Char* uri) {
    deliver(u, [&](sax_handler& h) { h.start_namespace(prefix, uri); });
}
void on_end_namespace(void* u, const XML_Char* prefix) {
    deliver(u, [&](sax_handler& h) { h.end_namespace(prefix); });
}

}  // namespace

xml_parser::xml_parser() : memory_{std::malloc, std::realloc, std::free} {}

xml_parser::~xml_parser() {
    if (parser_) XML_ParserFree(parser_);
}

void xml_parser::XML_ParserCreate() {
    if (parser_) {
        // A second parse on the same object must not leak the first parser.
        XML_ParserFree(parser_);
        parser_ = nullptr;
    }
    parser_ = XML_ParserCreate_MM(nullptr, &memory_, nullptr);
    if (!parser_) throw xml_error("xml_parser::XML_ParserCreate()");
    XML_SetElementHandler(parser_, on_start_element, on_end_element);
    XML_SetCharacterDataHandler(parser_, on_character_data);
    XML_SetProcessingInstructionHandler(parser_, on_processing_instruction);
    XML_SetCommentHandler(parser_, on_comment);
    XML_SetCdataSectionHandler(parser_, on_start_cdata, on_end_cdata);
    XML_SetDefaultHandler(parser_, on_default);
    XML_SetDoctypeDeclHandler(parser_, on_start_doctype, on_end_doctype);
    XML_SetEntityDeclHandler(parser_, on_entity_decl);
    XML_SetNotationDeclHandler(parser_, on_notation_decl);
    XML_SetNamespaceDeclHandler(parser_, on_start_namespace, on_end_namespace);
    XML_SetXmlDeclHandler(parser_, on_xml_declaration);
    // Documents come from the network: never read external DTDs or entities, and keep Expat's guard
    // against entity amplification on with explicit limits.
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser_, max_amplification);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser_, amplification_threshold);
}

void xml_parser::raise_parse_error(const run_state& run) {
    const XML_Error code = XML_GetErrorCode(parser_);
    const XML_LChar* message = XML_ErrorString(code);
    std::string reason = message ? message : "unknown error";
    refused_for_depth_ = code == XML_ERROR_ABORTED && !run.refusal.empty();
    if (refused_for_depth_) reason = run.refusal;
    if (code == XML_ERROR_ABORTED && !run.handler->refusal_.empty()) reason = run.handler->refusal_;
    throw xml_error((boost::format("%1% at line %2%") % reason % XML_GetCurrentLineNumber(parser_)).str());
}

bool xml_parser::parse(std::istream& in, sax_handler& handler, int length) {
    handler.start_document();
    bool result = false;
    error_text_.clear();
    refused_for_depth_ = false;
    try {
        XML_ParserCreate();
        run_state run{&handler, parser_, max_depth_, 0, 0, {}};
        XML_SetUserData(parser_, &run);
        long long remaining = length;
        int feed = buffer_size;
        for (;;) {
            const int chunk = length == 0 ? feed : static_cast<int>(std::min<long long>(feed, remaining));
            void* buffer = XML_GetBuffer(parser_, chunk);
            if (!buffer) raise_parse_error(run);
            int n = 0;
            if (chunk > 0 && in.good()) {
                in.read(static_cast<char*>(buffer), chunk);
                n = static_cast<int>(in.gcount());
            }
            remaining -= n;
            const unsigned long long events_before = run.events;
            if (XML_ParseBuffer(parser_, n, n == 0) == XML_STATUS_ERROR) raise_parse_error(run);
            if (n <= 0 || handler.stop_parsing_) break;
            // Expat scans an unfinished token again from its start on every feed. While a feed finishes
            // nothing, the next one is twice as large, so that a long token costs time in proportion to
            // its length; a feed that finishes something goes back to the usual size.
            feed = run.events == events_before ? std::min(feed * 2, max_feed) : buffer_size;
        }
        result = true;
    } catch (const xml_error& e) {
        error_text_ = e.what();
        report_error(error_text_);
    }
    handler.end_document();
    return result;
}
