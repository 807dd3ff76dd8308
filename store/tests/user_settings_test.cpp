// Export and import of the user's own data on a real database.
#include "store/user_settings.h"

#include <fstream>

#include "foundation/xml_tree.h"
#include "platform/tests/temp_tree.h"
#include "store/app_settings.h"
#include "store/credential_store.h"
#include "store/schema.h"
#include "store/tests/store_fixture.h"
#include "store/xml_document.h"
#include "test_support/damaged_database.h"
#include "test_support/temp_database.h"
#include "test_support/user_database.h"

namespace {

using store_test::rows_t;

// Exercises the export and import of the user's own rows (webcams, cities, display ranges and
// favourite views) on a real database. The fixture seeds one user webcam and city (w1, x1) beside
// server rows (s1, c1), plus display ranges and one view. It keeps secrets in memory and resets
// the app-settings variables; user_rows gathers the five user tables for before-and-after
// comparison. The tests cover escaping, encodings and number forms, clamping of stored views, the
// refusal of broken, foreign, deep or oversized files with their settings_import_failure codes,
// checks of places, reload hooks, a full disk, and rows read out of a damaged database. Besides
// the one-call import_user_settings, the steps read_user_settings, check_user_settings_places and
// apply_user_settings are called on their own; each failure writes a stderr line beginning "user
// settings import: ".
class user_settings_test : public store_test::store_db_test {
  protected:
    void SetUp() override {
        store_db_test::SetUp();
        use_memory_secrets_only(true);
        reset_app_settings_variables();
        // The title holds an ampersand and double quotes, and the city name below holds angle
        // brackets, so the export must escape them.
        exec(
            "insert into webcams values('w1', 'x1', 'Caf\xC3\xA9 & \"Bar\"', 'http://cam/i.jpg', "
            "'https://cam/', 2, 60)");
        // s1 and c1 are server rows: the export leaves them out and an import keeps them.
        exec("insert into webcams values('s1', 'c1', 'Server cam', 'http://s/i.jpg', '', 1, 5)");
        exec("insert into webcam_settings values('c1', 4)");
        exec("insert into cities values('x1', 'Z\xC3\xBCrich <Alt>', 'ZH', 'CH', 47.37, 8.54, 3)");
        exec("insert into cities values('c1', 'Server city', '', 'US', 1, 2, 4)");
        exec("insert into city_settings values('c1', 7), ('x1', 2)");
        exec("insert into favorites values('Home \xE2\x80\x93 view', 0.5, 1.25, 700, 0.011)");
    }
    std::string exported() {
        std::ostringstream out;
        // Any test that exports also checks that the export succeeded.
        EXPECT_TRUE(export_user_settings(db::get_connection(), out));
        return out.str();
    }
    bool import(const std::string& text) {
        std::istringstream in(text);
        return import_user_settings(db::get_connection(), in);
    }
    // Concatenates the rows of the five tables in a fixed order; webcams include the server row,
    // so a change to it would show too.
    rows_t user_rows() {
        rows_t rows =
            query("select wcode, ccode, title, ilink, plink, drange, freq from webcams order by wcode");
        for (const char* sql :
             {"select * from webcam_settings order by ccode", "select * from cities order by ccode",
              "select * from city_settings order by ccode", "select * from favorites order by name"}) {
            auto more = query(sql);
            rows.insert(rows.end(), more.begin(), more.end());
        }
        return rows;
    }
};

TEST_F(user_settings_test, export_declares_utf8_and_escapes_every_value) {
    const std::string text = exported();
    // rfind at position 0 checks that the text begins with the declaration followed directly by
    // the root element.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user_settings>\n", 0), 0u);
    EXPECT_NE(text.find("title=\"Caf\xC3\xA9 &amp; &quot;Bar&quot;\""), std::string::npos);
    EXPECT_NE(text.find("name=\"Z\xC3\xBCrich &lt;Alt&gt;\""), std::string::npos);
    EXPECT_NE(text.find("<webcam_setting ccode=\"c1\" disp_range=\"4\"/>"), std::string::npos);
    EXPECT_EQ(text.find("Server cam"), std::string::npos);
    EXPECT_EQ(text.find("Server city"), std::string::npos);
    // 17 is the length of "</user_settings>\n", so the document ends with the closing root tag and
    // one newline.
    EXPECT_EQ(text.substr(text.size() - 17), "</user_settings>\n");
}

TEST_F(user_settings_test, export_then_import_restores_the_users_data_with_names_intact) {
    const rows_t before = user_rows();
    const std::string text = exported();
    // Removes the user's rows and overwrites a range, so only the import can bring back the exact
    // earlier rows.
    exec(
        "delete from webcams where wcode='w1'; delete from cities where ccode='x1'; delete from favorites;"
        "update city_settings set disp_range=1; delete from webcam_settings");
    EXPECT_TRUE(import(text));
    EXPECT_EQ(user_rows(), before);
}

TEST_F(user_settings_test, an_empty_database_exports_three_lines) {
    exec(
        "delete from webcams; delete from webcam_settings; delete from cities; delete from city_settings;"
        "delete from favorites");
    EXPECT_EQ(exported(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user_settings>\n</user_settings>\n");
}

// A number may be written with blanks, a sign or an exponent, a position or a view may lie on the edge of
// its range, and the numbers other than a position may be left out: all of it is stored as numbers.
TEST_F(user_settings_test, numbers_in_any_form_a_number_takes_are_imported_as_numbers) {
    // Shows leading and trailing blanks, a plus sign, an exponent, a trailing point and a tab
    // before the value. An empty disp_range on a webcam is accepted because only the position is
    // required there.
    ASSERT_TRUE(
        import("<user_settings>\n"
               "<city ccode=\"x7\" country=\"FR\" latitude=\" +90 \" longitude=\"-1.8e2\" name=\"Edge\"/>\n"
               "<city_setting ccode=\"x7\" disp_range=\"5.\"/>\n"
               "<webcam wcode=\"w7\" ccode=\"x7\" title=\"Cam\" disp_range=\"\"/>\n"
               "<favorite name=\"Low\" phi=\"-.5\" theta=\"1E-3\" focalLen=\"\t700\"/>\n"
               "<favorite name=\"Lowest\" phi=\"-1.5707963267948966\" theta=\"0\" focalLen=\"0.6\"/>\n"
               "<favorite name=\"Highest\" phi=\"1.5707\" theta=\"0\" focalLen=\"1.6e3\"/>\n"
               "</user_settings>\n"));
    // " +90 " lies exactly on the latitude bound and "-1.8e2" is -180, the longitude bound; both
    // are stored as reals.
    EXPECT_EQ(query("select latitude, typeof(latitude), longitude, typeof(longitude) from cities "
                    "where ccode='x7'"),
              (rows_t{{"90.0", "real", "-180.0", "real"}}));
    // "5." is stored in the integer column as 5.
    EXPECT_EQ(query("select disp_range, typeof(disp_range) from city_settings where ccode='x7'"),
              (rows_t{{"5", "integer"}}));
    // The lowest tilt reads back as "-1.5707963267949", since the database prints 15 significant
    // digits; "1.6e3" becomes 1600.0, the highest altitude accepted.
    EXPECT_EQ(query("select name, phi, theta, focalLen, typeof(focalLen) from favorites order by focalLen"),
              (rows_t{{"Lowest", "-1.5707963267949", "0.0", "0.6", "real"},
                      {"Low", "-0.5", "0.001", "700.0", "real"},
                      {"Highest", "1.5707", "0.0", "1600.0", "real"}}));
}

// Views stored before the import checked their camera, and one at the edge of its tilt that the database
// writes back just past it (15 digits), go out at the nearest bound: the program's own file always imports,
// and each view still shows what it did, since the camera takes no more than that bound.
TEST_F(user_settings_test, stored_views_out_of_range_go_out_at_their_bounds_and_import_again) {
    // Tilts of pi/2 written at full precision, -2 and 99999, and altitudes of 0, 5000 and -5, are
    // all outside what the camera takes.
    exec(
        "delete from favorites; insert into favorites values('Edge', 1.5707963267948966, 1, 1600, 0), "
        "('Ground', -2, 1.5, 0, 0), ('Space', 99999, 2, 5000, 0.01), ('Under', 0.5, 3, -5, 0)");
    // Tilts come out at ±1.5707963267949 and altitudes at 0.6 or 1600, the bounds the import
    // accepts; the other values are kept.
    const rows_t in_range = {{"Edge", "1.5707963267949", "1.0", "1600.0", "0.0"},
                             {"Ground", "-1.5707963267949", "1.5", "0.6", "0.0"},
                             {"Space", "1.5707963267949", "2.0", "1600.0", "0.01"},
                             {"Under", "0.5", "3.0", "0.6", "0.0"}};
    // Both the export and the document read_user_rows builds for a new database must clamp the
    // same way and import again.
    const std::pair<const char*, std::string> files[] = {
        {"the export", exported()},
        {"the rows read for a new database", read_user_rows(db::get_connection()).document}};
    for (const auto& [what, file] : files) {
        SCOPED_TRACE(what);
        exec("delete from favorites");
        EXPECT_TRUE(import(file));
        EXPECT_EQ(query("select name, phi, theta, focalLen, rotation from favorites order by name"),
                  in_range);
    }
}

// A display range without its place or its range, which an earlier import could store, says nothing: the
// export leaves it out, so the file imports again with the ranges that do say something.
TEST_F(user_settings_test, display_ranges_without_their_place_or_range_stay_out_of_the_export) {
    // Seeds ranges with no range, an empty place or a blank place, beside one valid row in each
    // table.
    exec(
        "delete from city_settings; insert into city_settings values ('C1', null), ('', 30), ('C2', 40); "
        "delete from webcam_settings; insert into webcam_settings values (' ', 3), ('c9', null), ('c8', 5)");
    const std::string file = exported();
    EXPECT_EQ(file.find("disp_range=\"\""), std::string::npos) << file;
    EXPECT_EQ(file.find("ccode=\"\""), std::string::npos) << file;
    EXPECT_TRUE(import(file));
    EXPECT_EQ(query("select ccode, disp_range from city_settings"), (rows_t{{"C2", "40"}}));
    // The filter sets aside the webcam rows the export left out, which the import does not remove,
    // since it does not replace webcam_settings as a whole.
    EXPECT_EQ(
        query("select ccode, drange from webcam_settings where drange is not null and trim(ccode) <> '' "
              "order by ccode"),
        (rows_t{{"c8", "5"}}));
}

// The Latin-1 byte in the name is stored as UTF-8, a missing zoneid is stored as "", and the older
// element name webcam_settings adds c9 beside the existing c1.
TEST_F(user_settings_test, reads_latin1_files_and_the_older_webcam_settings_name) {
    EXPECT_TRUE(
        import("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<user_settings>\n"
               "<city ccode=\"x7\" country=\"FR\" latitude=\"1\" longitude=\"2\" name=\"Orl\xE9"
               "ans\" state=\"\"/>\n"
               "<webcam_settings ccode=\"c9\" disp_range=\"3\"/>\n</user_settings>\n"));
    EXPECT_EQ(query("select ccode, name, zoneid from cities where ccode like 'x%'"), (rows_t{{"x7",
                                                                                              "Orl\xC3\xA9"
                                                                                              "ans",
                                                                                              ""}}));
    EXPECT_EQ(query("select * from webcam_settings order by ccode"), (rows_t{{"c1", "4"}, {"c9", "3"}}));
}

TEST_F(user_settings_test, a_bad_file_changes_nothing) {
    const rows_t before = user_rows();
    // Covers a cut-off file, a duplicate view name, and rows carrying codes the database holds as
    // server rows.
    const char* files[] = {
        // truncated
        "<user_settings><favorite name=\"A\" phi=\"1\"/><favorite name=\"B\"",
        // two favourites of one name
        "<user_settings><favorite name=\"A\" phi=\"0\" theta=\"0\" focalLen=\"700\" "
        "rotation=\"0\"/><favorite name=\"A\" phi=\"0\" theta=\"0\" focalLen=\"700\" "
        "rotation=\"0\"/></user_settings>",
        // a server webcam code, a server city code
        "<user_settings><webcam wcode=\"s1\" title=\"taken\"/></user_settings>",
        "<user_settings><city ccode=\"c1\" name=\"taken\"/></user_settings>",
    };
    for (const char* file : files) {
        EXPECT_FALSE(import(file)) << file;
        EXPECT_EQ(user_rows(), before) << file;
        // A depth of 0 after each refusal shows that the import's transaction was closed.
        EXPECT_EQ(db::get_connection().transaction_depth(), 0) << file;
    }
}

// Any well-formed document that is not the program's own export is refused before anything is deleted.
TEST_F(user_settings_test, a_document_that_is_not_a_settings_export_changes_nothing) {
    const rows_t before = user_rows();
    // An HTML page, XHTML, a settings file with another root, and XML version 1.1 are all refused
    // with the same fixed message, and nothing is deleted.
    const char* files[] = {
        "<!DOCTYPE html>\n<html><head><title>Page</title></head><body><p>x</p></body></html>\n",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html "
        "xmlns=\"http://www.w3.org/1999/xhtml\"><body/></html>",
        "<?xml version=\"1.0\"?>\n<settings><favorite name=\"A\"/></settings>",
        "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n<user_settings><favorite name=\"A\"/></user_settings>\n",
    };
    for (const char* file : files) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(import(file)) << file;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "user settings import: not a user settings file; nothing was changed\n")
            << file;
        EXPECT_EQ(user_rows(), before) << file;
    }
}

// A file nested deeper than any export, or larger than an import reads, is refused with the reason.
TEST_F(user_settings_test, a_file_too_deep_or_too_large_changes_nothing) {
    const rows_t before = user_rows();
    // 300 nested levels exceed the 256 levels named in the expected message.
    std::string deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user_settings>\n";
    for (int i = 0; i < 300; ++i)
        deep += "<favorite name=\"F" + std::to_string(i) + "\">";
    for (int i = 0; i < 300; ++i)
        deep += "</favorite>";
    deep += "\n</user_settings>\n";
    // Padding the export with blanks and then setting the cap 100 bytes below its size makes a
    // file that is valid except for its length.
    const std::string large = exported() + std::string(200, ' ');
    struct row {
        const char* name;
        std::string file;
        std::int64_t cap;
        const char* reason;
    };
    for (const row& r :
         {row{"deep", deep, document_cap(), "elements nested deeper than 256 levels; refused"},
          row{"large", large, static_cast<std::int64_t>(large.size()) - 100, "document larger than"}}) {
        SCOPED_TRACE(r.name);
        const std::int64_t kept_cap = document_cap();
        set_document_cap(r.cap);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(import(r.file));
        const std::string said = testing::internal::GetCapturedStderr();
        // The cap is restored before any expectation runs, so a failing check cannot leave it
        // lowered.
        set_document_cap(kept_cap);
        EXPECT_NE(said.find(r.reason), std::string::npos) << said;
        EXPECT_NE(said.find("nothing was changed"), std::string::npos) << said;
        EXPECT_EQ(user_rows(), before);
    }
}

TEST_F(user_settings_test, rows_in_the_code_page_and_links_as_typed_survive_a_round_trip) {
    exec("delete from webcams; delete from cities; delete from favorites; delete from city_settings");
    // What the dialogs store: Windows code page names, links as the user typed them.
    exec(
        "insert into webcams values('w1', 'x1', 'Caf\xE9 \x80 \x81 <1>', 'www.cam.example/live.jpg', "
        "'cam page', 2, 60)");
    // Tabs, newlines and a carriage return in a title, and links that are not web addresses, must
    // pass through unchanged.
    exec("insert into webcams values('w2', '', 'two\tcols\nand lines\r', '', 'javascript:alert(1)', 1, 5)");
    exec("insert into webcams values('w3', '', 'bell\x07', 'file:///etc/passwd', 'http://a/\nb', 1, 5)");
    exec("insert into cities values('x1', 'Caf\xE9', 'Gen\xE8ve', 'CH', 46.2, 6.15, 3)");
    // The name mixes code-page bytes with one UTF-8 sequence, so as a whole it is not valid UTF-8.
    exec("insert into favorites values('M\xFCnchen \xC3\xA9t\xE9', 0.5, 1.25, 700, 0.011)");
    const std::string file = exported();
    std::istringstream check(file);
    xml_parse_status status;
    xml_parse_tree(check, status);
    // The export must stay well-formed XML even with control characters and angle brackets in its
    // values.
    EXPECT_TRUE(status.ok_) << status.error_;

    exec("delete from webcams; delete from cities; delete from favorites");
    ASSERT_TRUE(import(file));
    // Code-page byte 0x80 comes back as the euro sign, 0x81 as U+0081, and the bell character as
    // U+FFFD.
    EXPECT_EQ(query("select wcode, title, ilink, plink from webcams order by wcode"),
              (rows_t{{"w1", "Caf\xC3\xA9 \xE2\x82\xAC \xC2\x81 <1>", "www.cam.example/live.jpg", "cam page"},
                      {"w2", "two\tcols\nand lines\r", "", "javascript:alert(1)"},
                      {"w3", "bell\xEF\xBF\xBD", "file:///etc/passwd", "http://a/\nb"}}));
    EXPECT_EQ(query("select ccode, name, state from cities"),
              (rows_t{{"x1", "Caf\xC3\xA9", "Gen\xC3\xA8ve"}}));
    // A name that is not UTF-8 as a whole is read in the code page, every byte of it.
    EXPECT_EQ(query("select name from favorites"), (rows_t{{"M\xC3\xBCnchen \xC3\x83\xC2\xA9t\xC3\xA9"}}));

    // Once in UTF-8, a second round trip changes nothing.
    const rows_t settled = user_rows();
    // Exporting and importing the converted rows again changes neither the rows nor the exported
    // text.
    const std::string again = exported();
    ASSERT_TRUE(import(again));
    EXPECT_EQ(user_rows(), settled);
    EXPECT_EQ(exported(), again);
}

// The file's city_setting replaces the whole table, so the old range for x1 is gone and c1 now has
// 5. webcam_settings keeps c1 with 4, since the file has no webcam settings.
TEST_F(user_settings_test, an_import_replaces_the_users_own_rows_and_keeps_the_servers) {
    // The file's favourites, cities, city ranges and webcams take the place of the user's; one favourite
    // keeps its name with new values.
    EXPECT_TRUE(import(
        "<user_settings>\n"
        "<webcam wcode=\"w2\" ccode=\"x2\" title=\"Pier\" image_link=\"http://pier/i.jpg\" page_link=\"\" "
        "disp_range=\"3\" update_freq=\"30\"/>\n"
        "<city ccode=\"x2\" country=\"NO\" latitude=\"60.4\" longitude=\"5.3\" name=\"Bergen\" state=\"\" "
        "zoneid=\"1\"/>\n"
        "<city_setting ccode=\"c1\" disp_range=\"5\"/>\n"
        "<favorite name=\"Work\" phi=\"0.1\" theta=\"0.2\" focalLen=\"800\" rotation=\"0\"/>\n"
        "<favorite name=\"Home \xE2\x80\x93 view\" phi=\"1\" theta=\"2\" focalLen=\"900\" "
        "rotation=\"0.5\"/>\n"
        "</user_settings>\n"));
    struct table_case {
        const char* sql;
        rows_t rows;
    };
    const table_case tables[] = {
        {"select name, phi, theta, focalLen, rotation from favorites order by name",
         {{"Home \xE2\x80\x93 view", "1.0", "2.0", "900.0", "0.5"}, {"Work", "0.1", "0.2", "800.0", "0.0"}}},
        {"select wcode, title from webcams order by wcode", {{"s1", "Server cam"}, {"w2", "Pier"}}},
        {"select ccode, name from cities order by ccode", {{"c1", "Server city"}, {"x2", "Bergen"}}},
        {"select ccode, disp_range from city_settings order by ccode", {{"c1", "5"}}},
        {"select * from webcam_settings order by ccode", {{"c1", "4"}}},
    };
    for (const auto& t : tables)
        EXPECT_EQ(query(t.sql), t.rows) << t.sql;
}

TEST_F(user_settings_test, export_copies_the_live_camera_and_import_refreshes_and_reloads) {
    // The export copies the live camera into the globals: altitude into camera_fl, tilt into
    // camera_phi, rotation into camera_theta, and rotation speed into auto_rotation_delta.
    store_services_holder().for_tests().camera_snapshot = [] {
        return std::optional<camera_values>(
            camera_values{.rotation = 1.5, .tilt = 0.25, .altitude = 12.5, .rotation_speed = 0.02});
    };
    // The hooks capture these locals by reference; they are replaced by empty ones at the end, so
    // no later call can reach them after the test returns.
    int refreshed = 0;
    store_services_holder().for_tests().refresh_weather_city_icons = [&] { ++refreshed; };
    std::vector<rows_t> indexed;  // the cities the globe's index reads again
    store_services_holder().for_tests().cities_reload = [&] {
        indexed.push_back(query("select ccode from cities order by ccode"));
    };
    // The open lists are told once the rows they read are in the database, after a failure too.
    std::vector<rows_t> listed;
    store_services_holder().for_tests().user_rows_replaced = [&] {
        listed.push_back(query("select name from favorites order by name"));
    };
    exported();
    EXPECT_DOUBLE_EQ(camera_fl, 12.5);
    EXPECT_DOUBLE_EQ(camera_phi, 0.25);
    EXPECT_DOUBLE_EQ(camera_theta, 1.5);
    EXPECT_DOUBLE_EQ(auto_rotation_delta, 0.02);
    show_weather = true;
    // These rows are what the reload after an import must pick up; map_style 2 shows it did.
    exec("insert into app_settings values('first_launch', 2450000), ('show_weather', 1), ('map_style', 2)");
    import("<broken");
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(map_style, 2);  // the settings were reloaded
    // The refused file still calls user_rows_replaced once, and the rows it sees are the untouched
    // seeded view.
    EXPECT_EQ(listed, std::vector<rows_t>{rows_t{{"Home \xE2\x80\x93 view"}}});
    EXPECT_TRUE(
        import("<user_settings><favorite name=\"Alps\" phi=\"0\" theta=\"0\" focalLen=\"700\" "
               "rotation=\"0\"/></user_settings>"));
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed.back(), rows_t{{"Alps"}});
    // The refused file kept the user's city; the import left only the server's.
    EXPECT_EQ(indexed, (std::vector<rows_t>{rows_t{{"c1"}, {"x1"}}, rows_t{{"c1"}}}));
    // Resets every hook to a no-op so later tests do not call into this test's locals.
    store_services_holder().for_tests().camera_snapshot = [] { return std::optional<camera_values>(); };
    store_services_holder().for_tests().refresh_weather_city_icons = [] {};
    store_services_holder().for_tests().user_rows_replaced = [] {};
    store_services_holder().for_tests().cities_reload = [] {};
}

