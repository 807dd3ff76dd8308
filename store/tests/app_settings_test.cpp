// Application settings on a real database: first-start seeding, load and save, unusable values, passwords.
#include <fstream>
#include <iterator>

#include "foundation/xml_tree.h"
#include "platform/tests/temp_tree.h"
#include "store/app_settings.h"
#include "store/color_text.h"
#include "store/credential_store.h"
#include "store/default_settings.h"
#include "store/hex_text.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/tests/store_fixture.h"

namespace {

using store_test::rows_t;

// Packs the global grid_color into the number stored in app_settings: red in the top byte and
// alpha in the low byte. For example, 0x009900FF is 10027263, which is green 0.6 and opaque.
std::uint32_t pack_color_of_grid() {
    return pack_color(grid_color);
}

class app_settings_test : public store_test::store_db_test {
  protected:
    // Secrets are switched to the memory store, and both passwords are blanked there so none
    // carries over from another test. Settings globals and links are reset so every test loads
    // from a known start.
    void SetUp() override {
        store_db_test::SetUp();
        use_memory_secrets_only(true);
        store_secret("auth_password", "");
        store_secret("proxy_password", "");
        reset_app_settings_variables();
        reset_links();
    }
    // A new run of the program on the same database file.
    void restart() {
        // Closing every connection makes the next access reopen the database file, and resetting
        // the globals leaves load_app_settings as the only source of their values.
        db::close_all_connections();
        reset_app_settings_variables();
        load_app_settings();
    }
    std::string value_of(const std::string& id) {
        auto rows = query("select value from app_settings where id='" + id + "'");
        // "missing" tells an absent row apart from a row whose value is empty.
        return rows.empty() ? "missing" : rows[0][0];
    }
    std::string database_bytes() {
        // All connections are closed before the file's raw bytes are read; the password test
        // searches those bytes for the plain and hex forms.
        db::close_all_connections();
        std::ifstream f(dir_ + "/test.db", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
};

TEST_F(app_settings_test, first_start_seeds_the_defaults_and_the_first_start_rows) {
    load_app_settings();
    // 52 rows: the 47 settings of the default document plus five more written at first start.
    EXPECT_EQ(query("select count(*) from app_settings"), (rows_t{{"52"}}));
    // Several of these differ from the document's own text (".4", "65280", "0.011" there), so they
    // check what the first start stores, not what the document says.
    const std::pair<const char*, const char*> expected[] = {
        {"city_lights", "1.0"},
        {"shadow_dark", "0.4"},
        {"grid_lat_delta", "10.0"},
        {"fcst_window_state", "1.0"},
        {"gmt_offset", "0.0"},
        {"text_size", "9.0"},
        {"camera_fl", "700.0"},
        {"grid_color", "10027263.0"},
        {"auto_rotation_delta", "0.011175272672131"},
        {"cloud_frames", "3.0"},
        {"sst_frames", "4.0"},
        {"db_version", "1.1"},
        {"cloud_wind_open", "1.0"},
        {"sst_wind_open", "1.0"},
        {"metric", "0.0"},
        {"screen_saver_quakes", "0.0"},
        {"warn_edit_cam", "1.0"},
        {"screen_saver_rotating", "1.0"},
    };
    for (const auto& [id, value] : expected)
        EXPECT_EQ(value_of(id), value) << id;
    EXPECT_GT(get_app_setting("first_launch"), 2400000.0);
    EXPECT_EQ(query("select id, left, top, right, bottom from window_loc order by id"),
              (rows_t{{"bobs_window", "410", "100", "410", "100"},
                      {"fcst_window", "410", "16", "410", "16"},
                      {"note_window", "150", "150", "150", "150"},
                      {"options_window", "5", "110", "5", "110"},
                      {"tool_window", "5", "5", "5", "5"},
                      {"wcmenu_window", "150", "20", "150", "20"}}));
    // A setting with no row loads as false.
    EXPECT_FALSE(show_nrtime);  // no row holds it
    EXPECT_TRUE(city_lights);
    EXPECT_DOUBLE_EQ(shadow_darkness, 0.4);
    EXPECT_EQ(pack_color_of_grid(), 10027263u);
    EXPECT_EQ(tool_window_state, 1);
    EXPECT_EQ(options_window_pos, point(5, 110));
    // Loading must leave no transaction open.
    EXPECT_EQ(db::get_connection().transaction_depth(), 0);
}

// With auto_loaded_settings set, the default document is skipped (city_lights has no row), yet the
// first-start rows are still written.
TEST_F(app_settings_test, auto_loaded_settings_skip_the_document_but_not_the_first_start_rows) {
    set_app_setting("auto_loaded_settings", 1);
    load_app_settings();
    EXPECT_EQ(value_of("city_lights"), "missing");
    EXPECT_EQ(value_of("cloud_wind_open"), "1.0");
    EXPECT_EQ(value_of("db_version"), "1.1");
}

TEST_F(app_settings_test, values_survive_save_and_restart) {
    load_app_settings();
    camera_fl = 123.5;
    map_style = 2;
    show_quakes = true;
    kiosk_mode = true;
    grid_color = color4f{1, 0, 0, 1};
    note_window_pos = point(-3, 77);
    last_warn_version = version("2.12.4");
    auth_username = "user é";
    EXPECT_TRUE(save_app_settings());
    restart();
    EXPECT_DOUBLE_EQ(camera_fl, 123.5);
    EXPECT_EQ(map_style, 2);
    EXPECT_TRUE(show_quakes);
    EXPECT_TRUE(kiosk_mode);
    EXPECT_EQ(pack_color_of_grid(), 0xFF0000FFu);
    EXPECT_EQ(note_window_pos, point(-3, 77));
    EXPECT_EQ(last_warn_version.to_string(), "2.12.4");
    EXPECT_EQ(auth_username, "user é");
    // The username is stored hex-encoded in app_strings, which keeps the non-ASCII character
    // intact through save and load.
    EXPECT_EQ(query("select value from app_strings where id='auth_username'"),
              (rows_t{{string_to_hex("user é")}}));
}

// The five dialog options are read at load but never written by save, while screen_saver_on is
// saved. A deleted screen_saver_storms row loads as false.
TEST_F(app_settings_test, shutdown_leaves_the_screen_saver_dialogs_options_alone) {
    load_app_settings();
    exec(
        "replace into app_settings (id, value) values ('screen_saver_rotating', 0), "
        "('screen_saver_weather', 1), ('screen_saver_clouds', 1), ('screen_saver_quakes', 0), "
        "('screen_saver_on', 0)");
    exec("delete from app_settings where id='screen_saver_storms'");
    restart();
    struct option {
        const char* key;
        // A reference, so the loop can both check and flip the global itself.
        bool& variable;
        bool loaded;
    };
    const option dialog_only[] = {
        {"screen_saver_rotating", screen_saver_rotating, false},
        {"screen_saver_weather", screen_saver_weather, true},
        {"screen_saver_clouds", screen_saver_clouds, true},
        {"screen_saver_quakes", screen_saver_quakes, false},
        {"screen_saver_storms", screen_saver_storms, false},
    };
    std::vector<std::string> stored;
    for (const auto& o : dialog_only) {
        EXPECT_EQ(o.variable, o.loaded) << o.key;
        stored.push_back(value_of(o.key));
        // If save wrote these, the flipped values would come back after the restart below instead
        // of the loaded ones.
        o.variable = !o.variable;  // changed in memory for this run only
    }
    screen_saver_on = true;
    ASSERT_TRUE(save_app_settings());
    for (std::size_t i = 0; i < std::size(dialog_only); ++i)
        EXPECT_EQ(value_of(dialog_only[i].key), stored[i]) << dialog_only[i].key;
    EXPECT_EQ(value_of("screen_saver_on"), "1.0");  // saved with the other settings
    restart();
    for (const auto& o : dialog_only)
        EXPECT_EQ(o.variable, o.loaded) << o.key;
}

TEST_F(app_settings_test, unusable_stored_values_read_as_their_defaults) {
    load_app_settings();
    struct bad_case {
        const char* id;
        const char* sql_value;
    };
    const bad_case cases[] = {{"shadow_dark", "'dark'"}, {"camera_fl", "x'00'"}, {"cloud_frames", "'three'"},
                              {"map_style", "1e12"},     {"show_stars", "''"},   {"grid_color", "-5"}};
    for (const auto& c : cases) {
        // The update covers rows the first start seeded, and the insert or ignore adds the others,
        // so every id ends up holding the bad value.
        exec(std::string("update app_settings set value=") + c.sql_value + " where id='" + c.id + "'");
        exec(std::string("insert or ignore into app_settings values('") + c.id + "', " + c.sql_value + ")");
    }
    // "2.x.1" fails version::parse (see the version test), so last_warn_version must fall back to
    // an empty version.
    exec("replace into app_strings values('last_warn_version', '2.x.1')");
    EXPECT_NO_THROW(restart());
    EXPECT_DOUBLE_EQ(shadow_darkness, 0.4);
    EXPECT_DOUBLE_EQ(camera_fl, 700.0);
    EXPECT_EQ(cloud_frames, 3);
    EXPECT_EQ(map_style, 0);
    EXPECT_TRUE(show_stars);
    EXPECT_EQ(pack_color_of_grid(), 10027263u);
    EXPECT_EQ(last_warn_version, version());
    EXPECT_DOUBLE_EQ(camera_phi, 0.0);
}

TEST_F(app_settings_test, frame_counts_below_one_become_three_and_numbers_truncate) {
    load_app_settings();
    // Values below one become three, and others truncate rather than round: 2.9 loads as 2.
    const std::pair<double, int> cases[] = {{0, 3}, {-2, 3}, {2.9, 2}, {7, 7}};
    for (const auto& [stored, loaded] : cases) {
        set_app_setting("cloud_frames", stored);
        set_app_setting("sst_frames", stored);
        load_app_settings();
        EXPECT_EQ(cloud_frames, loaded) << stored;
        EXPECT_EQ(sst_frames, loaded) << stored;
    }
}

TEST_F(app_settings_test, the_grid_colour_loads_from_its_packed_form) {
    load_app_settings();
    struct colour_case {
        double stored;
        color4f loaded;
    };
    // Each number is read as RGBA bytes: 10027263 is 0x009900FF (green 153/255 = 0.6), and 255 is
    // 0x000000FF (opaque black).
    const colour_case cases[] = {{4278190335.0, {1, 0, 0, 1}},  // 0xFF0000FF: red in the top byte
                                 {10027263.0, {0, 0.6f, 0, 1}},
                                 {255.0, {0, 0, 0, 1}}};
    for (const auto& c : cases) {
        set_app_setting("grid_color", c.stored);
        load_app_settings();
        SCOPED_TRACE(c.stored);
        EXPECT_FLOAT_EQ(grid_color.red, c.loaded.red);
        EXPECT_FLOAT_EQ(grid_color.green, c.loaded.green);
        EXPECT_FLOAT_EQ(grid_color.blue, c.loaded.blue);
        EXPECT_FLOAT_EQ(grid_color.alpha, c.loaded.alpha);
    }
}

TEST_F(app_settings_test, gmt_offset_is_the_standard_offset_whatever_the_season) {
    struct zone_case {
        const char* tz;  // the DST rules "0/0,J365/25" keep daylight saving on all year
        double hours;
    };
    // The expected hours use the POSIX TZ sign, positive west of Greenwich: "EST5" gives 5 and
    // "IST-5:30" gives -5.5.
    const zone_case cases[] = {
        {"UTC0", 0}, {"CET-1CEST,0/0,J365/25", -1}, {"EST5EDT,0/0,J365/25", 5}, {"IST-5:30", -5.5}};
    {
        // scoped_env restores TZ when the block ends; tzset after each set makes the C library
        // re-read TZ before loading.
        test_support::scoped_env env;
        for (const auto& c : cases) {
            env.set("TZ", c.tz);
            tzset();
            load_app_settings();
            EXPECT_NEAR(gmt_offset_days * 24, c.hours, 1e-9) << c.tz;
        }
    }
    tzset();  // back to the zone the environment names again
}

TEST_F(app_settings_test, missing_panel_rows_take_their_own_defaults) {
    load_app_settings();
    exec("delete from window_loc");
    // (1, 1) matches none of the defaults, so each expectation shows the panel was reset to its
    // own default.
    tool_window_pos = options_window_pos = point(1, 1);
    load_app_settings();
    EXPECT_EQ(tool_window_pos, point(5, 5));
    EXPECT_EQ(options_window_pos, point(5, 110));
    EXPECT_EQ(fcst_window_pos, point(410, 16));
}

// The password rows exist in app_strings but hold empty strings. The raw file is searched for the
// plain text and for the hex form the strings table uses.
TEST_F(app_settings_test, passwords_never_reach_the_database) {
    load_app_settings();
    auth_password = "pa55-W0rd!";
    proxy_password = "pr0xy-secret";
    EXPECT_TRUE(save_app_settings());
    EXPECT_EQ(query("select value from app_strings where id like '%password'"), (rows_t{{""}, {""}}));
    const std::string bytes = database_bytes();
    EXPECT_EQ(bytes.find("pa55-W0rd!"), std::string::npos);
    EXPECT_EQ(bytes.find(string_to_hex("pa55-W0rd!")), std::string::npos);
    EXPECT_EQ(bytes.find("pr0xy-secret"), std::string::npos);
    restart();  // same run: the memory store still holds them
    EXPECT_EQ(auth_password, "pa55-W0rd!");
    EXPECT_EQ(proxy_password, "pr0xy-secret");
}

// An older version kept the password hex-encoded in app_strings. Loading reads it from there, and
// saving empties the row and moves the password to the secret store.
TEST_F(app_settings_test, a_password_stored_by_an_older_version_is_moved_out_of_the_database) {
    load_app_settings();
    set_app_string("auth_password", string_to_hex("legacy"));
    load_app_settings();
    EXPECT_EQ(auth_password, "legacy");
    EXPECT_TRUE(save_app_settings());
    EXPECT_EQ(get_app_string("auth_password"), "");
    EXPECT_EQ(load_secret("auth_password"), "legacy");
}

TEST_F(app_settings_test, a_failed_save_writes_nothing_and_closes_its_transaction) {
    load_app_settings();
    camera_fl = 55;
    // Without window_loc the save fails partway through.
    exec("drop table window_loc");
    EXPECT_FALSE(save_app_settings());
    // camera_fl still reads the seeded 700.0, so nothing of the failed save stays.
    EXPECT_EQ(value_of("camera_fl"), "700.0");
    EXPECT_EQ(db::get_connection().transaction_depth(), 0);
}

TEST_F(app_settings_test, an_older_layout_moves_cached_images_to_the_current_prefix) {
    load_app_settings();
    const std::string old_id = former_image_prefix() + "icon.gif";
    std::istringstream data("GIF");
    file_cache_put(old_id, 2450000.5, data);
    // A db_version of 0 makes the next load treat the database as an older layout and move cached
    // images from the former prefix.
    set_app_setting("db_version", 0);
    load_app_settings();
    EXPECT_FALSE(file_cache_contains(old_id));
    std::ostringstream out;
    EXPECT_TRUE(file_cache_get(image_prefix() + "icon.gif", out));
    EXPECT_EQ(out.str(), "GIF");
}

TEST(default_settings_test, the_document_holds_the_47_settings_as_written) {
    const std::string doc = default_settings_document;
    // The document is checked as written: 1910 characters on one line, and values like ".4" and
    // "0.011" kept as text.
    EXPECT_EQ(doc.size(), 1910u);
    EXPECT_EQ(doc.find_first_of("\r\n\t"), std::string::npos);
    std::istringstream in(doc);
    auto rows = xml_parse_tree(in)->attribute_rows("settings/setting", {"id", "value"});
    ASSERT_EQ(rows.size(), 47u);
    EXPECT_EQ(rows.front(), (std::vector<std::string>{"city_lights", "1"}));
    EXPECT_EQ(rows[16], (std::vector<std::string>{"shadow_dark", ".4"}));
    EXPECT_EQ(rows[23], (std::vector<std::string>{"grid_lat_delta", "10.0"}));
    EXPECT_EQ(rows[25], (std::vector<std::string>{"grid_color", "65280"}));
    EXPECT_EQ(rows[31], (std::vector<std::string>{"auto_rotation_delta", "0.011"}));
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"screen_saver_quakes", "0"}));
}

