// The terms of use shown on the first interactive start; Accept lets the start-up go on.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

// The paragraphs of the terms, in order.
const std::vector<std::string>& agreement_paragraphs();
// The paragraphs joined with an empty line between consecutive ones ("\r\n\r\n"), none after the last.
std::string agreement_text();

class CAgreementDialog : public wxDialog {
  public:
    explicit CAgreementDialog(wxWindow* parent);

  private:
    std::string text_;
};

// Runs the dialog modally; true only for Accept (Decline, the close box and Escape all decline).
bool run_agreement_dialog(wxWindow* parent);
