/*
 * Replaces database tables with the attribute rows of one downloaded XML document, each inside a
 * single transaction, so a broken document, one with no rows or a refused row leaves the earlier
 * rows in place. Plain tables are described by a table_import_rule, and a macro stamps out one
 * importer per rule. The earthquake feeds build their rule from a table name that also names the
 * document element. Storms and UI texts parse the whole document themselves because they touch two
 * tables or add a per-row value, and they run their own transaction. The webcam delete only
 * removes rows whose wcode does not begin with 'w'.
 */
#include "store/table_import.h"

#include "foundation/db/database.h"
#include "foundation/xml_tree.h"
#include "store/store_db.h"
#include "store/xml_document.h"

namespace {

using rows_t = std::vector<std::vector<std::string>>;

// Shared by every path that fails to read its document; each of them returns before any
// transaction starts, so the promise in the text holds.
const char* const broken_document = "broken or truncated document; the table keeps its rows";

// Runs the deletes and the inserts in one transaction; on any error the table keeps its previous rows.
bool replace_rows(const std::string& what, const std::vector<std::string>& deletes,
                  const std::string& insert_sql, const rows_t& rows) {
    // The insert is prepared before the deletes run, so an insert statement the database rejects
    // fails before any row is removed; in either case the exception rolls the whole transaction
    // back.
    return run_in_transaction(what, [&](db::connection& conn) {
        db::statement insert(&conn);
        insert.prepare(insert_sql);
        for (const auto& sql : deletes)
            conn.exec(sql);
        insert.execute_rows(rows);
    });
}

// Copies pattern with each "%1%" replaced by table; e.g. "delete from %1%" with "usgs_m1" gives
// "delete from usgs_m1". In the last two positions compare sees fewer than three characters and
// never matches, so a trailing "%1" is copied as it stands.
std::string format_table(const std::string& pattern, const std::string& table) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 3, "%1%") == 0) {
            out += table;
            // Skips the token's remaining two characters; the loop's ++i passes the third.
            i += 2;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace

// The database is touched only after the rows are fully read, so a truncated download never
// empties the table.
bool import_xml_table(std::istream& in, const table_import_rule& rule) {
    rows_t rows;
    if (!read_attribute_rows(in, rule.element_path, rule.attributes, rows)) {
        report_import_error(rule.element_path, broken_document);
        return false;
    }
    // No rows is a false result but no error report, and the table keeps its rows.
    if (rows.empty()) return false;
    return replace_rows(rule.element_path, {rule.delete_sql}, rule.insert_sql, rows);
}

// Defines a one-argument importer with a fixed rule. attrs is wrapped in parentheses at each use
// because its braced list contains commas that would otherwise split the macro arguments.
#define MV_TABLE_IMPORTER(fn, path, attrs, del, ins)                           \
    bool fn(std::istream& in) {                                                \
        return import_xml_table(in, table_import_rule{path, attrs, del, ins}); \
    }

using names = std::vector<std::string>;

// In each rule the attribute list and the insert's column list pair up by position, not by name.
// For example, fcst_text's "text" attribute lands in short_text, and webcams' image_link lands in
// ilink.
MV_TABLE_IMPORTER(import_links, "link_list/link", (names{"id", "value"}), "delete from links",
                  "insert into links (id, value) VALUES(?, ?)")
MV_TABLE_IMPORTER(import_city_settings, "settings/setting", (names{"ccode", "disp_range"}),
                  "delete from city_settings", "insert into city_settings (ccode, disp_range) VALUES(?, ?)")
MV_TABLE_IMPORTER(import_countries, "countries/country", (names{"id", "short_name", "long_name"}),
                  "delete from countries",
                  "insert into countries (id, short_name, long_name) VALUES(?, ?, ?)")
MV_TABLE_IMPORTER(import_states, "states/state", (names{"country", "state", "title"}), "delete from states",
                  "insert into states (country, state, title) VALUES(?, ?, ?)")
MV_TABLE_IMPORTER(import_regions, "regions/region", (names{"id", "title"}), "delete from regions",
                  "insert into regions (id, title) VALUES(?, ?)")
MV_TABLE_IMPORTER(import_region_map, "regions/region_map", (names{"region", "country"}),
                  "delete from region_map", "insert into region_map (region, country) VALUES(?, ?)")
MV_TABLE_IMPORTER(
    import_dst_rules, "dst_rule/rule",
    (names{"standard", "daylight", "s_nth", "s_wkday", "s_month", "e_nth", "e_wkday", "e_month"}),
    "delete from dst_rules",
    "insert into dst_rules (standard, daylight, s_nth, s_wkday, s_month, e_nth, e_wkday, e_month) "
    "VALUES(?, ?, ?, ?, ?, ?, ?, ?)")
MV_TABLE_IMPORTER(import_time_zones, "time_zones/zone", (names{"zid", "zcode", "ztitle", "zoffset"}),
                  "delete from time_zone",
                  "insert into time_zone (zid, zcode, ztitle, zoffset) VALUES(?, ?, ?, ?)")
MV_TABLE_IMPORTER(import_zone_map, "zone_map/map", (names{"country", "state", "zone"}),
                  "delete from zone_map", "insert into zone_map (country, state, zone) VALUES(?, ?, ?)")
MV_TABLE_IMPORTER(import_fcst_codes, "fcodes/fc", (names{"ccode", "lat", "lon"}), "delete from fcst_codes",
                  "insert into fcst_codes (ccode, lat, lon) VALUES(?, ?, ?)")
MV_TABLE_IMPORTER(import_fcst_text, "forecast_text/fctxt", (names{"sky", "precip", "text", "full_text"}),
                  "delete from fcst_text",
                  "insert into fcst_text (sky, precip, short_text, full_text) VALUES(?, ?, ?, ?)")
MV_TABLE_IMPORTER(import_languages, "language/lang", (names{"id", "name"}), "delete from language",
                  "insert into language (id, name) VALUES(?, ?)")
MV_TABLE_IMPORTER(
    import_webcams, "webcams/webcam",
    (names{"wcode", "ccode", "title", "image_link", "page_link", "disp_range", "update_freq"}),
    "delete from webcams where wcode not like 'w%'",
    "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) VALUES(?, ?, ?, ?, ?, ?, ?)")
MV_TABLE_IMPORTER(import_volcanoes, "volcanoes/volcano",
                  (names{"name", "location", "country", "latitude", "longitude", "last_activity", "link"}),
                  "delete from volcanoes",
                  "insert into volcanoes (name, location, country, latitude, longitude, last_activity, link) "
                  "VALUES(?, ?, ?, ?, ?, ?, ?)")
MV_TABLE_IMPORTER(import_buoys, "buoys/buoy", (names{"id", "title", "image", "lat", "lon"}),
                  "delete from buoys", "insert into buoys (id, title, image, lat, lon) VALUES(?, ?, ?, ?, ?)")
MV_TABLE_IMPORTER(
    import_wildfires, "wildfires/incident",
    (names{"title", "link", "updated", "origin", "longitude", "latitude", "perc", "size", "personnel"}),
    "delete from wildfires",
    "insert into wildfires (title, link, updated, origin, longitude, latitude, perc, size, personnel) "
    "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)")
MV_TABLE_IMPORTER(import_buoy_obs, "buoy_obs/bobs",
                  (names{"id", "jtime", "wd", "wspd", "gst", "wvht", "baro", "atmp", "wtmp", "dewp", "vis"}),
                  "delete from buoy_obs",
                  "insert into buoy_obs (id, jtime, wd, wspd, gst, wvht, baro, atmp, wtmp, dewp, vis) "
                  "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
MV_TABLE_IMPORTER(
    import_observations, "report/observation",
    (names{"ccode", "temperature", "wind_speed", "wind_dir", "humidity", "pressure", "tend", "dew", "vis",
           "sky", "precip"}),
    "delete from observations",
    "insert into observations (ccode, temperature, wind_speed, wind_dir, humidity, pressure, tend, "
    "dew, vis, sky, precip) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
MV_TABLE_IMPORTER(import_icebergs, "icebergs/iceberg_obs",
                  (names{"id", "size", "image_link", "lat", "lon", "jtime"}), "delete from icebergs",
                  "insert into icebergs (id, size, image_link, lat, lon, jtime) VALUES(?, ?, ?, ?, ?, ?)")
MV_TABLE_IMPORTER(import_fires, "fire_obs/fire", (names{"jtime", "lat", "lon"}), "delete from fires",
                  "insert into fires (jtime, lat, lon) VALUES(?, ?, ?)")
MV_TABLE_IMPORTER(import_default_settings, "settings/setting", (names{"id", "value"}),
                  "delete from app_settings", "insert into app_settings (id, value) VALUES(?, ?)")

#undef MV_TABLE_IMPORTER

bool import_quakes(std::istream& in, const std::string& table) {
    // The table name only ever comes from the two bound instances below, never from a data file.
    return import_xml_table(
        in, table_import_rule{
                format_table("%1%/quake", table),
                {"title", "time", "latitude", "longitude", "magnitude", "depth", "link"},
                format_table("delete from %1%", table),
                format_table("insert into %1% (title, time, latitude, longitude, magnitude, depth, link) "
                             "VALUES(?, ?, ?, ?, ?, ?, ?)",
                             table)});
}

// The same name gives the element path "usgs_m25/quake" and the table usgs_m25.
bool import_quakes_m25(std::istream& in) {
    return import_quakes(in, "usgs_m25");
}
// As above, with path "usgs_m1/quake" and table usgs_m1.
bool import_quakes_m1(std::istream& in) {
    return import_quakes(in, "usgs_m1");
}

// The whole document is read before anything is written, so a truncated download is refused while
// both tables still hold their rows.
bool import_storms(std::istream& in) {
    auto root = read_complete_document(in);
    if (!root) {
        report_import_error("storms", broken_document);
        return false;
    }
    // Both row sets are gathered outside the transaction, so it holds only database work.
    rows_t storms = root->attribute_rows(
        "storms/storm", {"id", "name", "info_url", "max_winds", "min_pressure", "last_update"});
    rows_t points = root->attribute_rows(
        "storms/data", {"id", "prediction", "time", "lat", "lon", "cat", "wind", "pressure"});

    // Both tables change together: readers never see storms without their tracks or the reverse.
    bool stored = run_in_transaction("storms", [&](db::connection& conn) {
        db::statement insert_storm(&conn);
        insert_storm.prepare(
            "insert into storms (id, name, info_url, max_winds, min_pressure, last_update) VALUES(?, ?, ?, "
            "?, ?, ?)");
        db::statement insert_point(&conn);
        insert_point.prepare(
            "insert into storm_stats (id, prediction, time, lat, lon, cat, wind, pressure) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
        // Both deletes share the transaction with the inserts, so a refused row restores storms
        // and storm_stats together.
        conn.exec("delete from storms");
        conn.exec("delete from storm_stats");
        insert_storm.execute_rows(storms);
        insert_point.execute_rows(points);
    });
    // A refused transaction gives false, and both tables are unchanged.
    if (!stored) return false;
    // A document with storms but no data points still commits (both tables are replaced), yet the
    // caller is told false.
    return !points.empty();
}

// Each row is prefixed with lang, so the delete below can limit itself to this language.
bool import_lang_text(const std::string& lang, std::istream& in) {
    auto root = read_complete_document(in);
    if (!root) {
        report_import_error("lang_text", broken_document);
        return false;
    }
    auto nodes = root->find_all("lang_text/text");
    // No text elements: false, and that language's texts stay as they were.
    if (nodes.empty()) return false;
    rows_t rows;
    rows.reserve(nodes.size());
    for (const auto& node : nodes) {
        std::string value = node->attribute("value");
        // The value attribute wins; only when it yields an empty string does the element's own
        // text become the value.
        if (value.empty()) value = node->text_;
        rows.push_back({lang, node->attribute("id"), value});
    }
    return run_in_transaction("lang_text", [&](db::connection& conn) {
        db::statement insert(&conn);
        insert.prepare("insert into lang_text (lang, id, value) VALUES(?, ?, ?)");
        // lang is bound as a parameter rather than built into the SQL text.
        conn.execute("delete from lang_text where lang=?", std::make_tuple(lang));
        insert.execute_rows(rows);
    });
}
