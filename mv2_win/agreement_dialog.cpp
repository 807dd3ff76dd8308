/*
 * Holds the terms of use as a fixed list of paragraphs, joins them into one text, and shows that
 * text in a modal dialog with Accept and Decline buttons. The constructor lays out a read-only,
 * word-wrapping text box and the two buttons in dialog units, so the sizes follow the dialog's
 * font. run_agreement_dialog builds the dialog on the stack and turns the modal result into a yes
 * or no.
 */
#include "mv2_win/agreement_dialog.h"
#include "mv2_win/wx_text.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include "mv2_win/dialog_layout.h"

// The X headers' macros come last.
#include <gtk/gtk.h>

// The list is a function-local static, built on the first call and kept until the program ends, so
// callers may hold the returned reference. Adjacent string literals join into one paragraph, so
// each split pair needs its trailing space to keep the words apart.
const std::vector<std::string>& agreement_paragraphs() {
    static const std::vector<std::string> paragraphs{
        "MIROVANTA END USER LICENSE AGREEMENT",
        "Please read this agreement carefully before using Mirovanta. By choosing Accept you agree to be "
        "bound "
        "by its terms. If you do not agree, choose Decline and do not use the program.",
        "1. Licence. Corvane grants you a personal, non-exclusive, non-transferable licence to install and "
        "use "
        "Mirovanta on computers that you own or control, for your own non-commercial purposes.",
        "2. Ownership. The program, its artwork and its documentation are owned by Corvane and its suppliers "
        "and "
        "are protected by copyright law. This agreement gives you no title to them.",
        "3. Restrictions. You may not rent, lease, sell or sublicense the program, nor remove any notice of "
        "ownership from it.",
        "4. Data. The earth-science data shown by the program come from public and private sources. They are "
        "shown for information only and may be incomplete, late or wrong.",
        "5. Not for safety decisions. Do not rely on the program for navigation, for protection of life or "
        "property, or for any decision where a wrong or late value could cause harm. Follow the official "
        "warnings of your local authorities.",
        "6. Network use. The program connects to the data server to fetch data packages, surface imagery and "
        "feeds. It sends an installation identifier and the program's version so that the server can offer "
        "the packages that fit.",
        "7. Privacy. The program sends no personal files. An e-mail address is sent only when you enter one, "
        "and is used only for the service you asked for.",
        "8. Updates. The program may tell you when a newer version is available. Installing it is your "
        "choice.",
        "9. Third-party content. Web cameras, pages and pictures linked from the program belong to their "
        "owners, whose own terms apply to them.",
        "10. No warranty. The program and the data are provided \"as is\", without warranty of any kind, "
        "express "
        "or implied, including fitness for a particular purpose and non-infringement.",
        "11. Limitation of liability. In no event shall Corvane or its suppliers be liable for any damages "
        "arising out of the use of, or inability to use, the program or the data, even if advised of the "
        "possibility of such damages.",
        "12. Termination. This licence ends automatically if you fail to comply with its terms. You may end "
        "it "
        "at any time by removing the program and its data.",
        "13. Export. You agree to comply with all export laws that apply to the program.",
        "14. Entire agreement. This agreement is the entire agreement between you and Corvane about the "
        "program and replaces any earlier understanding.",
        "15. Severability. If any provision of this agreement is held unenforceable, the remaining "
        "provisions "
        "stay in effect.",
        "Copyright Corvane. All rights reserved.",
    };
    return paragraphs;
}

// The separator goes in before every paragraph but the first, so nothing trails the last one. For
// paragraphs A, B and C the result is "A\r\n\r\nB\r\n\r\nC".
std::string agreement_text() {
    std::string text;
    for (const auto& p : agreement_paragraphs()) {
        if (!text.empty()) text += "\r\n\r\n";
        text += p;
    }
    return text;
}

namespace {

// The toolkit's text view draws its letters against its frame; a margin inside the frame keeps the first
// letter of each line readable as whole.
void keep_text_off_frame(wxTextCtrl* edit, const dialog_units& du) {
    // The margins belong to the text view inside the control's native widget. When that child is
    // not a text view, the function returns without setting any margin.
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(edit->GetHandle()));
    if (!GTK_IS_TEXT_VIEW(view)) return;
    // Three by two dialog units become pixels here. The same value is used for the left and right
    // margins, and another for the top and bottom ones.
    const wxSize inside = du.size(3, 2);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), inside.x);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), inside.x);
    gtk_text_view_set_top_margin(GTK_TEXT_VIEW(view), inside.y);
    gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(view), inside.y);
}

}  // namespace

CAgreementDialog::CAgreementDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Mirovanta License", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      text_(agreement_text()) {
    // Every position and size below is given in dialog units and turned into pixels by du, so the
    // layout grows with the font.
    const dialog_units du(this);
    SetClientSize(du.size(351, 223));
    // The edit control takes its own line breaks; the stored text keeps the paragraph separators as given.
    wxString shown = text_to_wx(text_);
    // Only the shown copy loses its carriage returns; text_ still holds the "\r\n\r\n" separators.
    shown.Replace("\r\n", "\n");
    auto* edit = new wxTextCtrl(this, 1015, shown, du.point(7, 7), du.size(337, 189),
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
    keep_text_off_frame(edit, du);
    // Accept carries wxID_OK, the only id that makes run_agreement_dialog return true. Decline
    // carries wxID_CANCEL.
    auto* accept = new wxButton(this, wxID_OK, "Accept", du.point(239, 202), du.size(50, 14));
    new wxButton(this, wxID_CANCEL, "Decline", du.point(294, 202), du.size(50, 14));
    // Accept is both the default button and the focused control, so Enter accepts without the user
    // moving focus first.
    accept->SetDefault();
    accept->SetFocus();
    // Moves the caret to the start so the text box opens on the first paragraph.
    edit->SetInsertionPoint(0);
    install_closing_keys(this);
}

// The dialog lives on the stack and is gone when the function returns; only the modal result
// leaves it.
bool run_agreement_dialog(wxWindow* parent) {
    CAgreementDialog dialog(parent);
    return dialog.ShowModal() == wxID_OK;
}
