// The earthquake layer: the quakes of two server feeds as map icons whose picture tells the magnitude and how
// recent the quake is within its feed, with a short-lived legend of the age classes.
#pragma once

class data_layer;

#include <memory>
#include <string>
#include <vector>

#include "foundation/sprite_listener.h"
#include "foundation/timer.h"
#include "imaging/image_receiver.h"
#include "imaging/panel.h"

class offscreen_image;

struct quake_row {
    std::string title;
    double time = 0;
    double latitude = 0;
    double longitude = 0;
    double magnitude = 0;
    std::string depth;
    std::string link;
};

// The picture's frame: 4 x magnitude class + age class (quartile of the position within the feed).
int quake_icon_frame(float magnitude, float age_fraction);
// The widest zoom position at which the icon is drawn, by magnitude.
int quake_display_range(double magnitude);

class quake_entry : public sprite_listener {
  public:
    quake_entry(quake_row row, int frame) : row_(std::move(row)), frame_(frame) {}
    void on_hover(bool entered) override;
    void on_mouse_down(point where) override;
    void on_image_changed() override;
    std::string tooltip() override;
    int frame() const { return frame_; }

  private:
    quake_row row_;
    int frame_;
};

// The legend of the age classes: a picture from the server with the heading and the classes written on it.
class quake_legend_panel : public room_panel, public image_receiver {
  public:
    // Closes itself after the duration (seconds); anchored to the bottom-left corner of the view.
    explicit quake_legend_panel(double duration);
    ~quake_legend_panel() override;
    point position() const { return position_; }
    // The picture with its texts; null until it has arrived.
    sprite* legend() const { return legend_; }
    // Writes the heading, centred, and the four age classes into the legend's picture.
    static void draw_texts(offscreen_image& image);

    std::shared_ptr<callback> make_callback(const std::string& url, const std::string& cache_id) override;
    void receive_data(const std::string& url, const std::string& cache_id) override;
    // The picture is in the file cache: decoded by its name's extension, written on and shown.
    void receive_image(const std::string& name);

  private:
    void on_close_timer();
    point position_;
    sprite* legend_ = nullptr;
    timer close_timer_;
};

class quake_manager {
  public:
    // Sets the global instance, starts both feeds' timers and builds both feeds' icons.
    explicit quake_manager(double first_delay);
    ~quake_manager();
    quake_manager(const quake_manager&) = delete;
    quake_manager& operator=(const quake_manager&) = delete;

    void request_update_m25();
    void request_update_m1();
    void request_update(const std::string& feed);
    void build_feed_icons(const std::string& feed);
    void remove_feed_icons(const std::string& feed);
    void close_legend();
    void forget_legend();
    void set_legend(quake_legend_panel* legend) { legend_ = legend; }
    quake_legend_panel* legend() const { return legend_; }
    const std::vector<std::string>& feed_icons(const std::string& feed) const;

  private:
    std::vector<std::string>& icons_of(const std::string& feed);

    std::vector<std::string> icons_m25_;
    std::vector<std::string> icons_m1_;
    quake_legend_panel* legend_ = nullptr;
    timer timer_m25_;
    timer timer_m1_;
};

namespace quake {
// The layer's entry in the data-layer registry.
data_layer& layer();
inline constexpr const char* feed_m25 = "usgs_m25";
inline constexpr const char* feed_m1 = "usgs_m1";
// The layer's manager between load and unload; null otherwise.
quake_manager* manager();
void load_quakes(double first_delay, bool show_legend);
void unload_quakes();
// The follow-up of a feed's import: rebuilds that feed while the layer is wanted.
void reload_feed(const std::string& feed);
}  // namespace quake
