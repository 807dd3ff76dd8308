// A real database file in a private temporary folder with the schema, the settings at their defaults, and a
// UI loop on a manual clock, for the shell's tests that need no display.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/db/database.h"
#include "platform/ui_loop/headless_loop.h"
#include "store/app_settings.h"
#include "store/schema.h"
#include "store/ui_text.h"
#include "test_support/temp_database.h"

namespace shell_test {

using rows_t = std::vector<std::vector<std::string>>;

class shell_db_test : public ::testing::Test {
  protected:
    void SetUp() override {
        database_.keep_cache_inside();
        create_schema(db::get_connection());
        reset_app_settings_variables();
        previous_loop_ = current_ui_loop();
        set_current_ui_loop(&loop_);
    }
    void TearDown() override {
        set_current_ui_loop(previous_loop_);
        db::close_all_connections();
        reset_app_settings_variables();
    }

    static rows_t query(const std::string& sql) {
        db::statement s(db::get_connection());
        s.prepare(sql);
        return s.fetch_all();
    }
    static void exec(const std::string& sql) { db::get_connection().exec(sql); }

    // UI texts of one language, loaded as the current ones.
    static void install_texts(const std::string& lang,
                              const std::vector<std::pair<std::string, std::string>>& texts) {
        for (const auto& [key, value] : texts)
            db::get_connection().execute("insert into lang_text (lang, id, value) values(?, ?, ?)",
                                         std::make_tuple(lang, key, value));
        load_language_texts(lang);
    }

    test_support::temp_database database_;
    std::string dir_ = database_.folder();
    headless_loop loop_{true};
    ui_loop* previous_loop_ = nullptr;
};

}  // namespace shell_test