// Every refusal names its own cause: a broken file, one nested too deep, one too large for the import or for
// the memory of its tree, a document that is no settings file or no XML at all, rows that are not the
// user's, a city whose position is no latitude and longitude, a view the camera can't take, another number
// that is none, a database that refuses a row. None changes anything.
TEST_F(user_settings_test, a_refused_file_names_its_cause_and_changes_nothing) {
    const rows_t before = user_rows();
    std::string deep = "<?xml version=\"1.0\"?>\n<user_settings>";
    for (int i = 0; i < 300; ++i)
        deep += "<favorite>";
    // A name of 4 << 20 bytes, 4 MiB, with the tree limited to 1 << 20 bytes, overflows the tree's
    // memory even though the document is under the import's cap.
    const std::string huge_name =
        "<user_settings><favorite name=\"" + std::string(4 << 20, 'n') + "\"/></user_settings>";
    const std::string exported_file = exported();
    // Keeps the parser's default depth and changes only the memory limit.
    const xml_tree_limits small_tree{xml_parser::default_max_depth, 1 << 20};
    // Builds a city row whose position attributes vary, so each failing row differs from a valid
    // city only in its position.
    const auto city = [](const std::string& position) {
        return "<user_settings><city ccode=\"x5\" country=\"US\" name=\"Weird\" state=\"\" " + position +
               "/></user_settings>";
    };
    const auto view = [](const std::string& camera) {
        return "<user_settings><favorite name=\"Far\" theta=\"0\" rotation=\"0\" " + camera +
               "/></user_settings>";
    };
    struct row {
        const char* name;
        std::string file;
        std::int64_t cap;
        xml_tree_limits limits;
        settings_import_failure failure;
    };
    // Blanks only count as broken, while text after a byte order mark is not_settings. A duplicate
    // view name is caught only by the database, hence database.
    const row rows[] = {
        {"cut short",
         "<user_settings><favorite name=\"A\"/><favorite name=\"B\"",
         document_cap(),
         {},
         settings_import_failure::broken},
        {"deep", deep, document_cap(), {}, settings_import_failure::too_deep},
        {"over the import's cap",
         exported_file,
         static_cast<std::int64_t>(exported_file.size()) - 10,
         {},
         settings_import_failure::too_large},
        {"over the tree's memory", huge_name, document_cap(), small_tree, settings_import_failure::too_large},
        {"no settings file",
         "<?xml version=\"1.0\"?><settings/>",
         document_cap(),
         {},
         settings_import_failure::not_settings},
        {"a server's webcam",
         "<user_settings><webcam wcode=\"s1\"/></user_settings>",
         document_cap(),
         {},
         settings_import_failure::not_users_own},
        {"two favourites of one name",
         "<user_settings><favorite name=\"A\" phi=\"0\" theta=\"0\" focalLen=\"700\" "
         "rotation=\"0\"/><favorite name=\"A\" phi=\"0\" theta=\"0\" focalLen=\"700\" "
         "rotation=\"0\"/></user_settings>",
         document_cap(),
         {},
         settings_import_failure::database},
        {"a picture",
         std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         document_cap(),
         {},
         settings_import_failure::not_settings},
        {"a text after a byte order mark and blanks",
         "\xEF\xBB\xBF \r\n\tuser_settings: none\n",
         document_cap(),
         {},
         settings_import_failure::not_settings},
        {"only blanks", " \n\t", document_cap(), {}, settings_import_failure::broken},
        {"a city's latitude that is no number",
         city("latitude=\"abc\" longitude=\"8\""),
         document_cap(),
         {},
         settings_import_failure::not_a_position},
        {"a city's longitude out of range",
         city("latitude=\"47\" longitude=\"999\""),
         document_cap(),
         {},
         settings_import_failure::not_a_position},
        {"a city's latitude out of range",
         city("latitude=\"-90.5\" longitude=\"8\""),
         document_cap(),
         {},
         settings_import_failure::not_a_position},
        {"a city's latitude that is no finite number",
         city("latitude=\"nan\" longitude=\"8\""),
         document_cap(),
         {},
         settings_import_failure::not_a_position},
        {"a city without a position", city(""), document_cap(), {}, settings_import_failure::not_a_position},
        {"a view without its camera",
         "<user_settings><favorite name=\"A\"/></user_settings>",
         document_cap(),
         {},
         settings_import_failure::missing_value},
        {"a view without its altitude",
         "<user_settings><favorite name=\"A\" phi=\"0\" theta=\"0\" rotation=\"0\"/></user_settings>",
         document_cap(),
         {},
         settings_import_failure::missing_value},
        {"a view without a name",
         "<user_settings><favorite phi=\"0\" theta=\"0\" focalLen=\"700\"/></user_settings>",
         document_cap(),
         {},
         settings_import_failure::missing_value},
        {"a view whose name is blanks",
         "<user_settings><favorite name=\"  \" phi=\"0\" theta=\"0\" focalLen=\"700\"/></user_settings>",
         document_cap(),
         {},
         settings_import_failure::missing_value},
        {"a webcam whose title is blanks",
         "<user_settings><webcam wcode=\"w1\" ccode=\"x1\" title=\" \" image_link=\"http://a/b.jpg\"/>"
         "</user_settings>",
         document_cap(),
         {},
         settings_import_failure::missing_value},
        {"a city without a name",
         "<user_settings><city ccode=\"x5\" country=\"US\" latitude=\"47\" longitude=\"8\"/></user_settings>",
         document_cap(),
         {},
         settings_import_failure::missing_value},
        {"a display range without its range",
         "<user_settings><city_setting ccode=\"C00001\"/></user_settings>",
         document_cap(),
         {},
         settings_import_failure::missing_value},
        {"a display range without its place",
         "<user_settings><city_setting disp_range=\"30\"/></user_settings>",
         document_cap(),
         {},
         settings_import_failure::missing_value},
        {"a webcam display range whose place is blanks",
         "<user_settings><webcam_setting ccode=\" \" disp_range=\"3\"/></user_settings>",
         document_cap(),
         {},
         settings_import_failure::missing_value},
        {"a webcam display range without its range",
         "<user_settings><webcam_setting ccode=\"c9\" disp_range=\"\"/></user_settings>",
         document_cap(),
         {},
         settings_import_failure::missing_value},
        {"a city's zone that is no number",
         city("latitude=\"47\" longitude=\"8\" zoneid=\"UTC\""),
         document_cap(),
         {},
         settings_import_failure::not_a_number},
        {"a view's angle that is no number",
         "<user_settings><favorite name=\"A\" phi=\"up\" theta=\"0\" focalLen=\"700\" "
         "rotation=\"0\"/></user_settings>",
         document_cap(),
         {},
         settings_import_failure::not_a_number},
        {"a view's altitude that is infinite",
         "<user_settings><favorite name=\"A\" phi=\"0\" theta=\"0\" focalLen=\"inf\"/></user_settings>",
         document_cap(),
         {},
         settings_import_failure::not_a_number},
        {"a view at altitude 0",
         view("phi=\"0\" focalLen=\"0\""),
         document_cap(),
         {},
         settings_import_failure::not_a_view},
        {"a view below the ground",
         view("phi=\"0\" focalLen=\"-5\""),
         document_cap(),
         {},
         settings_import_failure::not_a_view},
        {"a view beyond the highest altitude",
         view("phi=\"0\" focalLen=\"5000\""),
         document_cap(),
         {},
         settings_import_failure::not_a_view},
        {"a view tilted far past the pole",
         view("phi=\"99999\" focalLen=\"700\""),
         document_cap(),
         {},
         settings_import_failure::not_a_view},
        {"a view tilted past the other pole",
         view("phi=\"-2\" focalLen=\"700\""),
         document_cap(),
         {},
         settings_import_failure::not_a_view},
        {"a webcam's frequency that is no number",
         "<user_settings><webcam wcode=\"w1\" title=\"Cam\" disp_range=\"2\" update_freq=\"hourly\"/>"
         "</user_settings>",
         document_cap(),
         {},
         settings_import_failure::not_a_number},
        {"a city's display range that is no number",
         "<user_settings><city_setting ccode=\"x1\" disp_range=\"12,5\"/></user_settings>",
         document_cap(),
         {},
         settings_import_failure::not_a_number},
        {"a webcam's display range that is no number, by the older name",
         "<user_settings><webcam_settings ccode=\"c1\" disp_range=\"far\"/></user_settings>",
         document_cap(),
         {},
         settings_import_failure::not_a_number},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::int64_t kept_cap = document_cap();
        set_document_cap(r.cap);
        std::istringstream in(r.file);
        testing::internal::CaptureStderr();
        // The cap is lowered only while reading; it is restored before apply so the rest of the
        // loop runs with the usual cap.
        user_settings_file file = read_user_settings(in, r.limits);
        set_document_cap(kept_cap);
        // Applying a file that already failed to read returns that same failure and changes
        // nothing. A failure found during apply, such as the database refusing a row, is also
        // stored in file.failure.
        const settings_import_failure failure = apply_user_settings(db::get_connection(), file);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(failure, r.failure) << said;
        EXPECT_EQ(file.failure, r.failure);
        EXPECT_NE(said.find("user settings import: "), std::string::npos) << said;
        EXPECT_EQ(user_rows(), before);
        EXPECT_EQ(db::get_connection().transaction_depth(), 0);
    }
}

