// The streaming importers of borders and cities on a real database.
#include <cstring>

#include "store/border_import.h"
#include "store/city_import.h"
#include "store/tests/store_fixture.h"

namespace {

using store_test::rows_t;

// Reads a blob as floats in the host's byte order, four bytes each. Bytes past a multiple of four
// are dropped, and an empty blob gives an empty vector without copying.
std::vector<float> floats_of(const std::string& blob) {
    std::vector<float> out(blob.size() / 4);
    if (!out.empty()) std::memcpy(out.data(), blob.data(), out.size() * 4);
    return out;
}

TEST(pack_ring_test, packs_pairs_as_little_endian_floats_with_the_latitude_extent) {
    struct ring_case {
        const char* text;
        std::vector<float> points;
        float min_lat, max_lat;
    };
    // Pairs are longitude then latitude, with 180 added to the longitude, so "10 20" gives 190 20.
    // A lone trailing value is dropped, and a non-number ends the parse after the pairs before it.
    // An empty text leaves the extent at plus and minus the largest float.
    const ring_case cases[] = {
        {"10 20 30 40", {190, 20, 210, 40}, 20, 40},       {" 10 20\n30 40 \n", {190, 20, 210, 40}, 20, 40},
        {"-180 -90 180 90 5", {0, -90, 360, 90}, -90, 90}, {"1 2 x 4", {181, 2}, 2, 2},
        {"", {}, 3.4028235e38f, -3.4028235e38f},
    };
    for (const auto& c : cases) {
        packed_ring ring = pack_ring(c.text);
        EXPECT_EQ(floats_of(ring.bytes), c.points) << c.text;
        EXPECT_EQ(ring.min_lat, c.min_lat) << c.text;
        EXPECT_EQ(ring.max_lat, c.max_lat) << c.text;
    }
}

class border_import_test : public store_test::store_db_test {
  protected:
    void SetUp() override {
        store_db_test::SetUp();
        // This row exists before each import, so the tests can see whether the table was replaced
        // or kept.
        exec("insert into borders (type, minlat, maxlat) values(7, 1, 2)");
    }
};

TEST_F(border_import_test, stores_rings_with_inherited_types_and_null_for_empty_rings) {
    std::istringstream in(
        R"(<borders><ring type="2">10 20 30 40</ring><ring>1 2</ring><ring type="3"></ring></borders>)");
    EXPECT_TRUE(import_borders(in));
    // A ring without a type takes the previous ring's type, 2. Each pair takes 8 bytes, so two
    // pairs give 16. An empty ring stores null and keeps the unset extent.
    EXPECT_EQ(query("select type, minlat, maxlat, length(ring), typeof(ring) from borders order by rowid"),
              (rows_t{{"2", "20.0", "40.0", "16", "blob"},
                      {"2", "2.0", "2.0", "8", "blob"},
                      {"3", "3.40282346638529e+38", "-3.40282346638529e+38", "", "null"}}));
    db::statement s(db::get_connection());
    s.prepare("select ring from borders where rowid = (select min(rowid) from borders)");
    std::ostringstream blob;
    // Fetching into a stream yields the blob's raw bytes for floats_of to read.
    ASSERT_TRUE(s.fetch_value(blob));
    EXPECT_EQ(floats_of(blob.str()), (std::vector<float>{190, 20, 210, 40}));
}

TEST_F(border_import_test, broken_or_truncated_file_keeps_the_old_rings) {
    // Truncated, empty and mismatched-tag input each fail. The old row of type 7 survives every
    // time, so the table is replaced only on success.
    for (const char* doc :
         {"<borders><ring>10 20</ring><ring>30 4", "", "<borders><ring>1 2</ring></other>"}) {
        std::istringstream in(doc);
        EXPECT_FALSE(import_borders(in)) << doc;
        EXPECT_EQ(query("select type from borders"), (rows_t{{"7"}})) << doc;
    }
    EXPECT_EQ(db::get_connection().transaction_depth(), 0);
}

TEST_F(border_import_test, a_file_without_rings_empties_the_table) {
    std::istringstream in("<borders/>");
    EXPECT_TRUE(import_borders(in));
    // A well-formed file with no rings counts as success and removes the old row as well.
    EXPECT_TRUE(query("select * from borders").empty());
}

class city_import_test : public store_test::store_db_test {
  protected:
    void SetUp() override {
        store_db_test::SetUp();
        // x1 and s9 exist before each import. Successful imports keep x1 and drop s9, and failed
        // ones keep both.
        exec(
            "insert into cities (ccode, name) values('x1', 'Mine'); insert into cities (ccode, name) "
            "values('s9', 'Old')");
    }
    rows_t cities() {
        return query(
            "select ccode, country, latitude, longitude, name, state, zoneid from cities order by ccode");
    }
};

TEST_F(city_import_test, stores_values_by_position_and_keeps_user_cities) {
    std::istringstream in(
        R"(<cities><city ccode="c1" country="CH" latitude="47.4" longitude="8.5" name="Zürich" state="" zoneid="3"/>)"
        R"(<city zoneid="4" ccode="c2" a="AT" b="48" c="16" d="Wien" e="W"/></cities>)");
    EXPECT_TRUE(import_cities(in));
    // The second element's attributes come in another order: only their position counts.
    EXPECT_EQ(cities(), (rows_t{{"4", "c2", "AT", "48.0", "16", "Wien", "W"},
                                {"c1", "CH", "47.4", "8.5", "Zürich", "", "3"},
                                {"x1", "", "", "", "Mine", "", ""}}));
}

TEST_F(city_import_test, a_city_with_too_few_attributes_is_skipped) {
    // The first city has only two attributes, fewer than the seven columns, so it is skipped. Only
    // c2 is added beside x1.
    std::istringstream in(
        R"(<cities><city ccode="c1" country="CH"/><city ccode="c2" country="AT" latitude="1" longitude="2" name="N" state="S" zoneid="5"/></cities>)");
    EXPECT_TRUE(import_cities(in));
    EXPECT_EQ(query("select ccode from cities order by ccode"), (rows_t{{"c2"}, {"x1"}}));
}

TEST_F(city_import_test, a_file_without_cities_keeps_only_the_users_own) {
    std::istringstream in("<cities/>");
    EXPECT_TRUE(import_cities(in));
    EXPECT_EQ(query("select ccode from cities"), (rows_t{{"x1"}}));
}

TEST_F(city_import_test, duplicate_or_truncated_files_keep_the_old_cities) {
    // A repeated ccode, a ccode that matches the existing user city x1, and a cut-off file each
    // make the import fail with both old rows intact.
    const char* docs[] = {
        R"(<cities><city ccode="c1" country="" latitude="" longitude="" name="" state="" zoneid=""/><city ccode="c1" country="" latitude="" longitude="" name="" state="" zoneid=""/></cities>)",
        R"(<cities><city ccode="x1" country="" latitude="" longitude="" name="Server" state="" zoneid=""/></cities>)",
        R"(<cities><city ccode="c1" country="" latitude="" longitude="" name="" state="" zoneid=""/><city ccode="c2)",
    };
    for (const char* doc : docs) {
        std::istringstream in(doc);
        EXPECT_FALSE(import_cities(in)) << doc;
        EXPECT_EQ(query("select ccode, name from cities order by ccode"),
                  (rows_t{{"s9", "Old"}, {"x1", "Mine"}}))
            << doc;
    }
}

}  // namespace
