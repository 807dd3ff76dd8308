// The modal editor of one location: name, country, state, time zone and position. The caller runs it and,
// after OK, stores the location with save_location.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "mv2_win/location_form.h"

class wxButton;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

class CEditLocationDialog : public wxDialog {
  public:
    // code: the location to edit, empty for a new one.
    CEditLocationDialog(const std::string& code, wxWindow* parent);

    // After OK: writes the location; its code, or an empty text when nothing could be stored.
    std::string save_location() { return form_.save_location(); }

    const location_form& form() const { return form_; }
    wxTextCtrl* name_field() const { return name_; }
    wxTextCtrl* latitude_field() const { return latitude_; }
    wxTextCtrl* longitude_field() const { return longitude_; }
    wxChoice* country_list() const { return country_; }
    wxChoice* state_list() const { return state_; }
    wxChoice* zone_list() const { return zone_; }
    wxButton* ok_button() const { return ok_; }
    // Why OK is greyed when a position is out of range; empty otherwise.
    wxStaticText* problem_text() const { return problem_; }

  private:
    void show_lists();
    // Enables OK by the form, and says why it is greyed.
    void show_problem();
    void on_text(wxCommandEvent& event);
    void on_ok(wxCommandEvent& event);

    location_form form_;
    wxTextCtrl* name_;
    wxTextCtrl* latitude_;
    wxTextCtrl* longitude_;
    wxChoice* country_;
    wxChoice* state_;
    wxChoice* zone_;
    wxButton* ok_ = nullptr;
    wxStaticText* problem_ = nullptr;
};

// Puts the entries, selection and enabled state of a form's list into a drop-down list.
void show_choice(wxChoice* control, const choice_list& list);
