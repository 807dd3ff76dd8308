// The local database's tables on a real file: what a new file gets, that a second run changes nothing, and
// that a failure leaves the schema as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>

#include "foundation/db/database.h"
#include "store/schema.h"
#include "test_support/temp_database.h"

namespace {

// The expected tables in creation order. The first test compares this list with sqlite_master in
// rowid order and also with the order of the traced create statements, so reordering it breaks
// both checks.
const std::vector<std::string> table_names = {
    "webcams",     "webcam_settings", "usgs_m25",  "usgs_m1",       "volcanoes",   "buoys",     "buoy_obs",
    "lang_text",   "observations",    "forecasts", "icebergs",      "fires",       "wildfires", "storms",
    "storm_stats", "file_system",     "packages",  "app_settings",  "app_strings", "favorites", "window_loc",
    "links",       "borders",         "cities",    "city_settings", "countries",   "states",    "regions",
    "region_map",  "dst_rules",       "time_zone", "zone_map",      "fcst_codes",  "fcst_text", "language",
    "tx_context",  "tx_overlay",
};

class schema_test : public ::testing::Test {
  protected:
    void TearDown() override { db::close_all_connections(); }
    // Runs one query and collects the first column of each row as text through fetch_value until
    // it returns false. It serves both the sqlite_master listings and the single-column data
    // checks.
    static std::vector<std::string> column(const std::string& sql) {
        db::statement s(db::get_connection());
        s.prepare(sql);
        std::vector<std::string> values;
        std::string v;
        while (s.fetch_value(v))
            values.push_back(v);
        return values;
    }
    static std::vector<std::string> tables() {
        // Ordering by rowid gives the order in which the tables were created, so the comparison
        // with table_names checks order as well as membership.
        return column("select name from sqlite_master where type = 'table' order by rowid");
    }
    test_support::temp_database database_;
};

// Trace callback for SQLITE_TRACE_STMT. The fourth argument carries the statement's SQL text,
// which is appended to the vector passed as context. Returning 0 satisfies the callback contract.
int on_trace(unsigned, void* context, void*, void* sql) {
    static_cast<std::vector<std::string>*>(context)->push_back(static_cast<const char*>(sql));
    return 0;
}

TEST_F(schema_test, new_file_gets_exactly_the_tables_in_one_transaction) {
    auto& conn = db::get_connection();
    std::vector<std::string> sent;
    // Tracing is on only around create_schema, so sent holds just its statements. It is switched
    // off before the checks query sqlite_master, so those queries are not recorded.
    sqlite3_trace_v2(conn.handle(), SQLITE_TRACE_STMT, on_trace, &sent);
    create_schema(conn);
    sqlite3_trace_v2(conn.handle(), 0, nullptr, nullptr);

    EXPECT_EQ(tables(), table_names);
    // Only the implicit indexes of text primary keys exist besides the tables.
    EXPECT_TRUE(column("select name from sqlite_master where type <> 'table' and sql is not null").empty());
    // There is one create per table plus begin and commit. With 37 tables that is 39 statements,
    // so sent[1] is webcams and sent[37] is the last create, tx_overlay.
    ASSERT_EQ(sent.size(), table_names.size() + 2);
    EXPECT_EQ(sent.front(), "begin immediate");
    EXPECT_EQ(sent.back(), "commit");
    for (std::size_t i = 0; i < table_names.size(); ++i) {
        // Searching with rfind from position 0 can only match at the start, so a result of 0 means
        // the statement begins with that table's prefix, at the same position as in table_names.
        EXPECT_EQ(sent[i + 1].rfind("create table if not exists " + table_names[i] + " (", 0), 0u)
            << sent[i + 1];
    }
    EXPECT_EQ(
        sent[1],
        "create table if not exists webcams (wcode text primary key, ccode text, title text, ilink text, "
        "plink text, drange integer, freq integer)");
    EXPECT_EQ(
        sent[37],
        "create table if not exists tx_overlay (otext text, context text, lang text, type integer, level "
        "integer, level_end integer, centerlat real, centerlon real, sizelat real, sizelon real, rotation "
        "real, min_lat real, max_lat real)");
}

TEST_F(schema_test, second_run_keeps_rows_and_differing_tables) {
    auto& conn = db::get_connection();
    // Creating links first with other columns shows that "if not exists" leaves a differing table
    // and its row untouched rather than replacing it.
    conn.exec("create table links (id text, extra text)");  // not as the schema declares it
    conn.exec("insert into links values ('server', 'x')");
    create_schema(conn);
    conn.exec("insert into packages values ('storms', 2460000.5)");
    // Captures the full SQL of every schema object after rows exist. The second call must neither
    // add, drop nor redefine anything.
    const auto before = column("select sql from sqlite_master order by rowid");
    create_schema(conn);
    EXPECT_EQ(column("select sql from sqlite_master order by rowid"), before);
    EXPECT_EQ(column("select extra from links"), std::vector<std::string>{"x"});
    EXPECT_EQ(column("select time from packages"), std::vector<std::string>{"2460000.5"});
}

TEST_F(schema_test, declared_types_convert_values_bound_as_text) {
    auto& conn = db::get_connection();
    create_schema(conn);
    // All three values are bound as text, and the column types decide what is stored. "12.5" and
    // "7" become real, while the empty text stays text.
    conn.execute("insert into fires values (?, ?, ?)",
                 std::make_tuple(std::string("12.5"), std::string(""), std::string("7")));
    EXPECT_EQ(column("select typeof(jtime) || ':' || typeof(lat) || ':' || typeof(lon) from fires"),
              std::vector<std::string>{"real:text:real"});
    db::statement s(conn);
    s.prepare("select jtime, lat from fires");
    // lat starts at -1 so that a fetch leaving it unchanged would fail the check against 0.
    double jtime = 0, lat = -1;
    ASSERT_TRUE(s.fetch(std::tie(jtime, lat)));
    EXPECT_DOUBLE_EQ(jtime, 12.5);
    EXPECT_DOUBLE_EQ(lat, 0.0);  // the empty text reads as 0
}

TEST_F(schema_test, a_failure_rolls_every_table_of_the_call_back) {
    auto& conn = db::get_connection();
    conn.exec("create table other (a)");
    // An index already named tx_overlay makes the final create fail after the 36 other tables were
    // created inside the same transaction.
    conn.exec("create index tx_overlay on other (a)");  // the last table's name is taken
    testing::internal::CaptureStderr();
    create_schema(conn);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find("there is already an index named tx_overlay"), std::string::npos) << error;
    // Only the table that existed before remains. The 36 tables created earlier in the failed call
    // are rolled back too.
    EXPECT_EQ(tables(), std::vector<std::string>{"other"});
    EXPECT_EQ(conn.transaction_depth(), 0);
}

TEST_F(schema_test, drop_schema_drops_all_or_nothing) {
    auto& conn = db::get_connection();
    create_schema(conn);
    conn.exec("drop table storm_stats");
    testing::internal::CaptureStderr();
    // With storm_stats already gone, drop_schema reports the missing table on stderr and drops
    // nothing, so 36 tables remain.
    drop_schema();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no such table: storm_stats"), std::string::npos);
    EXPECT_EQ(tables().size(), table_names.size() - 1);

    // After a fresh create every table exists, so the drop succeeds and removes all of them.
    create_schema(conn);
    drop_schema();
    EXPECT_TRUE(tables().empty());
}

}  // namespace
