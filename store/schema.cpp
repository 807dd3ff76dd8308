// Table definitions of the local database, in creation order.
#include "store/schema.h"

#include <iterator>
#include <string>

#include "foundation/db/registry.h"
#include "foundation/error_sink.h"

namespace {

// Each statement uses "if not exists", so running the whole list again leaves existing tables and
// their rows as they are; only a few tables have a primary key, and the rest accept duplicate
// rows.
const char* const create_statements[] = {
    "create table if not exists webcams (wcode text primary key, ccode text, title text, ilink text, plink "
    "text, "
    "drange integer, freq integer)",
    "create table if not exists webcam_settings (ccode text primary key, drange integer)",
    "create table if not exists usgs_m25 (title text, time real, latitude real, longitude real, magnitude "
    "real, "
    "depth text, link text primary key)",
    "create table if not exists usgs_m1 (title text, time real, latitude real, longitude real, magnitude "
    "real, "
    "depth text, link text primary key)",
    "create table if not exists volcanoes (name text, location text, country text, latitude real, longitude "
    "real, "
    "last_activity real, link text)",
    "create table if not exists buoys (id text, title text, image text, lat real, lon real)",
    "create table if not exists buoy_obs (id text, jtime real, wd integer, wspd real, gst real, wvht real, "
    "baro "
    "real, atmp real, wtmp real, dewp real, vis real)",
    "create table if not exists lang_text (lang text, id text, value text)",
    "create table if not exists observations (ccode text, temperature real, wind_speed real, wind_dir "
    "integer, "
    "humidity integer, pressure real, tend integer, dew real, vis real, sky integer, precip integer)",
    "create table if not exists forecasts (ccode text, ftime real, day_sequence integer, day_of_week "
    "integer, "
    "high_temp real, low_temp real, precip_desc integer, sky_desc integer)",
    "create table if not exists icebergs (id text, size text, image_link text, lat real, lon real, jtime "
    "real)",
    "create table if not exists fires (jtime real, lat real, lon real)",
    "create table if not exists wildfires (title text, link text, updated real, origin real, longitude real, "
    "latitude real, perc integer, size integer, personnel integer)",
    "create table if not exists storms (id text primary key, name text, info_url text, max_winds integer, "
    "min_pressure integer, last_update real)",
    "create table if not exists storm_stats (id integer, prediction integer, time real, lat real, lon real, "
    "cat "
    "integer, wind integer, pressure integer)",
    "create table if not exists file_system (id text primary key, mod_time real, data blob)",
    "create table if not exists packages (id text primary key, time real)",
    "create table if not exists app_settings (id text primary key, value real)",
    "create table if not exists app_strings (id text primary key, value text)",
    "create table if not exists favorites (name text primary key, phi real, theta real, focalLen real, "
    "rotation "
    "real)",
    "create table if not exists window_loc (id text primary key, left integer, top integer, right integer, "
    "bottom "
    "integer)",
    "create table if not exists links (id text primary key, value text)",
    "create table if not exists borders (type integer, minlat real, maxlat real, ring blob)",
    "create table if not exists cities (ccode text primary key, name text, state text, country text, "
    "latitude "
    "real, longitude real, zoneid integer)",
    "create table if not exists city_settings (ccode text primary key, disp_range integer)",
    "create table if not exists countries (id text primary key, short_name text, long_name text)",
    "create table if not exists states (country text, state text, title text)",
    "create table if not exists regions (id text primary key, title text)",
    "create table if not exists region_map (region text, country text)",
    "create table if not exists dst_rules (standard text, daylight text, s_nth integer, s_wkday integer, "
    "s_month "
    "integer, e_nth integer, e_wkday integer, e_month integer)",
    "create table if not exists time_zone (zid integer primary key, zcode text, ztitle text, zoffset real)",
    "create table if not exists zone_map (country text, state text, zone text)",
    "create table if not exists fcst_codes (ccode text primary key, lat real, lon real)",
    "create table if not exists fcst_text (sky integer, precip integer, short_text text, full_text text)",
    "create table if not exists language (id text, name text)",
    "create table if not exists tx_context (id text primary key, platform integer, font text, size integer, "
    "color "
    "integer, leading integer, tracking integer, dropshadow integer)",
    "create table if not exists tx_overlay (otext text, context text, lang text, type integer, level "
    "integer, "
    "level_end integer, centerlat real, centerlon real, sizelat real, sizelon real, rotation real, min_lat "
    "real, "
    "max_lat real)",
};

// The same 37 names as create_statements, in a different order. No statement here declares a
// foreign key, so the order of the drops does not matter to the database.
const char* const drop_order[] = {
    "file_system", "packages",    "app_settings",    "app_strings",  "favorites", "window_loc", "links",
    "borders",     "cities",      "city_settings",   "countries",    "states",    "regions",    "region_map",
    "dst_rules",   "time_zone",   "zone_map",        "fcst_codes",   "fcst_text", "language",   "tx_context",
    "tx_overlay",  "webcams",     "webcam_settings", "usgs_m25",     "usgs_m1",   "volcanoes",  "wildfires",
    "buoys",       "buoy_obs",    "lang_text",       "observations", "forecasts", "fires",      "icebergs",
    "storms",      "storm_stats",
};

// Only the counts are checked, not the names, so a new table has to go into both lists by hand,
// spelled the same in each.
static_assert(std::size(create_statements) == 37 && std::size(drop_order) == 37);

}  // namespace

// Runs every statement on the caller's connection between begin and commit, so either all missing
// tables appear or none do.
void create_schema(db::connection& conn) {
    try {
        conn.begin();
        for (const char* sql : create_statements)
            conn.exec(sql);
        conn.commit();
    } catch (const db::db_error& e) {
        // Undoes the statements that already ran before the failing one, then reports; the caller
        // is not told of the failure.
        conn.rollback();
        report_error(e.what());
    }
}

// Works on the calling thread's connection. There is no "if exists", so a missing table makes its
// drop raise, and the catch rolls back every drop made before it.
void drop_schema() {
    // Stays null when get_connection itself raises, so the catch knows whether there is a
    // transaction to roll back.
    db::connection* conn = nullptr;
    try {
        conn = &db::get_connection();
        conn->begin();
        for (const char* name : drop_order)
            conn->exec(std::string("drop table ") + name);
        conn->commit();
    } catch (const db::db_error& e) {
        if (conn) conn->rollback();
        report_error(e.what());
    }
}
