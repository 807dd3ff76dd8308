/*
 * Reads XML through a byte cap, either into an element tree or as parser events, and turns a read
 * that passed the cap, broke or stopped short into a failure rather than a partial result. Each
 * reader wraps the caller's stream in capped_input, builds an istream over it, and asks exceeded()
 * once parsing ends, because the parser itself sees only an ordinary end of stream. The cap comes
 * from an atomic shared by every thread unless a caller passes its own. read_attribute_rows drives
 * attribute_row_collector through parse_complete_document to gather the attributes of one element
 * path without building a tree.
 */
#include "store/xml_document.h"

#include <atomic>
#include <new>
#include <stdexcept>

#include "foundation/error_sink.h"
#include "foundation/xml_parser.h"
#include "foundation/xml_tree.h"

capped_input::int_type capped_input::underflow() {
    // With a cap of 100, a 100-byte source ends here with exceeded_ false, while a 101-byte source
    // finds one more byte and sets it.
    if (left_ <= 0) {
        // One byte more than the cap tells a document of exactly the cap from a larger one.
        exceeded_ = in_.peek() != std::char_traits<char>::eof();
        return traits_type::eof();
    }
    // Asks for at most one buffer (64 KiB) or whatever is left of the cap, so the source is never
    // read past the cap; with 10 bytes left, only 10 are requested.
    const std::streamsize want = static_cast<std::streamsize>(std::min<std::int64_t>(sizeof buffer_, left_));
    in_.read(buffer_, want);
    const std::streamsize got = in_.gcount();
    // The source ended before the cap was reached, so exceeded_ stays false.
    if (got <= 0) return traits_type::eof();
    left_ -= got;
    // Hands the bytes to the reader and returns the first one without consuming it, as underflow
    // must.
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(buffer_[0]);
}

namespace {
// Atomic, so a change made through set_document_cap reaches readers on other threads without a
// data race.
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
    // The cap is checked before completeness because a stream cut at the cap also looks truncated
    // to the parser, and the size is the more accurate message.
    if (capped.exceeded()) throw std::runtime_error(document_too_large(cap));
    if (!whole) throw std::runtime_error("broken or truncated document");
}

std::shared_ptr<xml_node> read_complete_document(std::istream& in, std::int64_t cap) {
    xml_parse_status status;
    return read_complete_document(in, cap, status);
}

std::shared_ptr<xml_node> read_complete_document(std::istream& in, std::int64_t cap,
                                                 xml_parse_status& status) {
    return read_complete_document(in, cap, status, xml_tree_limits{});
}

std::shared_ptr<xml_node> read_complete_document(std::istream& in, std::int64_t cap, xml_parse_status& status,
                                                 const xml_tree_limits& limits) {
    capped_input capped(in, cap);
    std::istream limited(&capped);
    try {
        auto root = xml_parse_tree(limited, status, limits);
        // A tree built from a stream cut at the cap is dropped whatever the parser's status says,
        // and the failure is marked too_large so callers can tell it from a malformed document.
        if (capped.exceeded()) {
            root.reset();
            status.ok_ = false;
            status.failure_ = xml_read_failure::too_large;
            status.error_ = document_too_large(cap);
            report_error(status.error_);
            return nullptr;
        }
        if (!status.ok_) return nullptr;
        return root;
    } catch (const dom_error& e) {
        status.ok_ = false;
        status.failure_ = xml_read_failure::malformed;
        status.error_ = e.what();
        report_error(e.what());
        return nullptr;
    }
}

namespace {

// Follows the path as the tree's look-ups do: only the first element of each name on the way, every
// element of the last name inside it.
class attribute_row_collector : public sax_handler {
  public:
    // Splits the path on '/', so "user_settings/city" becomes the steps "user_settings" and
    // "city"; a path without a slash is a single step.
    attribute_row_collector(const std::string& path, const std::vector<std::string>& names,
                            std::vector<std::vector<std::string>>& rows)
        : names_(names), rows_(rows) {
        std::size_t start = 0;
        for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
            steps_.push_back(path.substr(start, slash - start));
        steps_.push_back(path.substr(start));
    }

    void start_element(const char* name, const char** attributes) override {
        ++depth_;
        // Acts only on an element exactly one level below the last matched step: depth_ counts
        // every open element, open_ only the matched ones. With the steps a/b, a at depth 1 opens
        // step 0, and each b at depth 2 inside it gives a row.
        if (done_ || depth_ != open_ + 1 || steps_[open_] != name) return;
        if (open_ + 1 < steps_.size()) {
            ++open_;
            return;
        }
        auto& row = rows_.emplace_back();
        row.reserve(names_.size());
        for (const auto& wanted : names_) {
            const char* value = "";
            // Attributes arrive as a null-terminated array of name/value pairs; an absent
            // attribute gives "", so every row holds one value per name, in the order of names.
            for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
                if (wanted == a[0]) {
                    value = a[1];
                    break;
                }
            }
            row.emplace_back(value);
        }
    }

    void end_element(const char*) override {
        // Once the first element of a step has closed, no later one of its name is followed.
        if (open_ > 0 && depth_ == open_) done_ = true;
        --depth_;
    }

  private:
    const std::vector<std::string>& names_;
    std::vector<std::vector<std::string>>& rows_;
    std::vector<std::string> steps_;
    std::size_t depth_ = 0;
    std::size_t open_ = 0;  // steps matched by the elements now open at depths 1 .. open_
    bool done_ = false;
};

}  // namespace

bool read_attribute_rows(std::istream& in, const std::string& path, const std::vector<std::string>& names,
                         std::vector<std::vector<std::string>>& rows) {
    // Cleared first, so on a false return the caller always has no rows, never rows left over from
    // an earlier call.
    rows.clear();
    attribute_row_collector collector(path, names, rows);
    try {
        parse_complete_document(in, collector);
        return true;
    } catch (const std::bad_alloc&) {
        throw;  // running out of memory says nothing about the document: the caller's work fails as a whole
    } catch (const std::exception& e) {
        report_error(e.what());
        rows.clear();
        // Also gives back the memory of any rows collected before the failure.
        rows.shrink_to_fit();
        return false;
    }
}

void report_import_error(const std::string& what, const std::string& text) {
    report_error(what + ": " + text);
}
