/*
 * Finds TrueType font files by searching a replaceable, mutex-guarded list of folders in order and
 * returning the first regular file found. font_file_path first tries the name exactly as given,
 * then maps four case-insensitive names onto the sans candidate list. sans_font_path goes straight
 * to that list. The list puts the asked weight and slant first and the regular files last, so a
 * folder holding only the regular file still yields a path.
 */
#include "platform/media/font_files.h"

#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <mutex>

namespace media {

namespace {

// Guards only the folder list. font_folders hands out a copy, so a search walks a snapshot without
// holding the lock.
std::mutex folders_mutex;

std::vector<std::string>& folder_list() {
    static std::vector<std::string> folders{"/usr/share/fonts/truetype/liberation2",
                                            "/usr/share/fonts/truetype/liberation",
                                            "/usr/share/fonts/truetype/dejavu"};
    return folders;
}

bool is_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Folders form the outer loop, so folder order outranks name order. If the first folder holds only
// DejaVuSans.ttf and the second holds the Liberation file, the DejaVu path wins.
std::string find_in_folders(const std::vector<std::string>& names) {
    for (const auto& folder : font_folders())
        for (const auto& name : names) {
            const std::string path = folder + "/" + name;
            if (is_file(path)) return path;
        }
    return {};
}

std::vector<std::string> sans_names(bool bold, bool italic) {
    const char* liberation = bold ? (italic ? "LiberationSans-BoldItalic.ttf" : "LiberationSans-Bold.ttf")
                                  : (italic ? "LiberationSans-Italic.ttf" : "LiberationSans-Regular.ttf");
    const char* dejavu = bold ? (italic ? "DejaVuSans-BoldOblique.ttf" : "DejaVuSans-Bold.ttf")
                              : (italic ? "DejaVuSans-Oblique.ttf" : "DejaVuSans.ttf");
    // The asked style from each family comes first, then the regular file of each as a last
    // resort. For the regular style the list names each file twice, which only repeats a check.
    return {liberation, dejavu, "LiberationSans-Regular.ttf", "DejaVuSans.ttf"};
}

}  // namespace

void set_font_folders(std::vector<std::string> folders) {
    std::lock_guard lock(folders_mutex);
    folder_list() = std::move(folders);
}

std::vector<std::string> font_folders() {
    std::lock_guard lock(folders_mutex);
    return folder_list();
}

std::string font_file_path(const std::string& file) {
    // A name containing '/' is refused, so lookups never leave the listed folders. An empty name
    // also gives an empty result.
    if (file.empty() || file.find('/') != std::string::npos) return {};
    if (std::string found = find_in_folders({file}); !found.empty()) return found;
    // The exact name is searched with its case as given. Only the alias comparison is
    // case-insensitive, so "ARIAL.TTF" still maps to the sans list.
    std::string lower = file;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "arial.ttf") return find_in_folders(sans_names(false, false));
    if (lower == "arialbd.ttf") return find_in_folders(sans_names(true, false));
    if (lower == "ariali.ttf") return find_in_folders(sans_names(false, true));
    if (lower == "arialbi.ttf") return find_in_folders(sans_names(true, true));
    return {};
}

std::string sans_font_path(bool bold, bool italic) {
    return find_in_folders(sans_names(bold, italic));
}

}  // namespace media
