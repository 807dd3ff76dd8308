// What the in-view controls drive, answered by the engine for one view: the camera values, the globe's
// projections, the redraw flags, the view's mouse tool and the earth state's display switches. The view makes
// one and hands it to its sprite world, where every control made in that world finds it.
#pragma once

#include "imaging/view_services.h"

class view_interface;

class globe_view_services : public view_services {
  public:
    explicit globe_view_services(view_interface& view) : view_(view) {}

    // Nothing projects while there is no globe.
    int zoom_position() const override;
    bool vector_to_screen(double angle, double axis_distance, double height, int& px, int& py,
                          double& depth) const override;
    bool latlon_to_screen(double longitude, double latitude, double radius, int& px, int& py,
                          double& depth) const override;

    // Kept inside the altitude range like every other camera entry.
    void set_camera_altitude(double altitude) override;
    void set_auto_rotation_speed(double speed) override;
    void update_zoom_position() override;
    void request_redraw(bool full) override;
    void set_tool_mode(view_tool tool) override;
    void set_day_night_shading(bool on) override;
    void set_stars_visible(bool on) override;
    void set_overlay_flag(int bit, bool on) override;
    void build_grid_labels() override;
    void clear_grid_labels() override;

  private:
    view_interface& view_;
};
