// The toolkit's file dialog for the File menu's export, import and capture: titled as the menu item that
// asked, proposing the request's name, asking before the file that will be written is replaced when saving
// and wanting an existing file when opening.
#pragma once

#include <wx/string.h>

#include <optional>
#include <string>

#include "mv2_win/menu_commands.h"

// The chosen path, with the request's extension when the name has none (when opening, only when no file has
// the name as chosen); empty when cancelled.
std::optional<std::string> run_file_dialog(const file_request& request);

// The title of the dialog a menu command opens: the item's text without its mnemonic marks, accelerator and
// closing dots ("Export Settings..." gives "Export Settings").
wxString file_dialog_title(int command);
