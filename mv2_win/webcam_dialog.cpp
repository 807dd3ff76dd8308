/*
 * Lays out the webcam editor in dialog units and mirrors a webcam_form: the form reads and writes
 * the database, while the dialog copies the form's lists and texts into the controls and copies
 * the user's picks back. Each choice or text event updates the form first, then the OK button's
 * state and the reason OK is greyed. OK ends the modal loop only after the form's checks and the
 * length checks pass; the caller then saves through save_webcam. The free functions guard edits
 * and deletes of server webcams. They also run a whole edit, from the notice to refreshing the
 * city icon, the lists and the picture window.
 */
#include "mv2_win/webcam_dialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/camera_state.h"
#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "layers/webcam_layer.h"
#include "mv2_win/city_list_window.h"
#include "mv2_win/dialog_layout.h"
#include "mv2_win/dialogs.h"
#include "mv2_win/location_dialog.h"
#include "mv2_win/webcam_list_window.h"
#include "mv2_win/webcam_window.h"
#include "mv2_win/window_placement.h"
#include "mv2_win/wx_text.h"
#include "store/app_settings.h"
#include "store/ui_text.h"

// The controls are made before form_.open() fills anything, and the handlers are bound last, so
// loading the form's values into the controls raises no handler.
CEditWebcamDialog::CEditWebcamDialog(const std::string& wcode, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, ui_wx("ecam:title")), form_(wcode) {
    const dialog_units du(this);
    SetClientSize(du.size(300, 210));
    // Makes a static label at a dialog-unit position and size; text is the fallback passed to
    // ui_wx_or with the key.
    auto label = [&](int id, const char* key, const char* text, int x, int y, int w, int h) {
        new wxStaticText(this, id, ui_wx_or(key, text), du.point(x, y), du.size(w, h));
    };
    new wxStaticBox(this, 1119, ui_wx_or("ecam:loc_name", "Webcam Location"), du.point(5, 2),
                    du.size(290, 80));
    label(1108, "ecam:country", "Country", 10, 17, 38, 8);
    country_ = new wxChoice(this, 1046, du.point(50, 15), du.size(150, 14));
    label(1109, "ecam:state", "State", 10, 37, 38, 8);
    state_ = new wxChoice(this, 1068, du.point(50, 35), du.size(150, 14));
    label(1110, "ecam:near_loc", "Nearest City/Location", 10, 50, 150, 8);
    city_ = new wxChoice(this, 1111, du.point(10, 60), du.size(185, 14));
    new_location_ = new wxButton(this, 1112, ui_wx_or("ecam:new_loc", "New Location..."), du.point(210, 60),
                                 du.size(70, 14));
    new wxStaticBox(this, 1120, ui_wx_or("ecam:cam_info", "Webcam Info"), du.point(5, 85), du.size(290, 100));
    label(1043, "ecam:cam_title", "Title", 10, 95, 100, 8);
    title_ = new wxTextCtrl(this, 1015, "", du.point(10, 105), du.size(180, 14));
    // Typing stops at webcam_form::title_limit, 64 characters; on_ok checks again, for text that
    // was set from the table.
    title_->SetMaxLength(webcam_form::title_limit);
    label(1117, "ecam:refresh", "Update Freq", 200, 95, 80, 8);
    refresh_ = new wxChoice(this, 1118, du.point(200, 105), du.size(90, 14));
    label(1113, "ecam:imageurl", "Image URL", 10, 125, 100, 8);
    image_ = new wxTextCtrl(this, 1115, "", du.point(10, 135), du.size(280, 14));
    image_->SetMaxLength(webcam_form::url_limit);
    label(1114, "ecam:pageurl", "PageURL", 10, 155, 100, 8);
    page_ = new wxTextCtrl(this, 1116, "", du.point(10, 165), du.size(280, 14));
    page_->SetMaxLength(webcam_form::url_limit);
    // Two lines in the free space left of the buttons.
    problem_ = new wxStaticText(this, wxID_ANY, "", du.point(8, 188), du.size(176, 19), wxST_NO_AUTORESIZE);
    problem_->SetForegroundColour(wxColour(190, 0, 0));
    // Labelled Add for now; once the form knows whether it edits a stored webcam, the label is set
    // again.
    ok_ = new wxButton(this, wxID_OK, "Add", du.point(190, 190), du.size(50, 14));
    ok_->SetDefault();
    new wxButton(this, wxID_CANCEL, ui_wx_or("button:cancel", "Cancel"), du.point(245, 190), du.size(50, 14));

    // Entries go in the table's order, so a selection index here is the same index the form keeps
    // in refresh_index; the key itself is the fallback text.
    for (int i = 0; i < refresh_choice_count; ++i)
        refresh_->Append(ui_wx_or(refresh_choice_key(i), refresh_choice_key(i)));
    // open() fills the countries and either loads the webcam or places the lists on the last used
    // city, so it must come before the lists and fields are shown.
    form_.open();
    show_lists();
    // ChangeValue, unlike SetValue, sends no text event, so filling the fields does not read them
    // back into the form.
    title_->ChangeValue(text_to_wx(form_.title));
    image_->ChangeValue(text_to_wx(form_.image_url));
    page_->ChangeValue(text_to_wx(form_.page_url));
    // updating() is true only after a stored webcam was loaded.
    ok_->SetLabel(form_.updating() ? ui_wx_or("button:update", "Update") : ui_wx_or("button:add", "Add"));
    ok_->Enable(form_.ok_enabled());
    show_problem();

    // Any change of selection, by mouse or keyboard, refreshes the lists that depend on it.
    country_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        // A country pick refills states and cities in the form, so all three lists are shown
        // again.
        form_.choose_country(country_->GetSelection());
        show_lists();
    });
    state_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        // A state pick keeps the country and refills only the cities.
        form_.choose_state(state_->GetSelection());
        show_lists();
    });
    city_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        // A city pick changes no other list; the form also records the city for the next new
        // webcam.
        form_.choose_city(city_->GetSelection());
        ok_->Enable(form_.ok_enabled());
        show_problem();
    });
    // No check depends on the frequency, so the OK button and the reason are left as they are.
    refresh_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { form_.refresh_index = refresh_->GetSelection(); });
    for (wxTextCtrl* field : {title_, image_, page_})
        field->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            // Every keystroke copies all three fields, since the checks look at all of them.
            read_fields();
            ok_->Enable(form_.ok_enabled());
            show_problem();
        });
    new_location_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_new_location(); });
    // Bound on the button itself and never skipped, so the dialog closes with OK only through
    // EndModal in on_ok.
    ok_->Bind(wxEVT_BUTTON, &CEditWebcamDialog::on_ok, this);
    install_closing_keys(this);
}

