// The menu commands without a display: what each command does, what kiosk mode refuses on the menu's and
// the accelerators' way in, the span and style items, the update check, and the settings export and import
// through the command path against a real database file.
#include "mv2_win/menu_commands.h"
#include "store/xml_document.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <cerrno>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "mv2_win/earth_frame.h"
#include "mv2_win/menu_model.h"
#include "mv2_win/tests/failing_commands.h"
#include "mv2_win/tests/shell_fixture.h"
#include "platform/os/browser.h"
#include "platform/os/hooks.h"
#include "store/app_settings.h"
#include "store/connection_monitor.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/server_session.h"

namespace {

using namespace shell_test;

// Records what each command reached instead of opening windows or touching the engine.
class menu_commands_test : public shell_db_test {
  protected:
    // Every service a command can reach is replaced by a recorder that appends a short line to
    // calls_, so a test compares the exact sequence a command produced. The picker returns picked_
    // (empty acts as a cancelled picker), a question returns answer_, and the newest version is
    // latest_. Notice and question texts also go to notices_.
    void SetUp() override {
        shell_db_test::SetUp();
        auto record = [this](std::string what) { calls_.push_back(std::move(what)); };
        menu_services().pick_file = [this, record](const file_request& r) -> std::optional<std::string> {
            // A save request for name N and extension E records "pick N.E save", which is the form
            // the kiosk table's rows spell out.
            record("pick " + r.default_name + "." + r.default_extension + (r.save ? " save" : " open"));
            return picked_;
        };
        menu_services().notice = [this, record](const std::string& text) {
            record("notice");
            notices_.push_back(text);
        };
        menu_services().question = [this, record](const std::string& text, const std::string& ok,
                                                  const std::string& cancel) {
            record("question " + ok + " " + cancel);
            notices_.push_back(text);
            return answer_;
        };
        menu_services().about = [record] { record("about"); };
        menu_services().preferences = [record]() -> std::optional<preferences_choice> {
            record("preferences");
            return std::nullopt;
        };
        menu_services().open_window = [record](tool_window w) {
            // names.at throws for a tool window missing from the map, so a command that opens any
            // other window fails the test instead of recording.
            static const std::map<tool_window, std::string> names{
                {tool_window::daylight_animation, "daylight"},
                {tool_window::favorites, "favorites"},
                {tool_window::city_list, "locations"},
                {tool_window::webcam_list, "webcams"}};
            record("window " + names.at(w));
        };
        // The capture's completion callback is never called here, so no notice about the result
        // follows. Tests that need the result replace this service.
        menu_services().capture = [record](const std::string&, std::function<void(bool, int)>) {
            record("capture");
            return true;
        };
        menu_services().reset_database = [record](int flags) { record("reset " + std::to_string(flags)); };
        menu_services().rename_menus = [record] { record("rename menus"); };
        menu_services().exit_application = [record] { record("exit"); };
        menu_services().load_clouds = [record](bool hold) {
            record(std::string("clouds ") + (hold ? "1" : "0"));
        };
        menu_services().load_sst = [record](bool hold) { record(std::string("sst ") + (hold ? "1" : "0")); };
        menu_services().set_map_style = [record](int style) { record("style " + std::to_string(style)); };
        menu_services().unload_webcams = [record] { record("unload webcams"); };
        menu_services().open_url = [record](const std::string& url) { record("url " + url); };
        menu_services().edit_focused = [record](int command) { record("edit " + std::to_string(command)); };
        menu_services().latest_version = [this] { return latest_; };
    }
    void TearDown() override {
        // Links and command services are put back before the base fixture closes the database.
        reset_links();
        reset_command_services();
        shell_db_test::TearDown();
    }

    // Clears the record first, so only the lines of this one command are returned; ctrl_ stands
    // for Ctrl being held.
    std::vector<std::string> run(int command) {
        calls_.clear();
        run_menu_command(command, ctrl_);
        return calls_;
    }

