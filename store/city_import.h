// Streaming importer of the city list: one row per city element, the user's own cities kept.
#pragma once

#include <istream>

#include "foundation/db/database.h"
#include "foundation/xml_parser.h"

// Inserts one cities row per city element from the values of its first seven attributes, by position.
class city_list_handler : public sax_handler {
  public:
    explicit city_list_handler(db::connection& conn);
    ~city_list_handler() override;

    void start_element(const char* name, const char** attributes) override;

  private:
    db::statement insert_;
};

// Replaces every city except the user's (codes beginning with x); a broken or truncated document, or a
// database error, leaves the table as it was and gives false.
bool import_cities(std::istream& in);
