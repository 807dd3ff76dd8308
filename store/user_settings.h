// Export and import of the user's own data (webcams, cities, display ranges, favourite views) as an XML
// file, used by the menu commands and to carry that data across a database reset.
#pragma once

#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "foundation/xml_tree.h"
#include "store/services.h"

namespace db {
class connection;
}

// Writes the file (UTF-8, every value escaped). The live camera is first copied into the camera settings.
// A database error leaves a well-formed file without the groups not yet written, and gives false.
bool export_user_settings(db::connection& conn, std::ostream& out);

// Why an import changed nothing.
enum class settings_import_failure {
    none,
    broken,          // not a well-formed document, or cut short
    too_deep,        // elements nested deeper than any export
    too_large,       // more bytes than an import reads, or more memory than its tree may take
    not_settings,    // no XML at all, or a document but not an XML 1.0 one with user_settings as its
                     // document element
    not_users_own,   // a webcam or city row whose code is not a user's (w..., x...)
    not_a_position,  // a city whose latitude or longitude is missing, no number or out of range
    not_a_number,    // another numeric attribute (a view's angles, a range, a frequency, a zone) that holds
                     // text that is no number
    missing_value,   // a row without a value it cannot be used without: a view's name, place or altitude,
                     // a webcam's title, a city's name, or a display range or its place
    not_a_view,      // a view whose tilt or altitude lies outside what the camera can take
    no_place,        // a city of no known country, or a webcam of no known city: no list could show it
    no_room,         // the database's disk (or quota, or file-size limit) left no room
    database,        // any other database failure
};

// A settings file read and checked, not yet stored.
struct user_settings_file {
    settings_import_failure failure = settings_import_failure::none;
    // The reader's or the database's message, for the log.
    std::string detail;
    // With no_room: the folder of the database.
    std::string folder;
    // The rows of each element kind, in the order the import stores them.
    std::vector<std::vector<std::vector<std::string>>> rows;
};

// Reads and checks the whole file without touching the database or the settings; any thread. A failure
// is on the standard error stream as well.
user_settings_file read_user_settings(std::istream& in);
// Reads as read_user_settings does, with the element tree's limits given (tests lower them).
user_settings_file read_user_settings(std::istream& in, const xml_tree_limits& limits);

// Refuses, in `file`, a file read whole whose cities lie in no country of the database or whose webcams lie
// at no city: the lists could never show those rows, to edit or delete them. A webcam counts at a city of
// the file or a server city (the user's cities outside the file go with the import). Nothing is written;
// the calling thread's connection.
void check_user_settings_places(db::connection& conn, user_settings_file& file);

// Replaces the user's webcams, cities, city display ranges and favourites with the rows read, and adds the
// webcam display ranges, in one transaction: a failure (or a file that failed its read) changes nothing.
// Afterwards, in every case, the weather icons are refreshed (when shown), the settings reloaded and the open
// windows that list those rows told. The calling thread's connection; UI thread. The failure is also left in
// `file`.
settings_import_failure apply_user_settings(db::connection& conn, user_settings_file& file);
// The two halves of apply_user_settings: the transaction, on any thread's own connection, and then, on the
// UI thread, the weather icons, the settings and the open lists.
settings_import_failure store_user_settings(db::connection& conn, user_settings_file& file);
void refresh_after_user_settings_import();

// What could still be read of the user's own rows from a database that may be damaged.
struct user_rows_read {
    // A user settings file holding them, for import_user_settings.
    std::string document;
    int rows = 0;
    // One line per group that could not be read whole: its element and the database's error.
    std::vector<std::string> problems;
    // True when no row was lost: none of the groups had problems, or the keys the tables' own indexes list
    // were all read around the damage.
    bool every_row = true;
};

// Reads each group of the export on its own, so that a damaged table costs only its own rows: in the
// table's order, and when a damaged page ends that, from the table's other end up to the damage. Reports
// nothing (the caller tells what was lost) and leaves the camera settings as they are.
user_rows_read read_user_rows(db::connection& conn);

// Both at once, on the calling thread: false when anything failed (see settings_import_failure).
bool import_user_settings(db::connection& conn, std::istream& in);
