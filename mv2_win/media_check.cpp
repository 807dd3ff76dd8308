/*
 * Checks at start-up that FreeType starts and can open the sans font that media::sans_font_path
 * names. When either fails, it returns a message for the user that names the package to install.
 */
#include "mv2_win/media_check.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/media/font_files.h"

namespace {

media_check_result missing(const std::string& package, const std::string& what) {
    return {false, package,
            what + " is required for Mirovanta. Please install the package " + package +
                " and start Mirovanta again."};
}

}  // namespace

media_check_result check_media() {
    FT_Library library = nullptr;
    // The font is not tried at all when the library will not start.
    if (FT_Init_FreeType(&library) != 0) return missing("libfreetype6", "The FreeType library");
    const std::string font = media::sans_font_path(false, false);
    bool face_ok = false;
    // An empty font path counts as a missing font.
    if (!font.empty()) {
        FT_Face face = nullptr;
        // The face is opened only to prove that the file is a usable font. It is released at once,
        // and the library after it.
        face_ok = FT_New_Face(library, font.c_str(), 0, &face) == 0;
        if (face_ok) FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    if (!face_ok) return missing("fonts-dejavu-core", "A TrueType font");
    return {true, {}, {}};
}
