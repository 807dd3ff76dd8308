// Streaming importer of the border lines: one row per ring, its points packed as little-endian floats.
#pragma once

#include <istream>
#include <string>

#include "foundation/db/database.h"
#include "foundation/xml_parser.h"

// Inserts one borders row per ring element as soon as the ring has been read.
class borders_handler : public sax_handler {
  public:
    explicit borders_handler(db::connection& conn);
    ~borders_handler() override;

    void start_element(const char* name, const char** attributes) override;
    void end_element(const char* name) override;
    void character_data(const char* text, int length) override;

  private:
    db::statement insert_;
    db::statement insert_empty_;  // a ring without points stores NULL, never the previous ring's bytes
    std::string type_;
    std::string text_;
    bool in_ring_ = false;
};

// Packs the pairs "lon lat lon lat ..." of a ring text into 8-byte points (longitude + 180, latitude),
// and gives the latitude extent; stops at the first number that cannot be read.
struct packed_ring {
    std::string bytes;
    float min_lat = 3.4028235e38f;
    float max_lat = -3.4028235e38f;
};
packed_ring pack_ring(const std::string& text);

// Replaces the borders table with the rings of the document; a broken or truncated document, or a
// database error, leaves the table as it was and gives false.
bool import_borders(std::istream& in);