// Called after every change of country or state, since those refill the lists below them; a
// negative refresh_index shows no refresh entry selected.
void CEditWebcamDialog::show_lists() {
    show_choice(country_, form_.countries);
    show_choice(state_, form_.states);
    show_choice(city_, form_.cities);
    refresh_->SetSelection(form_.refresh_index >= 0 ? form_.refresh_index : wxNOT_FOUND);
    ok_->Enable(form_.ok_enabled());
    if (problem_) show_problem();
}

void CEditWebcamDialog::show_problem() {
    // An empty reason clears the label.
    problem_->SetLabel(text_to_wx(form_.problem()));
    // The reason takes two lines beside the buttons.
    problem_->Wrap(problem_->GetSize().x);
}

// Copies the three texts into the form; the lists are already kept in step by their own handlers.
void CEditWebcamDialog::read_fields() {
    form_.title = wx_to_db(title_->GetValue());
    form_.image_url = wx_to_db(image_->GetValue());
    form_.page_url = wx_to_db(page_->GetValue());
}

void CEditWebcamDialog::on_new_location() {
    // Always a new city: an edit of the selected one, often a server city, would rename it under a user who
    // asked for a new one. The cities are edited in the Locations window.
    const std::string code = city_prompts().edit_location(std::string());
    // An empty code means no location was made, and the lists stay as they were.
    if (code.empty()) return;
    // Recorded so that the next new webcam opens on the city just made, as it would on a city
    // picked from the list.
    webcam_editors().last_webcam_city = code;
    form_.select_location_by_city(code);
    // select_location_by_city refilled the country, state and city lists, so all of them are shown
    // again.
    show_lists();
}

