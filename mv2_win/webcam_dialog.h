// The modal editor of one webcam: its location (country, state, nearest city, or a new location made on the
// spot), title, refresh frequency and addresses. The caller runs it and, after OK, stores it with
// save_webcam.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "mv2_win/webcam_form.h"

class wxButton;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

class CEditWebcamDialog : public wxDialog {
  public:
    // wcode: the webcam to edit, empty for a new one.
    CEditWebcamDialog(const std::string& wcode, wxWindow* parent);

    // After OK: writes the webcam with the current zoom position as its display range; the city's code, or
    // an empty text when nothing was stored.
    std::string save_webcam();
    std::string webcam_code() const { return form_.webcam_code(); }

    const webcam_form& form() const { return form_; }
    wxChoice* country_list() const { return country_; }
    wxChoice* state_list() const { return state_; }
    wxChoice* city_list() const { return city_; }
    wxChoice* refresh_list() const { return refresh_; }
    wxTextCtrl* title_field() const { return title_; }
    wxTextCtrl* image_field() const { return image_; }
    wxTextCtrl* page_field() const { return page_; }
    wxButton* ok_button() const { return ok_; }
    wxButton* new_location_button() const { return new_location_; }
    // Why Add or Update is greyed for the image address; empty otherwise.
    wxStaticText* problem_text() const { return problem_; }

  private:
    void show_lists();
    void read_fields();
    void show_problem();
    void on_new_location();
    void on_ok(wxCommandEvent& event);

    webcam_form form_;
    wxChoice* country_;
    wxChoice* state_;
    wxChoice* city_;
    wxChoice* refresh_;
    wxTextCtrl* title_;
    wxTextCtrl* image_;
    wxTextCtrl* page_;
    wxButton* ok_;
    wxButton* new_location_;
    wxStaticText* problem_;
};

// Runs the editor for the webcam and, after OK, stores it and moves its city icon; the city's code, or an
// empty text when cancelled or nothing was stored. A server webcam's editor comes after the notice.
std::string run_edit_webcam(const std::string& wcode);

// The server's webcams ("w…" codes are the user's own) come back as they were with its next update. Before
// one is edited the user is told so, and before one is deleted asked, through the list windows' prompts,
// unless the user turned that notice or question off.
void warn_before_webcam_edit(const std::string& wcode);
// True when the webcam may be deleted. The user's own webcam is asked about every time, by its title: nothing
// brings it back.
bool webcam_delete_confirmed(const std::string& wcode);
