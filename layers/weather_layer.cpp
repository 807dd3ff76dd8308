/*
 * Shows weather as a map icon for each city that has a city_settings row with a range of at least
 * 1, and keeps a window for the selected city's observation and forecast. create_city_icons builds
 * rebuild_tables once, so that every add_city_icon call and every label the icon registry asks for
 * through city_label answers from in-memory maps and a sorted point list; the rebuild pointer is
 * cleared afterwards. Two geo indexes, filled by load_observation_points and load_forecast_points,
 * find the nearest observation and forecast point. Selecting a city makes the window on demand,
 * fills its observation, and starts a forecast download tagged with a request number, so only the
 * latest reply is shown.
 */
#include "layers/weather_layer.h"

#include <algorithm>
#include <boost/format.hpp>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "engine/earth_state.h"
#include "engine/geo_index.h"
#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/julian.h"
#include "foundation/log.h"
#include "imaging/control_colours.h"
#include "imaging/icon_sprite.h"
#include "imaging/map_icons.h"
#include "imaging/nearest_place.h"
#include "imaging/place_services.h"
#include "layers/forecast_data.h"
#include "layers/forecast_window.h"
#include "layers/listed_layer.h"
#include "layers/point_items.h"
#include "layers/popup_front.h"
#include "layers/weather_points.h"
#include "store/app_settings.h"
#include "store/connection_monitor.h"
#include "store/links.h"
#include "store/time_zones.h"
#include "store/ui_text.h"

namespace {

// Between load and unload.
weather_layer* current_layer = nullptr;
// Codes of the cities that have a weather entry in the map-icon registry, in the order they were made.
std::vector<std::string> made_icon_codes;
// One cell each, so a nearest-place query looks at every point.
geo_index observation_index(1);
geo_index forecast_index(1);

// Counts forecast downloads over the whole run, so a reply outliving an unload never matches a later one.
std::uint64_t forecast_requests = 0;

// A city's weather icon: highlighted under the pointer; a press selects the city.
class city_icon_listener : public sprite_listener {
  public:
    explicit city_icon_listener(weather_city city) : city_(std::move(city)) {}
    void on_hover(bool entered) override { highlight_target(*this, entered); }
    void on_mouse_down(point) override {
        // The press builds a place_match from the icon's own coordinates and goes through
        // select_city, so the window opens on this city.
        weather::select_city(city_entry(city_.ccode, city_.latitude, city_.longitude));
    }

  private:
    weather_city city_;
};

// One cities row as read_all_cities and read_city_row keep it; zone is the zoneid passed to
// zone_offset.
struct city_row {
    double latitude = 0, longitude = 0;
    std::string name;
    int zone = 0;
};

std::unordered_map<std::string, city_row> read_all_cities();
std::unordered_map<std::string, observation> read_all_observations();

// What one rebuild of the icons asks for thousands of times: the observations and cities (whose labels the
// registry makes as each icon gets its entry), read with one query each instead of one per city; the
// observation points sorted for the nearest-point searches; the codes listed so far. Absent outside a
// rebuild.
struct rebuild_tables {
    rebuild_tables() : observations(read_all_observations()), cities(read_all_cities()) {}

