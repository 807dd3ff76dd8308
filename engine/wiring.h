// The one place where the engine answers the calls that the layers below it make upwards. The application's
// start-up calls it once, next to the lists of the texture pyramid, the data layers and the shell.
#pragma once

// Installs every hook the engine serves; the application calls it once (a second call counts as installing
// every hook twice).
void wire_engine();
