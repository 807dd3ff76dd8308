// The earth state: process-wide owner of the globe and of the sun, observations and minute clocks, with the
// flat API through which the tool bar, menus, dialogs, layers and view reach the engine.
#pragma once

#include <functional>
#include <memory>

#include "engine/compositor.h"
#include "engine/globe.h"
#include "foundation/timer.h"

class history_animations;

// The current UTC time as a Julian day, which the sun and the local times on city labels follow; tests
// replace it.
extern std::function<double()> earth_clock;

class earth_state {
  public:
    // Created on first use.
    static earth_state& instance();
    static earth_state* existing();

    void activate();
    void deactivate();
    bool active() const { return active_; }
    // Puts the sun where it stands at the Julian day (UTC); tells the globe; asks for a redraw when asked.
    void set_sun_time(double julian_day, bool redraw);
    // While on, the sun follows only set_sun_time and the compositor shades live.
    void set_manual_sun(bool on);

    globe& the_globe() { return *globe_; }
    double last_sun_time() const { return last_sun_time_; }

    // The clocks' actions, also run directly (the database reset runs the observations action).
    void on_sun_clock();
    void on_observations_clock();
    void on_minute_clock();

    ~earth_state();

  private:
    earth_state();
    friend void destroy_earth_state();

    std::unique_ptr<globe> globe_;
    std::unique_ptr<history_animations> animations_;
    timer sun_timer_;
    timer observations_timer_;
    timer minute_timer_;
    bool active_ = true;
    double last_sun_time_ = 0;
};

void destroy_earth_state();

// The follow-up of the observations update, on the UI thread: every data layer takes the new observations
// (the weather its points and city icons, a shown webcam layer its reload).
void layer_refresh_task();

void set_map_style(int style);
void set_shadow_darkness(float x);
void load_city_index();
void set_day_night_shading(bool on);
void set_stars_visible(bool on);
void set_overlay_flag(int bit, bool on);
void refresh_overlay_tiles();
void set_auto_rotation_speed(double x);
int altitude_to_zoom_position();
void render_globe(int width, int height, bool quick);
void draw_globe(pixel_port port);
bool screen_to_sphere(int px, int py, dvec3& out);
bool screen_to_latlon(int px, int py, double& longitude, double& latitude);
bool latlon_in_view(double longitude, double latitude);
bool globe_latlon_to_screen(double longitude, double latitude, double radius, int& px, int& py,
                            double& depth);

// d days, h hours, m minutes and s seconds, in days.
double day_span(double d, double h, double m, double s);
