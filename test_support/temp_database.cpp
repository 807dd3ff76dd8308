// The database path is process-wide: the previous one is saved and put back so a test leaves none of its own.
#include "test_support/temp_database.h"

#include "foundation/db/registry.h"

namespace test_support {

scoped_database_path::scoped_database_path(const std::string& file) : previous_(db::database_path()) {
    switch_to(file);
}

scoped_database_path::~scoped_database_path() {
    db::close_all_connections();
    db::set_database_path(previous_);
}

void scoped_database_path::switch_to(const std::string& file) {
    db::close_all_connections();
    file_ = file;
    db::set_database_path(file_);
}

temp_database::temp_database(const std::string& file) : path_(tree_.path(file)) {}

}  // namespace test_support
