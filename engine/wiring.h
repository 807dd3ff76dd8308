// The one place where the engine answers the calls that the layers below it make upwards. The application's
// start-up calls it once, next to the lists of the texture pyramid, the data layers and the shell.
#pragma once

#include "store/services.h"

// Installs every hook the engine serves; the application calls it once.
void wire_engine();

// The engine's answers to the store's calls: the status texts, the connection, the start mode, the live
// camera and the tool bar's layer switches. The application's wiring adds them to the store's services.
void add_engine_store_services(store_services& services);