TEST(version_test, parses_compares_and_formats) {
    struct parse_case {
        const char* text;
        int major, minor, build;
    };
    const parse_case cases[] = {
        {"2.11.0", 2, 11, 0}, {"3.1", 3, 1, 0}, {"7", 0, 0, 0}, {"1.2.3.4", 1, 2, 3}, {"", 0, 0, 0}};
    for (const auto& c : cases) {
        version v = version::parse(c.text);
        EXPECT_EQ(v.to_string(),
                  std::to_string(c.major) + "." + std::to_string(c.minor) + "." + std::to_string(c.build))
            << c.text;
    }
    for (const char* bad : {"2.x.1", "2. 1", "1..2", "99999999999.1"})
        EXPECT_THROW(version::parse(bad), std::invalid_argument) << bad;
    // Parts compare as numbers, so 9 < 10 in the minor part.
    EXPECT_TRUE(version("2.9.5") < version("2.10.0"));
    EXPECT_TRUE(version("2.10.0") < version("2.10.1"));
    EXPECT_FALSE(version("2.10.1") < version("2.10.1"));
}

TEST(hex_text_test, encodes_and_decodes_leniently) {
    // Encoding gives two uppercase digits per byte; "\x00\xff" gives "00FF".
    EXPECT_EQ(string_to_hex("ab"), "6162");
    EXPECT_EQ(string_to_hex(std::string("\x00\xff", 2)), "00FF");
    const std::pair<const char*, std::string> cases[] = {
        {"4A", "\x4A"},
        {"4a", "\x4A"},
        {"6", "\x60"},
        {"", ""},
        {"6162", "ab"},
        // A character that is no hex digit counts with its own code, its low half only as the low digit.
        {"4G", "\x47"},
        {"4z", "\x4A"},
        {"G4", "\x74"},
        {"zz", "\xAA"}};
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(string_from_hex(text), bytes) << text;
}

}  // namespace
