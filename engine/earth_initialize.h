// Bringing the engine up for a view: the camera and the display switches from the settings, the earth state
// with its globe, the point indexes, and every data layer that is switched on, in a fixed order.
#pragma once

namespace earth {
// Also run again at the end of a database reset: then every layer is loaded or unloaded, and the overlays,
// the grid's labels, the stars, the map icons' labels and every button and check box shown, as the settings
// loaded anew say.
void initialize();
}  // namespace earth
