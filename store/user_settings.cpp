#include "store/user_settings.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/camera_values.h"
#include "foundation/codecs.h"
#include "foundation/coordinate_text.h"
#include "foundation/db/database.h"
#include "foundation/escape.h"
#include "foundation/form_text.h"
#include "foundation/math.h"
#include "foundation/xml_tree.h"
#include "store/app_settings.h"
#include "store/store_db.h"
#include "store/xml_document.h"

namespace {

using rows_t = std::vector<std::vector<std::string>>;

// One element kind of the file: its name, its attributes (in order), the export query and the import insert.
struct user_group {
    const char* element;
    std::vector<std::string> attributes;
    const char* select_sql;
    const char* insert_sql;
    // The keys of the rows select_sql gives, read from the primary key's index alone: they can still be
    // listed when a page of the table's rows is damaged.
    const char* keys_sql;
};

const std::vector<user_group>& groups() {
    static const std::vector<user_group> table = {
        {"webcam",
         {"wcode", "ccode", "title", "image_link", "page_link", "disp_range", "update_freq"},
         "select wcode, ccode, title, ilink, plink, drange, freq from webcams "
         "where wcode like 'w%'",
         "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) "
         "VALUES(?, ?, ?, ?, ?, ?, ?)",
         "select wcode from webcams indexed by sqlite_autoindex_webcams_1 where wcode like 'w%'"},
        // Display ranges of webcams are merged into a table the import does not empty, so a range already
        // there is replaced rather than refused.
        {"webcam_setting",
         {"ccode", "disp_range"},
         "select ccode, drange from webcam_settings",
         "replace into webcam_settings (ccode, drange) VALUES(?, ?)",
         "select ccode from webcam_settings indexed by sqlite_autoindex_webcam_settings_1"},
        {"city",
         {"ccode", "country", "latitude", "longitude", "name", "state", "zoneid"},
         "select ccode, country, latitude, longitude, name, state, zoneid from "
         "cities where ccode like'x%'",
         "insert into cities (ccode, country, latitude, longitude, name, state, "
         "zoneid) VALUES(?, ?, ?, ?, ?, ?, ?)",
         "select ccode from cities indexed by sqlite_autoindex_cities_1 where ccode like'x%'"},
        {"city_setting",
         {"ccode", "disp_range"},
         "select ccode, disp_range from city_settings",
         "insert into city_settings (ccode, disp_range) VALUES(?, ?)",
         "select ccode from city_settings indexed by sqlite_autoindex_city_settings_1"},
        {"favorite",
         {"name", "phi", "theta", "focalLen", "rotation"},
         "select name, phi, theta, focalLen, rotation from favorites",
         "insert into favorites (name, phi, theta, focalLen, rotation) VALUES(?, "
         "?, ?, ?, ?)",
         "select name from favorites indexed by sqlite_autoindex_favorites_1"},
    };
    return table;
}

// A numeric attribute of the file and the range it may hold. The database would store text that is no
// number as that text, in a column every reader takes for a number.
struct number_field {
    const char* element;
    const char* attribute;
    double lowest;
    double highest;
    // Why a row that leaves the number out is refused; none where it may be left out (older files lack the
    // ranges, and a row with a null there exports them empty).
    settings_import_failure missing;
    // Why a row is refused whose text is no finite number, and one whose number lies outside the range.
    settings_import_failure no_number;
    settings_import_failure out_of_range;
};

// The database writes a real back with 15 significant digits: beyond this bound that text could round up
// past the largest double, and the program's own export would no longer import.
constexpr double number_limit = 1e300;

const std::vector<number_field>& number_fields() {
    using enum settings_import_failure;
    static const std::vector<number_field> table = {
        {"webcam", "disp_range", -number_limit, number_limit, none, not_a_number, not_a_number},
        {"webcam", "update_freq", -number_limit, number_limit, none, not_a_number, not_a_number},
        // A display range is the whole of its row: one without its range says nothing.
        {"webcam_setting", "disp_range", -number_limit, number_limit, missing_value, not_a_number,
         not_a_number},
        {"city", "latitude", -latitude_limit, latitude_limit, not_a_position, not_a_position, not_a_position},
        {"city", "longitude", -longitude_limit, longitude_limit, not_a_position, not_a_position,
         not_a_position},
        {"city", "zoneid", -number_limit, number_limit, none, not_a_number, not_a_number},
        {"city_setting", "disp_range", -number_limit, number_limit, missing_value, not_a_number,
         not_a_number},
        // A view without its place and altitude would fly to nowhere; one without its turning stands still.
        // The turn and its speed may be anything the view can wrap or clamp; the tilt and the altitude are
        // refused outside the camera's range (see keep_views_in_range).
        {"favorite", "phi", -half_pi, half_pi, missing_value, not_a_number, not_a_view},
        {"favorite", "theta", -number_limit, number_limit, missing_value, not_a_number, not_a_number},
        {"favorite", "focalLen", lowest_altitude, highest_altitude, missing_value, not_a_number, not_a_view},
        {"favorite", "rotation", -number_limit, number_limit, none, not_a_number, not_a_number},
    };
    return table;
}

// Texts a row is listed by: as in the editors, blanks alone count as nothing, since such a row lists as an
// empty line.
struct required_text {
    const char* element;
    const char* attribute;
};

const std::vector<required_text>& required_texts() {
    static const std::vector<required_text> table = {{"favorite", "name"},
                                                     {"webcam", "title"},
                                                     {"city", "name"},
                                                     {"webcam_setting", "ccode"},
                                                     {"city_setting", "ccode"}};
    return table;
}

// The code points of text that is strict UTF-8 (shortest forms, no surrogates, nothing above U+10FFFF);
// false when the bytes are anything else.
bool strict_utf8(const std::string& text, code_point_sequence& out) {
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp = 0;
        const std::size_t length = strict_utf8_at(text, i, cp);
        if (length == 0) return false;
        out.push_back(cp);
        i += length;
    }
    return true;
}

