/*
 * Converts texts between std::string and wxString: database and composed texts as UTF-8 with a
 * Windows-1252 fallback, and UI texts as Windows-1252.
 */
#include "mv2_win/wx_text.h"

#include <wx/strconv.h>

#include "store/ui_text.h"

wxString text_to_wx(const std::string& text) {
    wxString s = wxString::FromUTF8(text.data(), text.size());
    // FromUTF8 yields an empty string for invalid UTF-8, so a non-empty input that comes back
    // empty is read again as Windows-1252.
    if (s.empty() && !text.empty()) s = wxString(text.data(), wxCSConv(wxFONTENCODING_CP1252), text.size());
    return s;
}

std::string wx_to_db(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

wxString ui_wx(const std::string& key) {
    const std::string text = ui_text(key);
    return wxString(text.data(), wxCSConv(wxFONTENCODING_CP1252), text.size());
}

wxString ui_wx_or(const std::string& key, const char* fallback) {
    return ui_texts_loaded() ? ui_wx(key) : wxString(fallback);
}
