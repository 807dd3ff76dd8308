// The program's dialogs and tool windows in this process, driven by real key presses, pointer moves and the
// window system's close request: the notice, question and prompt with what each way of closing returns; the
// About, Preferences, Daylight and Favourites windows with their texts in place (a screenshot of each kept in
// the build folder), closed with Escape and leaving no window behind; the hyperlink label and the busy
// indicator; the tool windows sharing one band that stays on top, as a window manager stacks them.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/camera_state.h"
#include "foundation/db/database.h"
#include "foundation/tests/kept_values.h"
#include "layers/quake_layer.h"
#include "mv2_win/about_dialog.h"
#include "mv2_win/daylight_window.h"
#include "mv2_win/dialogs.h"
#include "mv2_win/earth_frame.h"
#include "mv2_win/favorites_window.h"
#include "mv2_win/hyperlink_label.h"
#include "mv2_win/menu_commands.h"
#include "mv2_win/menu_model.h"
#include "mv2_win/preferences_dialog.h"
#include "mv2_win/program_icons.h"
#include "mv2_win/proxy_dialog.h"
#include "mv2_win/screen_saver_settings_dialog.h"
#include "mv2_win/shell_wiring.h"
#include "mv2_win/tool_window_slot.h"
#include "mv2_win/toolkit_leaks.h"
#include "mv2_win/wx_ui_loop.h"
#include "platform/os/browser.h"
#include "platform/os/hooks.h"
#include "sample_server/data/ui_texts.h"
#include "store/app_settings.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/schema.h"
#include "store/server_session.h"
#include "store/ui_text.h"
#include "test_support/temp_database.h"
#include "window_geometry.h"
#include "x_session.h"

// The X headers' macros come last, after everything that could use those names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

using namespace gui_test;

class dialog_test_app : public wxApp {
  public:
    bool OnInit() override { return true; }
};

// One X server and one toolkit for every test of this file.
class toolkit {
  public:
    static toolkit& get() {
        static toolkit t;
        return t;
    }
    bool ok() const { return ok_; }
    Display* display() const { return x_.display(); }
    const x_server& server() const { return x_; }

  private:
    toolkit() {
        if (!x_.ok()) return;
        setenv("DISPLAY", x_.name().c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        wxApp::SetInstance(new dialog_test_app);
        int argc = 1;
        char name[] = "dialogs_gui_test";
        char* argv[] = {name, nullptr};
        ok_ = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
        if (ok_) set_current_ui_loop(&loop_);
        // Dialogs open where the program opens them.
        if (ok_) install_dialog_placement();
    }
    x_server x_;
    bool ok_ = false;
    wx_ui_loop loop_;
};

enum class closing { ok_key, escape, close_box };

// Once the dialog is on screen and has the keyboard, runs the preparation and then closes it the asked way.
class closer : public wxTimer {
  public:
    closer(wxDialog* dialog, std::function<void()> prepare, closing how)
        : dialog_(dialog), prepare_(std::move(prepare)), how_(how) {
        Start(20);
    }
    void Notify() override {
        if (done_ || !dialog_->IsShownOnScreen() || !dialog_->IsActive()) {
            if (++ticks_ > 1500) dialog_->EndModal(-1);  // no dialog after 30 s: let the test fail, not hang
            return;
        }
        done_ = true;
        Stop();
        if (prepare_) prepare_();
        Display* d = toolkit::get().display();
        switch (how_) {
            case closing::ok_key:
                tap_key(d, "Return");
                break;
            case closing::escape:
                tap_key(d, "Escape");
                break;
            case closing::close_box: {
                GdkWindow* w = gtk_widget_get_window(static_cast<GtkWidget*>(dialog_->GetHandle()));
                close_window(d, gdk_x11_window_get_xid(w));
                break;
            }
        }
    }

  private:
    wxDialog* dialog_;
    std::function<void()> prepare_;
    closing how_;
    bool done_ = false;
    int ticks_ = 0;
};

class dialogs_gui_test : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(toolkit::get().ok()) << "no X server or toolkit"; }
};

TEST_F(dialogs_gui_test, notice_clears_the_flag_only_for_ok_with_the_box_ticked) {
    struct row {
        bool tick;
        closing how;
        bool flag_after;
    };
    for (const row& r : {row{true, closing::ok_key, false}, row{false, closing::ok_key, true},
                         row{true, closing::escape, true}, row{true, closing::close_box, true}}) {
        SCOPED_TRACE(testing::Message() << r.tick << static_cast<int>(r.how));
        bool keep_warning = true;
        {
            CNoticeDialog dialog(nullptr, "Something to know.", &keep_warning);
            // No UI texts are loaded here, so the box is not offered (its state still decides the flag).
            EXPECT_FALSE(dialog.dont_warn()->IsShown());
            closer c(
                &dialog, [&] { dialog.dont_warn()->SetValue(r.tick); }, r.how);
            const int result = dialog.ShowModal();
            EXPECT_NE(result, -1) << "the dialog never came up";
        }
        EXPECT_EQ(keep_warning, r.flag_after);
    }
}

TEST_F(dialogs_gui_test, question_answers_true_only_for_ok_and_then_sets_the_flag_from_the_box) {
    struct row {
        bool flag_before, tick;
        closing how;
        bool answer, flag_after;
    };
    for (const row& r :
         {row{false, false, closing::ok_key, true, true}, row{true, true, closing::ok_key, true, false},
          row{false, true, closing::escape, false, false},
          row{true, true, closing::close_box, false, true}}) {
        SCOPED_TRACE(testing::Message() << r.flag_before << r.tick << static_cast<int>(r.how));
        bool keep_warning = r.flag_before;
        CConfirmDialog dialog(nullptr, "Go on?", "button:download", "button:cancel", &keep_warning);
        closer c(
            &dialog, [&] { dialog.dont_warn()->SetValue(r.tick); }, r.how);
        EXPECT_EQ(dialog.run(), r.answer);
        EXPECT_EQ(keep_warning, r.flag_after);
    }
}

TEST_F(dialogs_gui_test, prompt_hands_back_the_edited_text_only_for_ok) {
    struct row {
        const char* typed;
        closing how;
        bool answer;
        const char* text_after;
    };
    for (const row& r : {row{"", closing::ok_key, true, ""},
                         row{"new@example.org", closing::ok_key, true, "new@example.org"},
                         row{"edited", closing::escape, false, "old@example.org"},
                         row{"edited", closing::close_box, false, "old@example.org"}}) {
        SCOPED_TRACE(r.typed);
        std::string text = "old@example.org";
        CTextPromptDialog dialog(nullptr, "E-mail address:", text);
        closer c(
            &dialog, [&] { dialog.edit()->ChangeValue(r.typed); }, r.how);
        EXPECT_EQ(dialog.run(text), r.answer);
        EXPECT_EQ(text, r.text_after);
    }
}

// The notice, the question and the prompt have a title bar, empty as their templates leave it: framed by a
// bare border, one laid over a window of the program read as part of that window and could not be moved.
TEST_F(dialogs_gui_test, the_notice_question_and_prompt_show_a_title_bar_of_their_own) {
    bool keep = true;
    CNoticeDialog notice(nullptr, "Something to know.", &keep);
    CConfirmDialog question(nullptr, "Go on?", "button:download", "button:cancel", &keep);
    std::string text;
    CTextPromptDialog prompt(nullptr, "E-mail address:", text);
    for (wxDialog* dialog : std::initializer_list<wxDialog*>{&notice, &question, &prompt}) {
        EXPECT_TRUE(dialog->HasFlag(wxCAPTION)) << dialog->GetClassInfo()->GetClassName();
        EXPECT_EQ(dialog->GetTitle(), wxString()) << dialog->GetClassInfo()->GetClassName();
    }
}

// Runs the toolkit's events until the condition holds or 30 s have passed.
bool pump_until(const std::function<bool()>& condition) {
    std::unique_ptr<wxEventLoop> own;
    std::unique_ptr<wxEventLoopActivator> active;
    if (!wxEventLoopBase::GetActive()) {
        own = std::make_unique<wxEventLoop>();
        active = std::make_unique<wxEventLoopActivator>(own.get());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        loop->DispatchTimeout(20);
        while (loop->Pending())
            loop->Dispatch();
        wxTheApp->ProcessIdle();
        XSync(toolkit::get().display(), False);
    }
    return true;
}

bool no_window_left() {
    return pump_until([] { return wxTopLevelWindows.IsEmpty(); });
}

