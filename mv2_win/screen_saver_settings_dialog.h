// The screen-saver settings: which layers the screen saver shows and whether the globe turns.
#pragma once

#include <wx/dialog.h>

class wxCheckBox;

// The four choices, in the dialog's order.
struct screen_saver_choices {
    bool weather = false;
    bool clouds = false;
    bool quakes = false;
    bool rotating = true;
};

// The stored choices, read from the settings variables.
screen_saver_choices current_screen_saver_choices();
// Stores the four choices at once (and keeps the settings variables in step).
void store_screen_saver_choices(const screen_saver_choices& c);

class CScreenSaverSettingsDialog : public wxDialog {
  public:
    CScreenSaverSettingsDialog(wxWindow* parent, const screen_saver_choices& initial);
    screen_saver_choices choices() const;

  private:
    wxCheckBox* weather_;
    wxCheckBox* clouds_;
    wxCheckBox* quakes_;
    wxCheckBox* rotating_;
};

// Runs the dialog modally as the application's main window; OK stores the choices, Cancel nothing. True for
// OK.
bool run_screen_saver_settings(wxWindow* parent);
