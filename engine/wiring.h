// The one place where the engine answers the calls that the layers below it make upwards. The application's
// start-up calls it once, next to the lists of the texture pyramid, the data layers and the shell.
#pragma once

// Installs every store hook the engine serves; calling it again changes nothing.
void wire_engine();
