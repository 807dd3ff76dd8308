// The weather layer over the layers' sprite world and database: links of the weather artwork, the UI texts
// the window shows, cities with observations and forecast points, and solid-colour artwork in the file
// cache so every picture arrives at once. Server jobs are dropped (no server), so selections download
// nothing unless a test runs the job itself.
#pragma once

#include <sstream>
#include <string>

#include "layers/forecast_window.h"
#include "layers/tests/layers_fixture.h"
#include "layers/weather_layer.h"
#include "store/app_settings.h"
#include "store/connection_monitor.h"
#include "store/local_store.h"
#include "store/time_zones.h"

namespace weather_test {

// The UI texts SetUp loads under language 'eng'. The drawn strings the tests expect are built from
// these values; for example, "Pressure 1013 hPa" joins fcst:pressure and unit:hpa, and "Temp 20 C"
// joins fcst:temp and unit:celsius.
inline const std::pair<const char*, const char*> weather_texts[] = {
    {"fcst:pressure", "Pressure"},
    {"fcst:wind", "Wind"},
    {"fcst:calm", "calm"},
    {"fcst:visibility", "Vis"},
    {"fcst:temp", "Temp"},
    {"fcst:humidity", "Humidity"},
    {"fcst:dew", "Dew"},
    {"fcst:srise", "Sunrise"},
    {"fcst:sset", "Sunset"},
    {"fcst:close", "Closest forecast"},
    {"unit:hpa", "hPa"},
    {"unit:inmm", "inHg"},
    {"unit:kmh", "km/h"},
    {"unit:mph", "mph"},
    {"unit:km", "km"},
    {"unit:miles", "mi"},
    {"unit:celsius", "C"},
    {"unit:farenheight", "F"},
    {"time:sun", "Sun"},
    {"time:mon", "Mon"},
    {"time:tue", "Tue"},
    {"time:wed", "Wed"},
    {"time:thu", "Thu"},
    {"time:fri", "Fri"},
    {"time:sat", "Sat"},
    {"dir:nne", "NNE"},
    {"dir:nnw", "NNW"},
    {"dir:ssw", "SSW"},
    {"misc:factbook", "Country facts"},
};

// A frame strip of solid colours (frame k in frame_colour(k)) of the size.
inline void cache_strip(const std::string& name, int frames, int width, int height) {
    // The archive is built in memory and stored in the file cache under default_image_prefix() +
    // name. That is the same form of key the tests later find in fetched_, so a fetch of that name
    // is answered from the cache.
    controls_test::strip_art art{"", frames, width, height};
    std::istringstream in(controls_test::strip_archive(art));
    file_cache_put(db::get_connection(), default_image_prefix() + name, 2460000.0, in);
}

// One frame in frame_colour(colour) of the size.
inline void cache_solid(const std::string& name, int colour, int width, int height) {
    // A 24-bit picture of the given size is filled with one colour, encoded as PNG and wrapped as
    // a one-frame archive. It is stored under the same key form as cache_strip uses.
    auto p = sample::new_picture(width, height, 24);
    p->fill(p->bounds(), controls_test::frame_colour(colour));
    std::istringstream in(sample::frame_archive({sample::encode_png(*p)}, 1000000));
    file_cache_put(db::get_connection(), default_image_prefix() + name, 2460000.0, in);
}

// Adds the weather layer's links, texts, country, time zone and cached artwork on top of
// layers_test::fixture. TearDown undoes the setup in the reverse order.
class fixture : public layers_test::fixture {
  protected:
    void SetUp() override {
        // The base SetUp runs first, so the database the inserts below write to is ready before
        // them.
        layers_test::fixture::SetUp();
        // With these formats, sky code 1 gives weather/wx01.tar and country HT gives flags/HT.tar,
        // the names the tests count in fetched_. The factbook link keeps %s, which the flag test
        // fills with the country code in lower case.
        const char* links[][2] = {{"weather_icon_fmt", "weather/wx%02d.tar"},
                                  {"flag_icon_fmt", "flags/%s.tar"},
                                  {"fcst_wind2", "fcst_wind2.tar"},
                                  {"fcst_titlebar2", "fcst_titlebar2.tar"},
                                  {"cia_factbook_url", "http://127.0.0.1/factbook/%s.html"},
                                  {"forecast_base", "forecast"}};
        // The rows must be in the tables before load_links and load_language_texts read them;
        // inserting after those calls would leave the loaded values without them.
        for (const auto& l : links)
            exec("insert into links (id, value) values (?, ?)", l[0], l[1]);
        for (const auto& [id, value] : weather_texts)
            exec("insert into lang_text (lang, id, value) values ('eng', ?, ?)", id, value);
        load_links();
        load_language_texts("eng");
        // The wind body is 340 by 140, the size the tests expect of body_image. The title strip is
        // 13 wide with two frames, which is why the body sits at the strip's position plus (13,
        // 0).
        cache_strip("fcst_wind2.tar", 1, 340, 140);
        cache_strip("fcst_titlebar2.tar", 2, 13, 140);
        // Every city add_city inserts uses country HT and zone 7. The zone's offset of 2 is why
        // the tests expect local clocks at the current time plus 2/24 of a day.
        exec("insert into countries (id, short_name, long_name) values ('HT', 'Harbourland', 'Harbourland')");
        exec("insert into time_zone (zid, zcode, ztitle, zoffset) values (7, 'HT', 'Harbour time', 2)");
        // The zones are loaded only after the zone row exists; the current time is passed to the
        // load.
        load_time_zones(julian_now());
        // The connection state is saved for TearDown. Setting conn_no_server drops server jobs, so
        // a selection downloads nothing unless a test runs forecast_ready_job itself.
        saved_state_ = connection_state.load();
        connection_state = conn_no_server;
        // These defaults are the settings the label and window tests start from; single tests
        // change them row by row.
        metric = true;
        show_temp = true;
        show_time = false;
    }
    void TearDown() override {
        // The layer is unloaded first, then the place indexes are cleared. The layer test shows
        // those indexes outlive unload_weather, so without the clears they would carry into the
        // next test.
        weather::unload_weather();
        weather::observation_points().clear();
        weather::forecast_points().clear();
        connection_monitor::destroy_instance();
        // The saved state is restored before the base TearDown runs last, mirroring the order in
        // SetUp.
        connection_state = saved_state_;
        layers_test::fixture::TearDown();
    }

