// The location and webcam editors in this process: the lists mirror the forms and follow every change of
// selection, typing stops at the field limits, OK follows the rules, and a modal run stores what was typed.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "foundation/tests/kept_values.h"
#include "in_process_toolkit.h"
#include "mv2_win/city_list_window.h"
#include "mv2_win/location_dialog.h"
#include "mv2_win/tests/user_places_fixture.h"
#include "mv2_win/webcam_dialog.h"
#include "store/app_settings.h"
#include "store/ui_text.h"
#include "window_geometry.h"

namespace {

using namespace gui_test;
using store_test::rows_t;

// Picks an entry as the user does: the toolkit reports every change of selection with this event.
void choose(wxChoice* list, int index) {
    list->SetSelection(index);
    wxCommandEvent changed(wxEVT_CHOICE, list->GetId());
    changed.SetInt(index);
    changed.SetEventObject(list);
    list->ProcessWindowEvent(changed);
}

std::vector<std::string> entries(wxChoice* list) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        out.push_back(list->GetString(i).utf8_string());
    return out;
}

// Types the text with real key presses into the field (letters, digits and a few signs).
void type_into(wxTextCtrl* field, const std::string& text) {
    field->SetFocus();
    const wxPoint at = field->GetScreenRect().GetPosition() + wxPoint(5, 5);
    Display* d = in_process_toolkit::get().display();
    move_pointer(d, at.x, at.y);
    ASSERT_TRUE(pump_until([field] { return field->HasFocus(); }));
    for (char c : text) {
        const char name[2] = {c, 0};
        tap_key(d, c == '.' ? "period" : c == '-' ? "minus" : c == ' ' ? "space" : name);
    }
    pump_until([] { return false; }, std::chrono::milliseconds(200));
}

// Once the dialog is up, runs the steps and then presses its OK button.
class filler : public wxTimer {
  public:
    filler(wxDialog* dialog, std::function<void()> steps) : dialog_(dialog), steps_(std::move(steps)) {
        Start(20);
    }
    void Notify() override {
        // Whatever happens, the modal run ends within the limit, so a refused OK fails the test.
        if (++ticks_ > 1500) {
            Stop();
            dialog_->EndModal(-1);
            return;
        }
        if (pressed_ || !dialog_->IsShownOnScreen()) return;
        pressed_ = true;
        steps_();
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(dialog_->FindWindow(wxID_OK));
        dialog_->FindWindow(wxID_OK)->ProcessWindowEvent(ok);
    }

  private:
    wxDialog* dialog_;
    std::function<void()> steps_;
    int ticks_ = 0;
    bool pressed_ = false;
};

class user_editors_gui_test : public places_test::places_db_test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(in_process_toolkit::get().ok()) << "no X server or toolkit";
        places_db_test::SetUp();
        location_editors() = {};
        webcam_editors() = {};
    }
};