    // Ctrl was held when the menu opened.
    bool ctrl_ = false;
    std::vector<std::string> calls_;
    std::vector<std::string> notices_;
    std::optional<std::string> picked_;
    bool answer_ = false;
    version latest_;
};

using calls_t = std::vector<std::string>;

// Each locked command, with what it does when allowed.
struct kiosk_row {
    int command;
    // Run with Ctrl held: the reset exists only in that form, and without Ctrl its command records
    // nothing.
    bool ctrl_variant;
    calls_t allowed;
    // When set, kiosk mode turns the command into one that records no call at all.
    bool refused_in_kiosk;
};

const std::vector<kiosk_row>& kiosk_rows() {
    // next_pane and previous_pane record nothing either way. Each edit command passes its own id
    // on to edit_focused.
    static const std::vector<kiosk_row> rows{
        {menu_id::file_export, false, {"pick MVSettings.xml save"}, true},
        {menu_id::file_import, false, {"pick MVSettings.xml open"}, true},
        {menu_id::file_capture, false, {"pick mv_capture.tif save"}, true},
        {menu_id::file_prefs, false, {"preferences"}, true},
        {menu_id::file_exit, false, {"exit"}, true},
        {menu_id::file_reset_database, true, {"reset 3"}, true},
        {menu_id::opt_location_list, false, {"window locations"}, true},
        {menu_id::opt_webcam_list, false, {"window webcams"}, true},
        {menu_id::opt_favorites_list, false, {"window favorites"}, true},
        {menu_id::opt_daylight, false, {"window daylight"}, false},
        {menu_id::help_about, false, {"about"}, false},
        {menu_id::help_updates, false, {"notice"}, false},
        {menu_id::edit_undo, false, {"edit " + std::to_string(menu_id::edit_undo)}, false},
        {menu_id::edit_cut, false, {"edit " + std::to_string(menu_id::edit_cut)}, false},
        {menu_id::edit_copy, false, {"edit " + std::to_string(menu_id::edit_copy)}, false},
        {menu_id::edit_paste, false, {"edit " + std::to_string(menu_id::edit_paste)}, false},
        {menu_id::next_pane, false, {}, false},
        {menu_id::previous_pane, false, {}, false},
    };
    return rows;
}

const kiosk_row* row_for(int command) {
    // Linear search; a command absent from the table gives nullptr.
    for (const auto& r : kiosk_rows())
        if (r.command == command) return &r;
    return nullptr;
}

TEST_F(menu_commands_test, kiosk_mode_refuses_the_locked_commands_from_the_menu_and_from_the_accelerators) {
    // The menu's way in: every item of the bar (nested spans aside); the accelerators': every key's command.
    std::vector<std::pair<std::string, int>> ways;
    for (const auto& popup : menu_bar_definition())
        for (const auto& item : popup.items)
            if (item.children.empty() && item.id != separator_id) ways.emplace_back("menu", item.id);
    // The reset is added explicitly, so it is checked on the menu's way even if the bar's leaf
    // items do not include it.
    ways.emplace_back("menu", menu_id::file_reset_database);
    for (const auto& a : accelerator_table())
        ways.emplace_back("accelerator", a.command);

    for (const auto& [way, command] : ways) {
        const kiosk_row* row = row_for(command);
        if (!row) {
            // Help and FAQ: allowed, the browser itself stays shut in kiosk mode.
            ASSERT_TRUE(command == menu_id::help_help || command == menu_id::help_faq) << command;
            continue;
        }
        // Each way in runs twice, with kiosk mode off and on, and ctrl_ is set to the row's
        // variant.
        for (bool kiosk : {false, true}) {
            SCOPED_TRACE(testing::Message() << way << " " << command << " kiosk " << kiosk);
            kiosk_mode = kiosk;
            ctrl_ = row->ctrl_variant;
            // No calls at all when kiosk mode refuses the row, and the row's allowed calls
            // otherwise.
            const calls_t expected = kiosk && row->refused_in_kiosk ? calls_t{} : row->allowed;
            EXPECT_EQ(run(command), expected);
        }
    }
    // kiosk_mode is program-wide; it is cleared so the next test does not start locked.
    kiosk_mode = false;
}

TEST_F(menu_commands_test, the_ctrl_variant_of_export_toggles_kiosk_mode_which_hides_the_webcams_once) {
    // Ctrl together with the export item is what toggles kiosk mode.
    ctrl_ = true;
    show_webcams = true;
    EXPECT_EQ(run(menu_id::file_export), calls_t{"unload webcams"});
    EXPECT_TRUE(kiosk_mode);
    EXPECT_FALSE(show_webcams);
    // Leaving kiosk mode with the same item leaves the webcams hidden.
    EXPECT_EQ(run(menu_id::file_export), calls_t{});
    EXPECT_FALSE(kiosk_mode);
    EXPECT_FALSE(show_webcams);
    // Without Ctrl the reset does nothing: its item exists only with Ctrl.
    ctrl_ = false;
    EXPECT_EQ(run(menu_id::file_reset_database), calls_t{});
}

TEST_F(menu_commands_test, help_links_open_through_the_browser_but_not_in_kiosk_mode) {
    // The help pages come from the links table; load_links reads them in before the commands run.
    exec("insert into links (id, value) values('manual_url', 'http://127.0.0.1/manual')");
    exec("insert into links (id, value) values('support_url', 'http://127.0.0.1/faq')");
    load_links();
    std::vector<std::string> opened;
    // Captures the last argument of each spawn, the page's address, and reports a successful
    // start.
    set_process_spawner([&](const std::vector<std::string>& argv) {
        opened.push_back(argv.back());
        return true;
    });
    reset_command_services();
    set_kiosk_mode_hook([] { return kiosk_mode; });
    // Both commands run with kiosk mode off and then on. Only the first pass may open anything, so
    // exactly two addresses are expected.
    for (bool kiosk : {false, true}) {
        kiosk_mode = kiosk;
        run_menu_command(menu_id::help_help);
        run_menu_command(menu_id::help_faq);
    }
    // The spawner and kiosk hook are process-wide, so they are put back before the expectation.
    set_process_spawner(nullptr);
    set_kiosk_mode_hook(nullptr);
    kiosk_mode = false;
    EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1/manual", "http://127.0.0.1/faq"}));
}

// No browser can be started: the user is told which page could not be shown, by Help, the FAQ and the
// update check's download alike; kiosk mode, which keeps the browser shut on purpose, tells nothing.
TEST_F(menu_commands_test, the_user_is_told_when_no_browser_can_be_started_for_a_page) {
    exec("insert into links (id, value) values('manual_url', 'http://127.0.0.1/manual')");
    exec("insert into links (id, value) values('support_url', 'http://127.0.0.1/faq')");
    exec("insert into links (id, value) values('download_url', 'http://127.0.0.1/get')");
    load_links();
    // Every attempt to start a browser fails.
    set_process_spawner([](const std::vector<std::string>&) { return false; });
    set_kiosk_mode_hook([] { return kiosk_mode; });
    // As the shell's wiring does for every page the program opens.
    set_page_not_opened_hook(tell_page_not_opened);
    reset_command_services();
    std::vector<std::string> told;
    menu_services().notice = [&](const std::string& text) { told.push_back(text); };
    // Answering yes makes the update check go on to open the download page. With 999.0.0 as the
    // newest version and a connected state, that check offers a download.
    menu_services().question = [](const std::string&, const std::string&, const std::string&) {
        return true;
    };
    menu_services().latest_version = [] { return version("999.0.0"); };
    connection_state = conn_connected;
    const std::pair<int, const char*> pages[] = {{menu_id::help_help, "http://127.0.0.1/manual"},
                                                 {menu_id::help_faq, "http://127.0.0.1/faq"},
                                                 {menu_id::help_updates, "http://127.0.0.1/get"}};
    for (bool kiosk : {false, true})
        for (const auto& [command, url] : pages) {
            SCOPED_TRACE(testing::Message() << command << " kiosk " << kiosk);
            kiosk_mode = kiosk;
            told.clear();
            run_menu_command(command);
            // The notice may arrive through the event loop, so the loop is drained before the
            // check.
            loop_.run_until_idle();
            if (kiosk) {
                EXPECT_EQ(told, std::vector<std::string>{});
                continue;
            }
            // Exactly one notice, naming both the page's address and the browser.
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find(url), std::string::npos) << told[0];
            EXPECT_NE(told[0].find("browser"), std::string::npos) << told[0];
        }
    // The spawner and the hooks are put back, along with the global kiosk and connection state.
    set_process_spawner(nullptr);
    set_kiosk_mode_hook(nullptr);
    set_page_not_opened_hook(nullptr);
    kiosk_mode = false;
    connection_state = conn_none;
}

