/*
 * Imports border rings from an XML document into the borders table. import_borders empties the
 * table inside a transaction and streams the document through borders_handler. The handler gathers
 * the text of each ring element between start_element and end_element, packs it with pack_ring,
 * and inserts one row with the ring's type and latitude extent. A ring that packs to no bytes goes
 * through the second prepared statement, so its ring column is NULL.
 */
#include "store/border_import.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "store/store_db.h"
#include "store/xml_document.h"

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Reads one float as classic-locale stream extraction does: white space skipped, optional sign.
bool read_float(const char*& p, const char* end, float& value) {
    while (p < end && is_space(*p))
        ++p;
    const char* start = p;
    // A leading '+' is stepped over by hand because from_chars accepts only '-'. A failed read,
    // such as a lone sign or a non-number, ends the ring.
    if (start < end && *start == '+') ++start;
    auto [next, ec] = std::from_chars(start, end, value, std::chars_format::general);
    if (ec != std::errc() || next == start) return false;
    p = next;
    return true;
}

void append_le(std::string& out, float f) {
    unsigned char b[4];
    std::memcpy(b, &f, 4);
    // On a big-endian host the four bytes are reversed, so the blob is little-endian on every
    // platform.
    if constexpr (std::endian::native == std::endian::big) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    out.append(reinterpret_cast<const char*>(b), 4);
}

}  // namespace

packed_ring pack_ring(const std::string& text) {
    packed_ring ring;
    const char* p = text.data();
    const char* end = p + text.size();
    float lon = 0, lat = 0;
    // A point is packed only when both of its numbers read, so a trailing longitude without a
    // latitude is dropped. For example, "10 50 20" gives one 8-byte point (190, 50).
    while (read_float(p, end, lon) && read_float(p, end, lat)) {
        lon = lon + 180.0f;
        // The extent starts from packed_ring's float limits, so a ring with no points keeps
        // min_lat above max_lat.
        if (lat > ring.max_lat) ring.max_lat = lat;
        if (lat < ring.min_lat) ring.min_lat = lat;
        append_le(ring.bytes, lon);
        append_le(ring.bytes, lat);
    }
    return ring;
}

borders_handler::borders_handler(db::connection& conn) : insert_(&conn), insert_empty_(&conn) {
    insert_.prepare("insert into borders (type, minlat, maxlat, ring) VALUES(?, ?, ?, ?)");
    insert_empty_.prepare("insert into borders (type, minlat, maxlat, ring) VALUES(?, ?, ?, NULL)");
}

borders_handler::~borders_handler() {
    insert_.finalize();
    insert_empty_.finalize();
}

void borders_handler::start_element(const char* name, const char** attributes) {
    if (std::strcmp(name, "ring") != 0) return;
    in_ring_ = true;
    for (const char** a = attributes; a && a[0]; a += 2) {
        if (std::strcmp(a[0], "type") == 0) type_ = a[1];
    }
    // Emptied so each ring collects only its own text; type_ is not reset and is overwritten only
    // when the new ring carries a type attribute.
    text_.clear();
}

void borders_handler::character_data(const char* text, int length) {
    if (in_ring_ && length > 0) text_.append(text, static_cast<std::size_t>(length));
}

// Any closing tag that arrives while in_ring_ is set ends the ring and writes its row.
void borders_handler::end_element(const char*) {
    if (!in_ring_) return;
    packed_ring ring = pack_ring(text_);
    if (ring.bytes.empty()) {
        insert_empty_.execute(std::make_tuple(type_, ring.min_lat, ring.max_lat));
    } else {
        // The packed bytes are handed to the statement as a stream to bind as the ring value.
        std::istringstream blob(ring.bytes);
        insert_.execute(std::make_tuple(type_, ring.min_lat, ring.max_lat, std::ref(blob)));
    }
    in_ring_ = false;
}

bool import_borders(std::istream& in) {
    return run_in_transaction("borders", [&](db::connection& conn) {
        conn.exec("delete from borders");
        borders_handler handler(conn);
        parse_complete_document(in, handler);
    });
}
