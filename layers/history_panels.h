// The legend panels of the cloud and sea-surface-temperature animations: in the lower-left corner of the
// view, each shows its legend artwork with a heading and the date of the frame on show (the sea-temperature
// panel also its unit). The globe makes, updates and deletes them; closing one is remembered in a setting.
#pragma once

#include <string>

#include "engine/cloud_animation.h"
#include "foundation/geometry.h"
#include "imaging/image_receiver.h"
#include "imaging/offscreen_image.h"
#include "imaging/panel.h"
#include "platform/media/media_handle.h"

// The short date and the time without seconds of a Julian day, as the user's locale (LC_TIME) writes them.
std::string format_system_date(double day);
std::string format_system_time(double day);
// The cloud panel's frame line: the local date and time of a frame's UTC time.
std::string cloud_frame_text(double frame_time);

// The Julian day (0:00) of a sea-temperature frame named by a year and a day of the year ("2007123" within
// its name); false when the name holds no such date or the day does not exist in that year.
bool sst_frame_day(const std::string& frame_name, double& day);

// What the two panels share: the placement, the title bar, the legend request and its redraws.
class history_legend_panel : public room_panel, public frame_legend, public image_receiver {
  public:
    ~history_legend_panel() override;

    // The close button: remembered as closed, then gone.
    void destroy() override;

    std::shared_ptr<callback> make_callback(const std::string& url, const std::string& cache_id) override;
    void receive_data(const std::string& url, const std::string& cache_id) override;

    // The legend file is in the file cache: decoded, written on and shown.
    void on_legend_loaded(const std::string& name);

    point position() const { return position_; }
    const offscreen_image* legend_image() const { return legend_image_.get(); }
    sprite* legend_sprite() const { return legend_sprite_; }
    const std::string& legend_name() const { return legend_name_; }

  protected:
    struct layout {
        point box;
        point offset;
        int layer;
        int text_width;
        const char* heading_key;
        const char* setting;
    };
    explicit history_legend_panel(const layout& l);
    // Asks for the legend artwork (the name serves as its own fallback).
    void request_legend(const std::string& name);
    // The legend decoded afresh from its bytes, so earlier texts go; false without a legend.
    bool redecode();
    void draw_text(const std::string& text, int top);
    // The sea-temperature panel adds its unit line.
    virtual void draw_loaded_texts();
    // The drawn legend becomes the sprite's picture.
    void show_legend();

  private:
    layout layout_;
    point position_;
    std::unique_ptr<offscreen_image> legend_image_;
    media_handle legend_data_;
    sprite* legend_sprite_ = nullptr;
    std::string legend_name_;
};

class sst_panel : public history_legend_panel {
  public:
    sst_panel();
    void update(const std::string& frame_name);
    void show_name(const std::string& name) override { update(name); }
    void units_changed() override { update(frame_name_); }
    bool legend_metric() const { return legend_metric_; }

  private:
    void draw_loaded_texts() override;
    void draw_unit_text();
    bool legend_metric_ = false;
    std::string frame_name_;  // the frame on show, empty before the first
};

class cloud_panel : public history_legend_panel {
  public:
    cloud_panel();
    void update(double frame_time);
    void show_time(double frame_time) override { update(frame_time); }
};

// The registry entries of the globe's two animated layers, whose legends are these panels.
namespace history {
data_layer& clouds();
data_layer& sst();
}  // namespace history
