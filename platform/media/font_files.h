// Where the TrueType files come from: the system's font folders, with Liberation Sans standing in for the
// Arial family and DejaVu Sans as the fallback.
#pragma once

#include <string>
#include <vector>

namespace media {

// The folders searched, in order. Replaceable so that a missing font can be tested.
void set_font_folders(std::vector<std::string> folders);
std::vector<std::string> font_folders();

// The path of a font file by its file name: the file itself when a folder holds it, otherwise the stand-in
// for a known Windows font name (arial*.ttf), otherwise empty.
std::string font_file_path(const std::string& file);

// The file for the drawing calls' fonts: Liberation Sans in the asked weight and slant, DejaVu Sans when
// that is missing; empty when neither exists.
std::string sans_font_path(bool bold, bool italic);

}  // namespace media
