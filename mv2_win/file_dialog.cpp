#include "mv2_win/file_dialog.h"

#include <wx/filedlg.h>

#include <boost/format.hpp>
#include <filesystem>
#include <system_error>

#include "mv2_win/dialogs.h"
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

bool replace_needs_asking(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool confirm_replace(wxWindow* parent, const std::string& path) {
    const std::string text = (boost::format("%1% already exists.\nDo you want to replace it?") % path).str();
    CConfirmDialog question(parent, text, "button:ok", "button:cancel", nullptr);
    return question.run();
}

}  // namespace

wxString file_dialog_title(int command) {
    wxString text = item_text(command).BeforeFirst('\t');
    text.Replace("&", "");
    while (!text.empty() && (text.Last() == '.' || text.Last() == ' ' || text.Last() == wxUniChar(0x2026)))
        text.RemoveLast();
    return text;
}

// The picker would check the name as typed, while the file written may be that name with the extension
// added: its OK asks about the file that will really be written, whichever way its name was typed, and No
// keeps the picker open. A name the command cannot write is refused first, the picker kept open.
std::optional<std::string> run_file_dialog(const file_request& r) {
    const long style = r.save ? wxFD_SAVE : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    wxFileDialog dialog(dialog_owner(), file_dialog_title(r.command), wxEmptyString,
                        wxString::FromUTF8(r.default_name + "." + r.default_extension), "*", style);
    if (r.save)
        dialog.Bind(
            wxEVT_BUTTON,
            [&dialog, &r](wxCommandEvent& event) {
                const std::string path =
                    with_default_extension(dialog.GetPath().utf8_string(), r.default_extension);
                if (const std::string refused = r.refusal ? r.refusal(path) : std::string();
                    !refused.empty()) {
                    CNoticeDialog notice(&dialog, refused, nullptr);
                    notice.ShowModal();
                    return;
                }
                if (!replace_needs_asking(path) || confirm_replace(&dialog, path)) event.Skip();
            },
            wxID_OK);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    const std::string chosen = dialog.GetPath().utf8_string();
    return r.save ? with_default_extension(chosen, r.default_extension)
                  : opened_file_path(chosen, r.default_extension);
}
