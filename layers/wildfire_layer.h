// The wildfire layer: current wildfire incidents as markers whose display range grows with the fire's size;
// recent incidents show whatever their containment, older ones only while uncontained and young.
#pragma once

class data_layer;

#include <string>
#include <vector>

#include "foundation/sprite_listener.h"
#include "foundation/timer.h"

struct wildfire_row {
    double longitude = 0;
    double latitude = 0;
    std::string title, link;
    double updated = 0;
    double origin = 0;
    int perc = 0;
    int size = 0;
    int personnel = 0;
};

// Whether the incident gets a marker at the time (Julian day).
bool wildfire_shown(const wildfire_row& row, double now);
int wildfire_display_range(int size);

class wildfire_item : public sprite_listener {
  public:
    explicit wildfire_item(wildfire_row row) : row_(std::move(row)) {}
    void on_hover(bool entered) override;
    void on_mouse_down(point where) override;
    void on_image_changed() override;
    std::string tooltip() override;

  private:
    wildfire_row row_;
};

class wildfire_layer {
  public:
    explicit wildfire_layer(double first_delay);
    ~wildfire_layer();
    wildfire_layer(const wildfire_layer&) = delete;
    wildfire_layer& operator=(const wildfire_layer&) = delete;

    void request_update();
    void build_markers();
    void remove_markers();
    const std::vector<std::string>& marker_names() const { return names_; }

  private:
    std::vector<std::string> names_;
    timer timer_;
};

namespace wildfire {
// The layer between load and unload; null otherwise.
wildfire_layer* instance();
// The layer's entry in the data-layer registry.
data_layer& layer();
void load_wildfires(double first_delay);
void unload_wildfires();
void reload();
}  // namespace wildfire
