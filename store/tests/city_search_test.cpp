/*
 * Tests search_cities on a store database fixture. It covers case-insensitive prefix matching,
 * with LIKE wildcards kept as wildcards and quotes and backslashes taken as plain text. It also
 * covers the typed "name, state" form, the sorts by city and by country, the labels built from the
 * state, and a statement that fails to prepare. SetUp adds three countries and ten cities, one of
 * them with no country row. codes() runs a search, expects it to succeed and returns the city
 * codes in result order.
 */
#include "store/city_search.h"

#include <gtest/gtest.h>

#include "store/tests/store_fixture.h"

namespace {

using store_test::store_db_test;

class city_search_test : public store_db_test {
  protected:
    void SetUp() override {
        store_db_test::SetUp();
        exec(
            "insert into countries (id, short_name) values ('US', 'U.S.A.'), ('CA', 'Canada'), "
            "('FR', 'France')");
        add("c1", "San Francisco", "CA", "US");
        add("c2", "santa Fe", "NM", "US");
        add("c3", "SANDNES", "--", "FR");
        add("c4", "Sanity", "", "CA");
        add("c5", "O'Hare", "IL", "US");
        add("c6", "100% Town", "--", "CA");
        add("c7", "1000 Oaks", "--", "CA");
        add("c8", "S_n", "--", "FR");
        // Every search result comes from the join with countries, so the row for ZZ, which has no
        // country, keeps Sandy out of "san" as well.
        add("c9", "Sandy", "--", "ZZ");  // no country row: never listed
        // Holds a real backslash, used to show that the backslash is not an escape character in
        // the search.
        add("c10", "Back\\slash", "--", "FR");
    }
    static void add(const char* code, const char* name, const char* state, const char* country) {
        db::get_connection().execute("insert into cities (ccode, name, state, country) values (?, ?, ?, ?)",
                                     std::make_tuple(code, name, state, country));
    }
    static std::vector<std::string> codes(const std::string& text, bool by_city = true) {
        std::vector<city_row> rows;
        EXPECT_TRUE(search_cities(text, by_city, rows));
        std::vector<std::string> out;
        for (const auto& r : rows)
            out.push_back(r.code);
        return out;
    }
};

// Empty text lists all nine joined cities in binary name order: "100%" before "1000" because '%'
// sorts below '0', and "SANDNES" < "S_n" < "San…" < "santa" because 'A' < '_' < 'a' < 's'.
TEST_F(city_search_test, finds_names_beginning_with_the_text_its_wildcards_included) {
    using v = std::vector<std::string>;
    struct row {
        const char* text;
        v found;
    };
    for (const row& r : {
             row{"", {"c6", "c7", "c10", "c5", "c3", "c8", "c1", "c4", "c2"}},
             row{"san", {"c3", "c1", "c4", "c2"}},
             row{"SAN", {"c3", "c1", "c4", "c2"}},
             row{"sAnT", {"c2"}},
             row{"O'", {"c5"}},
             row{"o'hare", {"c5"}},
             row{"100%", {"c6", "c7"}},
             row{"%", {"c6", "c7", "c10", "c5", "c3", "c8", "c1", "c4", "c2"}},
             row{"%town", {"c6"}},
             row{"S_", {"c3", "c8", "c1", "c4", "c2"}},
             row{"_", {"c6", "c7", "c10", "c5", "c3", "c8", "c1", "c4", "c2"}},
             row{"__", {"c6", "c7", "c10", "c5", "c3", "c8", "c1", "c4", "c2"}},
             row{"S_n_", {"c3", "c1", "c4", "c2"}},
             row{"Back\\", {"c10"}},
             row{"\\", {}},
             row{"'; drop table cities; --", {}},
             // Typed on past the name, as the list shows it.
             row{"San Francisco, CA", {"c1"}},
             row{"san francisco,", {"c1"}},
             row{"santa fe, n", {"c2"}},
             row{"San Francisco, X", {}},
             row{"SANDNES,", {}},
         }) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(codes(r.text), r.found);
    }
    // The row count is still 10, so the quote and semicolon text did not alter the table.
    EXPECT_EQ(query("select count(*) from cities"), (store_test::rows_t{{"10"}})) << "the table is untouched";
}