TEST_F(menu_commands_test, a_span_item_reloads_its_layer_only_when_its_frame_count_changes) {
    // One menu family: its first item's id, its span table, the setting it writes (held by
    // reference) and the line its reload records.
    struct family {
        int first;
        const std::vector<int>& frames;
        int& setting;
        const char* load;
    };
    for (const family& f : {family{menu_id::cloud_first, cloud_span_frames(), cloud_frames, "clouds 0"},
                            family{menu_id::sst_first, sst_span_frames(), sst_frames, "sst 0"}}) {
        for (std::size_t i = 0; i < f.frames.size(); ++i) {
            SCOPED_TRACE(f.first + static_cast<int>(i));
            // Zeroing the setting makes the first run of the item a change, so it must record one
            // reload with hold off.
            f.setting = 0;
            EXPECT_EQ(run(f.first + static_cast<int>(i)), calls_t{f.load});
            // The item sets the frame count from its own entry in the span table.
            EXPECT_EQ(f.setting, f.frames[i]);
            EXPECT_EQ(run(f.first + static_cast<int>(i)), calls_t{}) << "the span in force again";
        }
    }
    // Twelve cloud spans and fifteen sea-temperature spans, so the item ids run from first to
    // first+11 and first+14.
    EXPECT_EQ(cloud_span_frames().size(), 12u);
    EXPECT_EQ(sst_span_frames().size(), 15u);
}

