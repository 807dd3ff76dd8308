// The real program's save dialogs asked about the file that will really be written: a name typed without its
// extension where the file with it exists (Export Settings' "mvsettings" over "mvsettings.xml", Screen
// Capture's "shot" over "shot.tif") asks before the file is replaced; No keeps the file dialog open and
// leaves the file as it was, Yes replaces it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "menu_bar_fixture.h"
#include "settings_import_drive.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;

constexpr const char* kept_text = "the user's own file";

class file_replace_gui_test : public menu_bar_fixture {
  protected:
    // Gives the window the keyboard (it follows the pointer here) and presses the key once the window is
    // drawn.
    void answer(Window w, Window frame, const char* key) {
        const screen_rect r = window_rect(x_.display(), w);
        move_pointer(x_.display(), r.x + r.width / 2, r.y + r.height / 2);
        ping_window(x_.display(), frame, 30s);
        tap_key(x_.display(), key);
    }
};

TEST_F(file_replace_gui_test, a_name_typed_without_its_extension_asks_before_the_file_is_replaced) {
    const std::string folder = typeable_folder("replace");
    struct row {
        const char* name;
        int item;  // of the File menu
        const char* typed;
        const char* written;
        const char* done_log;  // the line the program writes once the file is written; "" for none
    };
    const row rows[] = {{"export", 1, "mvsettings", "mvsettings.xml", "user settings exported"},
                        {"capture", 3, "shot", "shot.tif", ""}};

    std::unique_ptr<app_process> app;
    const auto frame = start_first_time(app);
    ASSERT_TRUE(frame) << app->output();

    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string written = folder + "/" + r.written;
        std::ofstream(written) << kept_text;
        // The file dialog completes a typed name that begins one file's name only; with a second such file
        // the name stays as typed, without the extension.
        std::ofstream(folder + "/" + r.typed + "-other") << "other";
        for (bool replace : {false, true}) {
            SCOPED_TRACE(replace ? "yes" : "no");
            const std::set<Window> before = mapped_top_levels(x_.display());
            std::optional<Window> question, dialog;
            const std::string trouble = file_dialog_through_menu(x_.display(), *frame, r.item,
                                                                 folder + "/" + r.typed, &question, &dialog);
            ASSERT_EQ(trouble, "");
            ASSERT_TRUE(question) << "no question before " << written << " is replaced";
            const auto shown = screen_with_dialog_drawn(x_.display(), *question);
            EXPECT_TRUE(shown) << "the question never showed drawn over the file dialog";
            (shown ? *shown : grab_screen(x_.display()))
                .save_png(shot_path(std::string("replace_question_") + r.name));
            ASSERT_TRUE(ping_window(x_.display(), *frame, 30s));
            EXPECT_EQ(read_file(written), kept_text) << "replaced before the user answered";
            if (!replace) {
                // No: the file dialog stays, for another name; Escape closes it. The file is as it was.
                answer(*question, *frame, "Escape");
                ASSERT_TRUE(wait_until([&] { return !mapped_top_levels(x_.display()).count(*question); }));
                ASSERT_TRUE(mapped_top_levels(x_.display()).count(*dialog)) << "No closed the file dialog";
                // The keyboard may have gone with the closed question: a click on the dialog's empty lower
                // left corner gives it back, once the dialog takes clicks again.
                const screen_rect dr = window_rect(x_.display(), *dialog);
                for (int tries = 0; tries < 3 && mapped_top_levels(x_.display()) != before; ++tries) {
                    click_at(x_.display(), dr.x + 10, dr.y + dr.height - 10);
                    answer(*dialog, *frame, "Escape");
                    wait_until([&] { return mapped_top_levels(x_.display()) == before; }, 5s);
                }
                ASSERT_TRUE(wait_until([&] { return mapped_top_levels(x_.display()) == before; })) << [&] {
                    grab_screen(x_.display()).save_png(shot_path(std::string("replace_left_open_") + r.name));
                    std::string open;
                    for (Window w : mapped_top_levels(x_.display()))
                        if (!before.count(w)) open += describe_window(x_.display(), w) + "\n";
                    return open;
                }();
                ASSERT_TRUE(ping_window(x_.display(), *frame, 30s));
                EXPECT_EQ(read_file(written), kept_text);
                if (*r.done_log) {
                    EXPECT_FALSE(log_has(home_, r.done_log));
                }
                continue;
            }
            answer(*question, *frame, "Return");
            EXPECT_TRUE(wait_until([&] { return read_file(written) != kept_text; }, 60s))
                << written << " was not written";
            if (*r.done_log) {
                EXPECT_TRUE(log_has(home_, r.done_log)) << read_file(home_.log());
            }
        }
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + r.typed)) << "the typed name itself was written";
    }
    EXPECT_NE(read_file(folder + "/mvsettings.xml").find("<user_settings"), std::string::npos);

    close_window(x_.display(), *frame);
    EXPECT_EQ(app->wait_exit(60s), 0) << app->output();
    std::filesystem::remove_all(folder);
}

// A name of no format Save Image writes is refused inside the file dialog, before any question about
// replacing the file of that name: the dialog stays open for another name, and the file stays as it was.
TEST_F(file_replace_gui_test, a_capture_name_of_no_written_format_is_refused_before_any_replace_question) {
    const std::string folder = typeable_folder("refuse");
    const std::string existing = folder + "/old.bmp";
    std::ofstream(existing) << kept_text;
    std::unique_ptr<app_process> app;
    const auto frame = start_first_time(app);
    ASSERT_TRUE(frame) << app->output();

    std::optional<Window> notice, dialog;
    ASSERT_EQ(file_dialog_through_menu(x_.display(), *frame, 3, existing, &notice, &dialog), "");
    ASSERT_TRUE(notice) << "the name was taken without a word";
    const auto shown = screen_with_dialog_drawn(x_.display(), *notice);
    (shown ? *shown : grab_screen(x_.display())).save_png(shot_path("capture_name_refused"));
    answer(*notice, *frame, "Return");
    ASSERT_TRUE(wait_until([&] { return !mapped_top_levels(x_.display()).count(*notice); }));
    // The file dialog stays for another name: no question about replacing the file came in the notice's
    // place, to be answered before the refusal.
    EXPECT_FALSE(wait_until([&] { return !mapped_top_levels(x_.display()).count(*dialog); }, 3s))
        << "the file dialog closed";
    EXPECT_EQ(read_file(existing), kept_text);
    const screen_rect dr = window_rect(x_.display(), *dialog);
    for (int tries = 0; tries < 3 && mapped_top_levels(x_.display()).count(*dialog); ++tries) {
        click_at(x_.display(), dr.x + 10, dr.y + dr.height - 10);
        answer(*dialog, *frame, "Escape");
        wait_until([&] { return !mapped_top_levels(x_.display()).count(*dialog); }, 5s);
    }
    EXPECT_FALSE(mapped_top_levels(x_.display()).count(*dialog)) << "Escape left the file dialog open";
    EXPECT_EQ(read_file(existing), kept_text);

    close_window(x_.display(), *frame);
    EXPECT_EQ(app->wait_exit(60s), 0) << app->output();
    std::filesystem::remove_all(folder);
}

}  // namespace