std::string label_of(wxWindow* parent, int id) {
    wxWindow* w = parent->FindWindow(id);
    return w ? w->GetLabel().utf8_string() : std::string("<no control>");
}

void keep_screenshot(const std::string& name) {
    XSync(toolkit::get().display(), False);
    EXPECT_TRUE(grab_screen(toolkit::get().display())
                    .save_png(std::string(MIROVANTA_BINARY_DIR) + "/" + name + ".png"));
}

// A window manager on the tests' server for one test. Once it has gone, the toolkit is again as the other
// tests find it: it no longer asks a manager for the keyboard, and it takes the keyboard itself at a time no
// earlier than the manager's last hand-over (the server ignores an earlier one).
class window_manager_for_a_test {
  public:
    window_manager_for_a_test()
        : manager_(std::make_unique<window_manager>(toolkit::get().server(), home_)) {}
    ~window_manager_for_a_test() {
        manager_.reset();
        pump_until([] {
            return !gdk_x11_screen_supports_net_wm_hint(gdk_screen_get_default(),
                                                        gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"));
        });
        GdkWindowAttr attributes{};
        attributes.window_type = GDK_WINDOW_TOPLEVEL;
        attributes.wclass = GDK_INPUT_OUTPUT;
        attributes.width = attributes.height = 1;
        attributes.event_mask = GDK_PROPERTY_CHANGE_MASK;
        GdkWindow* clock = gdk_window_new(nullptr, &attributes, 0);
        gdk_x11_window_set_user_time(clock, gdk_x11_get_server_time(clock));
        gdk_window_destroy(clock);
    }
    bool ready() const { return manager_->ready(); }

  private:
    temp_home home_;
    std::unique_ptr<window_manager> manager_;
};

// A database of the test's own with UI texts that differ from the built-in captions, so that a caption in
// place proves the look-up.
class tool_windows_gui_test : public dialogs_gui_test {
  protected:
    // Stores three views, two of them told apart only by case, and shows the favourites window over them.
    static CFavoritesDialog* show_three_favourites(wxWindow*& holder) {
        for (const char* name : {"alps", "Hawaii", "Alps"})
            save_favorite(name, {0, 0, 700, 0});
        return show_favourites(holder);
    }
    static CDaylightDialog* show_daylight(wxWindow*& holder) {
        auto* window = new CDaylightDialog(&holder);
        holder = window;
        window->Show();
        return window;
    }
    static CFavoritesDialog* show_favourites(wxWindow*& holder) {
        auto* window = new CFavoritesDialog(&holder);
        holder = window;
        window->Show();
        return window;
    }
    void SetUp() override {
        dialogs_gui_test::SetUp();
        create_schema(db::get_connection());
        reset_app_settings_variables();
        const std::vector<std::pair<const char*, const char*>> texts{
            {"about:title", "About the globe"},
            {"about:disclaim", "Sample data only."},
            {"about:copyr", "Copyright Corvane"},
            {"about:credits",
             "Line one\nLine two\nLine three\nLine four\nLine five\nLine six\nLine seven\n"
             "Line eight\nLine nine\nLine ten\nLine eleven\nLine twelve\nLine thirteen\n"
             "Line fourteen\nLine fifteen\nLine sixteen\nLine seventeen\nLine eighteen\n"
             "Line nineteen\nLine twenty\nLine twenty-one\nLine twenty-two"},
            {"misc:version", "Release %1%"},
            {"prefs:title", "Settings of the program"},
            {"register:email", "Your address"},
            {"prefs:language", "Your language"},
            {"timew:title", "Sun and time"},
            {"timew:start", "Go"},
            {"timew:stop", "Halt"},
            {"timew:step", "Pace"},
            {"timew:update", "Set the sun"},
            {"timew:shadow", "Night shade"},
            {"time:weeks", "wk"},
            {"time:days", "dy"},
            {"time:hours", "hr"},
            {"time:minutes", "mn"},
            {"flist:title", "Saved views"},
            {"flist:save", "Keep view"},
            {"button:delete", "Remove"},
            {"button:ok", "Agreed"},
            {"button:cancel", "Not now"}};
        for (const auto& [key, value] : texts)
            db::get_connection().execute("insert into lang_text (lang, id, value) values('eng', ?, ?)",
                                         std::make_tuple(std::string(key), std::string(value)));
        db::get_connection().exec("insert into language values('eng', 'English')");
        db::get_connection().exec("insert into language values('deu', 'Deutsch')");
        db::get_connection().exec(
            "insert into lang_text (lang, id, value) values('deu', 'about:title', 'X')");
        load_language_texts("eng");
        daylight_sun.set_manual = [this](bool on) { manual_.push_back(on); };
        daylight_sun.set_time = [](double, bool) {};
        daylight_sun.set_darkness = [](float) {};
    }
    void TearDown() override {
        reset_daylight_sun();
        db::close_all_connections();
    }

    // Gives the window the keyboard and waits until it has it.
    static bool wait_active(wxTopLevelWindow* w) {
        w->Raise();
        return pump_until([w] {
            if (!w->IsActive()) w->SetFocus();
            return w->IsShownOnScreen() && w->IsActive();
        });
    }

