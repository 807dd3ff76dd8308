// The volcano layer: every volcano of the table as a map icon, active (last activity within five years) or
// dormant, visible from farther out the more recent its activity.
#pragma once

class data_layer;

#include <string>
#include <vector>

#include "foundation/sprite_listener.h"

struct volcano_row {
    double last_activity = 0;
    double longitude = 0;
    double latitude = 0;
    std::string name, location, country, link;
};

// Oldest activity, now, the threshold of five years back, and 1 / (now - oldest).
struct activity_scale {
    double oldest = 0;
    double now = 0;
    double threshold = 0;
    double inverse_span = 0;
};
activity_scale make_activity_scale(double oldest, double now);
// The icon's display range, 20 to 950.
int volcano_display_range(double last_activity, const activity_scale& scale);
bool volcano_is_active(double last_activity, const activity_scale& scale);

class volcano_item : public sprite_listener {
  public:
    explicit volcano_item(volcano_row row) : row_(std::move(row)) {}
    void on_hover(bool entered) override;
    void on_mouse_down(point where) override;
    std::string tooltip() override;

  private:
    std::string tooltip_text() const;
    volcano_row row_;
};

namespace volcano {
// The layer's entry in the data-layer registry.
data_layer& layer();
void load_volcanoes(double first_delay);
void unload_volcanoes();
void request_update();
void make_icon(const volcano_row& row, const activity_scale& scale);
const std::vector<std::string>& icon_names();
bool timer_armed();
}  // namespace volcano

namespace volcano {
// The end of the run (or of a test's loop): the refresh timer stops.
void stop_timer();
}  // namespace volcano