void CEditWebcamDialog::on_ok(wxCommandEvent&) {
    // The fields are read again so that the checks see exactly what is on screen.
    read_fields();
    // While the form's checks fail nothing happens and the dialog stays open.
    if (!form_.ok_enabled()) return;
    // Longer texts can only come from the table; typing stops at the limits.
    const bool too_long = title_->GetValue().length() > static_cast<size_t>(webcam_form::title_limit) ||
                          image_->GetValue().length() > static_cast<size_t>(webcam_form::url_limit) ||
                          page_->GetValue().length() > static_cast<size_t>(webcam_form::url_limit);
    if (too_long) {
        // The numbers in the message are title_limit and url_limit.
        message_dialog("Enter no more than 64 characters for the title and 128 for each address.", nullptr);
        return;
    }
    EndModal(wxID_OK);
}

std::string CEditWebcamDialog::save_webcam() {
    return form_.save_webcam(zoom_position);
}

namespace {

// Codes starting with w are the user's own; any other non-empty code is a server webcam, and an
// empty code, a new webcam, is neither.
bool server_webcam(const std::string& wcode) {
    return !wcode.empty() && wcode.rfind('w', 0) != 0;
}

}  // namespace

void warn_before_webcam_edit(const std::string& wcode) {
    // The flag's address goes to the notice so the user can turn further notices off; with the
    // flag off, nothing is shown.
    if (warn_edit_cam && server_webcam(wcode))
        city_prompts().notice(ui_text("notify:warn_overwrite"), &warn_edit_cam);
}

namespace {

// Gives the title for the delete question; it is empty when the row is missing or the read fails,
// and a failure is reported.
std::string webcam_title(const std::string& wcode) {
    try {
        if (auto row = read_webcam(wcode)) return row->title;
    } catch (const db::db_error& e) {
        report_error(e.what());
    }
    return {};
}

}  // namespace

bool webcam_delete_confirmed(const std::string& wcode) {
    // For a server webcam the question is skipped, and the delete allowed, once warn_delete_cam
    // has been turned off through the question itself.
    if (server_webcam(wcode))
        return !warn_delete_cam || city_prompts().question(ui_text("notify:warn_overwrite"), "button:ok",
                                                           "button:cancel", &warn_delete_cam);
    // Nothing brings the user's own webcam back, so its delete always asks.
    return wcode.empty() ||
           city_prompts().question("Delete the webcam \"" + webcam_title(wcode) +
                                       "\"? It is your own entry; the server cannot bring it back.",
                                   "button:ok", "button:cancel", nullptr);
}

// The city icon is taken off before saving, since the save may move the webcam to another city,
// and it is set again from the saved code afterwards.
std::string run_edit_webcam(const std::string& wcode) {
    warn_before_webcam_edit(wcode);
    std::unique_ptr<webcam_editor> editor = make_webcam_editor()(wcode);
    // A cancelled editor stores nothing and refreshes nothing.
    if (!editor->run()) return {};
    webcams::remove_webcam_city_icon(wcode);
    const std::string ccode = editor->save();
    // Read after save, because a new webcam gets its code only when it is stored.
    const std::string saved = editor->webcam_code();
    webcams::update_webcam_city_icon(saved);
    // Every open webcam list reveals the saved webcam's city and selects the webcam.
    show_saved_webcam_in_lists(saved, ccode);
    // Its open picture window, if any, takes the new title, link, period and address.
    if (!ccode.empty()) show_edited_webcam(saved);
    return ccode;
}