// Names typed into the dialogs are stored in the Windows code page; rows that came in through a file are
// UTF-8. Either way the file gets UTF-8, escaped for an attribute value. Tab, line feed and carriage return
// go out as character references so that the reader's attribute normalisation keeps them; the other control
// characters have no form in an XML 1.0 document and become U+FFFD.
std::string attribute_text(const std::string& stored) {
    code_point_sequence points;
    if (!strict_utf8(stored, points)) {
        points.clear();
        for (char c : stored) {
            const auto b = static_cast<unsigned char>(c);
            try {
                cp1252_decode(byte_sequence{b}, points);
            } catch (const std::runtime_error&) {
                points.push_back(b);  // the five bytes the code page leaves unassigned
            }
        }
    }
    for (auto& cp : points)
        if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF)
            cp = 0xFFFD;
    byte_sequence bytes;
    utf8_encode(points, bytes);
    std::string out;
    for (char c : xml_escape(std::string(bytes.begin(), bytes.end()))) {
        if (c == '\t' || c == '\n' || c == '\r')
            out += "&#" + std::to_string(static_cast<int>(c)) + ";";
        else
            out += c;
    }
    return out;
}

void write_element(std::ostream& out, const user_group& g, const std::vector<std::string>& row) {
    out << '<' << g.element;
    for (std::size_t i = 0; i < g.attributes.size(); ++i)
        out << ' ' << g.attributes[i] << "=\"" << attribute_text(i < row.size() ? row[i] : std::string())
            << '"';
    out << "/>\n";
}

std::size_t column_of(const user_group& g, const char* attribute) {
    return static_cast<std::size_t>(std::find(g.attributes.begin(), g.attributes.end(), attribute) -
                                    g.attributes.begin());
}

std::string number_text(double value) {
    char text[32];
    return std::string(text, std::to_chars(std::begin(text), std::end(text), value).ptr);
}

// A view's tilt and altitude go out within the range the import takes: the database writes a real back with
// 15 significant digits, which puts a view at the edge of its tilt just past it, and views stored before the
// import checked them may hold anything. The view clamps its camera to those bounds anyway, so the view
// shows what it did.
void keep_views_in_range(const user_group& g, std::vector<std::string>& row) {
    for (const auto& field : number_fields()) {
        if (g.element != std::string(field.element) ||
            field.out_of_range != settings_import_failure::not_a_view)
            continue;
        const std::size_t i = column_of(g, field.attribute);
        const std::optional<double> number = i < row.size() ? parse_coordinate(row[i]) : std::nullopt;
        if (number && *number < field.lowest) row[i] = number_text(field.lowest);
        if (number && *number > field.highest) row[i] = number_text(field.highest);
    }
}

// A display range without its place or without its range, which an earlier import could store: it says
// nothing, and the import refuses it, so the export leaves it out.
bool empty_setting(const user_group& g, const std::vector<std::string>& row) {
    const std::string element = g.element;
    if (element != "city_setting" && element != "webcam_setting") return false;
    return row.size() < 2 || !has_visible_character(row[0]) || row[1].empty();
}

