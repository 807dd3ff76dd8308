// The one place where the data layers answer the engine's and the in-view controls' calls: their load and
// unload entry points and the webcam layer's questions. The application's start-up calls it once.
#pragma once

// Installs every layer hook; calling it again changes nothing.
void install_layer_hooks();
