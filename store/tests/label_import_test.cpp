// Colour texts, packed drop shadows and the label importers on a real database.
#include "store/label_import.h"
#include "store/color_text.h"
#include "store/tests/store_fixture.h"

namespace {

using store_test::rows_t;

// Each case runs the text through parse_color and then pack_color. The cases show the packed word
// is RRGGBBAA. "#FF8000" gives 0xFF8000FF (4286578943), with the missing alpha filled as FF, while
// "#FF800080" keeps its own alpha 0x80. The leading hash is optional. Lowercase digits, a stray
// "#" and an empty text all end in 255, and the short "#FF80" fills its missing colour digits with
// zero.
TEST(color_text_test, parses_and_packs_colour_texts) {
    struct color_case {
        const char* text;
        std::uint32_t packed;
    };
    const color_case cases[] = {
        {"#FF8000", 4286578943u},   {"#FF800080", 4286578816u}, {"FF8000", 4286578943u},
        {"#ff8000", 255u},          {"#FF#000", 255u},          {"", 255u},
        {"#FF80", 0xFF8000FFu},     {"#009900", 10027263u},     {"FF800080", 0xFF800080u},
        {"12345678", 0x12345678u},  {"#1234567", 0x12345670u},  {"1234567", 0x123456FFu},
        {"#12345678", 0x12345678u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pack_color(parse_color(c.text)), c.packed) << c.text;
}

// Every byte value 0 to 255 passes through each channel and back through the four-float form, so
// rounding that moves any byte by one fails the test. For example, b=0 gives 0x00FF005A.
TEST(color_text_test, every_byte_survives_unpack_and_pack) {
    for (std::uint32_t b = 0; b < 256; ++b) {
        const std::uint32_t word = b << 24 | (255 - b) << 16 | b << 8 | (b ^ 0x5A);
        EXPECT_EQ(pack_color(color4f::from_packed(word)), word);
    }
}

TEST(dropshadow_test, packs_thousandths_or_rejects_the_shape) {
    struct shadow_case {
        const char* text;
        std::optional<std::uint32_t> packed;
    };
    const shadow_case cases[] = {
        {"0.002 -0.002", 196606u}, {"1.5 0.25", 32768250u}, {"0.7 0", 45809664u},
        {"0.7   0", 45809664u},    {"", std::nullopt},      {"1 2 3", std::nullopt},
        {" 1 2", std::nullopt},    {"1 2 ", std::nullopt},  {"1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pack_dropshadow(c.text), c.packed) << c.text;
    EXPECT_EQ(pack_dropshadow("-0.002 0"), std::optional<std::uint32_t>(0xFFFE0000u));
    EXPECT_THROW(pack_dropshadow("a 1"), std::invalid_argument);
}

class label_import_test : public store_test::store_db_test {
  protected:
    // The 'old' context and one label of each type (Ocean as 0, Land as 1) exist before every
    // test, so each test can see whether an import replaced, kept or added to them.
    void SetUp() override {
        store_db_test::SetUp();
        exec("insert into tx_context (id) values('old')");
        exec(
            "insert into tx_overlay (otext, type) values('Ocean', 0); insert into tx_overlay (otext, type) "
            "values('Land', 1)");
    }
    // Importers read from a stream, so the document text is wrapped in an istringstream and the
    // importer's success flag is returned.
    static bool run(bool (*importer)(std::istream&), const std::string& doc) {
        std::istringstream in(doc);
        return importer(in);
    }
    rows_t labels() { return query("select otext, type from tx_overlay order by type, otext"); }
};

// Context b is dropped for its three-value shadow. Context c's lowercase colour packs to 255, and
// its absent attributes come back as empty columns. The 'old' row is gone, so a good file replaces
// the whole table.
TEST_F(label_import_test, styles_are_packed_and_bad_shadows_skipped) {
    EXPECT_TRUE(run(import_tx_context, R"(<wrap>
        <context id="a" platform="1" font="Sans" size="12" leading="2" tracking="3" color="#FF8000" dropshadow="0.002 -0.002"/>
        <context id="b" color="#FF8000" dropshadow="1 2 3"/>
        <context id="c" color="#ff8000" dropshadow="0.7 0"/></wrap>)"));
    EXPECT_EQ(query("select id, platform, font, size, leading, tracking, color, dropshadow from tx_context "
                    "order by id"),
              (rows_t{{"a", "1", "Sans", "12", "2", "3", "4286578943", "196606"},
                      {"c", "", "", "", "", "", "255", "45809664"}}));
}

// Each of these fails the import: a shadow that does not parse, a document cut off mid-element,
// and a document with no contexts. None of them removes 'old' or leaves a transaction open.
TEST_F(label_import_test, style_file_with_a_bad_number_or_a_break_changes_nothing) {
    EXPECT_FALSE(run(import_tx_context,
                     R"(<wrap><context id="a" dropshadow="0 0"/><context id="b" dropshadow="x 0"/></wrap>)"));
    EXPECT_FALSE(run(import_tx_context, R"(<wrap><context id="a" dropshadow="0 0"/><context id="b")"));
    EXPECT_FALSE(run(import_tx_context, R"(<wrap/>)"));
    EXPECT_EQ(query("select id from tx_context"), (rows_t{{"old"}}));
    EXPECT_EQ(db::get_connection().transaction_depth(), 0);
}

// At rotation 0 the latitude extent is half the label's height each side of the center (20 ± 1
// gives 19 to 21); at 90 it is half its width (20 ± 2 gives 18 to 22). Label C, whose center has
// one number, is skipped while the file still succeeds. Land is gone because type 1 was replaced.
TEST_F(label_import_test, label_extent_follows_the_rotation) {
    EXPECT_TRUE(run(import_country_labels, R"(<wrap>
        <overlay text="A" context="s" lang="eng" type="1" level="2" level_end="5" center="10 20" size="4 2" rotation="0"/>
        <overlay text="B" context="s" lang="eng" type="1" level="2" level_end="5" center="10 20" size="4 2" rotation="90"/>
        <overlay text="C" type="1" center="10" size="4 2" rotation="0"/></wrap>)"));
    EXPECT_EQ(query("select otext, centerlon, centerlat, sizelon, sizelat, rotation, min_lat, max_lat, "
                    "level, level_end "
                    "from tx_overlay where type=1 order by otext"),
              (rows_t{{"A", "10.0", "20.0", "4.0", "2.0", "0.0", "19.0", "21.0", "2", "5"},
                      {"B", "10.0", "20.0", "4.0", "2.0", "90.0", "18.0", "22.0", "2", "5"}}));
}

// Ocean labels replace only type 0 rows and country labels only type 1 rows, so each import leaves
// the other type's row in place.
TEST_F(label_import_test, each_label_file_replaces_only_its_own_type) {
    EXPECT_TRUE(run(import_ocean_labels,
                    R"(<wrap><overlay text="Sea" type="0" center="0 0" size="1 1" rotation="0"/></wrap>)"));
    EXPECT_EQ(labels(), (rows_t{{"Sea", "0"}, {"Land", "1"}}));
    EXPECT_TRUE(
        run(import_country_labels,
            R"(<wrap><overlay text="Country" type="1" center="0 0" size="1 1" rotation="0"/></wrap>)"));
    EXPECT_EQ(labels(), (rows_t{{"Sea", "0"}, {"Country", "1"}}));
}

// Each of these fails the whole country file and leaves Ocean and Land: no labels, a truncated
// document, a rotation that is not a number, and a missing rotation. Unlike C's short center, a
// bad or missing rotation is not skipped.
TEST_F(label_import_test, failed_or_empty_label_files_keep_the_labels) {
    const char* docs[] = {
        R"(<wrap/>)",
        R"(<wrap><overlay text="X" type="1" center="0 0" size="1 1" rotation="0"/><overlay text="Y" type="1" center="0 0" size="1 1")",
        R"(<wrap><overlay text="X" type="1" center="0 0" size="1 1" rotation="east"/></wrap>)",
        R"(<wrap><overlay text="X" type="1" center="0 0" size="1 1"/></wrap>)",
    };
    for (const char* doc : docs) {
        EXPECT_FALSE(run(import_country_labels, doc)) << doc;
        EXPECT_EQ(labels(), (rows_t{{"Ocean", "0"}, {"Land", "1"}})) << doc;
    }
    EXPECT_EQ(db::get_connection().transaction_depth(), 0);
}

// import_tx_overlay appends, so both starting labels stay beside the new one.
TEST_F(label_import_test, overlay_import_adds_without_deleting) {
    EXPECT_TRUE(run(import_tx_overlay,
                    R"(<wrap><overlay text="More" type="1" center="0 0" size="1 1" rotation="0"/></wrap>)"));
    EXPECT_EQ(labels(), (rows_t{{"Ocean", "0"}, {"Land", "1"}, {"More", "1"}}));
}

}  // namespace
