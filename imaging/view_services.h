// What the in-view controls (tool bar, settings panel, map icons, place markers) drive in the view they float
// over: its camera, its projections, its redraws and its display switches. The view hands one to the sprite
// world it makes; the controls made in that world reach it through their world (the settings panel through
// the tool bar that opens it).
#pragma once

// The mouse tool a press on the globe uses.
enum class view_tool { rotate, zoom_in, zoom_out };

class view_services {
  public:
    virtual ~view_services() = default;

    // The camera's zoom position, 1 (nearest) to 1000 (farthest).
    virtual int zoom_position() const = 0;
    // Projects a position (longitude in radians, distance from the polar axis, height along it) onto the
    // view; false when it lies behind the globe. The depth grows toward the viewer.
    virtual bool vector_to_screen(double angle, double axis_distance, double height, int& px, int& py,
                                  double& depth) const = 0;
    // Projects longitude and latitude (degrees) at a radius in globe radii; false behind the globe.
    virtual bool latlon_to_screen(double longitude, double latitude, double radius, int& px, int& py,
                                  double& depth) const = 0;

    // Camera and renderer switches of the tool bar and the settings panel.
    virtual void set_camera_altitude(double altitude) = 0;
    virtual void set_auto_rotation_speed(double speed) = 0;
    virtual void update_zoom_position() = 0;
    // A full redraw samples the globe again.
    virtual void request_redraw(bool full) = 0;
    virtual void set_tool_mode(view_tool tool) = 0;
    virtual void set_day_night_shading(bool on) = 0;
    virtual void set_stars_visible(bool on) = 0;
    virtual void set_overlay_flag(int bit, bool on) = 0;
    virtual void build_grid_labels() = 0;
    virtual void clear_grid_labels() = 0;
};

// No view at all: the zoom position is the nearest, nothing projects (so icons and markers stay hidden), and
// every switch does nothing.
class no_view_services : public view_services {
  public:
    int zoom_position() const override { return 1; }
    bool vector_to_screen(double, double, double, int&, int&, double&) const override { return false; }
    bool latlon_to_screen(double, double, double, int&, int&, double&) const override { return false; }
    void set_camera_altitude(double) override {}
    void set_auto_rotation_speed(double) override {}
    void update_zoom_position() override {}
    void request_redraw(bool) override {}
    void set_tool_mode(view_tool) override {}
    void set_day_night_shading(bool) override {}
    void set_stars_visible(bool) override {}
    void set_overlay_flag(int, bool) override {}
    void build_grid_labels() override {}
    void clear_grid_labels() override {}
};

// The one no_view_services that sprite worlds made without a view share.
view_services& no_view();
