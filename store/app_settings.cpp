/*
 * Holds the application's preferences as process-wide variables and moves them between those
 * variables and the store database. Numeric settings sit in one table that ties each key to a
 * bool, int, double or atomic int through a variant; assign and current convert every value to and
 * from double, so loading and saving share one loop. load_app_settings seeds a first start,
 * migrates image paths when db_version differs, then reads numbers, panel corners and strings on
 * one connection. save_app_settings writes all of these back in one transaction and sends only
 * changed passwords to the keyring. The loaded password copies are the state shared between load
 * and save.
 */
#include "store/app_settings.h"

#include <cmath>
#include <ctime>
#include <istream>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>
#include <variant>
#include <vector>

#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/julian.h"
#include "foundation/log.h"
#include "store/color_text.h"
#include "store/credential_store.h"
#include "store/default_settings.h"
#include "store/hex_text.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/store_db.h"
#include "store/table_import.h"

// Defined here and declared extern in store/app_settings.h. reset_app_settings_variables gives
// them their first values during static initialisation, and load_app_settings later overwrites
// them.
bool city_lights, shadows, show_stars, show_nrtime, show_quakes, show_storms, show_webcams, show_volcanoes,
    show_icebergs, show_fires, show_wildfires, show_buoys, show_weather, show_clouds, show_coords,
    show_country_overlays, show_ocean_overlays, show_country_borders, show_state_borders, show_plate_borders,
    show_maglines, show_fractures, show_sst, metric, show_temp, show_time, show_notes, full_screen,
    city_window_open, favorites_window_open, grid_lines, warn_edit_city, warn_delete_city, warn_edit_cam,
    warn_delete_cam, screen_saver_on, screen_saver_lastview, screen_saver_rotating, screen_saver_weather,
    screen_saver_clouds, screen_saver_quakes, screen_saver_storms, warn_vers_update, kiosk_mode;
int tool_window_state, cloud_frames, sst_frames, animation_step, animation_step_type, screen_saver_delay;
std::atomic<int> map_style;
double shadow_darkness, grid_lat_delta, grid_lon_delta, auto_rotation_delta, camera_phi, camera_theta,
    camera_fl, email_check_time, gmt_offset_days;
color4f grid_color;
std::string auth_username, auth_password, proxy_username, proxy_password;
version last_warn_version, own_version;
point tool_window_pos, fcst_window_pos, bobs_window_pos, wcmenu_window_pos, note_window_pos,
    options_window_pos;

