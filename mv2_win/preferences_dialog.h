// The Preferences dialog: the language of the user interface among the installed ones, and the user's
// e-mail address. It writes nothing itself; the caller applies what it hands back after OK.
#pragma once

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <optional>
#include <string>
#include <vector>

#include "mv2_win/menu_commands.h"

// The language list as the dialog shows it: the names of the installed codes that have one, in the codes'
// order, and the entry selected at the start (-1 for none): the current code, or "eng" when the current one
// is not installed.
struct language_list {
    std::vector<std::string> names;
    int selected = -1;
};
language_list language_list_for(const std::string& current, const std::vector<std::string>& codes);

// The code of the language with that display name; "eng" when none has it or the look-up fails.
std::string language_code_of(const std::string& name);

class CPreferencesDialog : public wxDialog {
  public:
    explicit CPreferencesDialog(wxWindow* parent);

    void set_languages(const std::string& current, const std::vector<std::string>& codes);
    // After OK: the selected language's code, and the e-mail text as typed.
    std::string chosen_language() const;
    std::string email_text() const;

    wxChoice* languages() const { return language_box_; }
    wxTextCtrl* email() const { return email_box_; }

  private:
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    std::string language_name_;
    std::string email_;
    std::string language_;
    std::vector<std::string> language_codes_;
    wxTextCtrl* email_box_ = nullptr;
    wxChoice* language_box_ = nullptr;
};

// The whole modal run for the current language and the installed ones; nothing after Cancel.
std::optional<preferences_choice> run_preferences_dialog(wxWindow* parent);
