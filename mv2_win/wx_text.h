// Texts between the database, the UI texts and the toolkit: database texts are UTF-8 (older rows may hold
// Windows-1252), the UI texts come converted to Windows-1252, the toolkit wants its own strings.
#pragma once

#include <wx/string.h>

#include <string>

// A database text for a control: UTF-8, or Windows-1252 when it is not valid UTF-8.
wxString db_to_wx(const std::string& text);
// A text the program composed for a control, from UI texts (Windows-1252) or from names and paths (UTF-8):
// read as a database text is.
wxString text_to_wx(const std::string& text);
// A control's text for the database, as UTF-8.
std::string wx_to_db(const wxString& text);
// The UI text of the key for a control.
wxString ui_wx(const std::string& key);
// The UI text, or the fallback while no UI texts are loaded.
wxString ui_wx_or(const std::string& key, const char* fallback);