TEST_F(menu_commands_test, a_map_style_item_switches_the_imagery_only_when_the_style_changes) {
    map_style = 0;
    // Choosing the style already in force records nothing.
    EXPECT_EQ(run(menu_id::map_style_first), calls_t{});
    // Each step leaves a different style in force, so every item must switch the imagery and
    // record its style.
    for (int style : {1, 2, 0}) {
        EXPECT_EQ(run(menu_id::map_style_first + style), calls_t{"style " + std::to_string(style)});
        EXPECT_EQ(map_style, style);
    }
}

TEST_F(menu_commands_test, the_update_check_offers_a_newer_version_and_opens_its_page_on_download) {
    install_texts("eng", {{"notify:new_version", "Version %1% is out."},
                          {"notify:current_vers", "%1% is the newest."},
                          {"status:no_server", "Server not reachable"}});
    exec("insert into links (id, value) values('download_url', 'http://127.0.0.1/get')");
    load_links();
    struct row {
        connection_states state;
        std::string latest;
        bool answer;
        calls_t calls;
        std::string text;
    };
    // own is the running program's version. newer bumps the major number: an own 2.4.1 gives
    // "3.0.3".
    const std::string own = own_version.to_string();
    const version newer(std::to_string(own_version.major + 1) + ".0.3");
    // The newest version is known only from a log-in; without a server that answers now, the check cannot be
    // made and says so rather than calling the program current.
    for (const row& r : {row{conn_connected, own, false, {"notice"}, own + " is the newest."},
                         row{conn_connected,
                             newer.to_string(),
                             false,
                             {"question button:download button:cancel"},
                             "Version " + newer.to_string() + " is out."},
                         row{conn_connected,
                             newer.to_string(),
                             true,
                             {"question button:download button:cancel", "url http://127.0.0.1/get"},
                             "Version " + newer.to_string() + " is out."},
                         row{conn_none, "0.0.0", false, {"notice"}, "Server not reachable"},
                         row{conn_connecting, "0.0.0", false, {"notice"}, "Server not reachable"},
                         row{conn_no_server, "0.0.0", false, {"notice"}, "Server not reachable"},
                         row{conn_lost, own, false, {"notice"}, "Server not reachable"},
                         row{conn_lost, newer.to_string(), true, {"notice"}, "Server not reachable"}}) {
        SCOPED_TRACE(r.latest + " in state " + std::to_string(r.state));
        connection_state = r.state;
        latest_ = version(r.latest);
        answer_ = r.answer;
        notices_.clear();
        EXPECT_EQ(run(menu_id::help_updates), r.calls);
        // Each check shows exactly one text, whether as a notice or as the question.
        EXPECT_EQ(notices_, std::vector<std::string>{r.text});
    }
    connection_state = conn_none;
}

