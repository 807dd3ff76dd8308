#include "layers/wiring.h"

#include "engine/earth_state.h"
#include "imaging/data_layer.h"
#include "imaging/place_services.h"
#include "layers/buoy_layer.h"
#include "layers/buoy_popup.h"
#include "layers/fire_iceberg_layers.h"
#include "layers/history_panels.h"
#include "layers/popup_front.h"
#include "layers/quake_layer.h"
#include "layers/storm_layer.h"
#include "layers/volcano_layer.h"
#include "layers/weather_layer.h"
#include "layers/webcam_layer.h"
#include "layers/wildfire_layer.h"
#include "store/services.h"

void install_layer_hooks() {
    // The data layers, in the order the start-up loads them. A new layer adds its line here.
    for (data_layer* layer : {&storm::layer(), &quake::layer(), &weather::layer(), &history::clouds(),
                              &history::sst(), &volcano::layer(), &webcams::layer(), &iceberg::layer(),
                              &fire::layer(), &wildfire::layer(), &buoy::layer()})
        data_layers().add(*layer);
    hand_in_place_services(view_place_services());
}

place_services view_place_services() {
    place_services services = weather::places_known();
    services.close_city_window = [close_weather = services.close_city_window] {
        // The webcam list is drawn in front of both pop-ups, whichever of them came last. A list its close
        // button is taking away is gone already.
        if (webcam_list_panel* list = webcams::list_panel(); list && !list->closing()) {
            list->destroy();
            return true;
        }
        const bool buoy_open = buoy::popup_instance() != nullptr;
        if (buoy_open && front_popup() == popup_kind::buoy) {
            buoy::close_popup();
            return true;
        }
        if (close_weather()) return true;
        if (buoy_open) buoy::close_popup();
        return buoy_open;
    };
    return services;
}

void add_layer_store_services(store_services& services) {
    // Package follow-ups: the observation points are the cities that carry observations, so they follow
    // the city list; the forecast points follow their own package; a settings import re-makes the icons.
    services.cities_reload = [] {
        if (earth_state::existing()) load_city_index();
        weather::load_observation_points();
    };
    services.forecast_points_reload = weather::load_forecast_points;
    services.refresh_weather_city_icons = [] {
        // Only a loaded layer shows city icons: the import of a database reset runs with the layer unloaded.
        if (!weather::layer().exists()) return;
        weather::remove_city_icons();
        weather::create_city_icons();
    };
}
