/*
 * Keeps one process-wide earth state, made on the first call to instance() and deleted only by
 * destroy_earth_state. The constructor first puts the sun at the clock time, then builds the globe
 * with its tile pipeline and the history animations on it, and starts three timers: the sun, the
 * observations and the minute clock. The free functions turn settings changes into overlay bits,
 * redraw requests and globe calls, and most of them go through instance(), so they make the state
 * if it is missing. Each observations tick asks for a package update whose follow-up job runs
 * layer_refresh_task.
 */
#include "engine/earth_state.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include "engine/cloud_animation.h"
#include "engine/engine_mode.h"
#include "engine/geo_index.h"
#include "engine/sun_position.h"
#include "engine/tile_pipeline.h"
#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/julian.h"
#include "imaging/data_layer.h"
#include "imaging/map_icons.h"
#include "store/app_settings.h"
#include "store/connection_monitor.h"
#include "store/feed_requests.h"
#include "store/links.h"
#include "store/package_update.h"
#include "store/table_import.h"

namespace {

// Null until instance() first runs and again after destroy_earth_state; existing() reads it
// without creating anything.
earth_state* state_instance = nullptr;
// Fifteen minutes in Julian days, 15 / 1440 ≈ 0.0104. The sun clock moves the sun only when the
// time has drifted further than this.
constexpr double fifteen_minutes = 15.0 / 1440;

// Runs on the UI thread once the observations package was imported.
class layer_refresh_job : public job {
  public:
    void run(progress_listener&) override { layer_refresh_task(); }
};

double utc_julian_now() {
    return julian_now();
}

}  // namespace

// Every sun update in this file reads the time through this, so replacing it moves the sun with
// it.
std::function<double()> earth_clock = utc_julian_now;

earth_state& earth_state::instance() {
    if (!state_instance) state_instance = new earth_state();
    return *state_instance;
}

earth_state* earth_state::existing() {
    return state_instance;
}

// Resetting the pointer to null lets the next instance() build a fresh state and makes existing()
// return null until then.
void destroy_earth_state() {
    delete state_instance;
    state_instance = nullptr;
}

earth_state::earth_state() {
    last_sun_time_ = earth_clock();
    // globe_ is still empty here, so set_sun_time skips the globe's on_sun_moved. The globe made
    // below starts from the sun_direction set now.
    set_sun_time(last_sun_time_, false);
    sun_timer_.set_callback(std::make_unique<member_callback<earth_state>>(this, &earth_state::on_sun_clock));
    sun_timer_.start(5, 5);
    // The globe is given its pipeline before it asks for its first tiles.
    globe_ = std::make_unique<globe>(std::make_unique<tile_pipeline>());
    animations_ = std::make_unique<history_animations>(*globe_);
    observations_timer_.set_callback(
        std::make_unique<member_callback<earth_state>>(this, &earth_state::on_observations_clock));
    // The first tick comes after 1 and then every 1200. In presentation mode the timer runs only
    // when screen_saver_weather is on.
    if (!presentation_mode || screen_saver_weather) observations_timer_.start(1, 1200);
    minute_timer_.set_callback(
        std::make_unique<member_callback<earth_state>>(this, &earth_state::on_minute_clock));
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The first tick waits out the current minute, e.g. 60 - 42 = 18 at 12:00:42 UTC, so that
    // later ticks fall on whole minutes.
    minute_timer_.start(60 - utc.tm_sec, 60);
}

earth_state::~earth_state() {
    // The timers stop first so that no callback reaches a state that is half torn down. The
    // animations go before the globe they were built on.
    sun_timer_.stop();
    observations_timer_.stop();
    minute_timer_.stop();
    animations_.reset();
    globe_.reset();
}

void earth_state::activate() {
    active_ = true;
    if (animations_) animations_->set_active(true);
}

void earth_state::deactivate() {
    active_ = false;
    if (animations_) animations_->set_active(false);
}

// last_sun_time_ is not changed here; only the sun clock updates it.
void earth_state::set_sun_time(double julian_day, bool redraw) {
    sun_direction = sun_direction_at(julian_day);
    if (globe_) globe_->on_sun_moved();
    if (redraw) redraw_needed = true;
}

void earth_state::set_manual_sun(bool on) {
    // A repeated call with the same value changes nothing, not even the shading bit.
    if (on == manual_sun) return;
    manual_sun = on;
    if (shadows) {
        // While the sun is set by hand the compositor shades live instead of the shading burnt into tiles.
        if (on)
            overlay_flags &= ~overlay::sun_shading;
        else
            overlay_flags |= overlay::sun_shading;
    }
    if (!on) {
        set_sun_time(earth_clock(), true);
    } else if (globe_) {
        globe_->refresh_imagery(false);
    }
}

void earth_state::on_sun_clock() {
    double now = earth_clock();
    if (manual_sun) return;
    // std::abs makes a clock set backwards count too. From last 100.000, a tick at 100.010 does
    // nothing, while one at 100.011 moves the sun.
    if (std::abs(last_sun_time_ - now) <= fifteen_minutes) return;
    last_sun_time_ = now;
    set_sun_time(now, false);
    // Imagery is refreshed only while the sun shading is burnt into the tiles.
    if ((overlay_flags & overlay::sun_shading) && globe_) globe_->refresh_imagery(true);
}

void earth_state::on_observations_clock() {
    ask_feed(std::make_shared<package_update_job>(get_link("observations"), import_observations,
                                                  std::make_shared<layer_refresh_job>(), true),
             [](std::shared_ptr<package_update_job> update) { submit_server_job(std::move(update), false); });
    // The layers are told right away, before the queued import has run; observations_arrived
    // follows only from the job's layer_refresh_task.
    for (data_layer* layer : data_layers().layers())
        layer->observations_due();
}