bool starts_with_letter(const std::string& code, char lower) {
    return !code.empty() && (code[0] == lower || code[0] == lower - 'a' + 'A');
}

// Why a file is refused after it was read whole.
struct refusal {
    settings_import_failure failure;
    std::string detail;
};

// Refuses a number of a row (named by `row`) that is left out where it is needed, that is none, or that lies
// outside its range.
void check_number(const std::string& row, const number_field& field, const std::string& value) {
    const std::string named = row + ": " + field.attribute;
    if (value.empty()) {
        if (field.missing != settings_import_failure::none)
            throw refusal{field.missing, row + ": no " + field.attribute};
        return;
    }
    const std::optional<double> number = parse_coordinate(value);
    if (!number || !std::isfinite(*number))
        throw refusal{field.no_number, named + " \"" + value + "\" is not a number"};
    if (*number < field.lowest || *number > field.highest)
        throw refusal{field.out_of_range, named + " \"" + value + "\" is out of range"};
}

// Refuses rows that would overwrite or impersonate server data, and numbers that are none or out of range.
// Links are kept as typed: a link that is not a web address is simply never opened.
void check_rows(const user_group& g, const rows_t& rows) {
    const std::string element = g.element;
    std::vector<std::pair<std::size_t, const number_field*>> numbers;
    for (const auto& field : number_fields())
        if (element == field.element) numbers.emplace_back(column_of(g, field.attribute), &field);
    std::vector<std::pair<std::size_t, const char*>> texts;
    for (const auto& text : required_texts())
        if (element == text.element) texts.emplace_back(column_of(g, text.attribute), text.attribute);
    for (const auto& row : rows) {
        if (element == "webcam" && !starts_with_letter(row[0], 'w'))
            throw refusal{settings_import_failure::not_users_own,
                          "webcam code \"" + row[0] + "\" is not a user code"};
        if (element == "city" && !starts_with_letter(row[0], 'x'))
            throw refusal{settings_import_failure::not_users_own,
                          "city code \"" + row[0] + "\" is not a user code"};
        for (const auto& [i, attribute] : texts)
            if (!has_visible_character(row[i]))
                throw refusal{settings_import_failure::missing_value,
                              element + " \"" + row[0] + "\": no " + attribute};
        for (const auto& [i, field] : numbers)
            check_number(element + " \"" + row[0] + "\"", *field, row[i]);
    }
}

}  // namespace

namespace {

const char* const document_start = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user_settings>\n";
const char* const document_end = "</user_settings>\n";

// Writes one element per row the query gives, skipping rows whose key (the first column) is among `seen`
// and adding the others to it. A database error reaches the caller after the rows read before it are
// written (and in `seen`).
void write_rows(db::statement& select, const std::string& sql, const user_group& g, std::ostream& out,
                std::set<std::string>& seen) {
    select.prepare(sql);
    std::vector<std::string> row;
    while (select.fetch_row(row)) {
        if (!row.empty() && !seen.insert(row[0]).second) continue;
        if (empty_setting(g, row)) continue;
        keep_views_in_range(g, row);
        write_element(out, g, row);
    }
}

// True when every key the table's own index lists was read: the damage then cost none of the group's rows.
bool every_key_read(db::statement& keys, const user_group& g, const std::set<std::string>& seen) {
    try {
        keys.prepare(g.keys_sql);
        std::vector<std::string> row;
        while (keys.fetch_row(row))
            if (row.empty() || !seen.count(row[0])) return false;
        return true;
    } catch (const db::db_error&) {
        return false;
    }
}

}  // namespace

bool export_user_settings(db::connection& conn, std::ostream& out) {
    if (auto camera = store_calls().camera_snapshot ? store_calls().camera_snapshot() : std::nullopt) {
        camera_fl = camera->altitude;
        camera_phi = camera->tilt;
        camera_theta = camera->rotation;
        auto_rotation_delta = camera->rotation_speed;
    }
    out << document_start;
    bool complete = true;
    try {
        db::statement select(conn);
        for (const auto& g : groups()) {
            std::set<std::string> seen;
            write_rows(select, g.select_sql, g, out, seen);
        }
    } catch (const db::db_error& e) {
        report_import_error("user settings export", e.what());
        complete = false;
    }
    out << document_end;
    out.flush();
    return complete && static_cast<bool>(out);
}

