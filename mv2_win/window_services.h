// The services the shell's place windows call in the layers below them: the weather layer's city icons and
// the flight to a favourite view. One struct, given whole by the application's wiring at start-up; until
// then a city's icon changes nothing and a flight goes through the engine core when there is one.
#pragma once

#include <functional>
#include <string>

#include "foundation/service_holder.h"

struct window_services {
    // The weather layer's icon of a city follows its range (below 1: no icon).
    std::function<void(const std::string& code, double latitude, double longitude, int range)>
        update_weather_city_icon;
    // Flies the globe to the view (latitude and longitude in degrees); nothing without a core.
    std::function<void(double latitude, double longitude, double altitude, double speed)> favorite_fly;

    template <class F>
    void each(F&& f) const {
        f("update_weather_city_icon", update_weather_city_icon);
        f("favorite_fly", favorite_fly);
    }
};

// The flight through the engine core.
void fly_through_core(double latitude, double longitude, double altitude, double speed);

// The standalone services: no city icon changes, the flight through the engine core.
window_services standalone_window_services();

service_holder<window_services>& window_services_holder();

// The services in use.
inline const window_services& window_calls() {
    return window_services_holder().get();
}
