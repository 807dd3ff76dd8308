// Export and import of the user's own data (webcams, cities, display ranges, favourite views) as an XML
// file, used by the menu commands and to carry that data across a database reset.
#pragma once

#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "store/services.h"

namespace db {
class connection;
}

// Writes the file (UTF-8, every value escaped). The live camera is first copied into the camera settings.
// A database error leaves a well-formed file without the groups not yet written, and gives false.
bool export_user_settings(db::connection& conn, std::ostream& out);

// What could still be read of the user's own rows from a database that may be damaged.
struct user_rows_read {
    // A user settings file holding them, for import_user_settings.
    std::string document;
    int rows = 0;
    // One line per group that could not be read whole: its element and the database's error.
    std::vector<std::string> problems;
};

// Reads each group of the export on its own, so that a damaged table costs only its own rows: in the
// table's order, and when a damaged page ends that, from the table's other end up to the damage. Reports
// nothing (the caller tells what was lost) and leaves the camera settings as they are.
user_rows_read read_user_rows(db::connection& conn);

// Replaces the user's webcams, cities, city display ranges and favourites with the file's, and adds its
// webcam display ranges. A file that is not an XML 1.0 document with user_settings as its document element,
// a broken, too deep or too large file, a row that is not the user's own (webcam codes begin with w, city
// codes with x), a link that is not http or https, or a database error changes nothing and gives false.
// Afterwards, in every case, the weather icons are refreshed (when shown) and the settings reloaded.
bool import_user_settings(db::connection& conn, std::istream& in);
