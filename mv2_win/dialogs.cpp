#include "mv2_win/dialogs.h"
#include "mv2_win/wx_text.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <string_view>

#include "mv2_win/dialog_layout.h"
#include "mv2_win/dialog_rules.h"
#include "store/ui_text.h"

// The X headers' macros come last, after everything that could use those names.
#include <gtk/gtk.h>

namespace {

// The templates have no caption, but a window manager frames a captionless dialog with a bare border: laid
// over another window of the program it read as part of that window, and it could not be moved aside. A
// title bar, left empty as the templates leave it, shows it as a window of its own.
constexpr long template_style = wxBORDER_RAISED | wxCAPTION;

wxCheckBox* make_dont_warn(wxDialog* dialog, int id, const dialog_units& du, bool offer) {
    auto* box = new wxCheckBox(dialog, id, "Don't warn again", du.point(7, 38), du.size(150, 10));
    box->SetValue(false);
    if (offer)
        box->SetLabel(ui_wx("notify:dont_warn"));
    else
        box->Hide();
    return box;
}

void apply_captions(const dialog_captions& c, wxButton* ok, wxButton* cancel) {
    if (c.ok) ok->SetLabel(text_to_wx(*c.ok));
    if (c.cancel && cancel) cancel->SetLabel(text_to_wx(*c.cancel));
}

// The room a message may take on the screen the dialog comes up on: what is left of the work area once
// the title bar and the template's other rows have theirs.
int message_room(wxDialog* dialog, const dialog_units& du, int template_text_height,
                 const wxSize& template_client) {
    const wxRect area = wxDisplay(dialog).GetClientArea();
    const int title_bar = du.size(0, 20).y;
    return area.height - title_bar - (du.size(template_client.x, template_client.y).y - template_text_height);
}

// The line-break rules keep a word that begins with a slash on the line of the word before it, so a path
// nearly as wide as a line took that word, and the one before, onto lines of their own. A zero-width space
// after the space before a path lets the path start a line.
constexpr std::string_view zero_width_space = "\u200B";

std::string with_breaks_before_paths(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '/' && i > 0 && text[i - 1] == ' ') out += zero_width_space;
        out += text[i];
    }
    return out;
}

// The text layout finds break points inside a word as well (after the "//" of a web address, at a
// hyphen), and wrapping takes the first that fits before it tries the next line. Each word (a run without
// white space) no wider than the label loses its inner break points, so it moves whole to the next line;
// only a longer word keeps them, starts a line and is broken where the line ends, with no hyphen added.
void keep_short_words_whole(GtkLabel* label, int width) {
    std::string text = with_breaks_before_paths(gtk_label_get_text(label));
    PangoAttrList* attributes = pango_attr_list_new();
    PangoLayout* measure = gtk_widget_create_pango_layout(GTK_WIDGET(label), nullptr);
    const auto space = [](char c) { return c == ' ' || c == '\n' || c == '\t'; };
    for (std::size_t start = 0; start < text.size();) {
        if (space(text[start])) {
            ++start;
            continue;
        }
        // The break point before a path stays outside the path's range.
        if (text.compare(start, zero_width_space.size(), zero_width_space) == 0) {
            start += zero_width_space.size();
            continue;
        }
        std::size_t end = start;
        while (end < text.size() && !space(text[end]))
            ++end;
        pango_layout_set_text(measure, text.data() + start, static_cast<int>(end - start));
        int word_width = 0;
        pango_layout_get_pixel_size(measure, &word_width, nullptr);
        if (word_width <= width) {
            PangoAttribute* whole = pango_attr_allow_breaks_new(FALSE);
            whole->start_index = static_cast<guint>(start);
            whole->end_index = static_cast<guint>(end);
            pango_attr_list_insert(attributes, whole);
        } else {
            // A longer word starts a line of its own, so that it is broken where that line ends rather than
            // after its first piece ("http://") at the end of the line before.
            std::size_t before = start;
            if (before >= zero_width_space.size() &&
                text.compare(before - zero_width_space.size(), zero_width_space.size(), zero_width_space) ==
                    0)
                before -= zero_width_space.size();
            if (before > 0 && text[before - 1] == ' ') text[before - 1] = '\n';
        }
        start = end;
    }
    g_object_unref(measure);
    if (text != gtk_label_get_text(label)) gtk_label_set_text(label, text.c_str());
    // A word broken at the margin is a path or an address: a hyphen drawn at the break would read as part of
    // it.
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    gtk_label_set_attributes(label, attributes);
    pango_attr_list_unref(attributes);
}