    test_support::temp_database database_;
    std::vector<bool> manual_;
};

TEST_F(tool_windows_gui_test, about_shows_its_lines_rolls_the_credits_and_escape_or_return_ends_it) {
    own_version = version("2.11.7");
    EXPECT_EQ(about_version_text(), "Release 2.11.7");
    {
        CAboutDialog dialog(nullptr);
        EXPECT_EQ(dialog.GetTitle().utf8_string(), "About the globe");
        EXPECT_TRUE(dialog.credits()->roll().rolling()) << "credits taller than their box roll";
        EXPECT_GT(dialog.credits()->roll().text_height(), 170);
        ASSERT_TRUE(dialog.picture().IsOk());
        EXPECT_EQ(dialog.GetClientSize(), dialog.picture().GetSize()) << "the window is the picture";
        closer c(
            &dialog,
            [&dialog] {
                // The picture reaches the window's right and bottom edges: no black band beside or below. A
                // slow build may show the window a moment before its first paint: the paint is asked for and
                // looked at again for a while.
                const wxSize client = dialog.GetClientSize();
                const std::vector<wxPoint> edges = {wxPoint(client.x - 1, 2),
                                                    wxPoint(client.x - 1, client.y - 60)};
                screenshot shot;
                for (int tries = 0; tries < 100; ++tries) {
                    dialog.Update();
                    gdk_display_flush(gdk_display_get_default());
                    shot = grab_screen(toolkit::get().display());
                    if (std::all_of(edges.begin(), edges.end(), [&](const wxPoint& at) {
                            const wxPoint s = dialog.ClientToScreen(at);
                            return shot.at(s.x, s.y) != 0u;
                        }))
                        break;
                    wxMilliSleep(100);
                }
                keep_screenshot("dialog_about");
                for (const wxPoint& at : edges) {
                    const wxPoint s = dialog.ClientToScreen(at);
                    EXPECT_NE(shot.at(s.x, s.y), 0u) << "black at " << at.x << ", " << at.y;
                }
            },
            closing::escape);
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    }
    {
        // The box has no button: Return ends it too, as it would press an OK.
        CAboutDialog dialog(nullptr);
        closer c(&dialog, {}, closing::ok_key);
        wxTimer give_up;
        give_up.Bind(wxEVT_TIMER, [&dialog](wxTimerEvent&) {
            if (dialog.IsModal()) dialog.EndModal(-1);
        });
        give_up.StartOnce(30000);
        EXPECT_EQ(dialog.ShowModal(), wxID_OK) << "Return left the box open";
    }
    EXPECT_TRUE(no_window_left());
}

TEST_F(tool_windows_gui_test, preferences_list_the_named_languages_and_hand_back_the_choice_only_for_ok) {
    user_email = "me@example.org";
    {
        CPreferencesDialog dialog(nullptr);
        dialog.set_languages("deu", {"eng", "deu", "xyz"});
        closer c(
            &dialog,
            [&] {
                EXPECT_EQ(dialog.GetTitle().utf8_string(), "Settings of the program");
                EXPECT_EQ(label_of(&dialog, 1043), "Your address");
                EXPECT_EQ(label_of(&dialog, 1065), "Your language");
                EXPECT_EQ(label_of(&dialog, wxID_OK), "Agreed");
                EXPECT_EQ(label_of(&dialog, wxID_CANCEL), "Not now");
                EXPECT_EQ(dialog.email()->GetValue().utf8_string(), "me@example.org");
                ASSERT_EQ(dialog.languages()->GetCount(), 2u);
                EXPECT_EQ(dialog.languages()->GetStringSelection().utf8_string(), "Deutsch");
                keep_screenshot("dialog_preferences");
                dialog.email()->ChangeValue("typed@example.org");
            },
            closing::escape);
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    }
    {
        CPreferencesDialog dialog(nullptr);
        dialog.set_languages("deu", {"eng", "deu"});
        closer c(
            &dialog,
            [&] {
                dialog.languages()->SetSelection(0);
                dialog.email()->ChangeValue("typed@example.org");
            },
            closing::ok_key);
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(dialog.chosen_language(), "eng");
        EXPECT_EQ(dialog.email_text(), "typed@example.org");
    }
    EXPECT_EQ(user_email, "me@example.org") << "the dialog itself writes nothing";
    {
        // The screen-saver settings answer in the same words.
        CScreenSaverSettingsDialog dialog(nullptr, screen_saver_choices{});
        closer c(
            &dialog,
            [&] {
                EXPECT_EQ(label_of(&dialog, wxID_OK), "Agreed");
                EXPECT_EQ(label_of(&dialog, wxID_CANCEL), "Not now");
            },
            closing::escape);
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    }
    EXPECT_TRUE(no_window_left());
}

TEST_F(tool_windows_gui_test,
       the_daylight_window_shows_its_texts_and_escape_or_the_close_box_run_its_closing_steps) {
    kept_values kept(shadow_darkness);
    // As the engine keeps it: 0.29 in single precision is a little less.
    shadow_darkness = static_cast<float>(0.29);
    for (bool metric_units : {false, true}) {
        SCOPED_TRACE(metric_units);
        metric = metric_units;
        manual_.clear();
        animation_step = 1;
        animation_step_type = 5;
        wxWindow* holder = nullptr;
        auto* window = show_daylight(holder);
        ASSERT_TRUE(wait_active(window));
        EXPECT_EQ(window->GetTitle().utf8_string(), "Sun and time");
        EXPECT_EQ(label_of(window, 1036), "Go");
        EXPECT_EQ(label_of(window, 1099), "Pace");
        EXPECT_EQ(label_of(window, 1004), "Set the sun");
        EXPECT_EQ(label_of(window, 1098), "Night shade");
        auto* darkness = dynamic_cast<wxSlider*>(window->FindWindow(1097));
        ASSERT_NE(darkness, nullptr);
        EXPECT_EQ(darkness->GetValue(), 29);
        ASSERT_EQ(window->GetIcons().GetIconCount(), 1u);
        EXPECT_EQ(window->GetIcons().GetIconByIndex(0).GetWidth(), 16) << "the program's small icon";
        const std::tm now = [] {
            std::time_t t = daylight_now();
            std::tm parts{};
            localtime_r(&t, &parts);
            return parts;
        }();
        const std::string first = window->field(1087)->GetValue().utf8_string();
        EXPECT_EQ(first, std::to_string(metric_units ? now.tm_mday : now.tm_mon + 1));
        EXPECT_EQ(manual_, std::vector<bool>{true});
        if (!metric_units) keep_screenshot("dialog_daylight");

        // Start, change the step, then Escape: the animation stops and the step is stored.
        window->step_box()->ChangeValue("7");
        wxCommandEvent press(wxEVT_BUTTON, 1036);
        press.SetEventObject(window->start_button());
        window->start_button()->GetEventHandler()->ProcessEvent(press);
        EXPECT_TRUE(window->animation().animating());
        EXPECT_EQ(window->start_button()->GetLabel().utf8_string(), "Halt");
        // Escape the first time, the close box the second: both run the closing steps.
        if (metric_units) {
            GdkWindow* w = gtk_widget_get_window(static_cast<GtkWidget*>(window->GetHandle()));
            close_window(toolkit::get().display(), gdk_x11_window_get_xid(w));
        } else {
            tap_key(toolkit::get().display(), "Escape");
        }
        ASSERT_TRUE(pump_until([&] { return holder == nullptr; }));
        EXPECT_EQ(manual_, (std::vector<bool>{true, false}));
        EXPECT_EQ(animation_step, 7);
        EXPECT_EQ(animation_step_type, 5);
        EXPECT_TRUE(no_window_left());
    }
    rect saved;
    EXPECT_TRUE(get_window_rect("time_window", saved));
}

// Return in a date or time field puts the sun at the fields' instant, as Update does.
TEST_F(tool_windows_gui_test, return_in_a_daylight_field_puts_the_sun_at_its_time) {
    std::vector<double> set;
    daylight_sun.set_time = [&](double julian_day, bool) { set.push_back(julian_day); };
    wxWindow* holder = nullptr;
    auto* window = show_daylight(holder);
    ASSERT_TRUE(wait_active(window));
    for (const int field :
         {1087, 1089, 1090, 1091}) {  // the first date field, the year, the hour, the minute
        SCOPED_TRACE(field);
        window->field(1090)->ChangeValue(field == 1090 ? "5" : "6");
        wxTextCtrl* text = window->field(field);
        ASSERT_TRUE(pump_until([&] {
            if (!text->HasFocus()) text->SetFocus();
            return text->HasFocus();
        }));
        set.clear();
        tap_key(toolkit::get().display(), "Return");
        ASSERT_TRUE(pump_until([&] { return !set.empty(); })) << "Return left the sun where it was";
        wxCommandEvent press(wxEVT_BUTTON, 1004);
        press.SetEventObject(window->FindWindow(1004));
        window->FindWindow(1004)->GetEventHandler()->ProcessEvent(press);
        ASSERT_EQ(set.size(), 2u);
        EXPECT_EQ(set[0], set[1]) << "the instant Update sets";
    }
    window->Close();
    ASSERT_TRUE(pump_until([&] { return holder == nullptr; }));
}

// The step's text is shown chosen as the window opens: a number typed at once takes its place.
TEST_F(tool_windows_gui_test, a_step_typed_as_the_daylight_window_opens_replaces_the_shown_one) {
    animation_step = 1;
    wxWindow* holder = nullptr;
    auto* window = show_daylight(holder);
    ASSERT_TRUE(wait_active(window));
    tap_key(toolkit::get().display(), "4");
    EXPECT_TRUE(pump_until([&] { return window->step_box()->GetValue() == "4"; }))
        << "the step reads " << window->step_box()->GetValue();
    window->Close();
    ASSERT_TRUE(pump_until([&] { return holder == nullptr; }));
}

TEST_F(tool_windows_gui_test,
       the_favourites_window_lists_the_views_keeps_its_least_size_and_escape_closes_it) {
    wxWindow* holder = nullptr;
    auto* window = show_three_favourites(holder);
    ASSERT_TRUE(wait_active(window));
    EXPECT_EQ(window->GetTitle().utf8_string(), "Saved views");
    EXPECT_EQ(label_of(window, 1042), "Keep view");
    EXPECT_EQ(label_of(window, 1004), "Remove");
    ASSERT_EQ(window->list()->GetCount(), 3u);
    EXPECT_EQ(window->list()->GetString(2).utf8_string(), "alps");
    EXPECT_EQ(window->list()->GetSelection(), 0);
    EXPECT_EQ(layout_faults(window), std::vector<std::string>{});
    ASSERT_EQ(window->GetIcons().GetIconCount(), 1u);
    EXPECT_EQ(window->GetIcons().GetIconByIndex(0).GetWidth(), 16) << "the program's small icon";
    keep_screenshot("dialog_favorites");
    // A larger window keeps the buttons apart at its bottom right, the list above them.
    const wxSize first = window->GetClientSize();
    window->SetClientSize(first.x + 150, first.y + 80);
    ASSERT_TRUE(pump_until([&] { return window->GetClientSize() == wxSize(first.x + 150, first.y + 80); }));
    ASSERT_TRUE(pump_until([&] { return window->list()->GetSize().x > first.x; }));
    EXPECT_EQ(layout_faults(window), std::vector<std::string>{});
    EXPECT_GT(window->FindWindow(1004)->GetRect().GetRight(), first.x + 100)
        << "Delete follows the right edge";
    // The larger window has reached the screen once its new corner shows the window's ground.
    const wxPoint corner = window->ClientToScreen(wxPoint(first.x + 145, first.y + 75));
    ASSERT_TRUE(pump_until([&] {
        XSync(toolkit::get().display(), False);
        return grab_screen(toolkit::get().display()).at(corner.x, corner.y) != 0u;
    }));
    keep_screenshot("dialog_favorites_larger");

    // Made smaller than its template, the window stops at the template's size, its controls apart.
    window->SetClientSize(first.x / 2, first.y / 2);
    ASSERT_TRUE(pump_until([&] { return window->GetClientSize() == first; }))
        << window->GetClientSize().x << " x " << window->GetClientSize().y;
    ASSERT_TRUE(pump_until([&] { return window->list()->GetSize().x < first.x; }));
    EXPECT_EQ(layout_faults(window), std::vector<std::string>{});

    // Escape, as the close box: the place is stored and the window goes.
    tap_key(toolkit::get().display(), "Escape");
    ASSERT_TRUE(pump_until([&] { return holder == nullptr; })) << "Escape closes the window";
    rect saved;
    EXPECT_TRUE(get_window_rect("favorites_window", saved));
    EXPECT_TRUE(no_window_left());

    // The close box does the same.
    db::get_connection().exec("delete from window_loc");
    window = new CFavoritesDialog(&holder);
    holder = window;
    window->Show();
    ASSERT_TRUE(wait_active(window));
    GdkWindow* w = gtk_widget_get_window(static_cast<GtkWidget*>(window->GetHandle()));
    close_window(toolkit::get().display(), gdk_x11_window_get_xid(w));
    ASSERT_TRUE(pump_until([&] { return holder == nullptr; }));
    EXPECT_TRUE(get_window_rect("favorites_window", saved));
    EXPECT_TRUE(no_window_left());
}

TEST_F(tool_windows_gui_test, a_tool_window_is_made_once_shown_again_with_the_focus_and_destroyed_at_exit) {
    wxWindow* slot = nullptr;
    int made = 0;
    auto make = [&] {
        ++made;
        return new CFavoritesDialog(&slot);
    };
    wxWindow* first = show_tool_window(slot, make);
    ASSERT_TRUE(wait_active(static_cast<wxTopLevelWindow*>(first)));
    first->Hide();
    ASSERT_TRUE(pump_until([&] { return !first->IsShown(); }));
    wxWindow* second = show_tool_window(slot, make);
    EXPECT_EQ(second, first);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(wxTopLevelWindows.GetCount(), 1u);
    EXPECT_TRUE(pump_until([&] {
        return first->IsShownOnScreen() && static_cast<wxTopLevelWindow*>(first)->IsActive();
    })) << "shown again with the keyboard focus";
    // The application's exit destroys what it still holds.
    slot->Destroy();
    slot = nullptr;
    EXPECT_TRUE(no_window_left());
}

// A tool window kept at its place comes back staying on top; one opened after it joins it there rather than
// opening with its title under it.
TEST_F(tool_windows_gui_test, a_tool_window_opened_while_another_stays_on_top_stays_on_top_too) {
    auto* kept = new wxDialog(nullptr, wxID_ANY, "Kept", wxPoint(100, 100), wxSize(300, 200),
                              wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP);
    kept->Show();
    ASSERT_TRUE(pump_until([&] { return kept->IsShownOnScreen(); }));
    wxWindow* slot = nullptr;
    auto make = [&] { return new CFavoritesDialog(&slot); };
    auto* opened = static_cast<wxTopLevelWindow*>(show_tool_window(slot, make));
    EXPECT_TRUE(opened->HasFlag(wxSTAY_ON_TOP)) << "it would open under the window that stays on top";
    slot->Destroy();
    slot = nullptr;
    kept->Destroy();
    ASSERT_TRUE(no_window_left());
    // Alone, a tool window stays in the ordinary band.
    opened = static_cast<wxTopLevelWindow*>(show_tool_window(slot, make));
    EXPECT_FALSE(opened->HasFlag(wxSTAY_ON_TOP));
    slot->Destroy();
    slot = nullptr;
    EXPECT_TRUE(no_window_left());
}

// The other order, as the window manager stacks the windows: a tool window shown with no kept place, then
// one that comes back at its kept place staying on top. The first joins it there, so that a click on its
// title brings it in front of the second instead of leaving it under that one with the keyboard.
TEST_F(tool_windows_gui_test, a_tool_window_shown_before_one_that_stays_on_top_joins_it_and_comes_in_front) {
    window_manager_for_a_test manager;
    ASSERT_TRUE(manager.ready()) << "the window manager did not take the screen over";
    Display* d = toolkit::get().display();
    const auto xid = [](wxWindow* w) {
        return gdk_x11_window_get_xid(gtk_widget_get_window(static_cast<GtkWidget*>(w->GetHandle())));
    };
    const auto framed = [&](Window w) {
        return frame_of(d, w) != w && has_property(d, w, "_NET_FRAME_EXTENTS");
    };
    const auto above = [&](Window upper, Window lower) {
        const auto order = stacking_order(d);
        const auto up = std::find(order.begin(), order.end(), upper);
        const auto low = std::find(order.begin(), order.end(), lower);
        return up != order.end() && low != order.end() && up > low;
    };

    // The main window, which owns the tool windows, at the screen's top left.
    auto* main = new wxFrame(nullptr, wxID_ANY, "Mirovanta", wxPoint(0, 0), wxSize(400, 300));
    wxTheApp->SetTopWindow(main);
    main->Show();
    ASSERT_TRUE(pump_until([&] { return main->IsShownOnScreen() && framed(xid(main)); }));
    wxWindow* first_slot = nullptr;
    wxWindow* first = show_tool_window(first_slot, [&] { return new CDaylightDialog(&first_slot); });
    const Window daylight = xid(first);
    ASSERT_TRUE(pump_until([&] { return first->IsShownOnScreen() && framed(daylight); }));
    EXPECT_FALSE(stays_on_top(d, daylight)) << "alone, a tool window stays in the ordinary band";
    // Kept over the lower part of the first window, clear of its title.
    const screen_rect f = frame_rect(d, daylight);
    set_window_rect("favorites_window", rect(f.x + 60, f.y + 80, f.x + 60 + 320, f.y + 80 + 220));
    wxWindow* second_slot = nullptr;
    wxWindow* second = show_tool_window(second_slot, [&] { return new CFavoritesDialog(&second_slot); });
    const Window favorites = xid(second);
    ASSERT_TRUE(pump_until([&] {
        return second->IsShownOnScreen() && framed(favorites) && stays_on_top(d, favorites) &&
               above(favorites, daylight);
    })) << describe_window(d, favorites);
    EXPECT_TRUE(pump_until([&] { return stays_on_top(d, daylight); }))
        << "the window shown before stays under the one that stays on top: " << describe_window(d, daylight);

    const int title_x = f.x + f.width / 2, title_y = f.y + 8;
    const screen_rect s = frame_rect(d, favorites);
    ASSERT_FALSE(title_x >= s.x && title_x < s.x + s.width && title_y >= s.y && title_y < s.y + s.height)
        << describe_window(d, favorites) << " covers the title of " << describe_window(d, daylight);
    click_at(d, title_x, title_y);
    EXPECT_TRUE(pump_until([&] { return has_input_focus(d, daylight) && above(daylight, favorites); }))
        << "a click on its title leaves " << describe_window(d, daylight) << " under "
        << describe_window(d, favorites);

    first->Destroy();
    second->Destroy();
    main->Destroy();
    EXPECT_TRUE(no_window_left());
}

TEST_F(tool_windows_gui_test,
       the_hyperlink_label_underlines_on_hover_and_opens_its_page_except_in_kiosk_mode) {
    std::vector<std::string> opened;
    set_process_spawner([&](const std::vector<std::string>& argv) {
        opened.push_back(argv.back());
        return true;
    });
    // As the application's wiring does: the browser stays shut while kiosk mode is on.
    set_kiosk_mode_hook([] { return kiosk_mode; });
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Link", wxPoint(50, 50), wxSize(300, 120));
    auto* label =
        new CHyperlinkLabel(frame, 1111, "http://127.0.0.1/camera", wxPoint(10, 10), wxSize(200, 16));
    frame->Show();
    ASSERT_TRUE(wait_active(frame));
    Display* d = toolkit::get().display();
    const wxRect on_screen = label->GetScreenRect();
    const int x = on_screen.x + 20, y = on_screen.y + on_screen.height / 2;

    int ticks = 0;
    label->Bind(wxEVT_TIMER, [&](wxTimerEvent& event) {
        ++ticks;
        event.Skip();
    });
    // The pointer really moves (the label polls where it is); the server of the tests reports the entry
    // but no motion to a window without a button down, so each move's motion message is handed over too.
    auto move_to = [&](int px, int py) {
        move_pointer(d, px, py);
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetEventObject(label);
        motion.SetPosition(label->ScreenToClient(wxPoint(px, py)));
        label->GetEventHandler()->ProcessEvent(motion);
    };
    move_to(x, y);
    EXPECT_TRUE(label->hovering());
    ASSERT_TRUE(pump_until([&] { return label->paints() >= 2 && ticks >= 2; }));
    EXPECT_TRUE(label->hovering()) << "the pointer stays inside, so the polling keeps the hover look";
    // Moving inside keeps the hover look without painting again.
    const int painted = label->paints();
    const int ticked = ticks;
    move_to(x + 5, y);
    move_to(x + 10, y);
    ASSERT_TRUE(pump_until([&] { return ticks >= ticked + 2; }));
    EXPECT_TRUE(label->hovering());
    EXPECT_EQ(label->paints(), painted);
    keep_screenshot("hyperlink_hover");

    // Counts the clicks that reached the label, then lets the label handle them.
    int clicks = 0;
    label->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& event) {
        ++clicks;
        event.Skip();
    });
    for (bool kiosk : {true, false}) {
        SCOPED_TRACE(kiosk);
        kiosk_mode = kiosk;
        const int before = clicks;
        // Far enough from the previous click not to make a double click of the two.
        move_to(kiosk ? x + 40 : x + 100, y);
        press_button(d, 1, true);
        press_button(d, 1, false);
        ASSERT_TRUE(pump_until([&] { return clicks > before; }));
        EXPECT_EQ(opened.size(), kiosk ? 0u : 1u);
    }
    EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1/camera"});

    // Leaving: no motion reaches the label any more; the next poll finds the pointer outside.
    move_pointer(d, on_screen.x + on_screen.width + 60, on_screen.y + on_screen.height + 60);
    const auto left = std::chrono::steady_clock::now();
    EXPECT_TRUE(pump_until([&] { return !label->hovering(); })) << "the normal look comes back";
    EXPECT_LT(std::chrono::steady_clock::now() - left, std::chrono::seconds(5));
    kiosk_mode = false;
    set_process_spawner(nullptr);
    set_kiosk_mode_hook(nullptr);
    frame->Destroy();
    EXPECT_TRUE(no_window_left());
}