namespace {

// The passwords as loaded, so that a save leaves the keyring alone unless the user changed them (a keyring
// that was locked at start-up must not lose its entry to an empty variable).
std::string loaded_auth_password, loaded_proxy_password;

// Used both as this setting's table default and as the value written on a first start, so the two
// always agree.
constexpr double default_rotation_delta = 0.011175272672131;
const color4f default_grid_color{0.0f, 0.6f, 0.0f, 1.0f};

using variable = std::variant<bool*, int*, double*, std::atomic<int>*>;

// One numeric setting: its key, its variable, the value the program starts with (and falls back to when the
// stored value is unusable), and whether shutdown writes it back.
struct numeric_setting {
    // The id of the row in app_settings.
    const char* key;
    variable var;
    // Also what reset_app_settings_variables assigns, so the start-up value and the fallback value
    // are one number.
    double initial;
    // False keeps save_app_settings from writing the key, while read_numbers still loads it.
    bool saved;
};

// A function-local static, so the table is built on the first call; that first call can come from
// the static initialiser variables_initialised.
const std::vector<numeric_setting>& numeric_settings() {
    static const std::vector<numeric_setting> table = {
        {"email_check_time", &email_check_time, 0, true},
        {"city_lights", &city_lights, 1, true},
        {"shadows", &shadows, 1, true},
        {"show_quakes", &show_quakes, 0, true},
        {"show_storms", &show_storms, 0, true},
        {"show_webcams", &show_webcams, 0, true},
        {"show_volcanoes", &show_volcanoes, 0, true},
        {"show_icebergs", &show_icebergs, 0, true},
        {"show_fires", &show_fires, 0, true},
        {"show_wildfires", &show_wildfires, 0, true},
        {"show_buoys", &show_buoys, 0, true},
        {"show_weather", &show_weather, 0, true},
        {"show_stars", &show_stars, 1, true},
        {"show_clouds", &show_clouds, 0, true},
        {"show_coords", &show_coords, 0, true},
        {"show_country_overlays", &show_country_overlays, 0, true},
        {"show_ocean_overlays", &show_ocean_overlays, 0, true},
        {"show_country_borders", &show_country_borders, 0, true},
        {"show_state_borders", &show_state_borders, 0, true},
        {"show_plate_borders", &show_plate_borders, 0, true},
        {"show_maglines", &show_maglines, 0, true},
        {"show_fractures", &show_fractures, 0, true},
        {"show_sst", &show_sst, 0, true},
        {"show_nrtime", &show_nrtime, 1, true},
        {"shadow_dark", &shadow_darkness, 0.4, true},
        {"metric", &metric, 0, true},
        {"show_temp", &show_temp, 1, true},
        {"show_time", &show_time, 0, true},
        {"show_notes", &show_notes, 1, true},
        {"full_screen", &full_screen, 0, true},
        {"city_window_open", &city_window_open, 0, true},
        {"favorites_window_open", &favorites_window_open, 0, true},
        {"tool_window_state", &tool_window_state, 1, true},
        {"grid_lines", &grid_lines, 0, true},
        {"grid_lat_delta", &grid_lat_delta, 10.0, true},
        {"grid_lon_delta", &grid_lon_delta, 15.0, true},
        {"cloud_frames", &cloud_frames, 3, true},
        {"sst_frames", &sst_frames, 4, true},
        {"animation_step", &animation_step, 1, true},
        {"animation_step_type", &animation_step_type, 5, true},
        {"auto_rotation_delta", &auto_rotation_delta, default_rotation_delta, true},
        {"camera_phi", &camera_phi, 0, true},
        {"camera_theta", &camera_theta, 0, true},
        {"camera_fl", &camera_fl, 700.0, true},
        {"warn_edit_city", &warn_edit_city, 1, true},
        {"warn_delete_city", &warn_delete_city, 1, true},
        {"warn_edit_cam", &warn_edit_cam, 1, true},
        {"warn_delete_cam", &warn_delete_cam, 1, true},
        {"screen_saver_on", &screen_saver_on, 0, true},
        {"screen_saver_delay", &screen_saver_delay, 5, true},
        {"screen_saver_lastview", &screen_saver_lastview, 0, true},
        // Written by the screen-saver settings dialog only (storms by nothing): loaded, never saved here.
        {"screen_saver_rotating", &screen_saver_rotating, 1, false},
        {"screen_saver_weather", &screen_saver_weather, 0, false},
        {"screen_saver_clouds", &screen_saver_clouds, 0, false},
        {"screen_saver_quakes", &screen_saver_quakes, 0, false},
        {"screen_saver_storms", &screen_saver_storms, 0, false},
        {"map_style", &map_style, 0, true},
        {"warn_vers_update", &warn_vers_update, 1, true},
        {"kiosk", &kiosk_mode, 0, true},
    };
    return table;
}

// One window corner stored under key in window_loc; initial is used on reset and whenever no row
// exists for the key.
struct panel_setting {
    const char* key;
    point* var;
    point initial;
};

// In the order the first start and the save write them.
const std::vector<panel_setting>& panel_settings() {
    static const std::vector<panel_setting> table = {
        {"tool_window", &tool_window_pos, {5, 5}},         {"fcst_window", &fcst_window_pos, {410, 16}},
        {"bobs_window", &bobs_window_pos, {410, 100}},     {"wcmenu_window", &wcmenu_window_pos, {150, 20}},
        {"options_window", &options_window_pos, {5, 110}}, {"note_window", &note_window_pos, {150, 150}},
    };
    return table;
}

// Converts a double into the variable's own type. A bool becomes value != 0; an int or atomic int
// is truncated toward zero, so 2.9 gives 2 and -2.9 gives -2. read_numbers rejects values outside
// the int range before they get here.
void assign(const variable& var, double value) {
    std::visit(
        [value](auto* target) {
            using T = std::remove_pointer_t<decltype(target)>;
            if constexpr (std::is_same_v<T, bool>) {
                *target = value != 0;
            } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, std::atomic<int>>) {
                *target = static_cast<int>(std::trunc(value));
            } else {
                *target = value;
            }
        },
        var);
}

