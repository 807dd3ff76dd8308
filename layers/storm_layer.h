// The tropical-storm layer: a spinning icon for each active storm at its latest observed position, labelled
// with its type, category, name and wind, that follows the cloud animation's time along the storm's track;
// the tracks themselves are burnt into the globe's tiles. A legend of the track colours shows for a while
// when the user switches the layer on.
#pragma once

class data_layer;

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/sprite_listener.h"
#include "foundation/timer.h"
#include "imaging/icon_sprite.h"
#include "imaging/panel.h"

struct storm_point {
    int prediction = 0;  // non-zero for a predicted position
    double longitude = 0;
    double latitude = 0;
    double time = 0;  // Julian day
};

struct storm_track {
    static constexpr int max_points = 200;

    int id = 0;
    std::string name;
    std::string info_url;
    double latest_longitude = 0;
    double latest_latitude = 0;
    std::int16_t category = 0;
    std::int16_t wind = 0;
    bool has_prediction = false;
    int count = 0;
    std::array<storm_point, max_points> points{};

    // One row of the storm's statistics, in time order: an observed row sets the category and the wind, a
    // predicted one marks the track; then the point is added.
    void add_row(const storm_point& p, int row_category, int row_wind);
    // An observed point becomes the latest position; the point is kept while the buffer has room, so a
    // longer track keeps its first points.
    void add_point(const storm_point& p);
    // The first kept point at or after the time; null when there is none.
    const storm_point* first_point_from(double time) const;
};

// The label: type name, category part, name, then the wind line in the user's units.
std::string storm_label_text(const storm_track& track);
// The wind speed the label shows, in mph or (metric) km/h.
int storm_label_wind(int wind, bool metric_units);

class storm_icon : public icon_sprite {
  public:
    storm_icon(sprite_world* world, storm_track track, std::string icon_name);
    // Spins the icon and moves it along its track with the cloud animation's time.
    void animate() override;

    const storm_track& track() const { return track_; }
    int entry_rank() const { return entry_rank_; }
    float rotation_degrees() const { return rotation_degrees_; }

  private:
    void set_entry_rank(int rank);

    storm_track track_;
    std::string icon_name_;
    std::int64_t last_spin_ = 0;
    std::int64_t last_move_ = 0;
    int entry_rank_ = 1000;
    float rotation_degrees_ = 0;
};

class storm_icon_listener : public sprite_listener {
  public:
    void on_hover(bool entered) override;
    void on_mouse_down(point where) override;
    // A new picture: the icon keeps spinning.
    void on_image_changed() override;
};

class storm_label_listener : public sprite_listener {
  public:
    explicit storm_label_listener(std::string url) : url_(std::move(url)) {}
    void on_mouse_down(point where) override;

  private:
    std::string url_;
};

// The legend of the track colours, beside the bottom-right corner of the view.
class storms_panel : public room_panel {
  public:
    // A duration of 0 keeps the panel until it is closed.
    explicit storms_panel(double duration);
    ~storms_panel() override;
    point position() const { return position_; }
    sprite* legend() const { return legend_; }

    static std::unique_ptr<offscreen_image> draw_legend(point size);

  private:
    void on_close_timer();

    point position_;
    sprite* legend_ = nullptr;
    timer close_timer_;
};

class storm_layer {
  public:
    explicit storm_layer(double first_delay);
    ~storm_layer();
    storm_layer(const storm_layer&) = delete;
    storm_layer& operator=(const storm_layer&) = delete;

    void request_update();
    void build_icons();
    void remove_icons();
    void add_track_icon(const storm_track& track);

    const std::vector<std::string>& icon_names() const { return icon_names_; }
    storms_panel* panel() const { return panel_; }
    void set_panel(storms_panel* p) { panel_ = p; }

  private:
    std::vector<std::string> icon_names_;
    storms_panel* panel_ = nullptr;
    timer timer_;
};

namespace storm {
// The layer between load and unload; null otherwise.
storm_layer* instance();
// The layer's entry in the data-layer registry.
data_layer& layer();
void load_storms(double first_delay, bool show_panel);
void unload_storms();
// After a change of units: the icons and their labels are made again.
void rebuild_icons();
void close_panel();
void forget_panel();
// The follow-up of a good import.
void reload();
// The time of the cloud frame on show; 0 while none is.
double cloud_frame_time();
// Replaces where that time comes from (tests); an empty function restores the globe's animation.
void set_cloud_frame_source(std::function<double()> source);
}  // namespace storm
