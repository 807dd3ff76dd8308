// The UI texts of the current language, converted to the Windows-1252 bytes the drawing code shows,
// the choice of language, random hints and the text conversions used where database texts are shown.
#pragma once

#include <string>

// Replaces the loaded texts with those of the language; readers keep the previous texts until the new set
// is complete. A database error leaves the previous texts.
void load_language_texts(const std::string& code);

// Sets the current language from the "lang" setting ("eng" when empty) and loads its texts.
void init_language();

// Switches to the language, loads its texts and stores the choice; nothing when it is already current.
void set_language(const std::string& code);

// The code of the current language.
std::string current_language();

// The key's text in the current language, or the empty text; a miss adds nothing.
std::string ui_text(const std::string& key);

// True when the current language has at least one text loaded.
bool ui_texts_loaded();

// One random hint text ("hints:hint..." keys) of the language in Windows-1252, or the empty text.
std::string random_hint(const std::string& code);

// The text converted from UTF-8 to Windows-1252, cut at its first invalid or unshowable character.
std::string utf8_to_cp1252(const std::string& text);

// Fills a length-prefixed string (length byte, then that many bytes; 256 bytes of room) and returns it.
unsigned char* to_pstring(const char* s, unsigned char* destination);
