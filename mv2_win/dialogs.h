// The program's modal notice, yes/no question and one-line prompt. The texts are the caller's, already in
// the current language; only button and check-box captions are looked up here.
#pragma once

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "mv2_win/window_placement.h"

// A notice with OK. With a flag, ticking "Don't warn again" and leaving with OK clears it.
void message_dialog(const std::string& text, bool* keep_warning);

// A question with two buttons captioned by the UI texts of the keys; true only for OK. On OK with a flag,
// the flag becomes the opposite of the "Don't warn again" box.
bool question_dialog(const std::string& text, const std::string& ok_key, const std::string& cancel_key,
                     bool* keep_warning);

// A prompt with an edit field; true on OK, and then text holds what the field held.
bool input_dialog(std::string& text, const std::string& prompt);

class CNoticeDialog : public wxDialog {
  public:
    CNoticeDialog(wxWindow* parent, const std::string& text, bool* keep_warning);
    ~CNoticeDialog() override;
    wxCheckBox* dont_warn() const { return dont_warn_; }

  private:
    bool* keep_warning_;
    wxCheckBox* dont_warn_;
};

class CConfirmDialog : public wxDialog {
  public:
    CConfirmDialog(wxWindow* parent, const std::string& text, const std::string& ok_key,
                   const std::string& cancel_key, bool* keep_warning);
    // Runs modally and writes the flag; true for OK.
    bool run();
    wxCheckBox* dont_warn() const { return dont_warn_; }

  private:
    bool* keep_warning_;
    wxCheckBox* dont_warn_;
};

class CTextPromptDialog : public wxDialog {
  public:
    CTextPromptDialog(wxWindow* parent, const std::string& prompt, const std::string& text);
    // Runs modally; on OK the edited text is copied to text and true returned.
    bool run(std::string& text);
    wxTextCtrl* edit() const { return edit_; }

  private:
    wxTextCtrl* edit_;
};
