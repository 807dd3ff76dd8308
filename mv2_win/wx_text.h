// Texts between the database, the UI texts and the toolkit: database texts are UTF-8 (older rows may hold
// Windows-1252), the UI texts come converted to Windows-1252, the toolkit wants its own strings.
#pragma once

#include <wx/string.h>

#include <string>

// A text for a control from the database or composed by the program, which may hold UI texts (Windows-1252)
// as well as names and paths (UTF-8): UTF-8, or Windows-1252 when it is not valid UTF-8.
wxString text_to_wx(const std::string& text);
// A control's text for the database, as UTF-8.
std::string wx_to_db(const wxString& text);
// The UI text of the key for a control.
wxString ui_wx(const std::string& key);
// The UI text, or the fallback while no UI texts are loaded.
wxString ui_wx_or(const std::string& key, const char* fallback);
