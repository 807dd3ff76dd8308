// The engine's side of the globe window: turns presses, drags, the wheel and keys into camera moves with
// inertia, zoom steps and fly-to, decides when and how well the globe is rendered, and owns the sprite world
// with everything drawn over the globe. A window derives from it and supplies its port, the cursor and the
// foreground test.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/globe_view_services.h"
#include "engine/view_controls.h"
#include "foundation/geometry.h"
#include "foundation/timer.h"
#include "imaging/sprite.h"
#include "platform/os/hooks.h"

class offscreen_image;
class waypoint_path;

namespace media {
class graphics_port;
}

// Virtual-key codes of the modifier and arrow keys the view reads (letters are their upper-case codes).
constexpr int virtual_key_shift = 0x10;
constexpr int virtual_key_control = 0x11;
constexpr int virtual_key_up = 0x26;
constexpr int virtual_key_down = 0x28;

// How much of the globe a render recomputes; composing always happens.
enum class render_type {
    full,     // sample every pixel again and update the visible bands
    quick,    // sample a coarse grid, no band update
    compose,  // colour the existing samples at the current rotation
};

// The cursor kind the hover handling last chose (the arrow at start); the window shows it.
extern cursor_kind current_cursor_kind;

class view_interface {
  public:
    view_interface();
    virtual ~view_interface();
    view_interface(const view_interface&) = delete;
    view_interface& operator=(const view_interface&) = delete;

    // The window's slots. The window's own set_view_size does its work, then calls this one.
    virtual void set_view_size(point size);
    // The window's drawing port, or null.
    virtual media::graphics_port* port() { return nullptr; }
    // Makes the window's port current and returns it.
    virtual media::graphics_port* prepare_port() { return nullptr; }
    // The cursor relative to the window's top-left corner.
    virtual point cursor_position() { return {}; }
    // The window is the top window of the foreground window.
    virtual bool is_foreground() { return false; }

    void activate();
    void deactivate();

    // A press; true when it started a drag of the globe.
    bool mouse_down(point p);
    void mouse_drag(point p);
    void mouse_up(point p);

    // Flies to the position (degrees) and altitude, then turns at the speed (radians per tick).
    void fly_to(double latitude, double longitude, double altitude, double speed);
    // Shows the city, flying there when it is out of view, and selects it.
    void go_to_city(const std::string& code);
    void render(render_type type);
    // The next animation tick saves the composed frame to the file (format by extension, 24 bits); done is
    // told whether the file was really written, and if not the system's error number (0 when none).
    void request_capture(const std::string& path, std::function<void(bool written, int error)> done = {});
    point view_size() const { return view_size_; }

    // Drag steps, also used by the arrow keys and the wheel.
    void begin_rotate(point p);
    void rotate_drag(point p);
    void end_rotate(point p);
    void begin_zoom(point p);
    void zoom_step(point p);
    void end_zoom(point p);

    // One zoom step at the view centre for an Up or Down key press or a wheel notch. While the key stays
    // held, every animation tick takes one more step.
    void zoom_with_keys(bool zoom_in);
    // The Escape key closes the city weather window a selection opened; true when one was open.
    bool escape_key();

    void show_status(const std::string& text, double seconds);
    void show_hints();

    void set_tool_mode(view_tool tool) { tool_mode_ = tool; }
    view_tool tool_mode() const { return tool_mode_; }
    // The tool forced for the next press (zoom in for the right button); none otherwise.
    void set_press_tool(std::optional<view_tool> tool) { press_tool_ = tool; }
    view_tool drag_mode() const { return drag_mode_; }
    bool dragging() const { return dragging_; }
    bool busy() const { return busy_; }
    bool tilting() const { return tilting_; }
    bool cursor_on_globe() const { return cursor_on_globe_; }
    double cursor_longitude() const { return cursor_lon_; }
    double cursor_latitude() const { return cursor_lat_; }
    const std::array<double, 4>& rotation_samples() const { return samples_; }
    std::uint64_t pending_full_redraw_tick() const { return pending_full_redraw_tick_; }
    const std::string& hovered_place() const { return hovered_code_; }
    bool capture_pending() const { return capture_pending_; }

    sprite_world& world() { return sprite_world_; }
    waypoint_path& waypoints() { return *waypoints_; }

    // The clock of the settle delay after a zoom, in ticks of 1/60 s; replaceable for tests.
    void set_clock(std::function<std::uint64_t()> clock) { clock_ = std::move(clock); }

    // Timer actions.
    void on_animation_timer();
    void on_hover_timer();

    // Draws the globe, the grid and the way points into the image (the sprite world's background).
    void draw_overlays(offscreen_image& image);
    void draw_grid();

  private:
    void apply_control_swap();
    void set_camera_cursor(cursor_kind kind);
    void keep_panels_inside(bool with_forecast);
    void save_capture();
    bool shift_down() const;
    bool control_down() const;

    view_tool drag_mode_ = view_tool::rotate;
    point view_size_;
    // What the controls in the sprite world drive.
    globe_view_services services_;
    sprite_world sprite_world_;
    view_tool tool_mode_ = view_tool::rotate;
    std::optional<view_tool> press_tool_;
    bool dragging_ = false;
    std::array<double, 4> samples_{};
    bool tilting_ = false;
    bool grab_sign_ = true;
    double start_rotation_ = 0, start_tilt_ = 0, start_speed_ = 0;
    double target_tilt_ = 0, target_rotation_ = 0;
    double zoom_start_altitude_ = 0, zoom_start_tilt_ = 0, zoom_start_rotation_ = 0;
    point last_point_, start_point_;
    short tilt_threshold_ = 15;
    std::uint64_t pending_full_redraw_tick_ = ~std::uint64_t{0};
    bool moved_ = false;
    bool busy_ = false;
    bool capture_pending_ = false;
    std::string capture_path_;
    std::function<void(bool, int)> capture_done_;
    bool cursor_on_globe_ = false;
    double cursor_lon_ = 0, cursor_lat_ = 0;
    std::unique_ptr<waypoint_path> waypoints_;
    // The controls this view made and installed, when no others were installed before it.
    view_controls* own_controls_ = nullptr;
    std::string hovered_code_;
    std::array<double, 3> hovered_vector_{};
    point last_cursor_point_;
    sprite* pressed_ = nullptr;
    // The arrow key whose zoom continues on every animation tick while it is held; 0 when none.
    int held_zoom_key_ = 0;
    std::function<std::uint64_t()> clock_;
    timer animation_timer_;
    timer hover_timer_;
};