TEST_F(menu_commands_test, the_preferences_store_a_new_language_and_address_and_cancel_changes_nothing) {
    install_texts("eng", {{"menu:file:title", "File"}});
    install_texts("deu", {{"menu:file:title", "Datei"}});
    set_language("eng");
    user_email = "old@example.org";
    struct row {
        std::optional<preferences_choice> choice;
        calls_t calls;
        std::string language, email;
    };
    // Cancelling changes nothing. Confirming the same language and address only records the
    // dialog. A new language and address also rename the menus and store both.
    for (const row& r :
         {row{std::nullopt, {"preferences"}, "eng", "old@example.org"},
          row{preferences_choice{"eng", "old@example.org"}, {"preferences"}, "eng", "old@example.org"},
          row{preferences_choice{"deu", "new@example.org"},
              {"preferences", "rename menus"},
              "deu",
              "new@example.org"}}) {
        // Each row replaces the dialog service so it returns that row's choice. It appends to
        // calls_ itself because SetUp's recorder is not in scope here.
        menu_services().preferences = [this, &r]() {
            calls_.push_back("preferences");
            return r.choice;
        };
        EXPECT_EQ(run(menu_id::file_prefs), r.calls);
        EXPECT_EQ(current_language(), r.language);
        EXPECT_EQ(user_email, r.email);
    }
    // After the last row the German texts are in force, and both values reached the app_strings
    // table.
    EXPECT_EQ(ui_text("menu:file:title"), "Datei");
    EXPECT_EQ(query("select value from app_strings where id='email'"), (rows_t{{"new@example.org"}}));
    EXPECT_EQ(query("select value from app_strings where id='lang'"), (rows_t{{"deu"}}));
}

// The user's own rows of every kind, as a table dump that two databases can be compared by.
rows_t user_rows() {
    // Four queries for user-owned rows: webcams with w codes, cities with x codes, every city
    // setting and every favorite. Each is ordered so two dumps can be compared row by row. Each
    // row is prefixed with its query, so equal rows from different tables stay apart.
    rows_t all;
    for (const char* sql :
         {"select * from webcams where wcode like 'w%' order by wcode",
          "select * from cities where ccode like 'x%' order by ccode",
          "select * from city_settings order by ccode", "select * from favorites order by name"}) {
        db::statement s(db::get_connection());
        s.prepare(sql);
        for (auto& row : s.fetch_all()) {
            row.insert(row.begin(), sql);
            all.push_back(row);
        }
    }
    return all;
}

void fill_user_rows() {
    db::connection& c = db::get_connection();
    // A non-ASCII name with markup characters, and a webcam title with an ampersand and quotes,
    // check that an export and import carry them through unchanged.
    c.exec("insert into cities values('x00001', 'Z\xC3\xBCrich <old>', 'ZH', 'CH', 47.37, 8.54, 3)");
    c.exec("insert into city_settings values('x00001', 250)");
    c.exec(
        "insert into webcams values('w00001', 'x00001', 'Lake & \"pier\"', 'http://127.0.0.1/i.jpg', "
        "'http://127.0.0.1/p', 40, 5)");
    c.exec("insert into favorites values('Alps', -0.8, 5.9, 120.5, 0)");
    c.exec("insert into favorites values('Home', 0.25, 1.5, 700, 0.011)");
    // Server rows stay out of the file.
    c.exec("insert into cities values('c1', 'Server city', '', 'US', 1, 2, 4)");
    // "or ignore" keeps any of these countries the fixture already holds.
    c.exec("insert or ignore into countries (id, short_name) values ('CH', 'Switzerland'), ('US', 'U.S.A.')");
}

TEST_F(menu_commands_test, export_then_import_through_the_commands_brings_the_user_rows_back_identically) {
    fill_user_rows();
    const rows_t before = user_rows();
    ASSERT_EQ(before.size(), 5u);
    picked_ = dir_ + "/MVSettings.xml";
    EXPECT_EQ(run(menu_id::file_export), calls_t{"pick MVSettings.xml save"});

    // A fresh database in another file, with the server's countries.
    database_.switch_to("fresh.db");
    create_schema(db::get_connection());
    exec("insert into countries (id, short_name) values ('CH', 'Switzerland'), ('US', 'U.S.A.')");
    ASSERT_TRUE(user_rows().empty());
    EXPECT_EQ(run(menu_id::file_import), calls_t{"pick MVSettings.xml open"});
    EXPECT_EQ(user_rows(), before);
    // The server city was not exported, so it does not come back.
    EXPECT_TRUE(query("select * from cities where ccode='c1'").empty());
    EXPECT_TRUE(notices_.empty());
}