// A city of no country the database knows, or a webcam at no city, would be stored where no list shows it,
// to be edited or deleted: the import refuses the file. A webcam may lie at a city of the file or a server
// city, but not at a user city the import is about to replace.
TEST_F(user_settings_test, a_city_of_no_known_country_or_a_webcam_of_no_known_city_is_refused) {
    // US and CH become known countries, so cities of those countries pass and QQ does not.
    exec("insert into countries (id, short_name) values ('US', 'U.S.A.'), ('CH', 'Switzerland')");
    const std::string city =
        "<city ccode=\"x5\" country=\"US\" name=\"Testville\" state=\"KS\" "
        "latitude=\"38\" longitude=\"-97\" zoneid=\"1\"/>";
    const auto webcam = [](const std::string& at) {
        return "<webcam wcode=\"w7\" " + at + " title=\"Cam\" image_link=\"http://h/i.jpg\"/>";
    };
    const auto file = [](const std::string& rows) { return "<user_settings>" + rows + "</user_settings>"; };
    struct row {
        const char* name;
        std::string text;
        settings_import_failure failure;
    };
    // A webcam at x1 is refused because the import is about to replace the user's city x1 and this
    // file does not bring it back.
    const row rows[] = {
        {"a city of an unknown country",
         file("<city ccode=\"x5\" country=\"QQ\" name=\"Nowhere\" latitude=\"1\" longitude=\"2\"/>"),
         settings_import_failure::no_place},
        {"a city without a country",
         file("<city ccode=\"x5\" name=\"Nowhere\" latitude=\"1\" longitude=\"2\"/>"),
         settings_import_failure::no_place},
        {"a webcam without a city", file(webcam("")), settings_import_failure::no_place},
        {"a webcam at an unknown city", file(webcam("ccode=\"nosuch\"")), settings_import_failure::no_place},
        {"a webcam at a user city the file leaves out", file(webcam("ccode=\"x1\"")),
         settings_import_failure::no_place},
        {"a webcam at a city of the file", file(city + webcam("ccode=\"x5\"")),
         settings_import_failure::none},
        {"a webcam at a server city", file(webcam("ccode=\"c1\"")), settings_import_failure::none},
    };
    const rows_t before = user_rows();
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::istringstream in(r.text);
        user_settings_file read = read_user_settings(in);
        // Every file reads cleanly, so any failure here comes from the place check alone.
        ASSERT_EQ(read.failure, settings_import_failure::none) << read.detail;
        testing::internal::CaptureStderr();
        check_user_settings_places(db::get_connection(), read);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read.failure, r.failure) << said;
        // Accepted files are not applied, so the rows stay as recorded before the loop for the
        // cases that follow.
        if (r.failure == settings_import_failure::none) continue;
        EXPECT_NE(said.find("user settings import: "), std::string::npos) << said;
        EXPECT_EQ(apply_user_settings(db::get_connection(), read), r.failure);
        EXPECT_EQ(user_rows(), before) << "nothing was changed";
    }
}

