// The one place where the data layers join the program: every layer's entry goes into the data-layer
// registry, the weather layer hands in what the view asks of places, and the store's package follow-ups
// reach the weather layer. The application's start-up calls it once.
#pragma once

// Registers every data layer and installs the layers' hooks; calling it again changes nothing.
void install_layer_hooks();