// No browser can be started: whichever way the user opened a page (the Help item, the webcam window's link
// label, an earthquake's icon on the globe), the program as its start-up wires it tells the same notice
// naming the page, once.
TEST_F(tool_windows_gui_test, every_way_of_opening_a_page_tells_alike_when_no_browser_can_be_started) {
    db::get_connection().exec(
        "insert into links (id, value) values('manual_url', 'http://127.0.0.1/manual')");
    load_links();
    set_process_spawner([](const std::vector<std::string>&) { return false; });
    wire_shell();
    std::vector<std::string> told;
    menu_services().notice = [&](const std::string& text) { told.push_back(text); };
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Link", wxPoint(50, 50), wxSize(300, 120));
    auto* label =
        new CHyperlinkLabel(frame, 1111, "http://127.0.0.1/camera", wxPoint(10, 10), wxSize(200, 16));
    quake_entry quake(
        {"M 5.1 - Near Coast", 0, 12.5, -30.25, 5.1, "10 km", "http://127.0.0.1/quakes/q1.html"}, 16);
    const struct {
        const char* way;
        std::function<void()> open;
        std::string url;
    } ways[] = {{"the Help item", [] { run_menu_command(menu_id::help_help); }, "http://127.0.0.1/manual"},
                {"the link label",
                 [&] {
                     wxMouseEvent click(wxEVT_LEFT_DOWN);
                     label->on_left_down(click);
                 },
                 "http://127.0.0.1/camera"},
                {"a quake icon", [&] { quake.on_mouse_down({}); }, "http://127.0.0.1/quakes/q1.html"}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        told.clear();
        w.open();
        // The notice is posted to the UI thread: it comes with the application's pending work.
        pump_until([&] {
            wxTheApp->ProcessPendingEvents();
            return !told.empty();
        });
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(told, std::vector<std::string>{"No web browser could be started to show " + w.url + "."});
    }
    reset_command_services();
    set_page_not_opened_hook(nullptr);
    set_process_spawner(nullptr);
    reset_links();
    frame->Destroy();
    EXPECT_TRUE(no_window_left());
}

