// The globe view: the window that fills the main frame, turns mouse, wheel, key and size messages into
// engine calls, and shows the frames the engine composes into its port.
#pragma once

#include <wx/timer.h>
#include <wx/window.h>

#include <vector>

#include "foundation/geometry.h"
#include "mv2_win/frame_presenter.h"
#include "platform/media/graphics_port.h"

class CEarthView : public wxWindow {
  public:
    explicit CEarthView(wxWindow* parent);
    ~CEarthView() override;

    // The window's drawing port: a 32-bit frame of the client size; the engine composes into it and the
    // view shows the area the port reports changed.
    media::graphics_port* port() { return frame_.empty() ? nullptr : &port_; }
    // Makes the port current on the calling thread and returns it.
    media::graphics_port* prepare_port();
    // Rebuilds the port for the window's size (called by the engine's view interface before it resizes).
    void reset_port(int width, int height);
    // The screen cursor minus the window's top-left corner.
    point cursor_position() const;
    // The window belongs to the active top-level window.
    bool is_foreground() const;

    bool initialized() const { return initialized_; }
    // Paints that showed what the engine drew (the start-up measurement reads it).
    long frames_presented() const { return frames_presented_; }

  protected:
    // The screen-saver full screen sees the input first.
    bool TryBefore(wxEvent& event) override;

  private:
    void init_view_interface();
    void on_size(wxSizeEvent& event);
    void on_resize_timer(wxTimerEvent& event);
    void on_drag_timer(wxTimerEvent& event);
    void on_button_down(wxMouseEvent& event);
    void on_motion(wxMouseEvent& event);
    void on_button_up(wxMouseEvent& event);
    void on_capture_lost(wxMouseCaptureLostEvent& event);
    void on_wheel(wxMouseEvent& event);
    void on_key_down(wxKeyEvent& event);
    void on_set_cursor(wxSetCursorEvent& event);
    void on_paint(wxPaintEvent& event);
    void frame_changed(const media::pixel_rect& r);
    // Shows the area of the frame in the window now; beyond the frame, black.
    void show_now(const media::pixel_rect& r);
    void note_frame_shown();
    void end_drag(point p);
    bool button_down() const;

    bool dragging_ = false;
    wxTimer resize_timer_;
    wxTimer drag_timer_;
    bool initialized_ = false;

    media::pixel_buffer frame_;
    media::graphics_port port_;
    frame_presenter presenter_;
    long frames_presented_ = 0;
    // The engine has presented into the port at least once; into the port's current frame.
    bool engine_drew_ = false;
    bool engine_drew_into_frame_ = false;
    // The frame's size and its place in the top-level window, as the log last named them.
    struct shown_frame {
        int width = 0, height = 0, x = 0, y = 0;
        bool operator==(const shown_frame&) const = default;
    };
    shown_frame last_logged_frame_;
};