    std::unordered_map<std::string, observation> observations;
    std::unordered_map<std::string, city_row> cities;
    sorted_points observation_points_sorted{observation_index};
    std::unordered_set<std::string> listed;
    // Image addresses by icon number.
    std::unordered_map<int, std::string> icon_urls;
};
// Set only while create_city_icons runs, and null otherwise; the lookups below answer from it when
// it is set.
rebuild_tables* rebuild = nullptr;

observation observation_of(const std::string& code) {
    // Outside a rebuild each lookup is its own query. Inside one, a code with no observation gives
    // an empty record, just as a query that finds no row does.
    if (!rebuild) return read_observation(code);
    const auto found = rebuild->observations.find(code);
    return found == rebuild->observations.end() ? observation{} : found->second;
}

bool read_city_row(const std::string& code, city_row& row) {
    if (rebuild) {
        // A city missing from the map, or a map emptied by a read error, still gets its own query.
        const auto found = rebuild->cities.find(code);
        if (found != rebuild->cities.end()) {
            row = found->second;
            return true;
        }
    }
    db::statement s(db::get_connection());
    s.prepare("select latitude, longitude, name, zoneid from cities where ccode=?", std::make_tuple(code));
    return s.fetch(std::tie(row.latitude, row.longitude, row.name, row.zone));
}

place_match nearest_observation_point(double latitude, double longitude, double max_metres) {
    if (rebuild) return rebuild->observation_points_sorted.nearest(latitude, longitude, max_metres);
    return nearest_point(observation_index, latitude, longitude, max_metres);
}

observation nearest_observation(double latitude, double longitude) {
    const place_match point = nearest_observation_point(latitude, longitude, weather_point_reach);
    // With no point within weather_point_reach the result is a default record, whose empty ccode
    // callers take as "no observation".
    if (point.empty()) return {};
    return observation_of(point.code_text());
}

std::unordered_map<std::string, city_row> read_all_cities() {
    std::unordered_map<std::string, city_row> all;
    try {
        db::statement s(db::get_connection());
        s.prepare("select ccode, latitude, longitude, name, zoneid from cities");
        std::string code;
        city_row row;
        while (s.fetch(std::tie(code, row.latitude, row.longitude, row.name, row.zone))) {
            all.emplace(code, row);
            // The row is reset after each fetch so that no field of one city carries into the
            // next.
            row = city_row{};
        }
    } catch (const db::db_error& e) {
        report_error(e.what());
        // On a read error the partial map is dropped, and read_city_row then queries each city
        // itself.
        all.clear();
    }
    return all;
}

std::unordered_map<std::string, observation> read_all_observations() {
    std::unordered_map<std::string, observation> all;
    try {
        db::statement s(db::get_connection());
        s.prepare(
            "select ccode, temperature, wind_speed, pressure, dew, vis, wind_dir, humidity, tend, sky, "
            "precip "
            "from observations");
        observation o;
        while (s.fetch(std::tie(o.ccode, o.temperature, o.wind_speed, o.pressure, o.dew, o.vis, o.wind_dir,
                                o.humidity, o.tend, o.sky, o.precip))) {
            // Converted here just as read_observation does, so cached and queried records come in
            // the same units.
            if (!metric) to_imperial(o);
            // The first row of a code is the one a lookup by code finds.
            all.emplace(o.ccode, o);
            o = observation{};
        }
    } catch (const db::db_error& e) {
        report_error(e.what());
        // With the map empty, every observation lookup in the rebuild finds nothing, so icons get
        // the plain picture and labels show no temperature.
        all.clear();
    }
    return all;
}

void fill_index(geo_index& index, const char* sql) {
    // The index is rebuilt from scratch, and a read error empties it instead of keeping a partial
    // set of points.
    index.clear();
    try {
        db::statement s(db::get_connection());
        s.prepare(sql);
        std::string code;
        double latitude = 0, longitude = 0;
        while (s.fetch(std::tie(code, latitude, longitude)))
            index.insert(latitude, longitude, code);
    } catch (const db::db_error& e) {
        report_error(e.what());
        index.clear();
    }
}

}  // namespace

weather_layer::~weather_layer() {
    close_window();
}

std::uint64_t weather_layer::next_forecast_request() {
    // The counter is shared by every weather_layer, so a number handed out before an unload never
    // comes again after a new layer is made.
    forecast_request_ = ++forecast_requests;
    return forecast_request_;
}

void weather_layer::ensure_window() {
    // The close button marks that the window exists, so a second call does nothing.
    if (close_button_) return;
    // Without a sprite world, view_size gives the bounds.
    const point view = default_sprite_world ? default_sprite_world->size() : view_size;
    auto keep_in = [](int value, int size) {
        // Keeps a coordinate between 1 and size - 20: with an 800-wide view, 790 becomes 780 and 0
        // becomes 1.
        return value > size - 20 ? size - 20 : (value < 1 ? 1 : value);
    };
    fcst_window_pos = point(keep_in(fcst_window_pos.x, view.x), keep_in(fcst_window_pos.y, view.y));
    close_button_ = new image_sprite(default_sprite_world);
    window_ = new city_weather_window(close_button_);
    // The window takes the events of its own close button.
    close_button_->set_listener(window_);
    close_button_->request_image(image_url("wind_tbar_btn"), "");
}

void weather_layer::close_window() {
    delete close_button_;
    close_button_ = nullptr;
    window_ = nullptr;
}