// The notice's and the question's templates let the message's box run over the "Don't warn again" box,
// and the question's Cancel button touches the right edge. Laid out in this font: the message's box is as
// tall as its wrapped lines; the check box stands where the template puts it unless the message reaches
// that far, and then goes below it, the buttons moving down with it; the client area holds every control
// with the template's margin, so a longer message makes a taller dialog. A message taller than the screen
// has room for is shown in a read-only text box that scrolls, so that the check box and the buttons stay
// on the screen.
void lay_out_message(wxDialog* dialog, const dialog_units& du, wxStaticText* text, wxCheckBox* box,
                     const wxSize& template_client) {
    // The label wraps its own lines at its width; its text stays the message as given. A word longer than
    // the line (a file's path) is broken where the line ends instead of running past the margin.
    const wxRect at = text->GetRect();
    if (GtkWidget* label = text->GetHandle(); GTK_IS_LABEL(label)) {
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
        keep_short_words_whole(GTK_LABEL(label), at.width);
    }
    int least = 0, natural = 0;
    gtk_widget_get_preferred_height_for_width(text->GetHandle(), at.width, &least, &natural);
    const int text_height = std::max(natural, text->GetCharHeight());
    const int room =
        std::max(message_room(dialog, du, at.height, template_client), 3 * text->GetCharHeight());
    wxWindow* message = text;
    if (text_height > room) {
        const int id = text->GetId();
        const wxString all = text->GetLabel();
        text->Destroy();
        auto* scrolling =
            new wxTextCtrl(dialog, id, all, at.GetPosition(),
                           wxSize(at.width + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X), room),
                           wxTE_MULTILINE | wxTE_READONLY | wxTE_BESTWRAP | wxBORDER_NONE);
        scrolling->SetBackgroundColour(dialog->GetBackgroundColour());
        // The keyboard starts on the buttons, as in a short message; Tab reaches the text to scroll it.
        scrolling->MoveAfterInTabOrder(dialog->GetChildren().GetLast()->GetData());
        message = scrolling;
    } else {
        text->SetSize(at.x, at.y, at.width, text_height);
    }
    const int below_text = message->GetRect().GetBottom() + 1 + du.size(0, 3).y;
    const int push = std::max(0, below_text - box->GetPosition().y);
    const wxSize margin = du.size(7, 7);
    wxSize client = du.size(template_client.x, template_client.y);
    for (wxWindow* child : dialog->GetChildren()) {
        if (child != message) child->Move(child->GetPosition() + wxPoint(0, push));
        if (!child->IsShown()) continue;
        const wxRect r = child->GetRect();
        client.x = std::max(client.x, r.GetRight() + 1 + margin.x);
        client.y = std::max(client.y, r.GetBottom() + 1 + margin.y);
    }
    dialog->SetClientSize(client);
}

}  // namespace

CNoticeDialog::CNoticeDialog(wxWindow* parent, const std::string& text, bool* keep_warning)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, template_style),
      keep_warning_(keep_warning) {
    const dialog_units du(this);
    const auto captions = notice_captions(ui_text("button:ok"), keep_warning != nullptr);
    auto* ok = new wxButton(this, wxID_OK, "OK", du.point(129, 49), du.size(50, 14));
    ok->SetDefault();
    auto* message = new wxStaticText(this, 1044, text_to_wx(text), du.point(7, 7), du.size(172, 37));
    dont_warn_ = make_dont_warn(this, 1102, du, captions.offer_dont_warn);
    apply_captions(captions, ok, nullptr);
    lay_out_message(this, du, message, dont_warn_, wxSize(186, 70));
    install_closing_keys(this);
}

CNoticeDialog::~CNoticeDialog() {
    if (keep_warning_)
        *keep_warning_ =
            notice_flag_after(*keep_warning_, GetReturnCode() == wxID_OK, dont_warn_->GetValue());
}

CConfirmDialog::CConfirmDialog(wxWindow* parent, const std::string& text, const std::string& ok_key,
                               const std::string& cancel_key, bool* keep_warning)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, template_style),
      keep_warning_(keep_warning) {
    const dialog_units du(this);
    const auto captions = question_captions(ui_text(ok_key), ui_text(cancel_key), keep_warning != nullptr);
    auto* ok = new wxButton(this, wxID_OK, "OK", du.point(75, 63), du.size(50, 14));
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel", du.point(130, 63), du.size(50, 14));
    ok->SetDefault();
    auto* message = new wxStaticText(this, 1065, text_to_wx(text), du.point(7, 7), du.size(159, 40));
    dont_warn_ = make_dont_warn(this, 1103, du, captions.offer_dont_warn);
    apply_captions(captions, ok, cancel);
    lay_out_message(this, du, message, dont_warn_, wxSize(180, 80));
    install_closing_keys(this);
}

bool CConfirmDialog::run() {
    const bool ok = ShowModal() == wxID_OK;
    if (keep_warning_) *keep_warning_ = question_flag_after(*keep_warning_, ok, dont_warn_->GetValue());
    return ok;
}

CTextPromptDialog::CTextPromptDialog(wxWindow* parent, const std::string& prompt, const std::string& text)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, template_style) {
    const dialog_units du(this);
    SetClientSize(du.size(186, 73));
    new wxStaticText(this, 1043, text_to_wx(prompt), du.point(14, 11), du.size(155, 8));
    edit_ = new wxTextCtrl(this, 1015, text_to_wx(text), du.point(21, 28), du.size(150, 14), wxHSCROLL);
    auto* ok = new wxButton(this, wxID_OK, "OK", du.point(76, 52), du.size(50, 14));
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel", du.point(129, 52), du.size(50, 14));
    ok->SetDefault();
    apply_captions(prompt_captions(ui_text("button:ok"), ui_text("button:cancel")), ok, cancel);
    install_closing_keys(this);
    edit_->SetFocus();
}

bool CTextPromptDialog::run(std::string& text) {
    if (ShowModal() != wxID_OK) return false;
    text = edit_->GetValue().utf8_string();
    return true;
}

void message_dialog(const std::string& text, bool* keep_warning) {
    CNoticeDialog dialog(dialog_owner(), text, keep_warning);
    dialog.ShowModal();
}

bool question_dialog(const std::string& text, const std::string& ok_key, const std::string& cancel_key,
                     bool* keep_warning) {
    CConfirmDialog dialog(dialog_owner(), text, ok_key, cancel_key, keep_warning);
    return dialog.run();
}

bool input_dialog(std::string& text, const std::string& prompt) {
    CTextPromptDialog dialog(dialog_owner(), prompt, text);
    return dialog.run(text);
}