TEST_F(menu_commands_test, an_import_keeps_the_switches_the_user_changed_since_the_start) {
    fill_user_rows();
    picked_ = dir_ + "/MVSettings.xml";
    EXPECT_EQ(run(menu_id::file_export), calls_t{"pick MVSettings.xml save"});
    // Settings are loaded after the export, so the switches start from the stored values before
    // the user flips them.
    load_app_settings();
    const bool grid_before = grid_lines, weather_before = show_weather;
    grid_lines = !grid_before;
    show_weather = !weather_before;
    EXPECT_EQ(run(menu_id::file_import), calls_t{"pick MVSettings.xml open"});
    EXPECT_TRUE(notices_.empty());
    EXPECT_EQ(grid_lines, !grid_before) << "the import switched the grid back behind the user's back";
    EXPECT_EQ(show_weather, !weather_before);
}

TEST_F(menu_commands_test, a_damaged_or_hostile_file_changes_nothing_and_says_so) {
    fill_user_rows();
    picked_ = dir_ + "/good.xml";
    run(menu_id::file_export);
    std::ifstream in(*picked_, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), {});
    // The database now differs from the file. A refused import that still applied part of the file
    // would bring Home back and change the dump.
    exec("delete from favorites where name='Home'");
    const rows_t before = user_rows();

    struct row {
        const char* name;
        std::string bytes;
        const char* cause;
        std::int64_t cap = default_document_cap;
    };
    // Each variant edits one spot of the good export. hostile gives the user city a code that is
    // not a user code. deep opens 1000 nested favorites. weird, wordy, placeless and far break a
    // position or a view. orphan points the webcam at a city that does not exist.
    std::string hostile = whole;
    const std::string city = "<city ccode=\"x00001\"";
    ASSERT_NE(hostile.find(city), std::string::npos);
    hostile.replace(hostile.find(city), city.size(), "<city ccode=\"c00009\"");
    std::string deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user_settings>";
    for (int i = 0; i < 1000; ++i)
        deep += "<favorite name=\"F" + std::to_string(i) + "\">";
    const std::string page = "<!DOCTYPE html>\n<html><head><title>Weather</title></head><body/></html>\n";
    std::string weird = whole;
    const std::string position = "latitude=\"47.37\" longitude=\"8.54\"";
    ASSERT_NE(weird.find(position), std::string::npos);
    weird.replace(weird.find(position), position.size(), "latitude=\"abc\" longitude=\"999\"");
    std::string wordy = whole;
    const std::string phi = "phi=\"-0.8\"";
    ASSERT_NE(wordy.find(phi), std::string::npos);
    wordy.replace(wordy.find(phi), phi.size(), "phi=\"north\"");
    std::string placeless = whole;
    placeless.replace(placeless.find(phi), phi.size(), "");
    std::string far = whole;
    far.replace(far.find(phi), phi.size(), "phi=\"99999\"");
    std::string orphan = whole;
    const std::string webcam_city = "ccode=\"x00001\" title=";
    ASSERT_NE(orphan.find(webcam_city), std::string::npos);
    orphan.replace(orphan.find(webcam_city), webcam_city.size(), "ccode=\"x00002\" title=");
    // A cap 10 bytes below the good file's size makes an otherwise valid file count as too large.
    const auto smaller = static_cast<std::int64_t>(whole.size()) - 10;
    for (const row& r :
         {row{"truncated.xml", whole.substr(0, whole.size() / 2), "is broken or cut short"},
          row{"empty.xml", "", "is broken or cut short"},
          row{"hostile.xml", hostile, "holds data that is not the user's own"},
          row{"missing.xml", "-", "could not be opened"},
          row{"page.html", page, "is not a Mirovanta settings file"},
          row{"picture.xml", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
              "is not a Mirovanta settings file"},
          row{"notes.xml", "Alps, Home\n", "is not a Mirovanta settings file"},
          row{"weird_city.xml", weird, "holds a city whose position is not a latitude and longitude"},
          row{"wordy.xml", wordy, "holds text where a number belongs"},
          row{"placeless.xml", placeless, "holds an entry without a value it needs"},
          row{"far_view.xml", far, "holds a view whose place or altitude is out of range"},
          row{"orphan.xml", orphan, "holds a city of no known country or a webcam of no known city"},
          row{"deep.xml", deep, "is nested too deeply to be read"},
          row{"large.xml", whole, "is too large to be read", smaller}}) {
        SCOPED_TRACE(r.name);
        picked_ = dir_ + "/" + r.name;
        // "-" marks the case where no file is written, so the picked path does not exist.
        if (r.bytes != "-") std::ofstream(*picked_, std::ios::binary) << r.bytes;
        notices_.clear();
        // The cap is set only for this import and restored before the ASSERTs, so a failing check
        // cannot leave it lowered.
        set_document_cap(r.cap);
        // Each bad file gives exactly the picker and one notice. The notice names the path and the
        // cause and says nothing was changed.
        EXPECT_EQ(run(menu_id::file_import), (calls_t{"pick MVSettings.xml open", "notice"}));
        set_document_cap(default_document_cap);
        ASSERT_EQ(notices_.size(), 1u);
        EXPECT_NE(notices_[0].find(*picked_), std::string::npos) << notices_[0];
        EXPECT_NE(notices_[0].find(r.cause), std::string::npos) << notices_[0];
        EXPECT_NE(notices_[0].find("nothing was changed"), std::string::npos) << notices_[0];
        EXPECT_EQ(user_rows(), before);
    }
}