    // A city always gets country HT and zone 7. The range goes to city_settings.disp_range; the
    // tests show that a range of 0 gives the city no weather icon.
    static void add_city(const std::string& code, const std::string& name, const std::string& state,
                         double latitude, double longitude, int range) {
        exec(
            "insert into cities (ccode, name, state, country, latitude, longitude, zoneid) values (?, ?, ?, "
            "'HT', ?, ?, 7)",
            code, name, state, latitude, longitude);
        exec("insert into city_settings (ccode, disp_range) values (?, ?)", code, range);
    }
    // tend is always 0. The values are bound in column order, which differs from the parameter
    // order: humidity is bound right after direction, before pressure.
    static void add_observation(const std::string& code, double temperature, double wind, int direction,
                                double pressure, double dew, double vis, int humidity, int sky, int precip) {
        exec(
            "insert into observations (ccode, temperature, wind_speed, wind_dir, humidity, pressure, tend, "
            "dew, vis, sky, precip) values (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)",
            code, temperature, wind, direction, humidity, pressure, dew, vis, sky, precip);
    }
    static void add_forecast_point(const std::string& code, double latitude, double longitude) {
        exec("insert into fcst_codes (ccode, lat, lon) values (?, ?, ?)", code, latitude, longitude);
    }
    // ftime is the same for every row. precip is bound before sky to match the column order
    // precip_desc, sky_desc.
    static void add_forecast_day(const std::string& code, int sequence, int weekday, double high, double low,
                                 int sky, int precip) {
        exec(
            "insert into forecasts (ccode, ftime, day_sequence, day_of_week, high_temp, low_temp, "
            "precip_desc, "
            "sky_desc) values (?, 2454000.5, ?, ?, ?, ?, ?, ?)",
            code, sequence, weekday, high, low, precip, sky);
    }
    // One text row is keyed by sky 2 and one by precip 9, each with -1 in the other column. The
    // tests read "Clear" or "Clear skies" for sky 2 and "Rain" when precip 9 is given.
    static void add_texts() {
        exec(
            "insert into fcst_text (sky, precip, short_text, full_text) values (2, -1, 'Clear', 'Clear "
            "skies')");
        exec(
            "insert into fcst_text (sky, precip, short_text, full_text) values (-1, 9, 'Rain', 'Periods of "
            "rain')");
    }
    city_weather_window* window() const {
        // Yields null while the layer is unloaded or no window is open, so body() and drawn_at can
        // chain on it.
        return weather::instance() ? weather::instance()->window() : nullptr;
    }
    weather_window_body* body() const { return window() ? window()->body() : nullptr; }
    // The text drawn into the rectangle's top-left corner by the last redraw, or "(none)".
    std::string drawn_at(int x, int y) const {
        // "(no window)" differs from "(none)", so a failing check shows whether the window or only
        // the text was missing.
        if (!body()) return "(no window)";
        for (const body_text& t : body()->drawn())
            if (t.area.left == x && t.area.top == y) return t.text;
        return "(none)";
    }

    // The connection state from before SetUp, restored in TearDown.
    int saved_state_ = 0;
};

}  // namespace weather_test