void weather_layer::load_forecasts(const std::string& code) {
    std::vector<forecast_day> days = read_forecasts(code);
    // Forecasts reach the window only while it is open; otherwise the rows just read are dropped.
    if (window_ && window_->is_open()) window_->set_forecasts(std::move(days));
}

void weather_layer::forecast_arrived(const std::string& code, std::uint64_t request) {
    // Only the reply to the latest request is taken. After another city is selected, the earlier
    // city's reply carries an older number and is ignored.
    if (request == forecast_request_) load_forecasts(code);
}

observation read_observation(const std::string& code) {
    observation o;
    try {
        db::statement s(db::get_connection());
        s.prepare(
            "select temperature, wind_speed, pressure, dew, vis, wind_dir, humidity, tend, sky, precip from "
            "observations where ccode=?",
            std::make_tuple(code));
        if (!s.fetch(std::tie(o.temperature, o.wind_speed, o.pressure, o.dew, o.vis, o.wind_dir, o.humidity,
                              o.tend, o.sky, o.precip)))
            return {};
        o.ccode = code;
        if (!metric) to_imperial(o);
    } catch (const db::db_error& e) {
        report_error(e.what());
        return {};
    }
    return o;
}

void city_location(const std::string& code, double& latitude, double& longitude) {
    latitude = longitude = 0;
    try {
        db::statement s(db::get_connection());
        s.prepare("select latitude, longitude from cities where ccode=?", std::make_tuple(code));
        // A missing city and a read error both give 0, 0.
        if (!s.fetch(std::tie(latitude, longitude))) latitude = longitude = 0;
    } catch (const db::db_error& e) {
        report_error(e.what());
        latitude = longitude = 0;
    }
}

// The offset in hours for a zone id. city_label divides it by 24 to add it to the engine's clock
// in days, so +2 hours adds about 0.0833.
double zone_offset_hours(int zone_id) {
    return zone_offset(zone_id);
}

bool city_label(const std::string& city_code, const std::string& observation_code, std::string& text,
                double& latitude, double& longitude) {
    city_row city;
    try {
        // Returns false when the city has no row or the read fails; latitude, longitude and text
        // are then left unset.
        if (!read_city_row(city_code, city)) return false;
    } catch (const db::db_error& e) {
        report_error(e.what());
        return false;
    }
    latitude = city.latitude;
    longitude = city.longitude;
    const int zone = city.zone;
    text = utf8_to_cp1252(city.name);
    std::string time_part, temperature_part;
    // The engine's clock, which the minute clock and the sun follow too.
    if (show_time) time_part = format_clock_time(earth_clock() + zone_offset_hours(zone) / 24, false, metric);
    if (show_temp) {
        // An empty observation code means searching for the nearest point in reach; otherwise that
        // exact code is used.
        const observation o = observation_code.empty() ? nearest_observation(latitude, longitude)
                                                       : observation_of(observation_code);
        // Without an observation there is no temperature to show.
        if (!o.ccode.empty())
            temperature_part = std::to_string(static_cast<int>(o.temperature)) +
                               ui_text(metric ? "unit:celsius" : "unit:farenheight");
    }
    // The name comes first, then the time on a second line, then the temperature after a space.
    // With the time off, the temperature follows the name on its first line.
    if (!time_part.empty()) text += "\n" + time_part;
    if (!temperature_part.empty()) text += " " + temperature_part;
    return true;
}

std::string weather_icon_url(int number) {
    try {
        // A link pattern that does not fit the number makes boost::format throw, and the icon then
        // gets an empty address.
        return image_prefix() + (boost::format(get_link("weather_icon_fmt")) % number).str();
    } catch (const boost::io::format_error&) {
        return {};
    }
}

std::string nearest_observation_code(double latitude, double longitude, double max_metres) {
    return nearest_observation_point(latitude, longitude, max_metres).code_text();
}

place_match city_entry(const std::string& code, double latitude, double longitude) {
    place_match p;
    // snprintf cuts a code longer than the buffer and always ends it with a terminator.
    std::snprintf(p.code, sizeof p.code, "%s", code.c_str());
    // Degrees are turned into radians before building the unit vector.
    const auto v = latlon_to_unit_vector(latitude * 3.14159265358979323846 / 180.0,
                                         longitude * 3.14159265358979323846 / 180.0);
    p.x = v[0];
    p.y = v[1];
    p.z = v[2];
    return p;
}

