// The fire and iceberg layers: both are burnt into the globe's tiles by their overlays and request their
// package once at every load; the icebergs also get an icon at each iceberg's latest report.
#pragma once

class data_layer;

#include <string>
#include <vector>

#include "foundation/sprite_listener.h"

struct iceberg_row {
    double longitude = 0;
    double latitude = 0;
    std::string id, size, image_link;
    double jtime = 0;
};

// "2007-03-05".
std::string iceberg_date_text(double julian_day);
int iceberg_display_range(const iceberg_row& row);

class iceberg_item : public sprite_listener {
  public:
    explicit iceberg_item(iceberg_row row) : row_(std::move(row)) {}
    void on_hover(bool entered) override;
    void on_mouse_down(point where) override;
    std::string tooltip() override;

  private:
    iceberg_row row_;
};

namespace fire {
// The layer's entry in the data-layer registry.
data_layer& layer();
constexpr int overlay_bit = 4;
void load_fires();
void unload_fires();
void request_update();
}  // namespace fire

namespace iceberg {
// The layer's entry in the data-layer registry.
data_layer& layer();
constexpr int overlay_bit = 0x20000;
void load_icebergs();
void unload_icebergs();
void request_update();
void make_icon(const iceberg_row& row);
const std::vector<std::string>& icon_names();
}  // namespace iceberg