// A valid file meeting a full disk: the import says there was no room and names the database's folder; the
// user's rows stay as they were. On a small file system of its own, filled up.
TEST_F(user_settings_test, a_full_disk_is_named_as_the_cause_of_a_failed_import) {
    // About two thousand views with names over a hundred bytes long make a file too large for the
    // filled file system to take.
    std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user_settings>\n";
    for (int i = 0; i < 2000; ++i)
        file += "<favorite name=\"View " + std::to_string(i) + std::string(100, 'v') +
                "\" phi=\"0.5\" theta=\"1\" focalLen=\"700\" rotation=\"0\"/>\n";
    file += "</user_settings>\n";
    test_support::temp_tree tree;
    const std::string folder = tree.make_folder("full");
    // The first callable mounts a 512k file system on the folder and the second runs the import
    // inside the child; a result starting with "skip:" skips the test.
    const std::string seen = test_support::run_in_child(
        [&] { return test_support::mount_small_file_system(folder, "512k"); },
        [&] {
            // Closes the fixture's connections and opens the database on the small file system, so
            // the import's writes go there.
            db::close_all_connections();
            db::set_database_path(folder + "/full.db");
            db::connection& conn = db::get_connection();
            create_schema(conn);
            conn.exec("insert into favorites values('Kept', 0.5, 1.25, 700, 0.011)");
            // Every block of the file system taken.
            {
                std::ofstream filler(folder + "/filler", std::ios::binary);
                const std::string block(4096, 'f');
                // Writes 4 KiB blocks until a write or a flush fails, leaving no free block for
                // the import.
                while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
                       filler.flush()) {
                }
            }
            std::istringstream in(file);
            testing::internal::CaptureStderr();
            user_settings_file read = read_user_settings(in);
            const settings_import_failure failure = apply_user_settings(conn, read);
            // The captured stderr is discarded; the result below carries the failure, the folder
            // the import names, and the rows that remain.
            testing::internal::GetCapturedStderr();
            db::statement names(conn);
            names.prepare("select name from favorites");
            const rows_t kept = names.fetch_all();
            // The child sends what it saw back as one string, which the parent compares in full.
            return std::string(failure == settings_import_failure::no_room ? "no room" : "other failure") +
                   " in " + read.folder + ", kept " +
                   (kept == rows_t{{"Kept"}} ? "the user's rows" : "other rows");
        });
    if (seen.rfind("skip:", 0) == 0) GTEST_SKIP() << seen;
    EXPECT_EQ(seen, "no room in " + folder + ", kept the user's rows");
}

}  // namespace

