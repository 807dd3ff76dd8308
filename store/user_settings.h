// Export and import of the user's own data (webcams, cities, display ranges, favourite views) as an XML
// file, used by the menu commands and to carry that data across a database reset.
#pragma once

#include <functional>
#include <iostream>
#include <optional>

#include "store/services.h"

namespace db {
class connection;
}

// Writes the file (UTF-8, every value escaped). The live camera is first copied into the camera settings.
// A database error leaves a well-formed file without the groups not yet written, and gives false.
bool export_user_settings(db::connection& conn, std::ostream& out);

// Replaces the user's webcams, cities, city display ranges and favourites with the file's, and adds its
// webcam display ranges. A file that is not an XML 1.0 document with user_settings as its document element,
// a broken, too deep or too large file, a row that is not the user's own (webcam codes begin with w, city
// codes with x), a link that is not http or https, or a database error changes nothing and gives false.
// Afterwards, in every case, the weather icons are refreshed (when shown) and the settings reloaded.
bool import_user_settings(db::connection& conn, std::istream& in);
