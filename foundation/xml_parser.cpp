// The system library is built with DTD support; this exposes its entity-amplification limits.
#ifndef XML_DTD
#define XML_DTD
#endif
#include "foundation/xml_parser.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace {

// Entity expansion may grow the input at most this much, once past the threshold below; a document
// that tries more (a "billion laughs" bomb) fails with Expat's amplification error.
constexpr float max_amplification = 100.0f;
constexpr unsigned long long amplification_threshold = 8ull << 20;

sax_handler& handler_of(void* user_data) {
    return *static_cast<sax_handler*>(user_data);
}

void on_start_element(void* u, const XML_Char* name, const XML_Char** attributes) {
    handler_of(u).start_element(name, attributes);
}
void on_end_element(void* u, const XML_Char* name) {
    handler_of(u).end_element(name);
}
void on_character_data(void* u, const XML_Char* text, int length) {
    handler_of(u).character_data(text, length);
}
void on_processing_instruction(void* u, const XML_Char* target, const XML_Char* data) {
    handler_of(u).processing_instruction(target, data);
}
void on_comment(void* u, const XML_Char* text) {
    handler_of(u).comment(text);
}
void on_start_cdata(void* u) {
    handler_of(u).start_cdata();
}
void on_end_cdata(void* u) {
    handler_of(u).end_cdata();
}
void on_default(void* u, const XML_Char* text, int length) {
    handler_of(u).default_data(text, length);
}
void on_start_doctype(void* u, const XML_Char* name, const XML_Char* system_id, const XML_Char* public_id,
                      int has_internal_subset) {
    handler_of(u).start_doctype(name, system_id, public_id, has_internal_subset);
}
void on_end_doctype(void* u) {
    handler_of(u).end_doctype();
}
void on_entity_decl(void* u, const XML_Char* name, int is_parameter_entity, const XML_Char* value,
                    int value_length, const XML_Char* base, const XML_Char* system_id,
                    const XML_Char* public_id, const XML_Char* notation_name) {
    handler_of(u).entity_decl(name, is_parameter_entity, value, value_length, base, system_id, public_id,
                              notation_name);
}
void on_notation_decl(void* u, const XML_Char* name, const XML_Char* base, const XML_Char* system_id,
                      const XML_Char* public_id) {
    handler_of(u).notation_decl(name, base, system_id, public_id);
}
void on_start_namespace(void* u, const XML_Char* prefix, const XML_Char* uri) {
    handler_of(u).start_namespace(prefix, uri);
}
void on_end_namespace(void* u, const XML_Char* prefix) {
    handler_of(u).end_namespace(prefix);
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
    // Documents come from the network: never read external DTDs or entities, and keep Expat's guard
    // against entity amplification on with explicit limits.
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser_, max_amplification);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser_, amplification_threshold);
}

void xml_parser::raise_parse_error() {
    const XML_Error code = XML_GetErrorCode(parser_);
    const XML_LChar* message = XML_ErrorString(code);
    throw xml_error((boost::format("%1% at line %2%") % (message ? message : "unknown error") %
                     XML_GetCurrentLineNumber(parser_))
                        .str());
}

bool xml_parser::parse(std::istream& in, sax_handler& handler, int length) {
    handler.start_document();
    bool result = false;
    error_text_.clear();
    try {
        XML_ParserCreate();
        XML_SetUserData(parser_, &handler);
        long long remaining = length;
        for (;;) {
            const int chunk =
                length == 0 ? buffer_size : static_cast<int>(std::min<long long>(buffer_size, remaining));
            void* buffer = XML_GetBuffer(parser_, chunk);
            if (!buffer) raise_parse_error();
            int n = 0;
            if (chunk > 0 && in.good()) {
                in.read(static_cast<char*>(buffer), chunk);
                n = static_cast<int>(in.gcount());
            }
            remaining -= n;
            if (XML_ParseBuffer(parser_, n, n == 0) == XML_STATUS_ERROR) raise_parse_error();
            if (n <= 0 || handler.stop_parsing_) break;
        }
        result = true;
    } catch (const xml_error& e) {
        error_text_ = e.what();
        std::cerr << error_text_ << std::endl;
    }
    handler.end_document();
    return result;
}