namespace weather {

void load_weather() {
    log_line("weather::load_weather()");
    // An existing layer is kept, so a second load only rebuilds the icons.
    if (!current_layer) current_layer = new weather_layer;
    create_city_icons();
}

void unload_weather() {
    log_line("weather::unload_weather()");
    remove_city_icons();
    // Deleting the layer closes its window through the destructor.
    delete current_layer;
    current_layer = nullptr;
}

void create_city_icons() {
    remove_city_icons();
    std::vector<weather_city> cities;
    try {
        db::statement s(db::get_connection());
        s.prepare(
            "select c.ccode, c.latitude, c.longitude, s.disp_range from cities as c, city_settings as s "
            "where "
            "c.ccode=s.ccode");
        weather_city city;
        while (s.fetch(std::tie(city.ccode, city.latitude, city.longitude, city.disp_range)))
            cities.push_back(city);
    } catch (const db::db_error& e) {
        report_error(e.what());
    }
    {
        // The tables are built before the guard, so they are destroyed after it. rebuild is
        // therefore reset before the tables go and never points at freed tables, even when
        // add_city_icon throws.
        rebuild_tables tables;
        rebuild = &tables;
        struct end_of_rebuild {
            ~end_of_rebuild() { rebuild = nullptr; }
        } guard;
        for (const auto& city : cities)
            add_city_icon(city);
    }
    // The registry is updated once for the whole set instead of once per city.
    update_map_icons();
}

void add_city_icon(const weather_city& city) {
    const std::string& code = city.ccode;
    // A rebuild starts from an empty list, so the codes it listed are all there is to look through.
    const bool listed =
        rebuild ? rebuild->listed.count(code) > 0
                : std::find(made_icon_codes.begin(), made_icon_codes.end(), code) != made_icon_codes.end();
    // A range below 1 means no weather icon for the city: any entry is removed and the code leaves
    // both lists.
    if (city.disp_range < 1) {
        remove_map_icon_entry(code, icon_kind::weather_city);
        if (listed)
            made_icon_codes.erase(std::remove(made_icon_codes.begin(), made_icon_codes.end(), code),
                                  made_icon_codes.end());
        if (rebuild) rebuild->listed.erase(code);
        return;
    }
    // In a rebuild the city's position comes from the row just read, not from one more query.
    const bool made =
        !listed && (rebuild ? ::add_city_icon(code, icon_kind::weather_city, city.latitude, city.longitude)
                            : ::add_city_icon(code, icon_kind::weather_city));
    // Not made means the code was already listed or the registry made no new entry, so only the
    // range changes; e.g. a second call for a listed city with range 300 just sets 300.
    if (!made) {
        set_map_icon_entry_range(code, icon_kind::weather_city, city.disp_range);
        return;
    }
    // The code is recorded before the image is requested, so remove_city_icons will find it.
    made_icon_codes.push_back(code);
    if (rebuild) rebuild->listed.insert(code);
    auto* icon = new icon_sprite(default_sprite_world, icon_kind::weather_city, city.disp_range);
    icon->set_listener(new city_icon_listener(city));
    icon->set_key_color(text_black);
    // Without an observation point in reach the record is all zeros: the plain cloud icon.
    const observation o = nearest_observation(city.latitude, city.longitude);
    const bool daylight = is_daylight(place_unit_vector(city.latitude, city.longitude));
    // The observation's sky and precipitation and whether the sun is up at the city pick the icon
    // number.
    const int number = weather_icon_number(o.sky, o.precip, daylight);
    if (rebuild) {
        // Each icon number's address is formatted once per rebuild; later cities with the same
        // number reuse it.
        auto [url, inserted] = rebuild->icon_urls.try_emplace(number);
        if (inserted) url->second = weather_icon_url(number);
        icon->request_image(url->second, "");
    } else {
        icon->request_image(weather_icon_url(number), "");
    }
    add_map_icon_entry(code, icon);
}

void remove_city_icons() {
    for (const auto& code : made_icon_codes) {
        // An icon that holds nothing but the weather goes as a whole, without first making a label again
        // for what is left of it.
        const map_icon* icon = find_map_icon(code);
        if (icon && icon->entries.size() == 1 && icon->entries[0]->kind() == icon_kind::weather_city)
            remove_map_icon(code);
        else
            remove_map_icon_entry(code, icon_kind::weather_city);
    }
    made_icon_codes.clear();
}

void load_observation_points() {
    // Observation points are the cities that have an observations row, placed at the city's
    // coordinates.
    fill_index(observation_index,
               "select c.ccode, c.latitude, c.longitude from observations as o, cities as c where "
               "o.ccode=c.ccode");
}

void load_forecast_points() {
    fill_index(forecast_index, "select ccode, lat, lon from fcst_codes");
}

void select_city(const place_match& city) {
    // Without a loaded layer, a selection does nothing.
    if (!current_layer) return;
    current_layer->set_current_city(city);
    update_city_observation();
    rebuild_city_window();
    bring_popup_to_front(popup_kind::weather);
}

void update_city_observation() {
    weather_layer* layer = current_layer;
    // Nothing happens until a city has been selected.
    if (!layer || layer->current_city().empty()) return;
    layer->ensure_window();
    const place_match& city = layer->current_city();
    layer->window()->set_place(city);
    double latitude = 0, longitude = 0;
    city_location(city.code_text(), latitude, longitude);
    // This searches the full index even during a rebuild. A city with no point in reach leaves the
    // window's observation as it was.
    const place_match point = nearest_point(observation_index, latitude, longitude, weather_point_reach);
    if (point.empty()) return;
    layer->window()->set_observation(read_observation(point.code_text()));
}

void rebuild_city_window() {
    weather_layer* layer = current_layer;
    if (!layer || layer->current_city().empty()) return;
    layer->ensure_window();
    const place_match& city = layer->current_city();
    layer->window()->set_place(city);
    double latitude = 0, longitude = 0;
    city_location(city.code_text(), latitude, longitude);
    const place_match point = nearest_point(forecast_index, latitude, longitude, weather_point_reach);
    // The forecast of the city selected before is neither kept nor taken when it arrives late.
    layer->window()->set_forecasts({});
    // The new number is taken before the early return, so a pending reply for the earlier city is
    // dropped even when this city has no forecast point.
    const std::uint64_t request = layer->next_forecast_request();
    if (point.empty()) return;
    submit_server_job(std::make_shared<forecast_fetch_job>(point.code_text(), request), false);
}

}  // namespace weather