// A refusal of the database names its cause: no room names the database's folder.
TEST_F(menu_commands_test, a_settings_file_the_database_refuses_is_told_with_its_cause) {
    user_settings_file file;
    // The no-room text names the database's folder as well as the settings file. A failure of none
    // gives no text.
    file.failure = settings_import_failure::no_room;
    file.folder = "/home/u/.local/share/Mirovanta";
    EXPECT_EQ(import_failure_text("/tmp/s.xml", file),
              "There is no room left in /home/u/.local/share/Mirovanta to store the settings of /tmp/s.xml; "
              "nothing was changed.");
    file.failure = settings_import_failure::database;
    EXPECT_EQ(import_failure_text("/tmp/s.xml", file),
              "The settings of /tmp/s.xml could not be stored in the database; nothing was changed.");
    file.failure = settings_import_failure::none;
    EXPECT_EQ(import_failure_text("/tmp/s.xml", file), "");
}

// A picture that could not be saved is told with the system's reason where there is one; a saved one is
// told nothing.
TEST_F(menu_commands_test, a_capture_that_was_not_written_is_told_with_its_reason) {
    // The capture calls its callback at once with the written flag and the error number. A nonzero
    // error adds the system's text for it in parentheses, and a written picture gives no notice.
    const struct {
        bool written;
        int error;
        std::vector<std::string> notices;
    } cases[] = {
        {true, 0, {}},
        {false, ENOENT, {"The picture could not be saved to /proc/shot.png. (No such file or directory)"}},
        {false, ENOSPC, {"The picture could not be saved to /proc/shot.png. (No space left on device)"}},
        {false, 0, {"The picture could not be saved to /proc/shot.png."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        picked_ = "/proc/shot.png";
        notices_.clear();
        menu_services().capture = [&c](const std::string&, std::function<void(bool, int)> done) {
            done(c.written, c.error);
            return true;
        };
        run(menu_id::file_capture);
        EXPECT_EQ(notices_, c.notices);
    }
}

// Whatever a command throws, out of memory included, is reported and changes nothing; the next command runs.
TEST_F(menu_commands_test, a_command_that_fails_is_reported_and_the_next_one_runs) {
    fill_user_rows();
    const rows_t before = user_rows();
    // Each failure is raised from inside the picker, so both the import and the export fail
    // partway. Each records only the notice (this picker records nothing) with the failure's own
    // text.
    for (const command_failure& r : command_failures()) {
        SCOPED_TRACE(r.name);
        menu_services().pick_file = [&r](const file_request&) -> std::optional<std::string> {
            r.fail();
            return std::nullopt;
        };
        notices_.clear();
        for (int command : {menu_id::file_import, menu_id::file_export}) {
            EXPECT_EQ(run(command), calls_t{"notice"});
            EXPECT_EQ(notices_.back(), r.shown);
        }
        EXPECT_EQ(user_rows(), before);
        // The next command still runs normally after each failure.
        EXPECT_EQ(run(menu_id::help_about), calls_t{"about"});
    }
}

TEST_F(menu_commands_test, an_export_that_cannot_be_written_says_so_and_keeps_the_file_that_was_there) {
    fill_user_rows();
    const std::string target = dir_ + "/kept.xml";
    std::ofstream(target) << "earlier export";
    // A file size limit makes the write fail part-way, as a full disk does.
    struct sigaction ignore {
    }, previous{};
    // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the test
    // process.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // A 64-byte soft limit lets the export start and fail partway, as on a full disk.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    picked_ = target;
    const calls_t full = run(menu_id::file_export);
    // The limit and the handler are restored before any check, so later writes and later tests are
    // unaffected.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(full, (calls_t{"pick MVSettings.xml save", "notice"}));
    std::ifstream kept(target);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "earlier export");

    // A target in a folder that does not exist also gives one notice naming it.
    picked_ = dir_ + "/no/such/folder/settings.xml";
    notices_.clear();
    EXPECT_EQ(run(menu_id::file_export), (calls_t{"pick MVSettings.xml save", "notice"}));
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_NE(notices_[0].find(*picked_), std::string::npos);
    // Nothing half-written is left beside the target.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_))
        ++files;
    // The directory holds exactly two entries, so no temporary or partial file was left behind by
    // either failed export.
    EXPECT_EQ(files, 2u) << "the database and the kept file only";
}

TEST_F(menu_commands_test, an_export_over_an_existing_file_replaces_it_whole) {
    fill_user_rows();
    picked_ = dir_ + "/settings.xml";
    // An old file larger than the export: any leftover byte would show as a '#'.
    std::ofstream(*picked_) << std::string(10000, '#');
    run(menu_id::file_export);
    std::ifstream in(*picked_);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find('#'), std::string::npos);
    // "</user_settings>\n" is 17 characters, so the file must end with it and hold nothing after
    // it.
    EXPECT_EQ(text.rfind("</user_settings>\n"), text.size() - 17);
}

