// The engine's face towards the globe window: made once by the window with the view it has just made, it
// brings the engine up for that view and passes the window's messages on to the view and the earth state.
#pragma once

#include <memory>
#include <string>

#include "foundation/geometry.h"
#include "imaging/view_services.h"

class view_interface;

class earthcore {
  public:
    // Takes the view, becomes the process's engine core and runs earth::initialize.
    explicit earthcore(std::unique_ptr<view_interface> view);
    virtual ~earthcore();
    earthcore(const earthcore&) = delete;
    earthcore& operator=(const earthcore&) = delete;

    // Null before the globe window made one and after it went.
    static earthcore* instance();
    view_interface* view() const { return view_.get(); }

    static void activate();
    static void deactivate();
    // Width and height as the window's 16-bit message fields carry them.
    void set_view_size(int width, int height);
    // True when the press started a drag of the globe.
    bool mouse_down(point p);
    void mouse_drag(point p);
    void mouse_up(point p);
    void set_tool_mode(view_tool tool);
    void go_to_city(const std::string& code);
    void fly_to(double latitude, double longitude, double altitude, double speed);
    // The window's background must be erased: the whole sprite world is drawn again.
    void update_sprites();
    // An Up or Down arrow key press or a wheel notch: one zoom step at the view centre, and one more on every
    // animation tick while the key stays held.
    void zoom_with_keys(bool zoom_in);
    // The Escape key: closes the city weather window; true when one was open.
    bool escape_key();

  private:
    std::unique_ptr<view_interface> view_;
};

// The Left or Right arrow key: the auto-rotation slows or speeds by 0.001 rad per tick.
void nudge_auto_rotation(bool right);

// A status text in the view for the given seconds, also logged; nothing while no view exists.
void post_status_message(const std::string& text, double seconds);
