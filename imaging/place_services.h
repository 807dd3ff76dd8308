// What the in-view controls and the view ask of the places the weather layer knows: a city's label, the
// nearest observation point, and the city the user picks. The layers' wiring hands them in whole; until then
// no place has a label and a pick goes nowhere.
#pragma once

#include <functional>
#include <string>

#include "imaging/place_match.h"

struct place_services {
    // The label text of a city (name and, by the settings, local time and temperature of the observation
    // point with the code, or of the nearest one when the code is empty) and its latitude and longitude in
    // degrees; false when the city is unknown.
    std::function<bool(const std::string& city, const std::string& observation, std::string& text,
                       double& latitude, double& longitude)>
        city_label =
            [](const std::string&, const std::string&, std::string&, double&, double&) { return false; };
    // The code of the nearest observation point within the distance in metres, or the empty text.
    std::function<std::string(double longitude, double latitude, double max_metres)> nearest_observation =
        [](double, double, double) { return std::string(); };
    // The city becomes the weather layer's current city.
    std::function<void(const place_match& city)> select_city = [](const place_match&) {};
    // Escape: the pop-up drawn in front (the webcam list panel, the city weather window a selection opened,
    // or the buoy pop-up) closes as its close button closes it; false when none was open.
    std::function<bool()> close_city_window = [] { return false; };
};

// The services in use.
place_services& places();
// Replaces them whole and notes that they were handed in.
void hand_in_place_services(place_services services);
// Whether the wiring handed them in (or a test put its own in place).
bool place_services_handed_in();
