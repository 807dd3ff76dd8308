// The one exception type of the database layer: every database failure reaches callers as a db::db_error
// whose message is the SQL text followed by SQLite's own text, or one of the layer's fixed texts.
#pragma once

#include <stdexcept>
#include <string>

namespace db {

class db_error : public std::runtime_error {
  public:
    explicit db_error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace db
