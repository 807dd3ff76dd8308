// The ocean-buoy layer: one map icon per buoy observation, ranked by how complete the observation is, and
// a refresh of the buoy feed every half hour that rebuilds the layer.
#pragma once

class data_layer;

#include <string>
#include <vector>

#include "foundation/sprite_listener.h"

// One row of the icon query; each icon's listener keeps its own copy.
struct buoy_record {
    std::string id;
    std::string title;
    std::string image;
    double longitude = 0;
    double latitude = 0;
};

// Highlights the icon while hovered, opens the pop-up on a press, and names the buoy as its hover text.
class buoy_icon_listener : public sprite_listener {
  public:
    explicit buoy_icon_listener(buoy_record record) : record_(std::move(record)) {}
    void on_hover(bool entered) override;
    void on_mouse_down(point where) override;
    std::string tooltip() override;
    const buoy_record& record() const { return record_; }

  private:
    buoy_record record_;
};

namespace buoy {
// The layer's entry in the data-layer registry.
data_layer& layer();

// Display ranges by the number of measurements present.
constexpr int complete_rank = 500;
constexpr int partial_rank = 100;
constexpr int sparse_rank = 40;

void load_buoys(double first_delay);
void unload_buoys();
void request_update();
// 500 with all eight measurements present, 100 with four to seven, 40 otherwise (also without a row or on
// a database error).
int completeness_rank(const std::string& id);
// The rank of a number of present measurements.
int rank_of_present(int present);

const std::vector<std::string>& icon_names();
// Stops the refresh timer for good (tests, shutdown).
void stop_timer();

}  // namespace buoy
