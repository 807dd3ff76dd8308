// The XML table importers on a real database: rows replaced whole, or not at all.
#include <functional>

#include "foundation/xml_tree.h"
#include "store/city_import.h"
#include "store/table_import.h"
#include "store/tests/store_fixture.h"
#include "store/xml_document.h"

namespace {

using store_test::rows_t;

// Runs the XML table importers against a real database and checks that each run either replaces
// its table's rows entirely or leaves the rows it found untouched. A list of import_case values
// drives one parameterized test: seed the table with SQL, feed the document through the importer,
// then compare the returned flag, the selected rows and the transaction depth. Separate fixtures
// cover the storm importer that fills two tables together, per-language texts, an import failing
// inside an outer transaction, and the document size cap, driven by endless_rows, a stream that
// never ends. A last test checks that read_attribute_rows, which reads rows without building a
// tree, yields exactly the rows the parsed tree's attribute_rows gives.
struct import_case {
    const char* name;
    // Returns true when the table was replaced; compared against result below.
    std::function<bool(std::istream&)> importer;
    const char* seed_sql;  // the rows the table holds before the import
    // Fed to the importer byte for byte, so a case can cut it off mid-tag to test truncation.
    const char* document;
    // Cases that expect more than one row use "order by", so the comparison with after does not
    // depend on storage order.
    const char* select_sql;
    bool result;
    // Rows as query returns them, every value a string: a real column reads back as "1.0" for an
    // input of "1", and a missing attribute reads back as "".
    rows_t after;
};

// Combines the database fixture with gtest's parameter interface, so each entry of cases below
// becomes its own instance of the one TEST_P.
class table_import_test : public store_test::store_db_test,
                          public ::testing::WithParamInterface<import_case> {};

// A false result always pairs with the seeded rows unchanged: a duplicate key, a truncated
// document, an empty list or a feed with the wrong document element rolls the whole import back. A
// true result pairs with only the document's rows, each converted to its column's type, for
// example zoffset "-5.5" stored as a real, or ".4" read back as "0.4".
const import_case cases[] = {
    {"links_normal",
     import_links,
     "insert into links values('old', 'x')",
     R"(<link_list><link id="a" value="1"/><link id="b" value="http://h/b"/></link_list>)",
     "select id, value from links order by id",
     true,
     {{"a", "1"}, {"b", "http://h/b"}}},
    {"links_missing_attribute_is_empty",
     import_links,
     "insert into links values('old', 'x')",
     R"(<link_list><link id="a"/></link_list>)",
     "select id, value from links",
     true,
     {{"a", ""}}},
    {"links_duplicate_key_keeps_old_rows",
     import_links,
     "insert into links values('old', 'x')",
     R"(<link_list><link id="a" value="1"/><link id="a" value="2"/></link_list>)",
     "select id, value from links",
     false,
     {{"old", "x"}}},
    {"links_truncated_keeps_old_rows",
     import_links,
     "insert into links values('old', 'x')",
     R"(<link_list><link id="a" value="1"/><link id="b" value="2"/><link id=)",
     "select id, value from links",
     false,
     {{"old", "x"}}},
    {"links_no_rows_keeps_old_rows",
     import_links,
     "insert into links values('old', 'x')",
     R"(<link_list></link_list>)",
     "select id, value from links",
     false,
     {{"old", "x"}}},
    {"time_zones_numbers_take_column_types",
     import_time_zones,
     "insert into time_zone values(9, 'Z', 'z', 0)",
     R"(<time_zones><zone zid="5" zcode="EST" ztitle="Eastern" zoffset="-5.5"/></time_zones>)",
     "select zid, zcode, ztitle, zoffset, typeof(zoffset) from time_zone",
     true,
     {{"5", "EST", "Eastern", "-5.5", "real"}}},
    {"fcst_text_attribute_text_fills_short_text",
     import_fcst_text,
     "",
     R"(<forecast_text><fctxt sky="1" precip="2" text="Sunny" full_text="Sunny all day"/></forecast_text>)",
     "select sky, precip, short_text, full_text from fcst_text",
     true,
     {{"1", "2", "Sunny", "Sunny all day"}}},
    {"webcams_keep_user_rows",
     import_webcams,
     "insert into webcams values('w1', 'c', 'mine', '', '', 1, 1); insert into webcams values('s1', 'c', "
     "'old', '', '', 1, 1)",
     R"(<webcams><webcam wcode="s2" ccode="c2" title="T" image_link="http://i" page_link="http://p" disp_range="3" update_freq="60"/></webcams>)",
     "select wcode, title, ilink, plink, drange, freq from webcams order by wcode",
     true,
     {{"s2", "T", "http://i", "http://p", "3", "60"}, {"w1", "mine", "", "", "1", "1"}}},
    {"webcams_listing_a_user_code_fails",
     import_webcams,
     "insert into webcams values('W1', 'c', 'mine', '', '', 1, 1)",
     R"(<webcams><webcam wcode="W1" title="server"/></webcams>)",
     "select wcode, title from webcams",
     false,
     {{"W1", "mine"}}},
    {"quakes_use_the_table_name_as_document_element",
     import_quakes_m25,
     "",
     R"(<usgs_m25><quake title="Q" time="2.5" latitude="1" longitude="2" magnitude="5.1" depth="10 km" link="http://q/1"/></usgs_m25>)",
     "select title, time, latitude, longitude, magnitude, depth, link from usgs_m25",
     true,
     {{"Q", "2.5", "1.0", "2.0", "5.1", "10 km", "http://q/1"}}},
    {"quakes_of_the_other_feed_are_not_rows",
     import_quakes_m1,
     "insert into usgs_m1 (link) values('old')",
     R"(<usgs_m25><quake link="http://q/1"/></usgs_m25>)",
     "select link from usgs_m1",
     false,
     {{"old"}}},
    {"quakes_duplicate_link_keeps_old_rows",
     import_quakes_m1,
     "insert into usgs_m1 (link) values('old')",
     R"(<usgs_m1><quake link="http://q/1"/><quake link="http://q/1"/></usgs_m1>)",
     "select link from usgs_m1",
     false,
     {{"old"}}},
    {"default_settings_replace_app_settings",
     import_default_settings,
     "insert into app_settings values('x', 1)",
     R"(<?xml version="1.0"?><settings><setting id="shadow_dark" value=".4"/></settings>)",
     "select id, value from app_settings",
     true,
     {{"shadow_dark", "0.4"}}},
};

TEST_P(table_import_test, replaces_the_table_or_keeps_it) {
    const import_case& c = GetParam();
    // An empty seed_sql has a zero first character, so cases that start from an empty table skip
    // exec.
    if (*c.seed_sql) exec(c.seed_sql);
    std::istringstream in(c.document);
    EXPECT_EQ(c.importer(in), c.result);
    EXPECT_EQ(query(c.select_sql), c.after);
    // A depth of 0 shows that the importer closed its own transaction on both the success and the
    // failure paths.
    EXPECT_EQ(db::get_connection().transaction_depth(), 0);
}

// The name lambda turns each case's name into the test's suffix, so a failure reads, for example,
// importers/table_import_test.replaces_the_table_or_keeps_it/links_normal.
INSTANTIATE_TEST_SUITE_P(importers, table_import_test, ::testing::ValuesIn(cases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Seeds one storm "s0" and one track point with id 0 and lat 1, so after a failed import these old
// rows show that neither table was touched.
class storms_import_test : public store_test::store_db_test {
  protected:
    void SetUp() override {
        store_db_test::SetUp();
        exec(
            "insert into storms (id, name) values('s0', 'Old'); insert into storm_stats (id, lat) values(0, "
            "1)");
    }
    rows_t storms() { return query("select id, name from storms order by id"); }
    // Ordering by rowid gives the points in insertion order, which is the order of the data
    // elements in the feed.
    rows_t points() { return query("select id, prediction, lat from storm_stats order by rowid"); }
};

TEST_F(storms_import_test, replaces_both_tables_together) {
    std::istringstream in(R"(<storms><storm id="1" name="Ana"/><data id="1" prediction="0" lat="12.5"/>
        <data id="1" prediction="1" lat="13"/></storms>)");
    EXPECT_TRUE(import_storms(in));
    EXPECT_EQ(storms(), (rows_t{{"1", "Ana"}}));
    // lat "13" reads back as "13.0" because the column holds reals.
    EXPECT_EQ(points(), (rows_t{{"1", "0", "12.5"}, {"1", "1", "13.0"}}));
}

// The document stops before its closing tag, so the whole import fails; the seeded point never had
// a prediction, which reads back as "".
TEST_F(storms_import_test, broken_file_leaves_both_tables) {
    std::istringstream in(R"(<storms><storm id="1" name="Ana"/><data id="1" prediction="0" lat="12.5"/>)");
    EXPECT_FALSE(import_storms(in));
    EXPECT_EQ(storms(), (rows_t{{"s0", "Old"}}));
    EXPECT_EQ(points(), (rows_t{{"0", "", "1.0"}}));
}

TEST_F(storms_import_test, duplicate_storm_rolls_back_both_tables) {
    // The second storm with id 1 breaks the key; its rollback also undoes the track point, so
    // storm_stats still holds only the seeded row.
    std::istringstream in(R"(<storms><storm id="1"/><storm id="1"/><data id="1" lat="2"/></storms>)");
    EXPECT_FALSE(import_storms(in));
    EXPECT_EQ(storms(), (rows_t{{"s0", "Old"}}));
    EXPECT_EQ(points().size(), 1u);
}

// The storms are kept even though the result is false, unlike the other failures, which keep the
// old rows.
TEST_F(storms_import_test, storms_without_track_points_are_stored_but_report_false) {
    std::istringstream in(R"(<storms><storm id="2" name="Bo"/></storms>)");
    EXPECT_FALSE(import_storms(in));
    EXPECT_EQ(storms(), (rows_t{{"2", "Bo"}}));
    EXPECT_TRUE(points().empty());
}

// An empty feed clears both tables and still reports false.
TEST_F(storms_import_test, a_feed_without_storms_empties_both_tables) {
    std::istringstream in("<storms/>");
    EXPECT_FALSE(import_storms(in));
    EXPECT_TRUE(storms().empty());
    EXPECT_TRUE(points().empty());
}

class lang_text_import_test : public store_test::store_db_test {};

// Only the 'eng' rows are replaced; the 'deu' row survives. A text element without a value
// attribute takes its element text, here "Bee".
TEST_F(lang_text_import_test, replaces_one_language_only_and_reads_element_text) {
    exec("insert into lang_text values('eng', 'old', 'x'); insert into lang_text values('deu', 'k', 'Ja')");
    std::istringstream in(R"(<lang_text><text id="a" value="A"/><text id="b">Bee</text></lang_text>)");
    EXPECT_TRUE(import_lang_text("eng", in));
    EXPECT_EQ(query("select lang, id, value from lang_text order by lang, id"),
              (rows_t{{"deu", "k", "Ja"}, {"eng", "a", "A"}, {"eng", "b", "Bee"}}));
}

TEST_F(lang_text_import_test, truncated_file_keeps_the_language) {
    exec("insert into lang_text values('eng', 'old', 'x')");
    std::istringstream in(R"(<lang_text><text id="a" value="A"/><text id="b">Be)");
    EXPECT_FALSE(import_lang_text("eng", in));
    EXPECT_EQ(query("select id from lang_text"), (rows_t{{"old"}}));
}

// Once the import fails inside a transaction the caller opened, commit throws db_error and the
// caller's own insert of 'pkg' is gone as well: the failure rolls back the whole outer
// transaction, not just the import's part.
TEST_F(lang_text_import_test, inside_an_outer_transaction_a_failure_undoes_the_outer_work) {
    db::connection& conn = db::get_connection();
    conn.begin();
    exec("insert into links values('pkg', '1')");
    std::istringstream in(R"(<link_list><link id="a"/><link id="a"/></link_list>)");
    EXPECT_FALSE(import_links(in));
    EXPECT_THROW(conn.commit(), db::db_error);
    EXPECT_TRUE(query("select id from links").empty());
    EXPECT_EQ(conn.transaction_depth(), 0);
}

// An endless feed: the opening tags, then valid rows for ever, each with its own number in place of "#".
class endless_rows : public std::streambuf {
  public:
    // The head becomes the first get area; the rows follow only once it has been read to its end.
    endless_rows(std::string head, std::string row) : current_(std::move(head)), row_(std::move(row)) {
        setg(current_.data(), current_.data(), current_.data() + current_.size());
    }
    // Counts the bytes of the buffers already handed out in full; the buffer currently being read
    // is not included.
    std::int64_t served() const { return served_; }

  protected:
    // Called by the stream when the get area is used up. It adds the finished buffer's size to
    // served_, then builds the next row from row_ with the first '#' replaced by a rising number
    // (c1, c2, …), so no duplicate key can end the import before the cap does. It never returns
    // eof, so only the importer's cap stops the reading. row_ must contain a '#': otherwise find
    // returns npos and replace throws std::out_of_range.
    int_type underflow() override {
        served_ += static_cast<std::int64_t>(egptr() - eback());
        // Reassigning current_ can move its storage, which is why setg is called again right after
        // with the new pointers.
        current_ = row_;
        current_.replace(current_.find('#'), 1, std::to_string(++count_));
        setg(current_.data(), current_.data(), current_.data() + current_.size());
        return traits_type::to_int_type(current_[0]);
    }

  private:
    std::string current_, row_;
    std::int64_t served_ = 0, count_ = 0;
};

// Restores the default cap in TearDown, which also runs after a failed expectation, so a lowered
// cap cannot carry over to later tests.
class document_cap_test : public store_test::store_db_test {
  protected:
    void TearDown() override {
        set_document_cap(default_document_cap);
        store_db_test::TearDown();
    }
};

TEST_F(document_cap_test, an_endless_feed_ends_at_the_cap_and_the_table_keeps_its_rows) {
    struct feed {
        const char* name;
        std::function<bool(std::istream&)> importer;
        std::string head, row, table;
    };
    // One importer that builds a tree, one that streams, and the language-text importer; each row
    // template carries the '#' that endless_rows numbers.
    const std::vector<feed> feeds = {
        {"tree importer", import_countries, "<countries>",
         "<country id=\"c#\" short_name=\"S\" long_name=\"A long name for the row\"/>\n", "countries"},
        {"streaming importer", import_cities, "<city_list>",
         "<city ccode=\"c#\" country=\"US\" latitude=\"1\" longitude=\"2\" name=\"N\" state=\"\" "
         "zoneid=\"3\"/>",
         "cities"},
        {"language texts", [](std::istream& in) { return import_lang_text("eng", in); }, "<lang_text>",
         "<text id=\"a#\" value=\"A\"/>", "lang_text"},
    };
    // One old row per table; a count of 1 after each run shows that table kept its rows.
    exec("insert into countries values('old', 'Old', 'Old')");
    exec("insert into cities (ccode, name) values('old', 'Old')");
    exec("insert into lang_text values('eng', 'old', 'Old')");
    // 1 << 20 is 1048576, the figure the error message is expected to name.
    const std::int64_t cap = 1 << 20;
    set_document_cap(cap);
    for (const auto& f : feeds) {
        endless_rows rows(f.head, f.row);
        std::istream in(&rows);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(f.importer(in)) << f.name;
        const std::string error = testing::internal::GetCapturedStderr();
        EXPECT_NE(error.find("document larger than 1048576 bytes"), std::string::npos)
            << f.name << ": " << error;
        // The bound allows 64 KiB of read-ahead past the cap, measured in whole buffers handed
        // out.
        EXPECT_LE(rows.served(), cap + 64 * 1024) << f.name;
        EXPECT_EQ(query("select count(*) from " + f.table), (rows_t{{"1"}})) << f.name;
    }
    // A document of exactly the cap is still read.
    std::string exact = "<countries><country id=\"n\" short_name=\"N\" long_name=\"";
    // The 15 characters reserved are the closing quote plus "/></countries>", so the filler makes
    // the document exactly cap bytes long, as the assertion checks.
    exact += std::string(static_cast<std::size_t>(cap) - exact.size() - 15, 'x') + "\"/></countries>";
    ASSERT_EQ(exact.size(), static_cast<std::size_t>(cap));
    std::istringstream whole(exact);
    // The cap is inclusive: a document of exactly cap bytes is accepted.
    EXPECT_TRUE(import_countries(whole));
}

TEST(attribute_rows_without_a_tree, give_what_the_tree_gives) {
    const std::vector<std::string> names = {"id", "v", "missing"};
    const std::vector<std::pair<std::string, std::string>> samples = {
        {"<a><b id=\"1\" v=\"x\"/><b id=\"2\"/><c id=\"3\"/><b v=\"&amp;\" id=\"4\"/></a>", "a/b"},
        // only the first element of each name on the way is followed
        {"<a><g><b id=\"1\"/></g><g><b id=\"2\"/></g><b id=\"3\"/></a>", "a/g/b"},
        {"<a><g><x><b id=\"1\"/></x></g><g><b id=\"2\"/></g></a>", "a/g/b"},
        {"<a><g/><g><b id=\"2\"/></g></a>", "a/g/b"},
        // rows nested inside rows, and rows deeper than the path
        {"<a><b id=\"1\"><b id=\"1.1\"/></b><c><b id=\"deep\"/></c><b id=\"2\"/></a>", "a/b"},
        {"<a><b id=\"1\"/></a>", "a"},
        {"<a><b id=\"1\"/></a>", "x/b"},
        {"<a><b id=\"1\"/></a>", "a/b/c"},
    };
    for (const auto& [document, path] : samples) {
        std::istringstream tree_in(document), rows_in(document);
        // The tree parser's attribute_rows gives the expected rows for each document and path.
        const auto expected = xml_parse_tree(tree_in)->attribute_rows(path, names);
        // Starting from a non-empty vector shows that read_attribute_rows replaces the output
        // rather than appending to it.
        rows_t rows{{"stale"}};
        EXPECT_TRUE(read_attribute_rows(rows_in, path, names, rows)) << document;
        EXPECT_EQ(rows, expected) << document << " " << path;
    }
    // A document cut off mid-attribute makes read_attribute_rows return false and leave the output
    // empty, with no partial rows.
    std::istringstream broken("<a><b id=\"1\"/><b id=");
    rows_t rows;
    EXPECT_FALSE(read_attribute_rows(broken, "a/b", names, rows));
    EXPECT_TRUE(rows.empty());
}

}  // namespace
