// The one place where the data layers answer the engine's and the in-view controls' calls: their load and
// unload entry points and the webcam layer's questions. The application's start-up calls it once.
#pragma once

#include "store/services.h"

// Installs every layer hook; calling it again changes nothing.
void install_layer_hooks();

// The layers' answers to the store's package follow-ups and settings import: the city index, the observation
// and forecast points and the weather layer's city icons. The application's wiring adds them to the store's
// services.
void add_layer_store_services(store_services& services);
