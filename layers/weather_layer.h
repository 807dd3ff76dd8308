// The weather layer: an icon of the current weather on every city with a display range, chosen from the
// nearest observation point by day or night; the place indexes of the observation and forecast points;
// the labels of city icons; and the entry to the city weather and forecast window. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geo_index.h"
#include "imaging/place_match.h"
#include "layers/weather_points.h"
#include "layers/weather_values.h"

class data_layer;
class image_sprite;
struct place_services;
class city_weather_window;

// One row of the city icon query.
struct weather_city {
    std::string ccode;
    float latitude = 0;
    float longitude = 0;
    int disp_range = 0;
};

// The one instance lives from load to unload. Deleting it deletes the window's close button, which owns
// the window.
class weather_layer {
  public:
    weather_layer() = default;
    ~weather_layer();
    weather_layer(const weather_layer&) = delete;
    weather_layer& operator=(const weather_layer&) = delete;

    // Makes the close button and the window when they are missing, inside the view.
    void ensure_window();
    // Deletes the close button and with it the window.
    void close_window();
    // The rows stored for the forecast point, in the user's units, handed to an open window.
    void load_forecasts(const std::string& code);
    // The reply of a forecast download: only the last one asked for reaches the window, which then shows
    // the rows stored for the point (those kept from before when the reply held no forecast).
    void forecast_arrived(const std::string& code, std::uint64_t request);

    const place_match& current_city() const { return current_city_; }
    void set_current_city(const place_match& city) { current_city_ = city; }
    city_weather_window* window() const { return window_; }
    image_sprite* close_button() const { return close_button_; }
    // The number of the latest forecast download asked for; 0 before any.
    std::uint64_t forecast_request() const { return forecast_request_; }
    std::uint64_t next_forecast_request();

  private:
    place_match current_city_;
    image_sprite* close_button_ = nullptr;
    city_weather_window* window_ = nullptr;
    std::uint64_t forecast_request_ = 0;
};

// Distance within which a city takes the weather of an observation or forecast point.
inline constexpr double weather_point_reach = 3000000.0;

// The observation of the code in the user's units; an empty code when there is no row.
observation read_observation(const std::string& code);
// Latitude and longitude of the city; both 0 without a row.
void city_location(const std::string& code, double& latitude, double& longitude);
// The zone's UTC offset in hours (0 for an unknown zone).
double zone_offset_hours(int zone_id);
// The label of a city: name, then by the settings its local time and temperature (of the observation code,
// or of the nearest observation point when it is empty). False when the city is unknown.
bool city_label(const std::string& city_code, const std::string& observation_code, std::string& text,
                double& latitude, double& longitude);
// The image address of a weather icon number from the link "weather_icon_fmt".
std::string weather_icon_url(int number);
// The code of the observation point nearest to the place (degrees) and nearer than the maximum; empty
// when none is. During a rebuild of the city icons it is answered from the rebuild's sorted points.
std::string nearest_observation_code(double latitude, double longitude, double max_metres);
// A geo-index entry of the city at a latitude and longitude in degrees.
place_match city_entry(const std::string& code, double latitude, double longitude);

namespace weather {
// Null while the layer is unloaded.
weather_layer* instance();
// Codes of the cities that have a weather entry in the map-icon registry, in the order they were made.
const std::vector<std::string>& icon_codes();
// The place indexes of the observation and forecast points; one cell each, so a nearest-place query looks
// at every point.
geo_index& observation_points();
geo_index& forecast_points();
// The layer's entry in the data-layer registry.
data_layer& layer();
// What the view and its controls ask of the places this layer knows.
place_services places_known();
void load_weather();
void unload_weather();
void create_city_icons();
void add_city_icon(const weather_city& city);
void remove_city_icons();
void load_observation_points();
void load_forecast_points();
void select_city(const place_match& city);
void rebuild_city_window();
void update_city_observation();
}  // namespace weather