TEST_F(dialogs_gui_test, the_program_icons_show_the_globe_on_a_clear_ground) {
    for (const auto& [id, side] : {std::pair{135, 16}, std::pair{128, 32}}) {
        SCOPED_TRACE(id);
        const wxIcon icon = program_icon(id);
        ASSERT_TRUE(icon.IsOk());
        EXPECT_EQ(icon.GetWidth(), side);
        EXPECT_EQ(icon.GetHeight(), side);
        wxBitmap bitmap;
        bitmap.CopyFromIcon(icon);
        const wxImage image = bitmap.ConvertToImage();
        ASSERT_TRUE(image.HasAlpha());
        EXPECT_EQ(image.GetAlpha(0, 0), 0) << "the corners are see-through";
        const int c = side / 2;
        EXPECT_EQ(image.GetAlpha(c, c), 255);
        EXPECT_GT(image.GetBlue(side / 4, c) + image.GetGreen(side / 4, c), 2 * image.GetRed(side / 4, c))
            << "the globe's colours";
    }
    EXPECT_FALSE(program_icon(999).IsOk());
}

TEST_F(tool_windows_gui_test, the_busy_indicator_cycles_its_eight_pictures_and_stops_where_it_is) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Busy", wxPoint(50, 50), wxSize(100, 60));
    auto* busy = new CAnimatedBitmap(frame, wxID_ANY, wxPoint(5, 5));
    frame->Show();
    EXPECT_EQ(busy->frame_index(), 0);
    EXPECT_FALSE(busy->animating());
    busy->stop_animation();  // without a running animation: nothing
    busy->start_animation();
    std::vector<int> seen{busy->frame_index()};
    ASSERT_TRUE(pump_until([&] {
        if (busy->frame_index() != seen.back()) seen.push_back(busy->frame_index());
        return seen.size() >= 10;
    }));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1}));
    busy->start_animation();
    EXPECT_EQ(busy->frame_index(), 0) << "starting again restarts at the first picture";
    busy->stop_animation();
    EXPECT_FALSE(busy->animating());
    frame->Destroy();
    EXPECT_TRUE(no_window_left());
}

TEST_F(dialogs_gui_test, proxy_prompt_hands_back_the_pair_only_for_ok_with_a_name) {
    struct row {
        const char* user;
        const char* password;
        closing how;
        bool answer;
    };
    for (const row& r :
         {row{"ann", "s3cret", closing::ok_key, true}, row{"ann", "", closing::ok_key, true},
          row{"", "s3cret", closing::ok_key, false}, row{"ann", "s3cret", closing::escape, false},
          row{"ann", "s3cret", closing::close_box, false}}) {
        SCOPED_TRACE(testing::Message() << r.user << "/" << static_cast<int>(r.how));
        std::string user = "before", password = "before";
        CProxyLoginDialog dialog(nullptr);
        // The password is never shown as typed.
        EXPECT_TRUE(dialog.password()->HasFlag(wxTE_PASSWORD));
        closer c(
            &dialog,
            [&] {
                dialog.user()->ChangeValue(r.user);
                dialog.password()->ChangeValue(r.password);
            },
            r.how);
        EXPECT_EQ(dialog.run(user, password), r.answer);
        EXPECT_EQ(user, r.answer ? r.user : "before");
        EXPECT_EQ(password, r.answer ? r.password : "before");
    }
}

// Answers the proxy prompt once it is on screen and has the keyboard, typing and pressing Return as a user
// would; runs on the UI thread inside the prompt's own modal loop.
class prompt_answerer : public wxTimer {
  public:
    prompt_answerer() { Start(20); }
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* d = dynamic_cast<CProxyLoginDialog*>(w);
            if (!d || !d->IsShownOnScreen() || !d->IsActive()) continue;
            Stop();
            d->user()->ChangeValue("proxyuser");
            d->password()->ChangeValue("pw");
            tap_key(toolkit::get().display(), "Return");
            return;
        }
    }
};

struct worker_result {
    std::atomic<bool> finished{false};
    bool answer = false;
    std::string user, password;
};