namespace weather {

weather_layer* instance() {
    return current_layer;
}

const std::vector<std::string>& icon_codes() {
    return made_icon_codes;
}

geo_index& observation_points() {
    return observation_index;
}

geo_index& forecast_points() {
    return forecast_index;
}

data_layer& layer() {
    class weather_layer_entry final : public listed_layer {
      public:
        weather_layer_entry()
            : listed_layer({"weather", show_weather, "Loading Weather...", 5,
                            tool_bar_switch{1, 3, "forecast_icn", "tool:fcst:hide", "tool:fcst:show"},
                            &screen_saver_weather}) {}
        void load(layer_load) override { load_weather(); }
        void unload() override { unload_weather(); }
        bool exists() const override { return current_layer != nullptr; }
        // Both indexes are filled here, apart from load().
        void load_indexes() override {
            load_observation_points();
            load_forecast_points();
        }
        // The observation points are the cities that carry observations; the city icons show them.
        void observations_arrived() override {
            // The index is refreshed even while the layer is hidden; the icons are rebuilt only
            // when the layer is loaded.
            load_observation_points();
            if (!current_layer) return;
            remove_city_icons();
            create_city_icons();
        }
        // The city's observation and window come before the storms' and buoys' icons.
        int units_order() const override { return 0; }
        // An open window is drawn again in the new units; a window the user closed stays closed.
        void units_changed() override {
            if (!current_layer || !current_layer->window() || !current_layer->window()->is_open()) return;
            update_city_observation();
            rebuild_city_window();
        }
    };
    static weather_layer_entry layer;
    return layer;
}

place_services places_known() {
    place_services services;
    services.close_city_window = [] {
        // Returns false only when no window was ever made. A window that exists but is closed is
        // still torn down and counts as closed.
        if (!current_layer || !current_layer->window()) return false;
        current_layer->close_window();
        return true;
    };
    services.city_label = ::city_label;
    // The service hands longitude first, and the lambda passes latitude first as
    // nearest_observation_code takes it.
    services.nearest_observation = [](double longitude, double latitude, double max_metres) {
        return nearest_observation_code(latitude, longitude, max_metres);
    };
    services.select_city = select_city;
    return services;
}

}  // namespace weather
