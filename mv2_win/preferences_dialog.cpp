/*
 * Builds and runs the Preferences dialog. The free functions translate between language codes and
 * the display names stored in the database's language table, and the dialog holds the e-mail text
 * and the chosen language name between its controls and its caller. run_preferences_dialog gathers
 * the installed codes and hands them in with set_languages before the modal run, because
 * TransferDataToWindow fills the choice from them. After OK it turns the chosen name back into a
 * code.
 */
#include "mv2_win/preferences_dialog.h"
#include "mv2_win/wx_text.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include <algorithm>

#include "foundation/db/db_error.h"
#include "foundation/db/registry.h"
#include "foundation/db/statement.h"
#include "foundation/error_sink.h"
#include "mv2_win/dialog_layout.h"
#include "store/server_session.h"
#include "store/ui_text.h"

namespace {

void set_text_of(wxWindow* control, const std::string& key) {
    if (control) control->SetLabel(ui_wx(key));
}

}  // namespace

// The selected index counts only names actually added, so it matches the choice's entries even
// when codes are skipped. For example, codes {"deu","eng","fra"} with current "ita" select "eng";
// if "deu" has no row, names hold eng's and fra's, and selected is 0. A database error skips just
// that code after reporting it.
language_list language_list_for(const std::string& current, const std::vector<std::string>& codes) {
    language_list list;
    const std::string selected =
        std::find(codes.begin(), codes.end(), current) != codes.end() ? current : std::string("eng");
    for (const std::string& code : codes) {
        try {
            db::statement s(db::get_connection());
            s.prepare("select name from language where id=?", code);
            std::string name;
            if (!s.fetch_value(name)) continue;
            if (code == selected) list.selected = static_cast<int>(list.names.size());
            list.names.push_back(name);
        } catch (const db::db_error& e) {
            report_error(e.what());
        }
    }
    return list;
}

// An empty name, as from no selection, also ends at "eng" unless some row has an empty name.
std::string language_code_of(const std::string& name) {
    try {
        db::statement s(db::get_connection());
        s.prepare("select id from language where name=?", name);
        std::string id;
        if (s.fetch_value(id)) return id;
    } catch (const db::db_error& e) {
        report_error(e.what());
    }
    return "eng";
}

// Both stored values start from the current state; on OK, TransferDataFromWindow replaces them
// from the controls.
CPreferencesDialog::CPreferencesDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Preferences", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      language_name_(current_language()),
      email_(user_email) {
    const dialog_units du(this);
    SetClientSize(du.size(186, 95));
    auto* email_caption = new wxStaticText(this, 1043, "E-mail address:", du.point(7, 7), du.size(172, 8));
    email_box_ = new wxTextCtrl(this, 1015, wxString(), du.point(7, 18), du.size(172, 14));
    auto* language_caption = new wxStaticText(this, 1065, "Language:", du.point(7, 38), du.size(172, 8));
    language_box_ = new wxChoice(this, 1058, du.point(7, 49), du.size(172, 14));
    auto* ok = new wxButton(this, wxID_OK, ui_wx_or("button:ok", "OK"), du.point(75, 74), du.size(50, 14));
    new wxButton(this, wxID_CANCEL, ui_wx_or("button:cancel", "Cancel"), du.point(129, 74), du.size(50, 14));
    ok->SetDefault();
    // The title and captions keep their built-in English unless UI texts are loaded.
    if (ui_texts_loaded()) {
        SetTitle(ui_wx("prefs:title"));
        set_text_of(email_caption, "register:email");
        set_text_of(language_caption, "prefs:language");
    }
    install_closing_keys(this);
}

void CPreferencesDialog::set_languages(const std::string& current, const std::vector<std::string>& codes) {
    language_ = current;
    language_codes_ = codes;
}

bool CPreferencesDialog::TransferDataToWindow() {
    // ChangeValue fills the box without sending a text-changed event.
    email_box_->ChangeValue(text_to_wx(email_));
    const language_list list = language_list_for(language_, language_codes_);
    language_box_->Clear();
    for (const std::string& name : list.names)
        language_box_->Append(text_to_wx(name));
    // An index of -1 (no name for the selected code) leaves the choice with nothing selected.
    language_box_->SetSelection(list.selected >= 0 ? list.selected : wxNOT_FOUND);
    return true;
}

bool CPreferencesDialog::TransferDataFromWindow() {
    email_ = email_box_->GetValue().utf8_string();
    const int selected = language_box_->GetSelection();
    language_name_ = selected == wxNOT_FOUND
                         ? std::string()
                         : language_box_->GetString(static_cast<unsigned>(selected)).utf8_string();
    return true;
}

std::string CPreferencesDialog::chosen_language() const {
    return language_code_of(language_name_);
}

std::string CPreferencesDialog::email_text() const {
    return email_;
}

std::optional<preferences_choice> run_preferences_dialog(wxWindow* parent) {
    std::vector<std::string> codes;
    installed_languages(codes);
    CPreferencesDialog dialog(parent);
    dialog.set_languages(current_language(), codes);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return preferences_choice{dialog.chosen_language(), dialog.email_text()};
}