namespace {

// From a damaged database the user's rows are read group by group: damage in one table costs at most the rows
// on the damaged page, and the rows read import into a new database. Nothing reaches the error stream: the
// caller tells the user.
TEST(user_rows_from_a_damaged_database, each_table_is_read_around_its_damage) {
    struct damage_case {
        const char* name;
        const char* table;  // its middle leaf, or its one page, is garbled; none when empty
        int rows;
        std::size_t problems;
    };
    // Garbling a middle page of cities costs it no row, while garbling the one page of favorites
    // costs its one row. Overwriting the whole file with 10000 'x' bytes gives no rows and five
    // problems.
    const std::vector<damage_case> cases = {
        {"sound", "", test_support::user_row_count, 0},
        {"a page in the middle of the cities", "cities", test_support::user_row_count, 1},
        {"the favourite views' one page", "favorites", test_support::user_row_count - 1, 1},
        {"no database at all", "*", 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::temp_tree tree;
        const std::string path = tree.path("damaged.db");
        test_support::make_user_database(path);
        const std::string table = c.table;
        if (table == "*") {
            test_support::write_bytes(path, std::string(10000, 'x'));
        } else if (!table.empty()) {
            // A table of three or more pages has its middle leaf garbled; a smaller table has its
            // first page garbled.
            const auto pages = test_support::table_pages(path, table);
            test_support::garble_page(path,
                                      pages.size() >= 3 ? test_support::middle_leaf(path, table) : pages[0]);
        }
        testing::internal::CaptureStderr();
        db::connection damaged;
        damaged.open_read_only(path);
        const user_rows_read read = read_user_rows(damaged);
        // Nothing is written to stderr; the problems come back in read.problems for the caller to
        // report.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(read.rows, c.rows) << testing::PrintToString(read.problems) << read.document;
        EXPECT_EQ(read.problems.size(), c.problems);

        // Importing the rows read into a fresh database gives back exactly the count of rows that
        // could be read.
        test_support::temp_database fresh;
        create_schema(db::get_connection());
        std::istringstream in(read.document);
        EXPECT_TRUE(import_user_settings(db::get_connection(), in));
        EXPECT_EQ(test_support::user_rows_in(db::get_connection()), c.rows);
    }
}

}  // namespace