// Asks for the prompt from another thread; the state outlives a worker that had to be left behind.
std::thread ask_from_worker(const std::shared_ptr<worker_result>& result) {
    return std::thread([result] {
        result->answer = ask_proxy_login(result->user, result->password);
        result->finished = true;
    });
}

TEST_F(dialogs_gui_test, a_worker_thread_gets_the_prompt_on_the_ui_thread) {
    auto result = std::make_shared<worker_result>();
    prompt_answerer answerer;
    std::thread worker = ask_from_worker(result);
    const bool done = wait_until(
        [&] {
            wxTheApp->Yield(true);
            return result->finished.load();
        },
        std::chrono::seconds(60));
    if (!done) {
        close_proxy_prompts();  // let the worker go rather than hang the test
        worker.detach();
        FAIL() << "the worker's prompt never came up or never ended";
    }
    worker.join();
    EXPECT_TRUE(result->answer);
    EXPECT_EQ(result->user, "proxyuser");
    EXPECT_EQ(result->password, "pw");
}

// Answers the program's notices, questions and prompts as they come up, in turn, as a user would: once a
// dialog is on screen and has the keyboard, a prompt gets the answer's text and the dialog the answer's key.
// A dialog past the last answer is ended with Escape, so that one the test did not expect fails it rather
// than hangs it. Runs on the UI thread inside the dialogs' own modal loops.
class modal_answerer : public wxTimer {
  public:
    struct answer {
        const char* key;
        std::string typed = {};  // into a prompt
    };
    explicit modal_answerer(std::vector<answer> answers) : answers_(std::move(answers)) { Start(20); }
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* d = dynamic_cast<wxDialog*>(w);
            const std::string said = what_it_says(d);
            if (said.empty() || !d->IsShownOnScreen() || !d->IsModal() || d->GetName() == answered) continue;
            if (++ticks_ > 1500) {
                d->EndModal(-1);  // never got the keyboard in 30 s: let the test fail, not hang
                return;
            }
            if (!d->IsActive()) {
                d->Raise();
                d->SetFocus();
                return;
            }
            const answer a = seen_.size() < answers_.size() ? answers_[seen_.size()] : answer{"Escape"};
            if (auto* prompt = dynamic_cast<CTextPromptDialog*>(d))
                prompt->edit()->ChangeValue(wxString::FromUTF8(a.typed));
            // The dialog stays a moment after its key: marked, it is not answered twice.
            d->SetName(answered);
            seen_.push_back(said);
            ticks_ = 0;
            tap_key(toolkit::get().display(), a.key);
            return;
        }
    }
    // Each dialog answered: "prompt", or "notice: " or "question: " and its message.
    const std::vector<std::string>& seen() const { return seen_; }
    bool asked() const { return !seen_.empty(); }

  private:
    static constexpr const char* answered = "answered";
    static std::string what_it_says(wxDialog* d) {
        if (dynamic_cast<CTextPromptDialog*>(d)) return "prompt";
        if (dynamic_cast<CNoticeDialog*>(d)) return "notice: " + label_of(d, 1044);
        if (dynamic_cast<CConfirmDialog*>(d)) return "question: " + label_of(d, 1065);
        return {};
    }
    std::vector<answer> answers_;
    std::vector<std::string> seen_;
    int ticks_ = 0;
};

