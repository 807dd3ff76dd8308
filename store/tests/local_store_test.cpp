// The file cache, package times, settings rows and window positions on a real database file.
#include <sstream>

#include "foundation/db/database.h"
#include "store/local_store.h"
#include "store/tests/store_fixture.h"

namespace {

class local_store_test : public store_test::store_db_test {
  protected:
    // file_cache_put reads the entry's data from an istream, so the text is wrapped in one.
    static void put(const std::string& id, double time, const std::string& data) {
        std::istringstream in(data);
        file_cache_put(id, time, in);
    }
    // Fails the test when the id is absent, so an empty string returned here always means a stored
    // empty entry.
    static std::string get(const std::string& id) {
        std::ostringstream out;
        EXPECT_TRUE(file_cache_get(id, out)) << id;
        return out.str();
    }
};

// Every lookup of an absent key gives 0, an empty text or false. The window lookups leave their
// outputs untouched, so a caller can preload defaults into r and p.
TEST_F(local_store_test, missing_keys_give_neutral_values) {
    std::ostringstream out;
    EXPECT_EQ(file_cache_time("nothing"), 0.0);
    EXPECT_FALSE(file_cache_get("nothing", out));
    EXPECT_FALSE(file_cache_contains("nothing"));
    EXPECT_EQ(get_package_time("nothing"), 0.0);
    EXPECT_EQ(get_app_setting("nothing"), 0.0);
    EXPECT_EQ(get_app_string("nothing"), "");
    EXPECT_FALSE(has_app_string("nothing"));
    rect r(1, 2, 3, 4);
    point p(5, 6);
    EXPECT_FALSE(get_window_rect("nothing", r));
    EXPECT_FALSE(get_window_pos("nothing", p));
    EXPECT_EQ(r, rect(1, 2, 3, 4));
    EXPECT_EQ(p, point(5, 6));
}

TEST_F(local_store_test, file_cache_round_trips_replaces_and_removes) {
    // The length argument keeps the embedded NUL, 0xFF and line-end bytes, so the round trip
    // checks binary data rather than a C string cut at the NUL.
    const std::string bytes("\x89PNG\0\r\n\xff", 8);
    put("http://host/tile.png", 2460000.25, bytes);
    EXPECT_EQ(get("http://host/tile.png"), bytes);
    EXPECT_DOUBLE_EQ(file_cache_time("http://host/tile.png"), 2460000.25);

    // A second put under the same id replaces both the data and the time.
    put("http://host/tile.png", 2460001.0, "second");
    EXPECT_EQ(get("http://host/tile.png"), "second");
    EXPECT_DOUBLE_EQ(file_cache_time("http://host/tile.png"), 2460001.0);

    // An entry with no bytes still counts as present.
    put("empty", 1.0, "");
    EXPECT_TRUE(file_cache_contains("empty"));
    EXPECT_EQ(get("empty"), "");

    file_cache_remove("empty");
    EXPECT_FALSE(file_cache_contains("empty"));

    // The overload on a given connection joins that connection's transaction.
    auto& conn = db::get_connection();
    // The rollback undoes the put made through conn, which shows the put wrote inside the open
    // transaction.
    conn.begin();
    std::istringstream in("in transaction");
    file_cache_put(conn, "pkg/file.xml", 3.0, in);
    conn.rollback();
    EXPECT_FALSE(file_cache_contains("pkg/file.xml"));
}

TEST_F(local_store_test, prefix_lists_match_exactly_and_keep_case) {
    // "a_c" and "tiles/\xc3\xaa" are the first texts past the prefixes "a_b" and "tiles/\xc3\xa9": never
    // theirs.
    for (const char* id : {"a_b/1", "AxB/2", "a_b%/3", "a_bz", "axb", "tiles/\xc3\xa9/1", "\xff\xff",
                           "\xff"
                           "a",
                           "a_b", "a_c", "tiles/\xc3\xaa", "B"}) {
        put(id, 10.0, "x");
    }
    struct list_case {
        std::string prefix;
        std::vector<std::string> ids;
    };
    // Prefixes match byte for byte: "_" and "%" are literal, so "axb" is not under "a_b", and "A"
    // finds only "AxB/2". Results come in byte order: "%" (0x25) before "/" (0x2F) before "z". The
    // "\xff" prefix cannot be bounded by raising its last byte, yet it still finds both ids that
    // start with it.
    const std::vector<list_case> cases = {
        {"a_b", {"a_b", "a_b%/3", "a_b/1", "a_bz"}},
        {"a_b%", {"a_b%/3"}},
        {"A", {"AxB/2"}},
        {"tiles/\xc3\xa9", {"tiles/\xc3\xa9/1"}},
        {"\xff",
         {"\xff"
          "a",
          "\xff\xff"}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        std::vector<std::string> ids;
        // The result is true exactly when the list that was filled is not empty.
        EXPECT_EQ(file_cache_list(c.prefix, ids), !c.ids.empty());
        EXPECT_EQ(ids, c.ids);
    }
    // The twelve stored ids plus "kept" make the 13 counted below.
    std::vector<std::string> all = {"kept"};
    EXPECT_TRUE(file_cache_list("", all));
    EXPECT_EQ(all.size(), 13u);                // appended after what the caller had
    EXPECT_TRUE(file_cache_list("zzz", all));  // true: the list is not empty

    // The id that is not stored is passed over and only the named ids go. "a_b" and "a_b%/3" stay
    // under the prefix, and "a_c" stays outside it.
    file_cache_remove_list({"a_b/1", "a_bz", "not there"});
    std::vector<std::string> left;
    file_cache_list("a_b", left);
    EXPECT_EQ(left, (std::vector<std::string>{"a_b", "a_b%/3"}));
    EXPECT_TRUE(file_cache_contains("a_c"));
}

// Only entries under the exact, case-kept prefix whose time is below the limit expire. "/old" at 5
// goes and "/new" at 50 stays. The upper-case copy, "tiles/e" and the id just past the prefix also
// stay.
TEST_F(local_store_test, expiry_takes_older_entries_under_the_exact_prefix) {
    put("tiles/\xc3\xa9/old", 5.0, "x");
    put("tiles/\xc3\xa9/new", 50.0, "x");
    put("TILES/\xc3\xa9/old", 5.0, "x");
    put("tiles/e/old", 5.0, "x");
    put("tiles/\xc3\xaa", 5.0, "x");  // the first id past the prefix
    std::vector<std::string> ids;
    EXPECT_TRUE(file_cache_list_expired("tiles/\xc3\xa9", 10.0, ids));
    EXPECT_EQ(ids, std::vector<std::string>{"tiles/\xc3\xa9/old"});
    file_cache_expire("tiles/\xc3\xa9", 10.0);
    EXPECT_FALSE(file_cache_contains("tiles/\xc3\xa9/old"));
    for (const char* id : {"tiles/\xc3\xa9/new", "TILES/\xc3\xa9/old", "tiles/e/old", "tiles/\xc3\xaa"}) {
        EXPECT_TRUE(file_cache_contains(id)) << id;
    }
    // reset_file_cache leaves no entry, so even the empty prefix lists nothing.
    reset_file_cache();
    std::vector<std::string> none;
    EXPECT_FALSE(file_cache_list("", none));
}

TEST_F(local_store_test, package_times_and_settings_rows) {
    // A second time for the same package overwrites the first, and removing the package brings
    // back the neutral 0.
    set_package_time("storms", 2460000.5);
    set_package_time("storms", 2460002.5);
    EXPECT_DOUBLE_EQ(get_package_time("storms"), 2460002.5);
    remove_package("storms");
    EXPECT_EQ(get_package_time("storms"), 0.0);

    set_app_setting("zoom", 3.25);
    EXPECT_DOUBLE_EQ(get_app_setting("zoom"), 3.25);
    // The quote and semicolon come back verbatim, and the settings still answer afterwards.
    set_app_string("name", "O'Brien; drop table app_strings");
    EXPECT_EQ(get_app_string("name"), "O'Brien; drop table app_strings");
    EXPECT_TRUE(has_app_string("name"));

    auto& conn = db::get_connection();
    // Calls given conn read their own uncommitted writes inside its transaction; after the commit,
    // the plain overload sees the city too.
    conn.begin();
    set_app_setting(conn, "zoom", 7.0);
    set_app_string(conn, "city", "Reykjav\xc3\xadk");
    EXPECT_DOUBLE_EQ(get_app_setting(conn, "zoom"), 7.0);
    EXPECT_EQ(get_app_string(conn, "city"), "Reykjav\xc3\xadk");
    conn.commit();
    EXPECT_EQ(get_app_string("city"), "Reykjav\xc3\xadk");
}

TEST_F(local_store_test, window_positions_store_rectangles_and_corners) {
    set_window_rect("main_window", rect(10, 20, 810, 620));
    rect r;
    ASSERT_TRUE(get_window_rect("main_window", r));
    EXPECT_EQ(r, rect(10, 20, 810, 620));

    // A stored position reads back as a rectangle whose two corners are both that point, and
    // get_window_pos gives the point itself.
    set_window_pos("tool_window", point(100, 200));
    ASSERT_TRUE(get_window_rect("tool_window", r));
    EXPECT_EQ(r, rect(100, 200, 100, 200));
    point p;
    ASSERT_TRUE(get_window_pos("tool_window", p));
    EXPECT_EQ(p, point(100, 200));
}

// With the packages table dropped, the set and the get still return, the get gives 0, and stderr
// carries the database's error text.
TEST_F(local_store_test, database_failures_report_and_give_neutral_values) {
    put("kept", 1.0, "data");
    set_app_setting("zoom", 2.0);
    db::get_connection().exec("drop table packages");
    testing::internal::CaptureStderr();
    set_package_time("storms", 1.0);
    EXPECT_EQ(get_package_time("storms"), 0.0);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("no such table: packages"), std::string::npos) << errors;

    // No connection can be opened: every call still returns, and nothing stored is touched.
    database_.switch_to("missing/test.db");
    // While the path cannot be opened, the put is lost, reads give 0 or false, and something is
    // written to stderr. Once switched back, "kept" still holds "data" and zoom is still 2.0.
    testing::internal::CaptureStderr();
    put("kept", 9.0, "lost");
    EXPECT_EQ(get_app_setting("zoom"), 0.0);
    EXPECT_FALSE(file_cache_contains("kept"));
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    database_.switch_to("test.db");
    EXPECT_EQ(get("kept"), "data");
    EXPECT_DOUBLE_EQ(get_app_setting("zoom"), 2.0);
}

}  // namespace