// The inverse of assign: a bool reads as 1.0 or 0.0, and an int, atomic int or double reads as its
// value, so save_app_settings can bind every setting as a double.
double current(const variable& var) {
    return std::visit(
        [](auto* target) -> double {
            using T = std::remove_pointer_t<decltype(target)>;
            if constexpr (std::is_same_v<T, bool>) {
                return *target ? 1.0 : 0.0;
            } else {
                return static_cast<double>(*target);
            }
        },
        var);
}

// Picks out the settings that need the int range check in read_numbers.
bool is_integer(const variable& var) {
    return std::holds_alternative<int*>(var) || std::holds_alternative<std::atomic<int>*>(var);
}

// What a stored row holds: a usable number, nothing (reads as 0), or something unusable (reads as the
// built-in default).
struct stored_value {
    // A null row keeps usable true and number 0, which is how a null reads as 0.
    bool usable = true;
    double number = 0;
};

// Each value is fetched as a double whatever its storage class, and typeof(value) then decides
// whether that double means anything. If two rows share an id, the last row fetched wins because
// the map entry is overwritten.
std::map<std::string, stored_value> read_stored_numbers(db::connection& conn) {
    std::map<std::string, stored_value> values;
    db::statement select(conn);
    select.prepare("select id, value, typeof(value) from app_settings");
    std::string id, type;
    double number = 0;
    while (select.fetch(std::tie(id, number, type))) {
        stored_value v;
        // A stored NaN or infinity counts as unusable, so read_numbers falls back to the default
        // instead of assigning it.
        if (type == "integer" || type == "real") {
            v.number = number;
            v.usable = std::isfinite(number);
        } else if (type != "null") {
            v.usable = false;  // a text or blob that SQLite could not take as a number
        }
        values[id] = v;
    }
    return values;
}

// Both bounds lie one beyond the int range, so every value that truncates into int passes:
// 2147483647.9 passes and truncates to 2147483647, while 2147483648.0 fails.
bool fits_int(double value) {
    return value > -2147483649.0 && value < 2147483648.0;
}

// Sends the message to both the log and the error sink.
void report(const std::string& message) {
    log_line(message);
    report_error(message);
}

// A panel keeps only its corner; it is stored as a rectangle of no size.
void save_panel_positions(db::connection& conn) {
    // replace overwrites the existing row with the same id. The statement runs on the caller's
    // connection, so it joins whatever transaction that caller holds.
    db::statement pos(conn);
    pos.prepare(
        "replace into window_loc (id, left, top, right, bottom) "
        "VALUES(?, ?, ?, ?, ?)");
    for (const auto& p : panel_settings()) {
        pos.execute(std::make_tuple(std::string(p.key), p.var->x, p.var->y, p.var->x, p.var->y));
    }
}

// Runs when first_launch reads 0. The default-settings document is imported only while
// auto_loaded_settings also reads 0. cloud_frames, sst_frames and metric are written from their
// current variables, which hold the reset values unless something has changed them before the
// load.
void seed_first_start() {
    const double first = julian_now();
    log_line("reloading default app settings");
    if (get_app_setting("auto_loaded_settings") == 0) {
        std::istringstream defaults(default_settings_document);
        import_default_settings(defaults);
    }
    // Set before pack_color below so that the stored colour and the variable match.
    grid_color = default_grid_color;
    std::string error;
    const bool written = run_in_transaction(
        "first start settings",
        [&](db::connection& conn) {
            db::statement set(conn);
            set.prepare("replace into app_settings (id, value) VALUES(?, ?)");
            auto put = [&](const char* id, double value) {
                set.execute(std::make_tuple(std::string(id), value));
            };
            put("first_launch", first);
            put("db_version", db_layout_version);
            for (const char* id : {"cloud_wind_open", "sst_wind_open", "warn_edit_city", "warn_delete_city",
                                   "warn_edit_cam", "warn_delete_cam"}) {
                put(id, 1);
            }
            put("auto_rotation_delta", default_rotation_delta);
            put("cloud_frames", cloud_frames);
            put("sst_frames", sst_frames);
            put("metric", metric ? 1 : 0);
            put("grid_color", pack_color(grid_color));
            save_panel_positions(conn);
        },
        &error);
    // Loading goes on with what the database holds; the log records why the first start was incomplete.
    if (!written) log_line(error);
}