TEST_F(menu_commands_test, cancelled_pickers_do_nothing) {
    // With no path, each picker acts as cancelled, and its command must record nothing after the
    // pick line.
    picked_.reset();
    for (int command : {menu_id::file_export, menu_id::file_import, menu_id::file_capture}) {
        const calls_t calls = run(command);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].rfind("pick ", 0), 0u);
    }
}

TEST(menu_command_rules, the_default_extension_is_added_only_to_a_name_without_one) {
    struct row {
        const char* path;
        const char* expected;
    };
    // Only the last path component is checked for a dot: "/tmp/v.1/a" still gets ".tif" because
    // its only dot is in a folder's name.
    for (const row& r : {row{"/tmp/a", "/tmp/a.tif"}, row{"/tmp/a.png", "/tmp/a.png"},
                         row{"/tmp/v.1/a", "/tmp/v.1/a.tif"}, row{"/tmp/a.jpeg", "/tmp/a.jpeg"}}) {
        EXPECT_EQ(with_default_extension(r.path, "tif"), r.expected);
    }
}

// An opened file is the one the user chose: the extension is added only to a name that has none and names no
// file as it stands.
TEST_F(menu_commands_test, an_opened_name_gets_the_default_extension_only_when_no_file_has_it) {
    for (const char* file : {"mysettings", "mysettings.xml", "other.xml", "notes.txt"})
        std::ofstream(dir_ + "/" + file) << file;
    std::filesystem::create_directory(dir_ + "/folder");
    struct row {
        const char* chosen;
        const char* opened;
    };
    // "mysettings" names a file, so it is kept. "other" does not exist, so other.xml is opened. A
    // name that already has an extension is kept even when missing. A folder is no file, so
    // "folder" becomes "folder.xml".
    for (const row& r :
         {row{"mysettings", "mysettings"}, row{"other", "other.xml"}, row{"missing", "missing.xml"},
          row{"notes.txt", "notes.txt"}, row{"missing.txt", "missing.txt"}, row{"folder", "folder.xml"}}) {
        SCOPED_TRACE(r.chosen);
        EXPECT_EQ(opened_file_path(dir_ + "/" + r.chosen, "xml"), dir_ + "/" + r.opened);
    }
}

}  // namespace