void earth_state::on_minute_clock() {
    // Only the map icons change each minute, and only while show_time is on.
    if (show_time) rebuild_map_icons();
}

void layer_refresh_task() {
    for (data_layer* layer : data_layers().layers())
        layer->observations_arrived();
}

void set_map_style(int) {
    // Creates the earth state if it is missing, then reloads the base imagery.
    earth_state::instance().the_globe().reload_base_imagery();
}

// Neither this nor the auto-rotation speed needs the earth state, and neither makes it: the engine's start
// sets both before the overlay switches, and a globe made then would ask for its first tiles without them.
void set_shadow_darkness(float x) {
    // The negated test also catches NaN, which fails every comparison.
    if (!(x >= 0)) x = 0.4f;  // also a value that is not a number
    if (x > 0.8f) x = 0.8f;
    shadow_darkness = x;
    shadow_darkness_f = x;
    // For x = 0.4: slope = 0.6 × 0.5 / 0.15 = 2.0 and base = 0.4 + 0.3 = 0.7.
    night_shade_slope = (1 - x) * 0.5f / 0.15f;
    night_shade_base = x + (1 - x) * 0.5f;
    redraw_needed = true;
}

void load_city_index() {
    earth_state::instance();
    try {
        db::statement s(db::get_connection());
        s.prepare("select ccode, latitude, longitude from cities");
        std::string code;
        double latitude = 0, longitude = 0;
        // A rebuild after an import of the city list must not keep the cities of the last one twice.
        city_index.clear();
        while (s.fetch(std::tie(code, latitude, longitude)))
            city_index.insert(latitude, longitude, code);
    } catch (const db::db_error& e) {
        report_error(e.what());
    }
}

void set_day_night_shading(bool on) {
    earth_state& s = earth_state::instance();
    if (on)
        overlay_flags |= overlay::sun_shading;
    else
        overlay_flags &= ~overlay::sun_shading;
    // Turning the shading on or off re-syncs the sun to the clock, unless the sun is set by hand.
    if (!manual_sun) s.set_sun_time(earth_clock(), true);
    full_redraw_needed = true;
}

void set_stars_visible(bool on) {
    earth_state::instance().the_globe().set_stars_visible(on);
}

void set_overlay_flag(int bit, bool on) {
    earth_state& s = earth_state::instance();
    // Example: setting an already-set bit on returns here, without a refresh and without a redraw.
    if (((overlay_flags & bit) != 0) == on) return;
    if (on)
        overlay_flags |= bit;
    else
        overlay_flags &= ~bit;
    // City marks stay burnt into the tiles; the compositor shows or hides them.
    if (bit != overlay::cities) s.the_globe().refresh_imagery(false);
    redraw_needed = true;
}

void refresh_overlay_tiles() {
    earth_state::instance().the_globe().refresh_imagery(true);
}

void set_auto_rotation_speed(double x) {
    if (!std::isfinite(x)) x = 0;
    x = std::clamp(x, -static_cast<double>(auto_rotation_limit), static_cast<double>(auto_rotation_limit));
    // 0.001f widened to a double is about 0.00100000005, so a speed of exactly 0.001 also counts
    // as stopped. A NaN becomes 0 at the line above, before the clamp.
    if (std::abs(x) < static_cast<double>(0.001f)) {
        auto_rotation_speed = 0;
        auto_rotating = false;
    } else {
        auto_rotation_speed = x;
        auto_rotating = true;
    }
}

int altitude_to_zoom_position() {
    const double altitude = clamp_camera(0, 0, camera_altitude).altitude;
    // Maps clamped altitude 0.6 to position 1 and 1600 to 1000. For 800.3: 799.7 × 999 / 1599.4 +
    // 1 = 500.5, which truncates to 500.
    zoom_position = static_cast<int>((altitude - 0.6) * 999 / 1599.4 + 1);
    return zoom_position;
}

void render_globe(int width, int height, bool quick) {
    earth_state& s = earth_state::instance();
    sanitize_camera();
    // Quick frames use a coarser step: 1920 + 1080 gives 3000 / 350 = 8, while 800 + 600 gives 4.
    // Never below 2 when quick, and always 1 for a full frame.
    const int step = quick ? std::max((width + height) / 350, 2) : 1;
    s.the_globe().render(width, height, camera_tilt, camera_rotation, camera_altitude, step,
                         rotation_in_turns(camera_rotation));
}

void draw_globe(pixel_port port) {
    earth_state::instance().the_globe().draw(port, rotation_in_turns(camera_rotation));
}

bool screen_to_sphere(int px, int py, dvec3& out) {
    return earth_state::instance().the_globe().screen_to_sphere(px, py, out);
}

bool screen_to_latlon(int px, int py, double& longitude, double& latitude) {
    return earth_state::instance().the_globe().screen_to_latlon(px, py, longitude, latitude);
}

bool latlon_in_view(double longitude, double latitude) {
    return earth_state::instance().the_globe().latlon_in_view(longitude, latitude, 1);
}

bool globe_latlon_to_screen(double longitude, double latitude, double radius, int& px, int& py,
                            double& depth) {
    return earth_state::instance().the_globe().latlon_to_screen(longitude, latitude, radius, px, py, depth);
}

// Example: 1 day, 12 hours and 30 minutes gives 1 + 0.5 + 0.0208 ≈ 1.5208.
double day_span(double d, double h, double m, double s) {
    return d + h / 24 + m / 1440 + s / 86400;
}