// A missing key counts as usable with the value 0, and an unusable one takes its table initial
// with a warning. For example, a stored 3e9 for cloud_frames fails fits_int, so cloud_frames
// becomes 3.
void read_numbers(db::connection& conn) {
    auto stored = read_stored_numbers(conn);
    for (const auto& s : numeric_settings()) {
        auto it = stored.find(s.key);
        double value = it == stored.end() ? 0.0 : it->second.number;
        bool usable = it == stored.end() || it->second.usable;
        if (usable && is_integer(s.var) && !fits_int(value)) usable = false;
        if (!usable) {
            report_warning(std::string("setting ") + s.key + ": stored value unusable, default used");
            value = s.initial;
        }
        assign(s.var, value);
    }
    // Catches the in-range values the table allows, such as a missing key that read as 0. Here
    // sst_frames falls back to 3, not its table initial of 4.
    if (cloud_frames < 1) cloud_frames = 3;
    if (sst_frames < 1) sst_frames = 3;

    // Three outcomes: a usable value in the range 0 up to 2^32 is unpacked; a missing key unpacks
    // 0, matching the read-as-0 rule; a stored value that is unusable or out of range, such as -1,
    // gives the default green.
    auto color = stored.find("grid_color");
    double packed = color == stored.end() ? 0.0 : color->second.number;
    if (color != stored.end() && color->second.usable && packed >= 0 && packed < 4294967296.0) {
        grid_color = color4f::from_packed(static_cast<std::uint32_t>(packed));
    } else if (color == stored.end()) {
        grid_color = color4f::from_packed(0);
    } else {
        grid_color = default_grid_color;
    }
}

// Every panel is first reset to its initial corner, so a panel with no row keeps that corner. The
// statement is prepared again with each key before it is fetched.
void read_panels(db::connection& conn) {
    db::statement select(conn);
    for (const auto& p : panel_settings()) {
        *p.var = p.initial;
        select.prepare("select left, top from window_loc where id=?", std::string(p.key));
        int x = 0, y = 0;
        if (select.fetch(std::tie(x, y))) *p.var = point(x, y);
    }
}

// Reads the raw text under id in app_strings. Usernames are stored as hex and decoded by the
// caller.
std::string read_string(db::connection& conn, const char* id) {
    db::statement select(conn);
    select.prepare("select value from app_strings where id=?", std::string(id));
    std::string value;
    select.fetch_value(value);
    return value;
}

// A password is taken from the keyring; one still stored by an older version (hex in app_strings) is moved
// there, and the next save blanks the stored copy.
std::string read_password(db::connection& conn, const char* id) {
    // A non-empty keyring entry takes precedence. Otherwise the hex copy in app_strings is decoded
    // and, when non-empty, copied into the keyring.
    std::string secret = load_secret(id);
    if (!secret.empty()) return secret;
    std::string legacy = string_from_hex(read_string(conn, id));
    if (!legacy.empty()) store_secret(id, legacy);
    return legacy;
}

// A last_warn_version that fails to parse becomes an empty version with a warning, so the other
// strings still load. The loaded_* copies record what save_app_settings compares the passwords
// against.
void read_texts(db::connection& conn) {
    try {
        last_warn_version = version::parse(read_string(conn, "last_warn_version"));
    } catch (const std::invalid_argument& e) {
        report_warning(std::string("last_warn_version: ") + e.what());
        last_warn_version = version();
    }
    auth_username = string_from_hex(read_string(conn, "auth_username"));
    auth_password = loaded_auth_password = read_password(conn, "auth_password");
    proxy_username = string_from_hex(read_string(conn, "proxy_username"));
    proxy_password = loaded_proxy_password = read_password(conn, "proxy_password");
}

// mktime on the local fields gives now, and mktime on the UTC fields read as local standard time
// gives now shifted by the zone offset. At UTC+2 without DST, t1 is now minus 7200, so the result
// is -7200 / 86400, about -0.083 days. If either conversion fails, the result is 0.
double compute_gmt_offset_days() {
    std::time_t now = std::time(nullptr);
    std::tm local{}, utc{};
    if (!localtime_r(&now, &local) || !gmtime_r(&now, &utc)) return 0;
    const std::time_t t0 = std::mktime(&local);
    utc.tm_isdst = 0;
    const std::time_t t1 = std::mktime(&utc);
    return static_cast<double>(t1 - t0) / 86400.0;
}

}  // namespace

