// A real database file in a private temporary folder, with the schema created, for the store's tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/db/database.h"
#include "store/schema.h"

namespace store_test {

using rows_t = std::vector<std::vector<std::string>>;

class store_db_test : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/mv_store_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Downloads spool into the cache folder: keep it inside the test's own folder.
        setenv("XDG_CACHE_HOME", (dir_ + "/cache").c_str(), 1);
        db::set_database_path(dir_ + "/test.db");
        create_schema(db::get_connection());
    }
    void TearDown() override {
        db::close_all_connections();
        std::filesystem::remove_all(dir_);
    }

    // Every row of the query as texts (NULL as the empty text).
    static rows_t query(const std::string& sql) {
        db::statement s(db::get_connection());
        s.prepare(sql);
        return s.fetch_all();
    }
    static void exec(const std::string& sql) { db::get_connection().exec(sql); }

    std::string dir_;
};

}  // namespace store_test
