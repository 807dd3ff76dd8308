/*
 * Builds the standalone window services and the holder that starts with them: city icons change
 * nothing, and flights go through the engine core.
 */
#include "mv2_win/window_services.h"

#include "engine/earthcore.h"

void fly_through_core(double latitude, double longitude, double altitude, double speed) {
    // Without a core instance the flight does nothing.
    if (earthcore* core = earthcore::instance()) core->fly_to(latitude, longitude, altitude, speed);
}

window_services standalone_window_services() {
    window_services s;
    s.update_weather_city_icon = [](const std::string&, double, double, int) {};
    s.favorite_fly = fly_through_core;
    return s;
}

service_holder<window_services>& window_services_holder() {
    static service_holder<window_services> holder(standalone_window_services());
    return holder;
}
