/*
 * Checks the sample server's data builders one piece at a time: tile and history-frame names,
 * POSIX zone footers, tar writing, the UI texts, the reading of the locations list, repeatable
 * builds, the artwork and the history pictures. Most tests read the shared data from
 * sample_test::server(), built once for sample_test::fixed_now, so their expectations hold for
 * that moment only. Others make their own input, such as an archive in memory or a locations file
 * in a temporary tree. Two helpers scan the program's sources under MIROVANTA_SOURCE_DIR, so the
 * text-key and button tests need that tree on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "foundation/codecs.h"
#include "foundation/tar.h"
#include "platform/media/image_codec.h"
#include "platform/tests/temp_tree.h"
#include "sample_server/data/encode.h"
#include "sample_server/data/geography.h"
#include "sample_server/data/history_frames.h"
#include "sample_server/data/tile_source.h"
#include "sample_server/data/ui_texts.h"
#include "sample_server/tests/sample_fixture.h"
#include "store/ui_text.h"

namespace {

using sample::parse_tile;
using sample::tile_request;

// One tile request and its expected outcome; level, row and column are only compared when served
// is true, and are left at zero otherwise.
struct name_case {
    const char* type;
    const char* id;
    bool served;
    int level;
    int row;
    int column;
};

// The refused names cover each way a name can miss: a row or column past its level's grid, a level
// outside its family's range, digits of the wrong width, a style prefix that does not match the
// type, a level that differs between type and name, a level too large for an int, a negative
// column, a wrong or extended extension, a path step, a missing column and an unknown type.
TEST(sample_tile_names, only_canonical_names_inside_the_grid_are_served) {
    const name_case cases[] = {
        {"mv_500m", "mv0_000_00.jpg", true, 0, 0, 0},
        {"mv_500m", "mv3_012_05.jpg", true, 3, 12, 5},
        {"mvt_500m", "mvt5_143_31.jpg", true, 5, 143, 31},
        {"mvtb_500m", "mvtb5_143_31.jpg", true, 5, 143, 31},
        {"mv_500m", "mv1_000_00.jpg", true, 1, 0, 0},
        {"nrt04", "nrt04_007_15.jpg", true, 4, 7, 15},
        {"landsat07", "landsat07_0003_0001.jpg", true, 7, 3, 1},
        {"landsat10", "landsat10_4607_1023.jpg", true, 10, 4607, 1023},
        {"mv_500m", "mv3_036_05.jpg", false, 0, 0, 0},   // row 36 is past the 36 rows of level 3
        {"mv_500m", "mv3_012_08.jpg", false, 0, 0, 0},   // column 8 is past the 8 columns
        {"mv_500m", "mv0_001_00.jpg", false, 0, 0, 0},   // level 0 is one picture
        {"mv_500m", "mv6_000_00.jpg", false, 0, 0, 0},   // levels 6 to 10 are the fine base imagery
        {"mv_500m", "mv3_12_5.jpg", false, 0, 0, 0},     // not the canonical digits
        {"mv_500m", "mvt3_012_05.jpg", false, 0, 0, 0},  // another style's name under this type
        {"mvt_500m", "mv3_012_05.jpg", false, 0, 0, 0},
        {"nrt04", "nrt05_007_15.jpg", false, 0, 0, 0},  // the level in the type and the name differ
        {"nrt07", "nrt07_000_00.jpg", false, 0, 0, 0},  // near-real-time imagery stops at level 6
        {"landsat05", "landsat05_0000_0000.jpg", false, 0, 0, 0},
        {"landsat10", "landsat10_4608_0000.jpg", false, 0, 0, 0},
        {"landsat10", "landsat10_0000_1024.jpg", false, 0, 0, 0},
        {"mv_500m", "mv3_012_05.png", false, 0, 0, 0},
        {"mv_500m", "../mv3_012_05.jpg", false, 0, 0, 0},
        {"mv_500m", "mv99999999999_000_00.jpg", false, 0, 0, 0},
        {"mv_500m", "mv3_012_-5.jpg", false, 0, 0, 0},
        {"mv_500m", "mv3_012_05.jpgx", false, 0, 0, 0},
        {"mv_500m", "mv3_012.jpg", false, 0, 0, 0},
        {"unknown", "mv3_012_05.jpg", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.id);
        // The fixed moment keeps the outcome the same whenever the test runs, as it does for the
        // history names parsed below.
        auto r = parse_tile(c.type, c.id, sample_test::fixed_now);
        // An ASSERT inside the loop returns from the whole test, so the first case with the wrong
        // outcome stops the cases after it from being checked.
        ASSERT_EQ(r.has_value(), c.served);
        if (!c.served) continue;
        EXPECT_EQ(r->level, c.level);
        EXPECT_EQ(r->row, c.row);
        EXPECT_EQ(r->column, c.column);
    }
}

// The frame counts and the newest names hold for fixed_now only; the history builders derive every
// name from the moment they are given.
TEST(sample_tile_names, history_lists_and_frames_are_named_by_their_lists) {
    auto clouds = sample::cloud_frames(sample_test::fixed_now);
    auto ssts = sample::sst_frames(sample_test::fixed_now);
    ASSERT_EQ(clouds.size(), 40u);
    ASSERT_EQ(ssts.size(), 53u);
    // The newest cloud frame is the last three-hour step before the moment: 12:00 UTC is .0 of the
    // Julian day, and the names carry "_" for the decimal point.
    EXPECT_EQ(clouds.back().name, "2461207_000.jpg");
    EXPECT_EQ(ssts.back().name, "sst_2026166.png");
    // The lists run oldest first, so front() is the oldest frame and back() the newest.
    EXPECT_LT(clouds.front().time, clouds.back().time);
    // parse_tile tells a frame apart from its type's list by name under the same type, and returns
    // the kind for each.
    EXPECT_EQ(parse_tile("clouds_500m", clouds.front().name, sample_test::fixed_now)->kind,
              tile_request::clouds);
    EXPECT_EQ(parse_tile("clouds_500m", sample::cloud_list_name, sample_test::fixed_now)->kind,
              tile_request::cloud_list);
    EXPECT_EQ(parse_tile("sst", sample::sst_list_name, sample_test::fixed_now)->kind, tile_request::sst_list);
    // Names are checked against their own list: a Julian-day name that is not among the frames is
    // refused, and so is a cloud frame's name asked for under the sst type.
    EXPECT_FALSE(parse_tile("clouds_500m", "2400000_000.jpg", sample_test::fixed_now));
    EXPECT_FALSE(parse_tile("sst", clouds.back().name, sample_test::fixed_now));
    // The cloud list names every frame in a cloud element whose id is the frame's name.
    std::string list = sample::cloud_list_xml(clouds);
    EXPECT_NE(list.find("<cloud id=\"" + clouds.back().name + "\"/>"), std::string::npos);
}

// Offsets come back in hours east of UTC, the reverse of the POSIX sign: "EST5EDT" gives -5, and
// "IST-5:30" gives 5.5 because the minutes become a fraction of an hour. Angle brackets quote an
// abbreviation made of signs and digits. "XX" and "EST" carry no offset, so both fail.
TEST(sample_posix_zones, rules_are_read_from_zone_footers) {
    struct zone_case {
        const char* text;
        bool ok;
        const char* abbreviation;
        double offset;
        bool has_rule;
        sample::dst_rule rule;
    };
    const zone_case cases[] = {
        {"EST5EDT,M3.2.0,M11.1.0", true, "EST", -5, true, {"EST", "EDT", 2, 0, 3, 1, 0, 11}},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", true, "AEST", 10, true, {"AEST", "AEDT", 1, 0, 10, 1, 0, 4}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", true, "CET", 1, true, {"CET", "CEST", -1, 0, 3, -1, 0, 10}},
        {"IST-5:30", true, "IST", 5.5, false, {}},
        {"<+0330>-3:30", true, "+0330", 3.5, false, {}},
        {"<-03>3", true, "-03", -3, false, {}},
        {"XX", false, "", 0, false, {}},
        {"EST", false, "", 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string abbreviation;
        double offset = 0;
        sample::dst_rule rule;
        bool has_rule = false;
        // An ASSERT here ends the test at the first case that parses when it should fail or the
        // reverse.
        ASSERT_EQ(sample::parse_posix_zone(c.text, abbreviation, offset, rule, has_rule), c.ok);
        // After a failed parse the outputs are not compared, so a failing parse may leave them as
        // it likes.
        if (!c.ok) continue;
        EXPECT_EQ(abbreviation, c.abbreviation);
        EXPECT_DOUBLE_EQ(offset, c.offset);
        ASSERT_EQ(has_rule, c.has_rule);
        // The rule is only compared when the footer has one; a fixed offset such as "IST-5:30"
        // leaves has_rule false.
        if (has_rule) {
            EXPECT_EQ(rule, c.rule);
        }
    }
}

// Each entry is a name, a body and a modification time; the empty entry "e" checks that a
// zero-length body still gets a header.
TEST(sample_tar, archives_read_back_entry_by_entry) {
    std::string big(1500, 'x');
    std::string archive =
        sample::write_tar({{"links.xml", "<a/>", 1700000000}, {"mv0_000_00.jpg", big, 42}, {"e", "", 7}});
    // A tar archive is made of 512-byte blocks, headers and padded bodies alike, so its length is
    // always a multiple of 512.
    ASSERT_EQ(archive.size() % 512, 0u);
    std::istringstream in(archive);
    tar_header header;
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> seen;
    while (header.read(in)) {
        seen.emplace_back(header.name(), header.size(), header.modification_time());
        EXPECT_EQ(header.type(), tar_header::regular_file);
        // The body starts at header.offset() and is padded to a whole block: the 1500-byte entry
        // takes (1500 + 511) / 512 * 512 = 1536 bytes, and the empty entry takes none, so the next
        // header follows at once.
        in.seekg(header.offset() + (header.size() + 511) / 512 * 512);
    }
    // The loop stops at the end of the archive; an empty error() shows that it stopped there and
    // not at a header it could not read.
    EXPECT_TRUE(header.error().empty()) << header.error();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_tuple(std::string("links.xml"), std::int64_t{4}, std::int64_t{1700000000}));
    EXPECT_EQ(seen[1], std::make_tuple(std::string("mv0_000_00.jpg"), std::int64_t{1500}, std::int64_t{42}));
    EXPECT_EQ(seen[2], std::make_tuple(std::string("e"), std::int64_t{0}, std::int64_t{7}));
    // write_tar throws invalid_argument for a name of 100 characters and for an empty name, before
    // any archive is returned.
    EXPECT_THROW(sample::write_tar({{std::string(100, 'n'), "x", 0}}), std::invalid_argument);
    EXPECT_THROW(sample::write_tar({{"", "x", 0}}), std::invalid_argument);
}

// The first language is the reference: every other language must have exactly its keys.
TEST(sample_ui_texts, every_language_has_every_key_with_a_text) {
    auto languages = sample::ui_languages();
    ASSERT_EQ(languages.size(), 2u);
    std::set<std::string> english_keys;
    for (const auto& [key, value] : languages[0].texts)
        english_keys.insert(key);
    // The client counts a language with fewer than 220 texts as not installed.
    EXPECT_GE(english_keys.size(), 220u);
    // The set drops repeated keys, so a smaller set than the list means some key is listed twice.
    EXPECT_EQ(english_keys.size(), languages[0].texts.size()) << "a key is listed twice";
    for (const auto& language : languages) {
        SCOPED_TRACE(language.code);
        std::set<std::string> keys;
        for (const auto& [key, value] : language.texts) {
            keys.insert(key);
            // An empty text fails as a missing one does, even when its key is present.
            EXPECT_FALSE(value.empty()) << key;
        }
        EXPECT_EQ(keys, english_keys);
    }
    // Spot checks of keys from several groups, including names with a digit and with two colons.
    for (const char* key :
         {"storm:0", "storm:5", "unit:celsius", "tool:zoomout", "menu:sst:1yr", "hints:hint01"})
        EXPECT_TRUE(english_keys.contains(key)) << key;
}

// The program holds its texts in Windows-1252 and cuts a text at its first character outside it, so a served
// text with such a character reaches the screen shortened, or empty when the character comes first.
TEST(sample_ui_texts, every_text_survives_the_programs_code_page_whole) {
    // Converting to Windows-1252 and back to UTF-8 must give the text unchanged; comparing the
    // whole string catches a text that was cut or had a character replaced.
    for (const auto& language : sample::ui_languages()) {
        SCOPED_TRACE(language.code);
        for (const auto& [key, value] : language.texts) {
            const std::string shown = utf8_to_cp1252(value);
            code_point_sequence code_points;
            cp1252_decode(byte_sequence(shown.begin(), shown.end()), code_points);
            byte_sequence back;
            utf8_encode(code_points, back);
            EXPECT_EQ(std::string(back.begin(), back.end()), value) << key;
        }
    }
}

// The notices say what is true when they come. The one shown before a listed city or webcam is edited and
// before it is deleted speaks of the server's next update, not of overwriting (which reads as "keep my edit"
// before a delete); the one that refuses an eleventh webcam window names the limit.
TEST(sample_ui_texts, notices_say_what_is_true_when_they_come) {
    using words = std::map<std::string, std::vector<std::string>>;
    // The refused fragments leave out the first letter, so "verwrite" matches both "Overwrite" and
    // "overwrite", and "berschreib" matches the German word in either case without its umlaut.
    const struct {
        const char* key;
        words wanted, refused;
    } notices[] = {
        {"notify:warn_overwrite",
         {{"eng", {"server", "update", "back"}}, {"deu", {"Server", "Aktualisierung"}}},
         {{"eng", {"verwrite"}}, {"deu", {"berschreib"}}}},
        {"notify:max_wind",
         {{"eng", {"10", "webcam", "window"}}, {"deu", {"10", "Webcam", "Fenster"}}},
         {{"eng", {"Maximum wind"}}, {"deu", {"Windgeschwindigkeit"}}}},
    };
    for (const auto& notice : notices)
        for (const auto& language : sample::ui_languages()) {
            SCOPED_TRACE(std::string(notice.key) + " in " + language.code);
            std::string text;
            // The text stays empty when the language lacks the key, which makes every wanted word
            // fail for it.
            for (const auto& [key, value] : language.texts)
                if (key == notice.key) text = value;
            // at() throws for a language the table does not list, so a third served language needs
            // its own words here.
            for (const std::string& word : notice.wanted.at(language.code))
                EXPECT_NE(text.find(word), std::string::npos) << text;
            for (const std::string& word : notice.refused.at(language.code))
                EXPECT_EQ(text.find(word), std::string::npos) << text;
        }
}

// Every literal of a text key's shape ("group:name", "menu:cloud:1.5day") in the program's own sources, tests
// left out.
std::set<std::string> program_text_keys() {
    // The macro names the root of the program's source tree; the scan reads only the folders
    // listed below and skips anything under a tests folder.
    const std::filesystem::path root = MIROVANTA_SOURCE_DIR;
    // A key is a lower-case group followed by one or more colon parts, each ending in a letter,
    // digit or underscore: "menu:cloud:1.5day" matches, but "group:" does not, nor does a URL,
    // since a slash follows its colon.
    const std::regex key("\"([a-z_]+(:[a-z0-9_.]*[a-z0-9_])+)\"");
    std::set<std::string> keys;
    for (const char* folder : {"foundation", "store", "imaging", "engine", "pyramid", "layers", "mv2_win",
                               "platform", "xscreensaver"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const auto& path = entry.path();
            const std::string relative = path.lexically_relative(root).string();
            if (!entry.is_regular_file() || relative.find("/tests/") != std::string::npos) continue;
            if (path.extension() != ".cpp" && path.extension() != ".h") continue;
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            // Every match in every file goes into the set, so a key named in several places counts
            // once.
            for (std::sregex_iterator it(source.begin(), source.end(), key), end; it != end; ++it)
                keys.insert((*it)[1]);
        }
    return keys;
}

TEST(sample_ui_texts, every_key_the_program_names_has_a_text) {
    const std::set<std::string> wanted = program_text_keys();
    // The floor keeps a scan that finds almost nothing from letting every language pass with
    // nothing to check.
    EXPECT_GE(wanted.size(), 200u) << "the sources were not found";
    for (const auto& language : sample::ui_languages()) {
        SCOPED_TRACE(language.code);
        std::set<std::string> served;
        for (const auto& [key, value] : language.texts)
            if (!value.empty()) served.insert(key);
        for (const auto& key : wanted)
            EXPECT_TRUE(served.contains(key)) << key;
    }
}

// The text a program's source gives in its own words for each button key ("button:update" -> "Update"), from
// its calls that name a key with the words to show without the texts.
std::map<std::string, std::string> program_button_words() {
    const std::filesystem::path root = MIROVANTA_SOURCE_DIR;
    // Matches only calls with a button key and a literal fallback text, with any number of spaces
    // after the comma; the second group is the text the dialog shows without the served texts.
    const std::regex call("ui_wx_or\\(\"(button:[a-z_]+)\", *\"([^\"]*)\"\\)");
    std::map<std::string, std::string> words;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "mv2_win")) {
        const std::string relative = entry.path().lexically_relative(root).string();
        if (!entry.is_regular_file() || relative.find("/tests/") != std::string::npos) continue;
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it)
            words[(*it)[1]] = (*it)[2];
    }
    return words;
}

// A button's text says what pressing it does: the served English text of every button the dialogs name is
// the verb they show without the texts, and the German one the verb of the same action.
TEST(sample_ui_texts, buttons_read_as_the_verbs_of_their_actions) {
    // German words are only given for these three keys; the other buttons are checked in English
    // only.
    const std::map<std::string, std::string> german{
        {"button:add", "Hinzufügen"}, {"button:cancel", "Abbrechen"}, {"button:update", "Aktualisieren"}};
    const std::map<std::string, std::string> words = program_button_words();
    // Fewer buttons than German cases means the scan missed the dialogs' sources.
    EXPECT_GE(words.size(), german.size()) << "the dialogs' buttons were not found in the sources";
    const auto languages = sample::ui_languages();
    // Which language is English and which German is taken from their order, so that order is
    // checked first.
    ASSERT_EQ(languages[0].code, "eng");
    ASSERT_EQ(languages[1].code, "deu");
    const std::map<std::string, std::string> english_served(languages[0].texts.begin(),
                                                            languages[0].texts.end());
    const std::map<std::string, std::string> german_served(languages[1].texts.begin(),
                                                           languages[1].texts.end());
    for (const auto& [key, word] : words) {
        SCOPED_TRACE(key);
        // at() throws if the English texts lack a button the dialogs name, which fails the test as
        // a missing key would.
        EXPECT_EQ(english_served.at(key), word);
        if (german.contains(key)) {
            EXPECT_EQ(german_served.at(key), german.at(key));
        }
    }
    EXPECT_TRUE(words.contains("button:update"));
}

// The state's first code is taken from its "|" list and loses the country code in front of it when
// one of the country's codes starts it: "SV01|JN02" in "SV|JN" gives "01". "US06" in "PS|US70"
// keeps its "US", since neither country code starts it, and "UK" in "UK" stays whole instead of
// going empty. An empty first code, as in "|UKT6", gives an empty code.
TEST(sample_geography, a_state_takes_the_first_of_its_codes_without_the_country_code) {
    struct code_case {
        const char* state;
        const char* country;
        const char* code;
    };
    for (const code_case& c : {
             code_case{"UKT5|UKT6|UKT7", "UK", "T5"},
             code_case{"US06", "US", "06"},
             code_case{"US06", "PS|US70", "US06"},
             code_case{"SV01|JN02", "SV|JN", "01"},
             code_case{"AB", "UK", "AB"},
             code_case{"UK", "UK", "UK"},
             code_case{"", "UK", ""},
             code_case{"|UKT6", "UK", ""},
         }) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(sample::state_code_from_fips(c.state, c.country), c.code);
    }
}

// A small locations list read with the system's own zone and border files: a city carries its state's
// name, which the program writes after the city's; every state code is unique in its country.
TEST(sample_geography, cities_carry_their_states_name_and_states_of_one_country_never_share_a_code) {
    const test_support::temp_tree tree;
    sample::geography_sources sources;
    sources.locations = tree.path("Locations.xml");
    {
        std::ofstream out(sources.locations);
        auto city = [](const char* name) {
            return std::string("<city><name>") + name + "</name><coordinates>51.5 -0.1</coordinates></city>";
        };
        // The list sets up the awkward cases: Wales starts with UKT5, which Scotland already gives
        // as "T5"; a second Wales has no code; one state has a code but no name; Nowhere has
        // neither code nor city list of its own beyond one city; and Douglas sits under the
        // country with no state.
        out << "<gweather format=\"1.0\"><region><name>Europe</name>"
               "<country><name>United Kingdom</name><iso-code>GB</iso-code><fips-code>UK</fips-code>"
               "<state><name>Scotland</name><fips-code>UKT5|UKT6|UKT7</fips-code>"
            << city("Aberdeen") << city("Dundee")
            << "</state><state><name>Wales</name><fips-code>UKT5|UKX1</fips-code>" << city("Cardiff")
            << "</state><state><name>Wales</name>" << city("Second Wales")
            << "</state><state><fips-code>UKX4</fips-code>" << city("Unnamed")
            << "</state><state><name>Nowhere</name>" << city("Nothing") << "</state>" << city("Douglas")
            << "</country></region></gweather>";
    }
    const sample::geography g = sample::read_geography(sources);
    std::map<std::string, std::string> state_of;
    for (const auto& c : g.cities)
        state_of[c.name] = c.state;
    // Seven cities were written, and each one must come back once.
    ASSERT_EQ(state_of.size(), 7u);
    EXPECT_EQ(state_of["Aberdeen"], "Scotland");
    EXPECT_EQ(state_of["Dundee"], "Scotland");
    EXPECT_EQ(state_of["Cardiff"], "Wales");
    EXPECT_EQ(state_of["Nothing"], "Nowhere");
    // The nameless state takes its code, with the country code removed, as its name.
    EXPECT_EQ(state_of["Unnamed"], "X4") << "a state the list names not keeps its code";
    // A city outside any state gets "--" as its state.
    EXPECT_EQ(state_of["Douglas"], "--");
    std::set<std::string> codes;
    for (const auto& s : g.states) {
        SCOPED_TRACE(s.title);
        EXPECT_EQ(s.country, "GB");
        EXPECT_EQ(s.code.find('|'), std::string::npos);
        EXPECT_TRUE(codes.insert(s.code).second) << "two states share " << s.code;
    }
    // Five states were written, and each must end with a code of its own, whatever code the
    // clashing ones take.
    EXPECT_EQ(codes.size(), 5u);
    EXPECT_EQ(state_of["Second Wales"].front(), 'S') << "the name Wales took is numbered instead";
}

// A second build for the same moment must give the same stored resources in the same order, and
// the same pictures made on request.
TEST(sample_data_build, the_same_moment_gives_the_same_data) {
    auto& shared = sample_test::server();
    sample::sample_options options;
    options.base_url = shared.http->base_url();
    options.now = sample_test::fixed_now;
    sample::sample_data again(options);
    const auto& a = shared.data->stored();
    const auto& b = again.stored();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].type + " " + a[i].id);
        EXPECT_EQ(a[i].type, b[i].type);
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].modified, b[i].modified);
        // EXPECT_TRUE on the comparison keeps a failure from printing both bodies in full, as
        // EXPECT_EQ would.
        EXPECT_TRUE(a[i].body == b[i].body);
    }
    for (const auto& [type, id] :
         {std::pair{"mv_500m", "mv4_050_03.jpg"}, std::pair{"landsat09", "landsat09_1000_0200.jpg"}}) {
        auto first = shared.data->make(type, id), second = again.make(type, id);
        ASSERT_TRUE(first && second) << id;
        EXPECT_TRUE(first->body == second->body) << id;
    }
    // A later moment moves the feeds but keeps the imagery.
    options.now += 86400;
    sample::sample_data next_day(options);
    ASSERT_TRUE(next_day.make("mv_500m", "mv4_050_03.jpg"));
    EXPECT_TRUE(next_day.make("mv_500m", "mv4_050_03.jpg")->body ==
                shared.data->make("mv_500m", "mv4_050_03.jpg")->body);
    EXPECT_NE(next_day.documents().at("usgs_m25.xml"), shared.data->documents().at("usgs_m25.xml"));
}

// Walks a frame archive and decodes every frame, returning the sizes in order.
std::vector<std::pair<int, int>> frame_sizes(const std::string& archive) {
    // Returns an empty list as soon as a frame does not decode as PNG, so a caller's count check
    // fails for any bad frame.
    std::vector<std::pair<int, int>> sizes;
    std::istringstream in(archive);
    tar_header header;
    while (header.read(in)) {
        // Reads exactly the entry's bytes, then seeks past the padding to the next 512-byte
        // header.
        std::string data(static_cast<std::size_t>(header.size()), '\0');
        in.read(data.data(), header.size());
        in.seekg(header.offset() + (header.size() + 511) / 512 * 512);
        media::image_info info;
        if (!media::describe_image(media::image_format::png,
                                   reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), info))
            return {};
        sizes.emplace_back(info.width, info.height);
    }
    return sizes;
}

// Each case names a link, the number of frames its archive must hold and the size of its first
// frame.
TEST(sample_artwork, every_picture_the_layers_name_is_drawn_with_its_frames) {
    auto& data = *sample_test::server().data;
    struct art_case {
        const char* link;
        std::size_t frames;
        int width;
        int height;
    };
    const art_case cases[] = {
        {"quake_icons", 36, 24, 24},
        {"nstorm_icon", 1, 32, 32},
        {"nstorm_icon_south", 1, 32, 32},
        {"volcano_active", 1, 16, 16},
        {"volcano_dormant", 1, 16, 16},
        {"wildfire_icon", 1, 16, 16},
        {"iceberg_icon", 1, 16, 16},
        {"buoy_icon", 1, 16, 16},
        {"webcam_icon", 1, 16, 16},
        {"waypoint_icon", 1, 16, 16},
        {"wind_titlebar", 6, 8, 14},
        {"wind_tbar_btn", 2, 10, 10},
        {"tool_titlebar25_icn", 2, 13, 96},
        {"tool_wind25_icn", 1, 96, 96},
        {"checkbox_icn", 4, 13, 13},
        {"progress_bar", 2, 120, 10},
        {"fcst_titlebar2", 2, 13, 140},
        {"fcst_wind2", 1, 340, 140},
        {"buoy_titlebar", 2, 13, 110},
        {"buoy_wind", 1, 250, 110},
        {"defltview_icn", 2, 22, 22},
        {"settings_icn", 2, 22, 22},
        {"quake_icn", 4, 22, 22},
        {"zoomin_icn", 4, 22, 22},
        {"buoy_icn", 4, 22, 22},
        {"nrtime_icn", 4, 22, 22},
    };
    std::map<std::string, const sample::named_resource*> images;
    // Pictures are stored with an empty type and found by their id, which is the name the links
    // give.
    for (const auto& r : data.stored())
        if (r.type.empty()) images[r.id] = &r;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_TRUE(data.links().contains(c.link));
        const std::string& name = data.links().at(c.link);
        ASSERT_TRUE(images.contains(name)) << name;
        auto sizes = frame_sizes(images[name]->body);
        ASSERT_EQ(sizes.size(), c.frames);
        // Only the first frame's size is compared; the count check covers the rest.
        EXPECT_EQ(sizes.front(), std::make_pair(c.width, c.height));
    }
    for (const char* legend : {"quake_legend", "cloud_legend", "sst_legend", "sst_legend_eng"}) {
        const auto& body = images.at(data.links().at(legend))->body;
        media::image_info info;
        EXPECT_TRUE(media::describe_image(
            media::image_format::png, reinterpret_cast<const std::uint8_t*>(body.data()), body.size(), info))
            << legend;
        // The earthquake legend fills the panel's 80 x 90 box beside its title strip, no more.
        if (legend == std::string("quake_legend")) {
            EXPECT_EQ(info.width, 80);
            EXPECT_EQ(info.height, 90);
        }
    }
    // Weather icons for every icon number, and a flag for every country, under their patterns.
    for (int n = 1; n <= 35; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, data.links().at("weather_icon_fmt").c_str(), n);
        EXPECT_EQ(frame_sizes(images.at(name)->body).size(), 1u) << name;
    }
    for (const auto& country : data.places().countries) {
        char name[64];
        std::snprintf(name, sizeof name, data.links().at("flag_icon_fmt").c_str(), country.id.c_str());
        EXPECT_TRUE(images.contains(name)) << name;
    }
    EXPECT_TRUE(images.contains("buoys/no_image.jpg"));
    EXPECT_TRUE(images.contains("mv_watermark.png"));
    // A webcam view is served as made at the minute its caption names, which is the data's moment; the other
    // pictures keep the time of the Earth picture they come from.
    int webcams = 0;
    // A webcam view's time is the moment rounded down to whole minutes: a moment 125 seconds past
    // a minute start gives the time 5 seconds earlier, at 120.
    for (const auto& [name, r] : images) {
        if (name.rfind("webcams/", 0) != 0) continue;
        ++webcams;
        EXPECT_EQ(r->modified, sample_test::fixed_now - sample_test::fixed_now % 60) << name;
    }
    EXPECT_GT(webcams, 0);
}

}  // namespace

namespace {

// Both cloud pictures are made at 540 by 270; a pixel over 128 counts as cloud, and a difference
// over 32 as a change between the oldest and newest frames.
TEST(sample_history, frames_change_with_time_and_mask_the_land) {
    auto& data = *sample_test::server().data;
    const auto& clouds = data.tiles().clouds();
    auto first = sample::cloud_picture(clouds.front().time, 540, 270);
    auto last = sample::cloud_picture(clouds.back().time, 540, 270);
    ASSERT_TRUE(first && last);
    long cloudy = 0, changed = 0, total = 540L * 270;
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 540; ++x) {
            cloudy += last->row(y)[x] > 128;
            changed += std::abs(last->row(y)[x] - first->row(y)[x]) > 32;
        }
    // Partly cloudy skies that move over five days.
    EXPECT_GT(cloudy, total / 10);
    EXPECT_LT(cloudy, total * 7 / 10);
    EXPECT_GT(changed, total / 5);

    // The sea-temperature picture is drawn over the Earth picture read from this system path, so
    // the test needs that file installed.
    sample::earth_imagery earth("/usr/share/xplanet/images/earth.jpg");
    auto sst = sample::sst_picture(earth, data.tiles().ssts().back().time, 360, 180);
    ASSERT_TRUE(sst);
    auto at = [&](double lon, double lat) {
        // The picture covers the globe at one pixel per degree, three bytes each: latitude 22 and
        // longitude 15 fall at row 90 - 22 = 68 and column 15 + 180 = 195. A sum of zero means a
        // black, masked pixel.
        const std::uint8_t* p = sst->row(static_cast<int>(90 - lat)) + 3 * static_cast<int>(lon + 180);
        return p[0] + p[1] + p[2];
    };
    EXPECT_EQ(at(15, 22), 0) << "the Sahara has no sea temperature";
    EXPECT_EQ(at(-60, -5), 0) << "nor has the Amazon";
    EXPECT_GT(at(-150, 0), 0) << "the equatorial Pacific has one";
    EXPECT_GT(at(-30, 35), 0) << "so has the North Atlantic";
    // The same temperature function is read at a warm equatorial point and a cold southern one for
    // the newest frame's time.
    float warm = sample::sea_temperature(-150, 0, data.tiles().ssts().back().time);
    float cold = sample::sea_temperature(-30, -60, data.tiles().ssts().back().time);
    EXPECT_GT(warm, 20.0f);
    EXPECT_LT(cold, 8.0f);
}

}  // namespace