// Start and Update read the fields first: a date that does not exist is told and not used, so the
// animation does not start and the sun stays where it was.
TEST_F(tool_windows_gui_test, start_and_update_refuse_a_daylight_date_that_does_not_exist) {
    std::vector<double> set;
    daylight_sun.set_time = [&](double julian_day, bool) { set.push_back(julian_day); };
    wxWindow* holder = nullptr;
    auto* window = show_daylight(holder);
    ASSERT_TRUE(wait_active(window));
    const std::time_t before = window->animation().when();
    const struct {
        int button;
        const char *month, *day;
    } cases[] = {{1036, "2", "31"}, {1004, "2", "31"}, {1036, "13", "1"}, {1004, "", "10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.button << " " << c.month << "/" << c.day);
        window->field(1087)->ChangeValue(c.month);  // month first without the metric setting
        window->field(1088)->ChangeValue(c.day);
        window->field(1089)->ChangeValue("2026");
        modal_answerer answer({{"Return"}});
        wxWindow* button = window->FindWindow(c.button);
        wxCommandEvent press(wxEVT_BUTTON, c.button);
        press.SetEventObject(button);
        button->ProcessWindowEvent(press);
        EXPECT_EQ(answer.seen(), std::vector<std::string>{"notice: Please enter a valid date and time."});
        EXPECT_FALSE(window->animation().animating());
        EXPECT_EQ(label_of(window, 1036), "Go");
        EXPECT_EQ(window->animation().when(), before);
        EXPECT_TRUE(set.empty()) << "the sun was moved";
    }
    window->Close();
    ASSERT_TRUE(pump_until([&] { return holder == nullptr; }));
}

TEST_F(tool_windows_gui_test, a_favourite_removed_in_the_window_is_gone_from_the_database_once_confirmed) {
    const struct {
        const char* key;
        std::vector<std::string> left;
    } cases[] = {
        {"Return", {"Alps", "alps"}},
        {"Escape", {"Alps", "Hawaii", "alps"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        db::get_connection().exec("delete from favorites");
        wxWindow* holder = nullptr;
        auto* window = show_three_favourites(holder);
        ASSERT_TRUE(wait_active(window));
        window->list()->SetSelection(1);
        modal_answerer answer({{c.key}});
        wxWindow* remove = window->FindWindow(1004);
        ASSERT_NE(remove, nullptr);
        wxCommandEvent press(wxEVT_BUTTON, 1004);
        press.SetEventObject(remove);
        remove->ProcessWindowEvent(press);
        EXPECT_TRUE(answer.asked()) << "the removal is confirmed first";
        EXPECT_EQ(favorite_names(), c.left);
        std::vector<std::string> listed;
        for (unsigned i = 0; i < window->list()->GetCount(); ++i)
            listed.push_back(window->list()->GetString(i).utf8_string());
        EXPECT_EQ(listed, c.left);
        window->Destroy();
        ASSERT_TRUE(no_window_left());
    }
}

// Save Current asks for a name. A name with nothing to see would list as a row no one can tell from
// another: it is refused with a notice. A name already listed asks before its view is replaced; only OK
// replaces it. A name that differs only in case is another name.
TEST_F(tool_windows_gui_test, saving_the_current_view_refuses_a_blank_name_and_asks_before_replacing_one) {
    kept_values kept(camera_tilt, camera_rotation, camera_altitude, auto_rotation_speed);
    const favorite_view old_view{0.1, 1.0, 500, 0}, current{-0.4, 2.5, 40, 0.01};
    const std::string no_name = "notice: Please enter a name for the view.";
    const std::string replace_home =
        "question: A view named \"Home\" exists already. Replace it with the current view?";
    struct view_row {
        std::string name;
        favorite_view view;
    };
    auto camera_of = [](const favorite_view& v) {
        return std::make_tuple(v.phi, v.theta, v.focal_len, v.rotation);
    };
    const struct {
        std::vector<modal_answerer::answer> answers;
        std::vector<std::string> seen;
        std::vector<view_row> stored;
    } cases[] = {
        {{{"Return", ""}, {"Return"}}, {"prompt", no_name}, {{"Home", old_view}}},
        {{{"Return", "   "}, {"Return"}}, {"prompt", no_name}, {{"Home", old_view}}},
        {{{"Return", "Home"}, {"Escape"}}, {"prompt", replace_home}, {{"Home", old_view}}},
        {{{"Return", "Home"}, {"Return"}}, {"prompt", replace_home}, {{"Home", current}}},
        {{{"Return", "home"}}, {"prompt"}, {{"Home", old_view}, {"home", current}}},
        {{{"Escape", "Work"}}, {"prompt"}, {{"Home", old_view}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.answers[0].typed + "\" then " + c.answers.back().key);
        db::get_connection().exec("delete from favorites");
        save_favorite("Home", old_view);
        camera_tilt = current.phi;
        camera_rotation = current.theta;
        camera_altitude = current.focal_len;
        auto_rotation_speed = current.rotation;
        wxWindow* holder = nullptr;
        auto* window = show_favourites(holder);
        ASSERT_TRUE(wait_active(window));
        {
            modal_answerer answer(c.answers);
            wxWindow* save = window->FindWindow(1042);
            wxCommandEvent press(wxEVT_BUTTON, 1042);
            press.SetEventObject(save);
            save->ProcessWindowEvent(press);
            EXPECT_EQ(answer.seen(), c.seen);
        }
        std::vector<std::string> names, listed;
        for (const view_row& row : c.stored)
            names.push_back(row.name);
        EXPECT_EQ(favorite_names(), names);
        for (unsigned i = 0; i < window->list()->GetCount(); ++i)
            listed.push_back(window->list()->GetString(i).utf8_string());
        EXPECT_EQ(listed, names);
        for (std::size_t i = 0; i < c.stored.size(); ++i) {
            const auto view = favorite_at(static_cast<int>(i));
            ASSERT_TRUE(view);
            EXPECT_EQ(camera_of(*view), camera_of(c.stored[i].view)) << c.stored[i].name;
        }
        window->Destroy();
        ASSERT_TRUE(no_window_left());
    }
}

// Delete acts on the selected view: usable while a view is selected, as the list selects its first one
// whenever it is filled, and not while the list is empty (the list lets no click take the selection away).
TEST_F(tool_windows_gui_test, the_favourites_delete_is_usable_only_while_a_view_is_selected) {
    wxWindow* holder = nullptr;
    auto* window = show_favourites(holder);
    ASSERT_TRUE(wait_active(window));
    wxWindow* remove = window->delete_button();
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->IsEnabled()) << "no view to delete";
    keep_screenshot("dialog_favorites_empty");

    save_favorite("Home", {0, 0, 700, 0});
    window->fill_favorites();
    EXPECT_TRUE(remove->IsEnabled()) << "the first view is selected";
    {
        modal_answerer answer({{"Return"}});
        wxCommandEvent press(wxEVT_BUTTON, remove->GetId());
        press.SetEventObject(remove);
        remove->ProcessWindowEvent(press);
        EXPECT_TRUE(answer.asked());
    }
    EXPECT_EQ(window->list()->GetCount(), 0u);
    EXPECT_FALSE(remove->IsEnabled()) << "the last view is gone";

    // Listed again, a view is selected.
    save_favorite("Alps", {0, 0, 700, 0});
    window->fill_favorites();
    EXPECT_TRUE(remove->IsEnabled());
    window->Destroy();
    EXPECT_TRUE(no_window_left());
}

// Deleting the last view disables the Delete button the user pressed. The window must still hear its keys:
// Escape closes it as it did before the delete.
TEST_F(tool_windows_gui_test, escape_closes_the_favourites_after_its_delete_button_removed_the_last_view) {
    save_favorite("Home", {0, 0, 700, 0});
    wxWindow* holder = nullptr;
    auto* window = show_favourites(holder);
    ASSERT_TRUE(wait_active(window));
    wxWindow* remove = window->delete_button();
    ASSERT_NE(remove, nullptr);
    // The tests' server has no window manager: keys go to the window under the pointer.
    const wxPoint inside = remove->GetScreenRect().GetPosition() + wxPoint(5, 5);
    move_pointer(toolkit::get().display(), inside.x, inside.y);
    ASSERT_TRUE(pump_until([&] {
        if (!remove->HasFocus()) remove->SetFocus();
        return remove->HasFocus();
    }));
    {
        modal_answerer answer({{"Return"}});
        tap_key(toolkit::get().display(), "space");
        ASSERT_TRUE(pump_until([&] { return answer.asked() && window->list()->GetCount() == 0; }))
            << "the button's key press deleted no view";
    }
    EXPECT_FALSE(remove->IsEnabled());
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    pump_until([&] { return std::chrono::steady_clock::now() > settled; });
    tap_key(toolkit::get().display(), "Escape");
    EXPECT_TRUE(pump_until([&] { return holder == nullptr; })) << "Escape left the window open";
    if (holder) holder->Destroy();
    EXPECT_TRUE(no_window_left());
}

// The confirmation and the prompt caption both their buttons from the UI texts of the keys they are given.
TEST_F(tool_windows_gui_test, confirmations_and_prompts_caption_both_buttons_from_the_texts) {
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"button:ok", "Agreed"}, {"button:cancel", "Not now"}, {"button:download", "Fetch it"}})
        db::get_connection().execute("insert into lang_text (lang, id, value) values('eng', ?, ?)",
                                     std::make_tuple(key, value));
    load_language_texts("eng");
    const struct {
        const char *ok_key, *cancel_key, *ok, *cancel;
    } cases[] = {
        {"button:download", "button:cancel", "Fetch it", "Not now"},
        {"button:ok", "button:cancel", "Agreed", "Not now"},
        {"button:ok", "button:download", "Agreed", "Fetch it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ok_key);
        auto* dialog = new CConfirmDialog(nullptr, "Go on?", c.ok_key, c.cancel_key, nullptr);
        EXPECT_EQ(label_of(dialog, wxID_OK), c.ok);
        EXPECT_EQ(label_of(dialog, wxID_CANCEL), c.cancel);
        dialog->Destroy();
    }
    auto* prompt = new CTextPromptDialog(nullptr, "Name:", "");
    EXPECT_EQ(label_of(prompt, wxID_OK), "Agreed");
    EXPECT_EQ(label_of(prompt, wxID_CANCEL), "Not now");
    prompt->Destroy();
    ASSERT_TRUE(no_window_left());
}

// What is wrong with the message's place in a notice or question on the screen: every line of it inside
// the dialog, none cut off, and the "Don't warn again" box and the buttons below it. Empty when nothing.
std::vector<std::string> message_layout_faults(wxDialog* dialog, int message_id, int box_id) {
    std::vector<std::string> faults;
    wxWindow* message = dialog->FindWindow(message_id);
    wxWindow* box = dialog->FindWindow(box_id);
    if (!message || !box || !box->IsShown()) return {"no message or no box"};
    const wxRect text = message->GetRect();
    const wxSize client = dialog->GetClientSize();
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(gtk_label_get_layout(GTK_LABEL(message->GetHandle())), &ink, &logical);
    if (logical.width > text.width) faults.push_back("a line runs past the message's right edge");
    if (logical.height > text.height) faults.push_back("the message's last lines are cut off");
    if (text.GetRight() >= client.x || text.GetBottom() >= client.y) faults.push_back("message outside");
    const wxRect below = box->GetRect();
    if (below.y <= text.GetBottom()) faults.push_back("the box lies over the message");
    for (int id : {wxID_OK, wxID_CANCEL}) {
        wxWindow* button = dialog->FindWindow(id);
        if (!button) continue;
        const wxRect b = button->GetRect();
        if (b.y <= below.GetBottom()) faults.push_back("a button lies over the box or the message");
        if (b.GetRight() >= client.x || b.GetBottom() >= client.y) faults.push_back("a button outside");
    }
    return faults;
}

TEST_F(tool_windows_gui_test, a_long_message_fits_inside_its_dialog_above_the_box_and_the_buttons) {
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"button:ok", "OK"}, {"button:cancel", "Cancel"}, {"notify:dont_warn", "Don't warn again"}})
        db::get_connection().execute("insert into lang_text (lang, id, value) values('eng', ?, ?)",
                                     std::make_tuple(key, value));
    load_language_texts("eng");
    std::string ten_lines;
    for (int i = 1; i <= 10; ++i)
        ten_lines += "Line " + std::to_string(i) + " of the message.\n";
    ten_lines.pop_back();
    const std::string long_path = "The settings could not be written to /tmp/" + std::string(70, 'a') + "/" +
                                  std::string(50, 'b') + "/MVSettings.xml.";
    // A word shorter than a line goes whole to the next line; only a longer one is broken inside.
    const std::string address = "http://127.0.0.1:8788/pages/manual.html.";
    const struct {
        const char* name;
        bool question;
        std::string text;
        int least_lines;
        std::string whole_word;
    } cases[] = {{"notice_ten_lines", false, ten_lines, 10, ""},
                 {"question_ten_lines", true, ten_lines, 10, ""},
                 {"notice_long_path", false, long_path, 3, ""},
                 {"question_long_path", true, long_path, 3, ""},
                 {"notice_address", false, "No web browser could be started to show " + address, 2, address},
                 // A path nearly as wide as a line goes whole to the next line, the words before it together.
                 {"notice_file", false,
                  "The file /work/runs/explore6/a9x/desktop/mirovanta_log.txt is not a Mirovanta settings "
                  "file; nothing was changed.",
                  3, "The file"},
                 // An address wider than a line starts a line, rather than leaving "http://" at the end of
                 // the line before.
                 {"notice_long_address", false,
                  "No web browser could be started to show "
                  "http://127.0.0.1:8706/pages/quakes/usgs_m1-52_and_a_longer_name_of_the_page.html.",
                  3, "http://127.0.0.1:8706/pages/"},
                 {"notice_written_to", false,
                  "The settings could not be written to /proc/a_rather_long_settings_export_file_name.xml.",
                  2, "could not be written to"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool keep_warning = true;
        wxDialog* dialog = nullptr;
        if (c.question)
            dialog = new CConfirmDialog(nullptr, c.text, "button:ok", "button:cancel", &keep_warning);
        else
            dialog = new CNoticeDialog(nullptr, c.text, &keep_warning);
        dialog->Show();
        ASSERT_TRUE(pump_until([&] { return dialog->IsShownOnScreen(); }));
        const int message_id = c.question ? 1065 : 1044;
        EXPECT_EQ(message_layout_faults(dialog, message_id, c.question ? 1103 : 1102),
                  std::vector<std::string>{});
        PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(dialog->FindWindow(message_id)->GetHandle()));
        EXPECT_GE(pango_layout_get_line_count(layout), c.least_lines);
        // A word broken at the line's end shows no hyphen that is not in it (a path must read as it is): the
        // line draws one glyph for each of its characters.
        const std::string text = pango_layout_get_text(layout);
        for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
            const auto* line = static_cast<PangoLayoutLine*>(l->data);
            const auto end = static_cast<std::size_t>(line->start_index + line->length);
            if (line->length == 0 || end >= text.size()) continue;
            // A line that ends at a space, or at the zero-width space before a path, is broken between words.
            if (text[end - 1] == ' ' || text[end] == ' ' ||
                (end >= 3 && text.compare(end - 3, 3, "\u200B") == 0))
                continue;
            int glyphs = 0;
            for (GSList* r = line->runs; r; r = r->next)
                glyphs += static_cast<PangoGlyphItem*>(r->data)->glyphs->num_glyphs;
            EXPECT_EQ(glyphs, g_utf8_strlen(text.data() + line->start_index, line->length))
                << "a line broken inside a word: "
                << text.substr(static_cast<std::size_t>(line->start_index),
                               static_cast<std::size_t>(line->length));
        }
        if (!c.whole_word.empty()) {
            const std::string shown = pango_layout_get_text(layout);
            const auto start = static_cast<int>(shown.find(c.whole_word));
            ASSERT_GE(start, 0) << shown;
            const int end = start + static_cast<int>(c.whole_word.size());
            std::vector<std::string> lines;
            bool whole = false;
            for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
                const auto* line = static_cast<PangoLayoutLine*>(l->data);
                lines.push_back(shown.substr(static_cast<std::size_t>(line->start_index),
                                             static_cast<std::size_t>(line->length)));
                whole = whole || (line->start_index <= start && end <= line->start_index + line->length);
            }
            EXPECT_TRUE(whole) << "\"" << c.whole_word << "\" is broken across the lines "
                               << testing::PrintToString(lines);
        }
        // The dialog's ground has reached the screen.
        const wxPoint inside = dialog->ClientToScreen(wxPoint(2, 2));
        EXPECT_TRUE(pump_until([&] {
            XSync(toolkit::get().display(), False);
            return grab_screen(toolkit::get().display()).at(inside.x, inside.y) != 0u;
        }));
        keep_screenshot("dialog_" + std::string(c.name));
        dialog->Destroy();
        ASSERT_TRUE(no_window_left());
    }
}

