// The one place where the shell wires the program together at start-up: what it installs into the platform
// layer (the key reader, the cursor and the notice for a page no browser could show) and the services each
// layer calls upwards, every struct given whole and once.
#pragma once

#include <string>
#include <vector>

// The key reader, the cursor and the notice for a page no browser could show.
void wire_shell();

// Gives every layer its services: the store's (answered by the engine, the layers and the shell's dialogs),
// the engine's notices, the data layers' windows and the place windows' calls into the layers.
void give_services();

// Everything the application wires at start-up, in order: the engine's own answers, the pyramid's row
// builders, the data layers' entry points, the shell's platform seams, then every layer's services.
void wire_application();

// What the wiring left undone, named "boundary: service unset" or "boundary: given N times" (a struct
// given twice means one wiring replaced another's services), and any row builder the pyramid lacks; empty
// after the application's wiring has run once.
std::vector<std::string> application_wiring_faults();

// Forgets how often each struct was given (a test of the start-up, before it wires).
void forget_service_gives();