TEST_F(user_editors_gui_test, location_editor_lists_follow_the_choices_and_ok_follows_the_fields) {
    CEditLocationDialog dialog("", nullptr);
    dialog.Show();
    ASSERT_TRUE(wait_shown(&dialog));
    EXPECT_EQ(dialog.country_list()->GetStringSelection(), "U.S.A.");
    EXPECT_EQ(entries(dialog.state_list()), (std::vector<std::string>{"California", "Georgia", "New York"}));
    EXPECT_EQ(dialog.state_list()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(entries(dialog.zone_list()), (std::vector<std::string>{"Universal"}));
    EXPECT_FALSE(dialog.ok_button()->IsEnabled());

    choose(dialog.country_list(), 1);  // Canada
    EXPECT_EQ(entries(dialog.state_list()),
              (std::vector<std::string>{"British Columbia", "Ontario", "West Coast"}));
    choose(dialog.state_list(), 0);
    EXPECT_EQ(entries(dialog.zone_list()), (std::vector<std::string>{"Pacific Canada"}));

    type_into(dialog.name_field(), std::string(70, 'a'));
    EXPECT_EQ(dialog.name_field()->GetValue().length(), 64u) << "the field takes no 65th character";
    type_into(dialog.latitude_field(), "95");
    type_into(dialog.longitude_field(), "-123.1");
    EXPECT_FALSE(dialog.ok_button()->IsEnabled()) << "latitude out of range";
    dialog.latitude_field()->SetValue("49.3");
    EXPECT_TRUE(dialog.ok_button()->IsEnabled());
    dialog.longitude_field()->SetValue("");
    EXPECT_FALSE(dialog.ok_button()->IsEnabled());

    // Choosing the country again leaves no state: Add waits for one and says so, and choosing one, with no
    // field touched after it, is what lets Add be pressed.
    dialog.longitude_field()->SetValue("-123.1");
    choose(dialog.country_list(), 1);
    EXPECT_FALSE(dialog.ok_button()->IsEnabled());
    EXPECT_EQ(dialog.problem_text()->GetLabel(), "Choose the state or province.");
    choose(dialog.state_list(), 0);
    EXPECT_TRUE(dialog.ok_button()->IsEnabled());
    EXPECT_EQ(dialog.problem_text()->GetLabel(), "");
}

void keep_screenshot(const std::string& name) {
    XSync(in_process_toolkit::get().display(), False);
    EXPECT_TRUE(grab_screen(in_process_toolkit::get().display())
                    .save_png(std::string(MIROVANTA_BINARY_DIR) + "/" + name + ".png"));
}

// The whole text shows in the field: the field is at least as wide as the toolkit says the text needs.
bool text_fits(wxTextCtrl* field) {
    return field->GetSizeFromTextSize(field->GetTextExtent(field->GetValue())).x <= field->GetSize().x;
}

// The label's reason reaches the screen in red: more than a few red pixels inside it, once drawn.
bool shown_in_red(wxWindow* label) {
    return pump_until([&] {
        Display* d = in_process_toolkit::get().display();
        XSync(d, False);
        const screenshot shot = grab_screen(d);
        const wxRect r = label->GetScreenRect();
        int red = 0;
        for (int y = r.y; y < r.GetBottom(); ++y)
            for (int x = r.x; x < r.GetRight(); ++x) {
                const unsigned p = shot.at(x, y);
                red += (p >> 16 & 0xFF) > 120 && (p >> 8 & 0xFF) < 90;
            }
        return red > 20;
    });
}

TEST_F(user_editors_gui_test, location_editor_shows_a_stored_position_whole_and_says_why_ok_is_greyed) {
    add_city("c9", "Civic Center", "CA", "US", 37.774929, -122.419416);
    CEditLocationDialog dialog("c9", nullptr);
    dialog.Show();
    ASSERT_TRUE(wait_shown(&dialog));
    EXPECT_EQ(dialog.longitude_field()->GetValue(), "-122.419");
    EXPECT_TRUE(text_fits(dialog.longitude_field())) << dialog.longitude_field()->GetSize().x;
    EXPECT_TRUE(text_fits(dialog.latitude_field()));
    EXPECT_EQ(layout_faults(&dialog), std::vector<std::string>{});
    EXPECT_TRUE(dialog.ok_button()->IsEnabled());
    EXPECT_EQ(dialog.problem_text()->GetLabel(), "");
    keep_screenshot("dialog_edit_location");

    struct row {
        const char *latitude, *longitude, *named;
    };
    for (const row& r :
         {row{"95", "-122.4", "latitude"}, row{"37.7", "-190", "longitude"}, row{"abc", "-122.4", "latitude"},
          row{"12,5", "-122.4", "latitude"}, row{"37.7", "-122.4.1", "longitude"}}) {
        SCOPED_TRACE(r.named);
        dialog.latitude_field()->SetValue(r.latitude);
        dialog.longitude_field()->SetValue(r.longitude);
        EXPECT_FALSE(dialog.ok_button()->IsEnabled());
        EXPECT_EQ(dialog.latitude_field()->GetValue(), r.latitude) << "the entry is kept as typed";
        const std::string reason = dialog.problem_text()->GetLabel().utf8_string();
        EXPECT_NE(reason.find(r.named), std::string::npos) << reason;
        EXPECT_TRUE(dialog.problem_text()->IsShown());
        const wxSize needed = dialog.problem_text()->GetTextExtent(dialog.problem_text()->GetLabel());
        EXPECT_LE(needed.x, dialog.problem_text()->GetSize().x) << "the reason shows whole";
        EXPECT_EQ(layout_faults(&dialog), std::vector<std::string>{});
    }
    // The reason reaches the screen, in red below the fields.
    ASSERT_TRUE(shown_in_red(dialog.problem_text()));
    keep_screenshot("dialog_edit_location_refused");
    dialog.longitude_field()->SetValue("-122.4");
    EXPECT_TRUE(dialog.ok_button()->IsEnabled());
    EXPECT_EQ(dialog.problem_text()->GetLabel(), "") << "the reason goes with the fault";
}

TEST_F(user_editors_gui_test, a_modal_location_run_stores_the_city_and_the_next_opens_on_its_country) {
    std::string saved;
    {
        CEditLocationDialog dialog("", nullptr);
        filler f(&dialog, [&] {
            choose(dialog.country_list(), 1);  // Canada
            choose(dialog.state_list(), 1);    // Ontario
            dialog.name_field()->SetValue("O'Brien's Landing");
            dialog.latitude_field()->SetValue("45.5");
            dialog.longitude_field()->SetValue("-75.7");
        });
        ASSERT_EQ(dialog.ShowModal(), wxID_OK);
        saved = dialog.save_location();
    }
    EXPECT_EQ(saved, "x00001");
    EXPECT_EQ(query("select name, state, country, latitude, longitude from cities where ccode='x00001'"),
              (rows_t{{"O'Brien's Landing", "ON", "CA", "45.5", "-75.7"}}));
    CEditLocationDialog next("", nullptr);
    EXPECT_EQ(next.country_list()->GetStringSelection(), "Canada");
    CEditLocationDialog edit("x00001", nullptr);
    EXPECT_EQ(edit.name_field()->GetValue().utf8_string(), "O'Brien's Landing");
    EXPECT_EQ(edit.state_list()->GetStringSelection(), "Ontario");
    EXPECT_TRUE(edit.ok_button()->IsEnabled());
}

TEST_F(user_editors_gui_test, webcam_editor_first_selections_limits_and_a_modal_round_trip) {
    {
        CEditWebcamDialog dialog("", nullptr);
        dialog.Show();
        ASSERT_TRUE(wait_shown(&dialog));
        EXPECT_EQ(dialog.country_list()->GetStringSelection(), "U.S.A.");
        EXPECT_EQ(dialog.state_list()->GetStringSelection(), "California");
        EXPECT_EQ(entries(dialog.city_list()), (std::vector<std::string>{"Oakland", "San Francisco"}));
        EXPECT_EQ(dialog.city_list()->GetSelection(), 0);
        EXPECT_EQ(dialog.refresh_list()->GetSelection(), 4);
        EXPECT_FALSE(dialog.ok_button()->IsEnabled());

        type_into(dialog.title_field(), std::string(70, 't'));
        EXPECT_EQ(dialog.title_field()->GetValue().length(), 64u);
        dialog.page_field()->SetValue("http://127.0.0.1/p.html");
        dialog.image_field()->SetValue("file:///etc/passwd");
        EXPECT_FALSE(dialog.ok_button()->IsEnabled()) << "pictures come from web addresses only";
        dialog.image_field()->SetValue("http://127.0.0.1/p.jpg");
        EXPECT_TRUE(dialog.ok_button()->IsEnabled());
        choose(dialog.state_list(), 1);  // Georgia: no cities
        EXPECT_TRUE(entries(dialog.city_list()).empty());
        EXPECT_FALSE(dialog.ok_button()->IsEnabled()) << "no city to put it in";
    }
    std::string city, code;
    {
        CEditWebcamDialog dialog("", nullptr);
        filler f(&dialog, [&] {
            choose(dialog.state_list(), 2);  // New York
            choose(dialog.city_list(), 0);   // Albany
            dialog.title_field()->SetValue(wxString::FromUTF8("Capitol \xE2\x98\x85"));
            dialog.image_field()->SetValue("https://127.0.0.1/capitol.jpg");
            dialog.page_field()->SetValue("https://127.0.0.1/capitol.html");
            choose(dialog.refresh_list(), 6);
        });
        ASSERT_EQ(dialog.ShowModal(), wxID_OK);
        city = dialog.save_webcam();
        code = dialog.webcam_code();
    }
    EXPECT_EQ(city, "c3");
    EXPECT_EQ(code, "w00001");
    EXPECT_EQ(query("select ccode, title, freq, ilink from webcams where wcode='w00001'"),
              (rows_t{{"c3", "Capitol \xE2\x98\x85", "60", "https://127.0.0.1/capitol.jpg"}}));
    CEditWebcamDialog again("w00001", nullptr);
    EXPECT_EQ(again.title_field()->GetValue().utf8_string(), "Capitol \xE2\x98\x85");
    EXPECT_EQ(again.city_list()->GetStringSelection(), "Albany");
    EXPECT_EQ(again.refresh_list()->GetSelection(), 6);
    CEditWebcamDialog next("", nullptr);
    EXPECT_EQ(next.city_list()->GetStringSelection(), "Albany")
        << "the next new webcam opens on the last city";
}

// The label's text as the user reads it: the lines it was wrapped into, joined again.
std::string read_text(wxStaticText* label) {
    wxString text = label->GetLabel();
    text.Replace("\n", " ");
    return text.utf8_string();
}

// A greyed Add button alone leaves the user guessing: a field missing, or an image address that is not a
// web address, is told in red, whole, beside the buttons and clear of them, and the line empties once the
// fields are good.
TEST_F(user_editors_gui_test, webcam_editor_says_why_an_image_address_is_refused) {
    CEditWebcamDialog dialog("", nullptr);
    dialog.Show();
    ASSERT_TRUE(wait_shown(&dialog));
    wxStaticText* problem = dialog.problem_text();
    EXPECT_EQ(read_text(problem), "") << "a new webcam's empty form speaks for itself";
    dialog.title_field()->SetValue("Bay");
    dialog.page_field()->SetValue("http://127.0.0.1/bay.html");
    EXPECT_EQ(read_text(problem), "Enter the address of the webcam's picture.");

    type_into(dialog.image_field(), "www.bay.test");
    EXPECT_FALSE(dialog.ok_button()->IsEnabled());
    EXPECT_EQ(read_text(problem), "The image URL must be a web address starting with http:// or https://.");
    EXPECT_TRUE(problem->IsShown());
    wxClientDC dc(problem);
    dc.SetFont(problem->GetFont());
    const wxSize needed = dc.GetMultiLineTextExtent(problem->GetLabel());
    EXPECT_LE(needed.x, problem->GetSize().x) << "the reason shows whole";
    EXPECT_LE(needed.y, problem->GetSize().y) << "the reason shows whole";
    const int gap = dialog.FromDIP(4);
    EXPECT_EQ(layout_faults(&dialog, gap), std::vector<std::string>{});
    EXPECT_LE(problem->GetRect().GetRight() + gap, dialog.ok_button()->GetRect().x) << "clear of the buttons";
    // The reason reaches the screen in red.
    ASSERT_TRUE(shown_in_red(problem));
    keep_screenshot("dialog_edit_webcam_refused");

    dialog.image_field()->SetValue("http://127.0.0.1/bay.jpg");
    EXPECT_TRUE(dialog.ok_button()->IsEnabled());
    EXPECT_EQ(read_text(problem), "") << "the reason goes with the fault";
    dialog.page_field()->SetValue("");
    EXPECT_FALSE(dialog.ok_button()->IsEnabled());
    EXPECT_EQ(read_text(problem), "Enter the address of the webcam's web page.");
}

// New Location makes a new city whatever city the webcam editor has selected: an edit of the selected one,
// a server city among them, would rename it under a user who asked for a new one. The new city is then the
// webcam's city.
TEST_F(user_editors_gui_test, new_location_makes_a_new_city_and_chooses_it) {
    add_city("x00001", "Alameda", "CA", "US", 37.77, -122.24);
    kept_values kept(city_prompts(), warn_edit_city);
    warn_edit_city = true;
    std::vector<std::string> notices, edited;
    city_prompts().notice = [&](const std::string& text, bool*) { notices.push_back(text); };
    int made = 1;
    city_prompts().edit_location = [&](const std::string& code) {
        edited.push_back(code);
        const std::string made_code = "x0000" + std::to_string(++made);
        const std::string name = "Piedmont " + std::to_string(made);
        add_city(made_code.c_str(), name.c_str(), "CA", "US", 37.82, -122.23);
        return made_code;
    };
    for (const char* city : {"Oakland", "Alameda"}) {
        SCOPED_TRACE(city);
        notices.clear();
        edited.clear();
        CEditWebcamDialog dialog("", nullptr);
        dialog.Show();
        ASSERT_TRUE(wait_shown(&dialog));
        ASSERT_TRUE(dialog.city_list()->SetStringSelection(city));
        choose(dialog.city_list(), dialog.city_list()->GetSelection());
        wxCommandEvent pressed(wxEVT_BUTTON, dialog.new_location_button()->GetId());
        pressed.SetEventObject(dialog.new_location_button());
        dialog.new_location_button()->ProcessWindowEvent(pressed);
        EXPECT_EQ(edited, std::vector<std::string>{""}) << "the editor opens on a new city";
        EXPECT_EQ(notices.size(), 0u) << "no server entry is edited";
        EXPECT_EQ(dialog.city_list()->GetStringSelection().utf8_string(), "Piedmont " + std::to_string(made));
    }
    EXPECT_EQ(query("select name from cities where ccode='x00001'"), (rows_t{{"Alameda"}}));
}

}  // namespace

