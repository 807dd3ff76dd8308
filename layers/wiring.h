// The one place where the data layers join the program: every layer's entry goes into the data-layer
// registry, the weather layer hands in what the view asks of places, and the store's package follow-ups
// reach the weather layer. The application's start-up calls it once.
#pragma once

#include "imaging/place_services.h"
#include "store/services.h"

// Registers every data layer and installs the layers' hooks; calling it again changes nothing.
void install_layer_hooks();

// What the view asks of places: the weather layer's answers, with Escape closing the pop-up drawn in front,
// the city weather window or the buoy pop-up.
place_services view_place_services();

// The layers' answers to the store's package follow-ups and settings import: the city index, the observation
// and forecast points and the weather layer's city icons. The application's wiring adds them to the store's
// services.
void add_layer_store_services(store_services& services);