user_rows_read read_user_rows(db::connection& conn) {
    user_rows_read read;
    std::ostringstream out;
    out << document_start;
    db::statement select(conn);
    for (const auto& g : groups()) {
        std::set<std::string> seen;
        try {
            write_rows(select, g.select_sql, g, out, seen);
        } catch (const db::db_error& e) {
            read.problems.push_back(std::string(g.element) + ": " + e.what());
            // A damaged page ends the table's scan; the rows beyond it are reached from the other end.
            try {
                write_rows(select, std::string(g.select_sql) + " order by rowid desc", g, out, seen);
            } catch (const db::db_error&) {
                // The scan has met the damage from the other side: what lies between is lost.
            }
            if (read.every_row) read.every_row = every_key_read(select, g, seen);
        }
        read.rows += static_cast<int>(seen.size());
    }
    select.finalize();
    out << document_end;
    read.document = out.str();
    return read;
}

namespace {

// True for what the export writes: an XML 1.0 document whose document element is user_settings.
bool own_export(const xml_node& root, const xml_parse_status& status) {
    return status.version_ == "1.0" && root.children_.size() == 1 &&
           root.children_[0]->name_ == "user_settings";
}

settings_import_failure failure_of(const xml_parse_status& status) {
    switch (status.failure_) {
        case xml_read_failure::too_deep:
            return settings_import_failure::too_deep;
        case xml_read_failure::too_large:
            return settings_import_failure::too_large;
        default:
            return settings_import_failure::broken;
    }
}

// True when the stream holds something other than white space that, after an optional UTF-8 byte order
// mark and white space, does not begin with '<': no XML at all (a picture, a text) rather than a broken
// document. The stream is left where it was; one that can't go back is left to the reader.
bool holds_no_markup(std::istream& in) {
    const std::istream::pos_type start = in.tellg();
    if (start == std::istream::pos_type(-1)) return false;
    std::streambuf& bytes = *in.rdbuf();
    const std::string bom = "\xEF\xBB\xBF";
    std::size_t matched = 0;
    int c = bytes.sgetc();
    while (matched < bom.size() && c == static_cast<unsigned char>(bom[matched])) {
        ++matched;
        c = bytes.snextc();
    }
    // A mark cut short is not one.
    bool no_markup = matched != 0 && matched != bom.size() && c != std::char_traits<char>::eof();
    if (!no_markup) {
        // Blanks past the cap are the reader's to refuse as too large.
        std::int64_t blanks = 0;
        while ((c == ' ' || c == '\t' || c == '\r' || c == '\n') && ++blanks <= document_cap())
            c = bytes.snextc();
        no_markup = blanks <= document_cap() && c != std::char_traits<char>::eof() && c != '<';
    }
    in.clear();
    in.seekg(start);
    return no_markup;
}

user_settings_file refused(settings_import_failure failure, const std::string& detail) {
    user_settings_file file;
    file.failure = failure;
    file.detail = detail;
    report_import_error("user settings import", detail + "; nothing was changed");
    return file;
}

// The rows of each group, checked: a row that would overwrite or impersonate server data, or a number that is
// none, refuses the file.
user_settings_file rows_of(const xml_node& root) {
    user_settings_file file;
    for (const auto& g : groups()) {
        rows_t rows = root.attribute_rows(std::string("user_settings/") + g.element, g.attributes);
        // Files of older versions name the webcam display ranges webcam_settings.
        if (std::string(g.element) == "webcam_setting") {
            rows_t older = root.attribute_rows("user_settings/webcam_settings", g.attributes);
            rows.insert(rows.end(), older.begin(), older.end());
        }
        check_rows(g, rows);
        file.rows.push_back(std::move(rows));
    }
    return file;
}

std::string folder_of_database(db::connection& conn) {
    const char* file = conn.handle() ? sqlite3_db_filename(conn.handle(), "main") : nullptr;
    return file && *file ? std::filesystem::path(file).parent_path().string() : std::string();
}

}  // namespace

user_settings_file read_user_settings(std::istream& in) {
    return read_user_settings(in, xml_tree_limits{});
}

user_settings_file read_user_settings(std::istream& in, const xml_tree_limits& limits) {
    try {
        if (holds_no_markup(in)) return refused(settings_import_failure::not_settings, "not an XML document");
        xml_parse_status status;
        auto root = read_complete_document(in, document_cap(), status, limits);
        if (!root) return refused(failure_of(status), status.error_.empty() ? "broken file" : status.error_);
        if (!own_export(*root, status))
            return refused(settings_import_failure::not_settings, "not a user settings file");
        try {
            return rows_of(*root);
        } catch (const refusal& r) {
            return refused(r.failure, r.detail);
        }
    } catch (const std::bad_alloc&) {
        // What the file asks for does not fit in the memory there is: for the user, it is too large.
        return refused(settings_import_failure::too_large, "not enough memory to read the file");
    }
}