// Replaces the last "/media/images/" in the default prefix with "/pkg/images/", so
// "/x/media/images/" becomes "/x/pkg/images/". A prefix without that folder is returned unchanged.
std::string former_image_prefix() {
    std::string prefix = default_image_prefix();
    const std::string current_folder = "/media/images/";
    auto at = prefix.rfind(current_folder);
    if (at != std::string::npos) prefix.replace(at, current_folder.size(), "/pkg/images/");
    return prefix;
}

// Does nothing when the former and current prefixes are equal or when the cache listing fails.
// Otherwise it rewrites the first occurrence of the former prefix in each listed id inside one
// transaction; the result of that transaction is not checked.
void migrate_image_paths() {
    const std::string from = former_image_prefix();
    const std::string to = image_prefix();
    if (from == to) return;
    std::vector<std::string> ids;
    if (!file_cache_list(from, ids)) return;
    run_in_transaction("migrate image paths", [&](db::connection& conn) {
        db::statement update(conn);
        update.prepare("update file_system set id=? where id=?");
        for (const auto& id : ids) {
            std::string moved = id;
            moved.replace(moved.find(from), from.size(), to);
            update.execute(std::make_tuple(moved, id));
        }
    });
}

// Also clears the loaded password copies, so after a reset any non-empty password counts as
// changed on the next save. own_version is set to 2.11.
void reset_app_settings_variables() {
    for (const auto& s : numeric_settings())
        assign(s.var, s.initial);
    for (const auto& p : panel_settings())
        *p.var = p.initial;
    grid_color = default_grid_color;
    gmt_offset_days = 0;
    auth_username.clear();
    auth_password.clear();
    proxy_username.clear();
    proxy_password.clear();
    loaded_auth_password.clear();
    loaded_proxy_password.clear();
    last_warn_version = version();
    own_version = version();
    own_version.major = 2;
    own_version.minor = 11;
}

// The program's initial values, before any load.
static const bool variables_initialised = (reset_app_settings_variables(), true);

// The order matters: the first-start seed writes db_version, so a fresh database skips the
// migration, and both must finish before the reads. If a read throws, it is reported and the later
// reads are skipped; for example, a failure in read_panels leaves the strings at their earlier
// values. gmt_offset_days is computed anyway.
void load_app_settings() {
    (void)variables_initialised;
    if (get_app_setting("first_launch") == 0) seed_first_start();
    if (get_app_setting("db_version") != db_layout_version) migrate_image_paths();
    try {
        db::connection& conn = store_connection();
        read_numbers(conn);
        read_panels(conn);
        read_texts(conn);
    } catch (const std::exception& e) {
        report(e.what());
    }
    // Computed again on each load and never written to the database.
    gmt_offset_days = compute_gmt_offset_days();
}

// Writing db_version here keeps the next load from migrating again. Settings whose saved flag is
// false are skipped, and both stored password columns are blanked.
bool save_app_settings() {
    bool saved = run_in_transaction("save settings", [](db::connection& conn) {
        db::statement set(conn);
        set.prepare("replace into app_settings (id, value) VALUES(?, ?)");
        auto put = [&](const std::string& id, double value) { set.execute(std::make_tuple(id, value)); };
        put("db_version", db_layout_version);
        for (const auto& s : numeric_settings()) {
            if (s.saved) put(s.key, current(s.var));
        }
        put("grid_color", pack_color(grid_color));
        save_panel_positions(conn);
        db::statement text(conn);
        text.prepare("replace into app_strings (id, value) VALUES(?, ?)");
        auto put_text = [&](const char* id, const std::string& value) {
            text.execute(std::make_tuple(std::string(id), value));
        };
        put_text("last_warn_version", last_warn_version.to_string());
        put_text("auth_username", string_to_hex(auth_username));
        put_text("proxy_username", string_to_hex(proxy_username));
        // Passwords never go to the database; an older clear copy is blanked.
        put_text("auth_password", "");
        put_text("proxy_password", "");
    });
    // The keyring is updated even when the transaction failed, and only for a password that
    // differs from the loaded copy. The copy is then moved forward, so an unchanged password is
    // not written twice.
    if (auth_password != loaded_auth_password) {
        store_secret("auth_password", auth_password);
        loaded_auth_password = auth_password;
    }
    if (proxy_password != loaded_proxy_password) {
        store_secret("proxy_password", proxy_password);
        loaded_proxy_password = proxy_password;
    }
    return saved;
}