// Chooses another entry of the list with the pointer, as a user does: a click opens the toolkit's pop-up,
// which puts the chosen entry under the pointer, and a click one row lower (or higher, at the pop-up's foot)
// picks its neighbour. False when no pop-up opened or closed.
bool choose_with_the_mouse(wxChoice* list) {
    Display* d = in_process_toolkit::get().display();
    pump_until([] { return false; }, std::chrono::milliseconds(300));
    const auto before = mapped_windows(d);
    const wxRect r = list->GetScreenRect();
    const int x = r.x + r.width / 2, y = r.y + r.height / 2;
    click_at(d, x, y);
    if (!pump_until([&] { return mapped_windows(d).size() > before.size(); }, std::chrono::seconds(10)))
        return false;
    screen_rect popup;
    for (Window w : mapped_windows(d))
        if (std::find(before.begin(), before.end(), w) == before.end()) popup = window_rect(d, w);
    pump_until([] { return false; }, std::chrono::milliseconds(300));
    click_at(d, x, y + r.height < popup.y + popup.height ? y + r.height : y - r.height);
    return pump_until([&] { return mapped_windows(d).size() == before.size(); }, std::chrono::seconds(10));
}

// After an entry chosen with the mouse in any of an editor's lists the keyboard stays with that list, so
// Escape closes the editor as it does from any other control.
TEST_F(user_editors_gui_test, escape_closes_an_editor_after_a_mouse_choice_in_any_of_its_lists) {
    struct row {
        const char* name;
        std::function<wxDialog*()> make;
        std::function<wxChoice*(wxDialog*)> list;
    };
    auto location = [] { return new CEditLocationDialog("", nullptr); };
    auto webcam = [] { return new CEditWebcamDialog("", nullptr); };
    auto as_location = [](wxDialog* d) { return static_cast<CEditLocationDialog*>(d); };
    auto as_webcam = [](wxDialog* d) { return static_cast<CEditWebcamDialog*>(d); };
    const row rows[] = {
        {"location's country", location, [&](wxDialog* d) { return as_location(d)->country_list(); }},
        {"location's state", location, [&](wxDialog* d) { return as_location(d)->state_list(); }},
        {"webcam's country", webcam, [&](wxDialog* d) { return as_webcam(d)->country_list(); }},
        {"webcam's state", webcam, [&](wxDialog* d) { return as_webcam(d)->state_list(); }},
        {"webcam's city", webcam, [&](wxDialog* d) { return as_webcam(d)->city_list(); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        wxDialog* dialog = r.make();
        dialog->Show();
        ASSERT_TRUE(wait_shown(dialog));
        wxChoice* list = r.list(dialog);
        const wxString before = list->GetStringSelection();
        ASSERT_TRUE(choose_with_the_mouse(list));
        EXPECT_NE(list->GetStringSelection(), before) << "the click chose another entry";
        tap_key(in_process_toolkit::get().display(), "Escape");
        EXPECT_TRUE(pump_until([&] { return !dialog->IsShown(); }, std::chrono::seconds(5)))
            << "Escape left the editor open";
        dialog->Destroy();
        pump_until([] { return false; }, std::chrono::milliseconds(100));
    }
}