namespace {

// The file's rows of the element and the column of the attribute in them.
std::pair<const rows_t*, std::size_t> rows_and_column(const user_settings_file& file, const char* element,
                                                      const char* attribute) {
    static const rows_t none;
    for (std::size_t i = 0; i < groups().size(); ++i)
        if (std::string(groups()[i].element) == element)
            return {i < file.rows.size() ? &file.rows[i] : &none, column_of(groups()[i], attribute)};
    return {&none, 0};
}

bool stored(db::connection& conn, const char* sql, const std::string& key) {
    db::statement s(conn);
    s.prepare(sql, key);
    int count = 0;
    s.fetch_value(count);
    return count > 0;
}

// Why the file's places cannot all be shown; empty when they can.
std::string unknown_place(db::connection& conn, const user_settings_file& file) {
    const auto [city_rows, country] = rows_and_column(file, "city", "country");
    std::set<std::string> cities;
    for (const auto& row : *city_rows) {
        cities.insert(row[0]);
        if (!stored(conn, "select count(*) from countries where id=?", row[country]))
            return "city \"" + row[0] + "\": no known country \"" + row[country] + "\"";
    }
    const auto [webcam_rows, city] = rows_and_column(file, "webcam", "ccode");
    for (const auto& row : *webcam_rows) {
        const std::string& code = row[city];
        const bool known =
            cities.count(code) != 0 || (!starts_with_letter(code, 'x') &&
                                        stored(conn, "select count(*) from cities where ccode=?", code));
        if (!known) return "webcam \"" + row[0] + "\": no known city \"" + code + "\"";
    }
    return {};
}

}  // namespace

void check_user_settings_places(db::connection& conn, user_settings_file& file) {
    if (file.failure != settings_import_failure::none) return;
    try {
        const std::string why = unknown_place(conn, file);
        if (why.empty()) return;
        file.failure = settings_import_failure::no_place;
        file.detail = why;
    } catch (const db::db_error& e) {
        file.failure = settings_import_failure::database;
        file.detail = e.what();
    }
    report_import_error("user settings import", file.detail + "; nothing was changed");
}

settings_import_failure store_user_settings(db::connection& conn, user_settings_file& file) {
    if (file.failure == settings_import_failure::none) {
        try {
            conn.begin();
            try {
                conn.exec("delete from webcams where wcode like 'w%'");
                conn.exec("delete from cities where ccode like 'x%'");
                conn.exec("delete from city_settings");
                conn.exec("delete from favorites");
                for (std::size_t i = 0; i < groups().size() && i < file.rows.size(); ++i) {
                    if (file.rows[i].empty()) continue;
                    db::statement insert(conn);
                    insert.prepare(groups()[i].insert_sql);
                    insert.execute_rows(file.rows[i]);
                }
                conn.commit();
            } catch (...) {
                rollback_quietly(conn);
                throw;
            }
        } catch (const db::db_error& e) {
            file.failure = e.no_room() ? settings_import_failure::no_room : settings_import_failure::database;
            if (e.no_room()) file.folder = folder_of_database(conn);
            file.detail = e.what();
            report_import_error("user settings import", e.what());
        } catch (const std::exception& e) {
            file.failure = settings_import_failure::database;
            file.detail = e.what();
            report_import_error("user settings import", e.what());
        }
    }
    return file.failure;
}

void refresh_after_user_settings_import() {
    // The globe finds a place's nearest city in its own index, which must lose the user's old cities and
    // learn the imported ones.
    if (store_calls().cities_reload) store_calls().cities_reload();
    if (show_weather && store_calls().refresh_weather_city_icons) store_calls().refresh_weather_city_icons();
    load_app_settings();
    if (store_calls().user_rows_replaced) store_calls().user_rows_replaced();
}

settings_import_failure apply_user_settings(db::connection& conn, user_settings_file& file) {
    store_user_settings(conn, file);
    refresh_after_user_settings_import();
    return file.failure;
}

bool import_user_settings(db::connection& conn, std::istream& in) {
    user_settings_file file = read_user_settings(in);
    return apply_user_settings(conn, file) == settings_import_failure::none;
}
