#include "store/user_settings.h"

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/db/database.h"
#include "foundation/escape.h"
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
};

const std::vector<user_group>& groups() {
    static const std::vector<user_group> table = {
        {"webcam",
         {"wcode", "ccode", "title", "image_link", "page_link", "disp_range", "update_freq"},
         "select wcode, ccode, title, ilink, plink, drange, freq from webcams "
         "where wcode like 'w%'",
         "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) "
         "VALUES(?, ?, ?, ?, ?, ?, ?)"},
        // Display ranges of webcams are merged into a table the import does not empty, so a range already
        // there is replaced rather than refused.
        {"webcam_setting",
         {"ccode", "disp_range"},
         "select ccode, drange from webcam_settings",
         "replace into webcam_settings (ccode, drange) VALUES(?, ?)"},
        {"city",
         {"ccode", "country", "latitude", "longitude", "name", "state", "zoneid"},
         "select ccode, country, latitude, longitude, name, state, zoneid from "
         "cities where ccode like'x%'",
         "insert into cities (ccode, country, latitude, longitude, name, state, "
         "zoneid) VALUES(?, ?, ?, ?, ?, ?, ?)"},
        {"city_setting",
         {"ccode", "disp_range"},
         "select ccode, disp_range from city_settings",
         "insert into city_settings (ccode, disp_range) VALUES(?, ?)"},
        {"favorite",
         {"name", "phi", "theta", "focalLen", "rotation"},
         "select name, phi, theta, focalLen, rotation from favorites",
         "insert into favorites (name, phi, theta, focalLen, rotation) VALUES(?, "
         "?, ?, ?, ?)"},
    };
    return table;
}

void write_element(std::ostream& out, const user_group& g, const std::vector<std::string>& row) {
    out << '<' << g.element;
    for (std::size_t i = 0; i < g.attributes.size(); ++i) {
        out << ' ' << g.attributes[i] << "=\"" << xml_escape(i < row.size() ? row[i] : std::string()) << '"';
    }
    out << "/>\n";
}

bool starts_with_letter(const std::string& code, char lower) {
    return !code.empty() && (code[0] == lower || code[0] == lower - 'a' + 'A');
}

// An absolute http or https address without control characters or spaces; empty is allowed (no link).
bool acceptable_link(const std::string& link) {
    if (link.empty()) return true;
    for (unsigned char c : link) {
        if (c < 0x21 || c == 0x7F) return false;
    }
    auto scheme_is = [&](const char* scheme) {
        const std::string s(scheme);
        if (link.size() <= s.size()) return false;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(link[i])) != s[i]) return false;
        }
        return true;
    };
    return scheme_is("http://") || scheme_is("https://");
}

// Refuses rows that would overwrite or impersonate server data, and links that must never be opened.
void check_rows(const std::string& element, const rows_t& rows) {
    for (const auto& row : rows) {
        if (element == "webcam") {
            if (!starts_with_letter(row[0], 'w'))
                throw std::runtime_error("webcam code \"" + row[0] + "\" is not a user code");
            if (!acceptable_link(row[3]) || !acceptable_link(row[4])) {
                throw std::runtime_error("webcam \"" + row[0] + "\" has a link that is not http or https");
            }
        } else if (element == "city" && !starts_with_letter(row[0], 'x')) {
            throw std::runtime_error("city code \"" + row[0] + "\" is not a user code");
        }
    }
}

}  // namespace

bool export_user_settings(db::connection& conn, std::ostream& out) {
    if (auto camera = camera_snapshot_hook ? camera_snapshot_hook() : std::nullopt) {
        camera_fl = camera->altitude;
        camera_phi = camera->tilt;
        camera_theta = camera->rotation;
        auto_rotation_delta = camera->rotation_speed;
    }
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user_settings>\n";
    bool complete = true;
    try {
        db::statement select(conn);
        for (const auto& g : groups()) {
            select.prepare(g.select_sql);
            std::vector<std::string> row;
            while (select.fetch_row(row))
                write_element(out, g, row);
        }
    } catch (const db::db_error& e) {
        report_import_error("user settings export", e.what());
        complete = false;
    }
    out << "</user_settings>\n";
    out.flush();
    return complete && static_cast<bool>(out);
}

bool import_user_settings(db::connection& conn, std::istream& in) {
    bool imported = false;
    if (auto root = read_complete_document(in)) {
        try {
            std::vector<std::pair<const user_group*, rows_t>> found;
            for (const auto& g : groups()) {
                rows_t rows = root->attribute_rows(std::string("user_settings/") + g.element, g.attributes);
                // Files of older versions name the webcam display ranges webcam_settings.
                if (std::string(g.element) == "webcam_setting") {
                    rows_t older = root->attribute_rows("user_settings/webcam_settings", g.attributes);
                    rows.insert(rows.end(), older.begin(), older.end());
                }
                check_rows(g.element, rows);
                found.emplace_back(&g, std::move(rows));
            }
            conn.begin();
            try {
                conn.exec("delete from webcams where wcode like 'w%'");
                conn.exec("delete from cities where ccode like 'x%'");
                conn.exec("delete from city_settings");
                conn.exec("delete from favorites");
                for (const auto& [g, rows] : found) {
                    if (rows.empty()) continue;
                    db::statement insert(conn);
                    insert.prepare(g->insert_sql);
                    insert.execute_rows(rows);
                }
                conn.commit();
                imported = true;
            } catch (...) {
                rollback_quietly(conn);
                throw;
            }
        } catch (const std::exception& e) {
            report_import_error("user settings import", e.what());
        }
    } else {
        report_import_error("user settings import", "broken or truncated file; nothing was changed");
    }
    if (show_weather && refresh_weather_city_icons_hook) refresh_weather_city_icons_hook();
    load_app_settings();
    return imported;
}