// A message taller than the screen (fifty waiting database notices) scrolls inside the dialog: the dialog,
// its box and its buttons stay on the screen, and the message's last line can be scrolled to.
TEST_F(tool_windows_gui_test, a_message_taller_than_the_screen_scrolls_and_the_buttons_stay_on_it) {
    std::string lines;
    for (int i = 1; i <= 400; ++i)
        lines += "Line " + std::to_string(i) + " of the message.\n";
    lines += "The last line.";
    for (const bool question : {false, true}) {
        SCOPED_TRACE(question ? "question" : "notice");
        bool keep_warning = true;
        wxDialog* dialog = question ? static_cast<wxDialog*>(new CConfirmDialog(
                                          nullptr, lines, "button:ok", "button:cancel", &keep_warning))
                                    : new CNoticeDialog(nullptr, lines, &keep_warning);
        dialog->Show();
        ASSERT_TRUE(pump_until([&] { return dialog->IsShownOnScreen(); }));
        const wxPoint inside = dialog->ClientToScreen(wxPoint(2, 2));
        EXPECT_TRUE(pump_until([&] {
            XSync(toolkit::get().display(), False);
            return grab_screen(toolkit::get().display()).at(inside.x, inside.y) != 0u;
        })) << "the dialog was never drawn";
        const wxRect screen = wxDisplay(dialog).GetClientArea();
        EXPECT_TRUE(screen.Contains(dialog->GetScreenRect())) << "the dialog runs off the screen";
        for (const int id : {int{wxID_OK}, int{wxID_CANCEL}, question ? 1103 : 1102}) {
            wxWindow* control = dialog->FindWindow(id);
            if (!control || !control->IsShown()) continue;
            EXPECT_TRUE(screen.Contains(control->GetScreenRect()))
                << "control " << id << " is off the screen";
        }
        auto* message = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(question ? 1065 : 1044));
        ASSERT_NE(message, nullptr) << "the message does not scroll";
        EXPECT_EQ(message->GetValue().utf8_string(), lines) << "the message is not whole";
        EXPECT_FALSE(message->IsEditable());
        EXPECT_TRUE(dialog->GetClientRect().Contains(message->GetRect()));
        keep_screenshot(question ? "dialog_question_taller_than_the_screen"
                                 : "dialog_notice_taller_than_the_screen");
        dialog->Destroy();
        ASSERT_TRUE(no_window_left());
    }
}

// Declared last: once closed, prompts stay closed in this process.
TEST_F(dialogs_gui_test, closing_prompts_releases_a_worker_that_waits_for_one) {
    auto result = std::make_shared<worker_result>();
    result->answer = true;
    std::thread worker = ask_from_worker(result);
    // The prompt is posted, but the UI thread is busy elsewhere (as while it stops the engine's threads).
    ASSERT_TRUE(wait_until([&] { return wxTheApp->HasPendingEvents() || result->finished.load(); }));
    EXPECT_FALSE(result->finished.load()) << "the worker did not wait for its prompt";
    close_proxy_prompts();
    const bool released = wait_until([&] { return result->finished.load(); }, std::chrono::seconds(20));
    if (!released) {
        worker.detach();
        FAIL() << "the worker still waits for a prompt after prompts were closed";
    }
    worker.join();
    EXPECT_FALSE(result->answer);
    std::string user, password;
    EXPECT_FALSE(ask_proxy_login(user, password));
    // The posted prompt, run late, shows nothing and ends at once.
    wxTheApp->ProcessPendingEvents();
}

}  // namespace

// The UI texts come in Windows-1252: German letters beyond ASCII reach the menus, titles, buttons and
// messages whole (read as UTF-8 they made the whole label empty).
TEST_F(tool_windows_gui_test, german_texts_reach_menus_titles_buttons_and_messages_whole) {
    db::get_connection().exec("delete from lang_text where lang='deu'");
    for (const auto& language : sample::ui_languages())
        if (language.code == "deu")
            for (const auto& [key, value] : language.texts)
                db::get_connection().execute("insert into lang_text (lang, id, value) values ('deu', ?, ?)",
                                             std::make_tuple(key, value));
    load_language_texts("deu");
    EXPECT_EQ(menu_text("menu:help:faq", "FAQ"), wxString(L"H\u00e4ufige Fragen"));
    auto* about = new CAboutDialog(nullptr);
    EXPECT_EQ(about->GetTitle(), wxString(L"\u00dcber Mirovanta"));
    about->Destroy();
    wxWindow* holder = nullptr;
    CFavoritesDialog* favorites = show_favourites(holder);
    EXPECT_EQ(wxString::FromUTF8(label_of(favorites, 1004)), wxString(L"L\u00f6schen"))
        << "its Delete button";
    favorites->Destroy();
    bool keep = true;
    auto* notice = new CNoticeDialog(nullptr, ui_text("notify:warn_overwrite"), &keep);
    EXPECT_TRUE(wxString::FromUTF8(label_of(notice, 1044)).Contains(wxString(L"n\u00e4chste")))
        << label_of(notice, 1044);
    notice->Destroy();
    EXPECT_TRUE(no_window_left());
}
