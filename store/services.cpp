/*
 * Builds the fallback store_services, where each call does nothing or declines, and keeps the
 * single holder that the store reads its services from.
 */
#include "store/services.h"

#include "store/splash_status.h"

store_services standalone_store_services() {
    store_services s;
    s.post_status_message = [](const std::string&, double) {};
    s.globe_on_connected = [] {};
    s.engine_start_mode = [] { return 0; };
    s.presentation_mode = [] { return false; };
    s.question_dialog = [](const std::string&, const std::string&, const std::string&, bool&) {
        return false;
    };
    s.proxy_credentials_dialog = [](std::string&, std::string&) { return false; };
    s.cities_reload = [] {};
    s.forecast_points_reload = [] {};
    s.refresh_layer_buttons = [] {};
    s.camera_snapshot = [] { return std::optional<camera_values>(); };
    s.refresh_weather_city_icons = [] {};
    s.user_rows_replaced = [] {};
    s.make_splash_window = [] { return std::unique_ptr<splash_window>(); };
    return s;
}

// A function-local static is built on the first call, after which every caller shares the same
// holder; C++ makes that first construction safe across threads.
service_holder<store_services>& store_services_holder() {
    static service_holder<store_services> holder(standalone_store_services());
    return holder;
}
