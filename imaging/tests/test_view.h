// A view for controls under test: each service calls the function a test gives it; until then it does what
// no view does (zoom position 1, nothing projects, no switch does anything).
#pragma once

#include <functional>

#include "imaging/view_services.h"

// Each override forwards to the public function member of the same name with an on_ prefix, so a
// test assigns only the members its case needs and may reassign them between calls.
class test_view : public view_services {
  public:
    using projection = std::function<bool(double, double, double, int&, int&, double&)>;

    std::function<int()> on_zoom_position;
    projection on_vector_to_screen;
    projection on_latlon_to_screen;
    std::function<void(double)> on_set_camera_altitude;
    std::function<void(double)> on_set_auto_rotation_speed;
    std::function<void()> on_update_zoom_position;
    std::function<void(bool)> on_request_redraw;
    std::function<void(view_tool)> on_set_tool_mode;
    std::function<void(bool)> on_set_day_night_shading;
    std::function<void(bool)> on_set_stars_visible;
    std::function<void(int, bool)> on_set_overlay_flag;
    std::function<void()> on_build_grid_labels;
    std::function<void()> on_clear_grid_labels;

    // With no function set, the zoom position is 1.
    int zoom_position() const override { return on_zoom_position ? on_zoom_position() : 1; }
    bool vector_to_screen(double angle, double axis_distance, double height, int& px, int& py,
                          double& depth) const override {
        // With no function set this short-circuits to false, and px, py and depth are left as the
        // caller passed them.
        return on_vector_to_screen && on_vector_to_screen(angle, axis_distance, height, px, py, depth);
    }
    bool latlon_to_screen(double longitude, double latitude, double radius, int& px, int& py,
                          double& depth) const override {
        return on_latlon_to_screen && on_latlon_to_screen(longitude, latitude, radius, px, py, depth);
    }
    void set_camera_altitude(double altitude) override { call(on_set_camera_altitude, altitude); }
    void set_auto_rotation_speed(double speed) override { call(on_set_auto_rotation_speed, speed); }
    void update_zoom_position() override { call(on_update_zoom_position); }
    void request_redraw(bool full) override { call(on_request_redraw, full); }
    void set_tool_mode(view_tool tool) override { call(on_set_tool_mode, tool); }
    void set_day_night_shading(bool on) override { call(on_set_day_night_shading, on); }
    void set_stars_visible(bool on) override { call(on_set_stars_visible, on); }
    void set_overlay_flag(int bit, bool on) override { call(on_set_overlay_flag, bit, on); }
    void build_grid_labels() override { call(on_build_grid_labels); }
    void clear_grid_labels() override { call(on_clear_grid_labels); }

  private:
    // Runs f only when it holds a target, so an unset notification does nothing; the arguments are
    // taken by value and passed on.
    template <class F, class... A>
    static void call(const F& f, A... args) {
        if (f) f(args...);
    }
};
