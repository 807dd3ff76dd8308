// Settings files imported through the real program's File menu: with a large file the main window keeps
// answering the window manager while the file is read, takes no input meanwhile, and the import then lands in
// the database; the file read is the one the user chose, whatever its name.
#include <gtest/gtest.h>

#include "menu_bar_fixture.h"
#include "settings_import_drive.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;

class settings_import_gui_test : public menu_bar_fixture {};

// How many favourites the program stored with a name longer than a mebibyte.
int large_favorites(const std::string& database) {
    sqlite3* db = nullptr;
    int n = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from favorites where length(name) > 1048576", -1, &st,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

// The names of the favourites the program stored, in name order.
std::vector<std::string> favorite_names(const std::string& database) {
    std::vector<std::string> names;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "select name from favorites order by name", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return names;
}

TEST_F(settings_import_gui_test, the_window_answers_while_a_large_file_is_imported_and_the_import_lands) {
    const std::string folder = typeable_folder("import");
    const std::string file = folder + "/settings.xml";
    write_large_settings_file(file, std::size_t{24} << 20);

    std::unique_ptr<app_process> app;
    const auto frame = start_first_time(app);
    ASSERT_TRUE(frame) << app->output();

    const std::string trouble = import_through_menu(x_.display(), *frame, file);
    if (!trouble.empty()) grab_screen(x_.display()).save_png(shot_path("settings_import_trouble"));
    ASSERT_EQ(trouble, "");
    // From here the program reads the file. Every ping is answered, and some while the read still runs.
    // Meanwhile the user presses Ctrl+L over the window: no input reaches it, so no list window opens.
    const std::set<Window> shown_before = mapped_top_levels(x_.display());
    const screen_rect fr = window_rect(x_.display(), *frame);
    int answered_during_import = 0;
    bool landed = false;
    bool keys_during_import = false;
    const auto until = std::chrono::steady_clock::now() + 300s;
    while (!landed && std::chrono::steady_clock::now() < until) {
        if (!keys_during_import && answered_during_import == 1) {
            move_pointer(x_.display(), fr.x + fr.width / 2, fr.y + fr.height / 2);
            press_key(x_.display(), "Control_L", true);
            tap_key(x_.display(), "l");
            press_key(x_.display(), "Control_L", false);
        }
        ASSERT_TRUE(ping_window(x_.display(), *frame, 10s)) << "a ping went unanswered during the import";
        landed = log_has(home_, "user settings imported");
        if (answered_during_import == 1 && !landed) keys_during_import = true;
        answered_during_import += landed ? 0 : 1;
    }
    grab_screen(x_.display()).save_png(shot_path("settings_import_done"));
    ASSERT_TRUE(landed) << read_file(home_.log());
    EXPECT_GE(answered_during_import, 2) << "the window answered only once the import was over";
    ASSERT_TRUE(keys_during_import) << "the import was over before the keys were sent";
    // Anything the keys started has been handled once a last ping comes back.
    ASSERT_TRUE(ping_window(x_.display(), *frame, 10s));
    EXPECT_EQ(mapped_top_levels(x_.display()), shown_before) << "a key reached the window during the import";
    EXPECT_EQ(occurrences(read_file(home_.log()), "user settings import:"), 0u) << read_file(home_.log());

    close_window(x_.display(), *frame);
    EXPECT_EQ(app->wait_exit(60s), 0) << app->output();
    EXPECT_EQ(large_favorites(home_.database()), 1);
    std::filesystem::remove_all(folder);
}

// The close box pressed while the file is read, when the windows take no input, is not lost: once the import
// has landed, the program ends as the close box asked.
TEST_F(settings_import_gui_test, a_close_asked_for_during_the_import_ends_the_program_once_it_has_landed) {
    const std::string folder = typeable_folder("import-close");
    const std::string file = folder + "/settings.xml";
    write_large_settings_file(file, std::size_t{24} << 20);

    std::unique_ptr<app_process> app;
    const auto frame = start_first_time(app);
    ASSERT_TRUE(frame) << app->output();

    ASSERT_EQ(import_through_menu(x_.display(), *frame, file), "");
    close_window(x_.display(), *frame);
    // The program reads its queue in order: the ping's answer comes once the close request is in.
    ASSERT_TRUE(ping_window(x_.display(), *frame, 10s));
    ASSERT_FALSE(log_has(home_, "user settings imported")) << "the import was over before the close request";
    EXPECT_EQ(app->wait_exit(120s), 0) << "the close request was lost\n" << app->output();
    EXPECT_TRUE(log_has(home_, "user settings imported")) << read_file(home_.log());
    EXPECT_TRUE(log_has(home_, "main window closed")) << read_file(home_.log());
    EXPECT_EQ(large_favorites(home_.database()), 1);
    std::filesystem::remove_all(folder);
}

// The file opened is the one chosen: a name without extension that exists as typed is read as it is, not the
// file of that name with ".xml" added beside it.
TEST_F(settings_import_gui_test, a_chosen_file_without_extension_is_the_one_imported) {
    const std::string folder = typeable_folder("import-plain");
    // Each file holds one favourite, named for the file.
    for (auto [file, favorite] : {std::pair{"/mysettings", "Chosen"}, std::pair{"/mysettings.xml", "Beside"}})
        std::ofstream(folder + file)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user_settings>\n<favorite name=\"" << favorite
            << "\" phi=\"0.5\" theta=\"1\" focalLen=\"700\" rotation=\"0\"/>\n</user_settings>\n";

    std::unique_ptr<app_process> app;
    const auto frame = start_first_time(app);
    ASSERT_TRUE(frame) << app->output();

    ASSERT_EQ(import_through_menu(x_.display(), *frame, folder + "/mysettings"), "");
    ASSERT_TRUE(wait_until([&] { return log_has(home_, "user settings imported"); }, 60s)) << [&] {
        grab_screen(x_.display()).save_png(shot_path("import_plain_name"));
        return read_file(home_.log());
    }();
    close_window(x_.display(), *frame);
    EXPECT_EQ(app->wait_exit(60s), 0) << app->output();
    // The import replaces the favourites with those of the file read.
    EXPECT_EQ(favorite_names(home_.database()), std::vector<std::string>{"Chosen"});
    std::filesystem::remove_all(folder);
}

}  // namespace
