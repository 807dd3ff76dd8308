// A real database file in a private temporary folder, with the schema created, for the store's tests.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/db/database.h"
#include "store/schema.h"
#include "test_support/temp_database.h"

namespace store_test {

using rows_t = std::vector<std::vector<std::string>>;

class store_db_test : public ::testing::Test {
  protected:
    void SetUp() override {
        database_.keep_cache_inside();
        create_schema(db::get_connection());
    }
    void TearDown() override { db::close_all_connections(); }

    // Every row of the query as texts (NULL as the empty text).
    static rows_t query(const std::string& sql) {
        db::statement s(db::get_connection());
        s.prepare(sql);
        return s.fetch_all();
    }
    static void exec(const std::string& sql) { db::get_connection().exec(sql); }

    test_support::temp_database database_;
    std::string dir_ = database_.folder();
};

}  // namespace store_test
