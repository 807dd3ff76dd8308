#include "mv2_win/file_dialog.h"

#include <wx/filedlg.h>

#include "mv2_win/menu_model.h"
#include "mv2_win/window_placement.h"
#include "mv2_win/wx_text.h"

namespace {

// The text of the menu's item for the command, as the menu shows it.
wxString item_text(int command) {
    for (const menu_popup_def& popup : menu_bar_definition())
        for (const menu_item_def& item : popup.items)
            if (item.id == command && item.key) {
                const wxString text = ui_wx(item.key);
                return text.empty() ? wxString(item.resource_text) : text;
            }
    return {};
}

}  // namespace

wxString file_dialog_title(int command) {
    wxString text = item_text(command).BeforeFirst('\t');
    text.Replace("&", "");
    while (!text.empty() && (text.Last() == '.' || text.Last() == ' ' || text.Last() == wxUniChar(0x2026)))
        text.RemoveLast();
    return text;
}

std::optional<std::string> run_file_dialog(const file_request& r) {
    const long style = r.save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    wxFileDialog dialog(dialog_owner(), file_dialog_title(r.command), wxEmptyString,
                        wxString::FromUTF8(r.default_name + "." + r.default_extension), "*", style);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return with_default_extension(dialog.GetPath().utf8_string(), r.default_extension);
}