TEST_F(city_search_test, sorts_by_city_or_by_country_and_labels_by_the_state_rule) {
    // By country the order follows short_name: Canada (c4), France (c3), then U.S.A. (c1, c2).
    EXPECT_EQ(codes("san", false), (std::vector<std::string>{"c4", "c3", "c1", "c2"}));
    std::vector<city_row> rows;
    ASSERT_TRUE(search_cities("san", true, rows));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].label, "SANDNES") << "the state \"--\" shows the bare name";
    EXPECT_EQ(rows[1].label, "San Francisco, CA");
    EXPECT_EQ(rows[1].country_id, "US");
    // Only "--" suppresses the state; an empty state still adds ", ".
    EXPECT_EQ(rows[2].label, "Sanity, ") << "an empty state is appended too";
}

// The list is ordered outside SQLite; it must come out as SQLite's own ORDER BY gives it, with the city code
// deciding between cities equal in name and country.
TEST_F(city_search_test, orders_exactly_as_the_database_would) {
    exec("delete from cities");
    exec(
        "insert into countries (id, short_name) values ('GB', 'United Kingdom'), ('UK', 'United Kingdom'), "
        "('NN', NULL), ('ES', 'Espa\xC3\xB1"
        "a'), ('AT', 'austria')");
    struct city {
        const char* code;
        const char* name;
        const char* country;
    };
    for (const city& c : {
             city{"d1", "Abcdefghij", "GB"},
             city{"d2", "Abcdefghi", "US"},
             city{"d3", "Abcdefgh", "FR"},
             city{"d4", "Abcdefghij", "UK"},
             city{"d5", "Abcdefghij", "NN"},
             city{"d6", "abcdefghij", "AT"},
             city{"d7", "\xC3\x81vila", "ES"},
             city{"d8", "Zaragoza", "ES"},
             city{"d9", "Abc", "CA"},
             city{"d10", "Abcdefghij", "GB"},
             city{"d11", "Ab", "NN"},
             city{"d12", "Abcdefghij", "AT"},
             city{"d13", "Zz", "ZZ"},
             city{"d16", "Ab\xC3\xA9", "GB"},
             city{"d17", "Ac", "GB"},
         })
        add(c.code, c.name, "--", c.country);
    // A NULL name and a NULL country; the reference query excludes both through "like '%'" and the
    // join, as it does ZZ (d13), leaving 14 of the 17 rows.
    exec(
        "insert into cities (ccode, name, state, country) values ('d14', NULL, '--', 'GB'), "
        "('d15', 'Abd', '--', NULL)");
    for (bool by_city : {true, false}) {
        SCOPED_TRACE(by_city ? "by city" : "by country");
        std::vector<std::string> expected;
        for (const auto& row : query(std::string("select ccode from cities, countries where country=id and "
                                                 "name like '%' order by ") +
                                     (by_city ? "name, short_name, ccode" : "short_name, name, ccode")))
            expected.push_back(row[0]);
        ASSERT_EQ(expected.size(), 14u);
        EXPECT_EQ(codes("", by_city), expected);
        std::vector<std::string> typed;
        // The five left out (Ávila, Zaragoza, Ab, Abé, Ac) do not begin with "abc"
        // case-insensitively; the other nine do, and they keep their relative order.
        for (const std::string& code : expected)
            if (code != "d7" && code != "d8" && code != "d11" && code != "d16" && code != "d17")
                typed.push_back(code);
        EXPECT_EQ(codes("abc", by_city), typed) << "a typed text keeps the order too";
    }
}

TEST_F(city_search_test, a_statement_that_cannot_be_prepared_keeps_the_previous_rows) {
    // The fields are code, label and country id; only the label is checked afterwards.
    std::vector<city_row> rows{{"x", "kept", "US"}};
    // With countries dropped, the search statement cannot be prepared, so the call returns false
    // and leaves rows untouched.
    exec("drop table countries");
    EXPECT_FALSE(search_cities("san", true, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].label, "kept");
}

}  // namespace
