// Bringing the engine up for a view: the camera and the display switches from the settings, the earth state
// with its globe, the point indexes, and every data layer that is switched on, in a fixed order.
#pragma once

namespace earth {
// Also run again at the end of a database reset.
void initialize();
}  // namespace earth
