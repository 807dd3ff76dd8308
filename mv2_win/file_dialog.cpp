#include "mv2_win/file_dialog.h"

#include <wx/filedlg.h>

#include "mv2_win/menu_model.h"
#include "mv2_win/window_placement.h"
#include "store/ui_text.h"

namespace {

// The text of the menu's item for the command, as the menu shows it.
std::string item_text(int command) {
    for (const menu_popup_def& popup : menu_bar_definition())
        for (const menu_item_def& item : popup.items)
            if (item.id == command && item.key) {
                const std::string text = ui_texts_loaded() ? ui_text(item.key) : std::string();
                return text.empty() ? item.resource_text : text;
            }
    return {};
}

}  // namespace

std::string file_dialog_title(int command) {
    std::string text = item_text(command);
    text = text.substr(0, text.find('\t'));
    std::erase(text, '&');
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::optional<std::string> run_file_dialog(const file_request& r) {
    const long style = r.save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    wxFileDialog dialog(dialog_owner(), wxString::FromUTF8(file_dialog_title(r.command)), wxEmptyString,
                        wxString::FromUTF8(r.default_name + "." + r.default_extension), "*", style);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return with_default_extension(dialog.GetPath().utf8_string(), r.default_extension);
}
