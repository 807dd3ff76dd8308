#include "mv2_win/earth_view.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "foundation/log.h"
#include "mv2_win/engine_link.h"
#include "mv2_win/screen_saver.h"
#include "platform/os/cursor.h"
#include "store/splash_status.h"

namespace {

constexpr int drag_timer_id = 1;
constexpr int resize_timer_id = 2;
constexpr int drag_period_ms = 20;
constexpr int resize_settle_ms = 100;

}  // namespace

CEarthView::CEarthView(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxWANTS_CHARS),
      resize_timer_(this, resize_timer_id),
      drag_timer_(this, drag_timer_id) {
    // Every pixel comes from the frame or is painted black here: no background erase, no flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    port_.on_changed_ = [this](const media::pixel_rect& r) { frame_changed(r); };
    Bind(wxEVT_SIZE, &CEarthView::on_size, this);
    Bind(wxEVT_TIMER, &CEarthView::on_resize_timer, this, resize_timer_id);
    Bind(wxEVT_TIMER, &CEarthView::on_drag_timer, this, drag_timer_id);
    Bind(wxEVT_LEFT_DOWN, &CEarthView::on_button_down, this);
    Bind(wxEVT_RIGHT_DOWN, &CEarthView::on_button_down, this);
    // The toolkit reports a second quick press as a double click instead of a press: for the globe it is
    // one more press, or the drag it starts would be lost.
    Bind(wxEVT_LEFT_DCLICK, &CEarthView::on_button_down, this);
    Bind(wxEVT_RIGHT_DCLICK, &CEarthView::on_button_down, this);
    Bind(wxEVT_MOTION, &CEarthView::on_motion, this);
    Bind(wxEVT_LEFT_UP, &CEarthView::on_button_up, this);
    Bind(wxEVT_RIGHT_UP, &CEarthView::on_button_up, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CEarthView::on_capture_lost, this);
    Bind(wxEVT_MOUSEWHEEL, &CEarthView::on_wheel, this);
    Bind(wxEVT_KEY_DOWN, &CEarthView::on_key_down, this);
    Bind(wxEVT_SET_CURSOR, &CEarthView::on_set_cursor, this);
    Bind(wxEVT_PAINT, &CEarthView::on_paint, this);
    init_view_interface();
    initialized_ = true;
}

CEarthView::~CEarthView() {
    resize_timer_.Stop();
    drag_timer_.Stop();
    if (HasCapture()) ReleaseMouse();
    engine_link::destroy_core();
    presenter_.forget();
}

bool CEarthView::TryBefore(wxEvent& event) {
    if (full_screen_event_filter(event, filter_window::view)) return true;
    return wxWindow::TryBefore(event);
}

void CEarthView::init_view_interface() {
    log_line("initializing view interface");
    engine_link::create_core(*this);
    splash_close();
}

media::graphics_port* CEarthView::prepare_port() {
    media::graphics_port* p = port();
    if (p) media::set_current_port(p);
    return p;
}

void CEarthView::reset_port(int width, int height) {
    presenter_.forget();
    frame_.release();
    if (width > 0 && height > 0 && frame_.create(width, height, 32)) {
        frame_.fill(frame_.bounds(), {0, 0, 0});
        presenter_.attach(frame_);
    }
    port_.set_buffer(frame_.empty() ? nullptr : &frame_);
    engine_drew_into_frame_ = false;
}

point CEarthView::cursor_position() const {
    if (!IsShownOnScreen()) return {-1, -1};
    const wxPoint screen = wxGetMousePosition();
    const wxPoint origin = ClientToScreen(wxPoint(0, 0));
    return {screen.x - origin.x, screen.y - origin.y};
}

bool CEarthView::is_foreground() const {
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(const_cast<CEarthView*>(this)));
    return top && top->IsShown() && top->IsActive();
}

bool CEarthView::button_down() const {
    const wxMouseState state = wxGetMouseState();
    return state.LeftIsDown() || state.RightIsDown();
}

void CEarthView::on_size(wxSizeEvent& event) {
    event.Skip();
    resize_timer_.Stop();
    resize_timer_.StartOnce(resize_settle_ms);
}

void CEarthView::on_resize_timer(wxTimerEvent&) {
    // The engine re-creates its sprite world and offscreens at each size: pass the size on only when the
    // window has settled and no button is held (the frame's border may still be moving).
    if (engine_link::has_core() && button_down()) {
        resize_timer_.StartOnce(resize_settle_ms);
        return;
    }
    if (initialized_) {
        const wxSize size = GetClientSize();
        // The engine's view gives the port a frame of the new size itself, before its own resize.
        if (engine_link::has_core())
            engine_link::set_view_size(size.x, size.y);
        else
            reset_port(size.x, size.y);
    }
    // The whole client area again: the sprite world redraws everything, and the strips beyond the size the
    // engine renders at show black.
    if (initialized_) engine_link::update_sprites();
    const wxSize client = GetClientSize();
    show_now({0, 0, client.x, client.y});
}

namespace {

// Where the event happened. Under load the pointer has often moved on by the time a queued press or move is
// handled, and the current position would merge a whole drag into its last point.
point event_point(const wxMouseEvent& event) {
    return {event.GetX(), event.GetY()};
}

}  // namespace

void CEarthView::on_button_down(wxMouseEvent& event) {
    if (engine_link::has_core()) {
        dragging_ = true;
        engine_link::mouse_down(event_point(event), event.RightDown() || event.RightDClick());
        if (!HasCapture()) CaptureMouse();
        drag_timer_.Start(drag_period_ms);
    }
    SetFocus();
    event.Skip();
}

void CEarthView::on_motion(wxMouseEvent& event) {
    if (engine_link::has_core() && dragging_) {
        if (event.LeftIsDown() || event.RightIsDown())
            engine_link::mouse_drag(event_point(event));
        else
            end_drag(event_point(event));
    }
    event.Skip();
}

void CEarthView::on_button_up(wxMouseEvent& event) {
    if (engine_link::has_core()) end_drag(event_point(event));
    event.Skip();
}

void CEarthView::on_capture_lost(wxMouseCaptureLostEvent&) {
    end_drag(cursor_position());
}

void CEarthView::on_drag_timer(wxTimerEvent&) {
    // A globe held still under a pressed button keeps being dragged every tick.
    if (dragging_ && button_down())
        engine_link::mouse_drag(cursor_position());
    else
        end_drag(cursor_position());
}

void CEarthView::end_drag(point p) {
    if (dragging_) {
        dragging_ = false;
        if (HasCapture()) ReleaseMouse();
        engine_link::mouse_up(p);
    }
    drag_timer_.Stop();
}

void CEarthView::on_wheel(wxMouseEvent& event) {
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelRotation() == 0) return;
    engine_link::zoom_with_keys(event.GetWheelRotation() > 0);
}

void CEarthView::on_key_down(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_LEFT:
            engine_link::nudge_auto_rotation(false);
            break;
        case WXK_RIGHT:
            engine_link::nudge_auto_rotation(true);
            break;
        case WXK_UP:
            engine_link::zoom_with_keys(true);
            break;
        case WXK_DOWN:
            engine_link::zoom_with_keys(false);
            break;
        case WXK_ESCAPE:
            // Taken when it closed a window over the globe; otherwise it goes on as before.
            if (engine_link::escape_key()) return;
            break;
        default:
            break;
    }
    event.Skip();
}

void CEarthView::on_set_cursor(wxSetCursorEvent&) {
    set_cursor_kind(engine_link::cursor_kind());
}

namespace {

// A host may destroy the window at any moment (the screen saver's hosts do): the requests of a paint that
// meets a window already gone fail, and that failure is expected, never fatal.
class paint_error_trap {
  public:
    paint_error_trap() : display_(gdk_display_get_default()) {
        if (display_ && !GDK_IS_X11_DISPLAY(display_)) display_ = nullptr;
        if (display_) gdk_x11_display_error_trap_push(display_);
    }
    ~paint_error_trap() {
        if (display_) gdk_x11_display_error_trap_pop_ignored(display_);
    }
    paint_error_trap(const paint_error_trap&) = delete;
    paint_error_trap& operator=(const paint_error_trap&) = delete;

  private:
    GdkDisplay* display_;
};

}  // namespace

void CEarthView::frame_changed(const media::pixel_rect& r) {
    if (r.empty()) return;
    engine_drew_ = true;
    engine_drew_into_frame_ = true;
    show_now(r);
}

void CEarthView::show_now(const media::pixel_rect& r) {
    if (r.empty() || !IsShownOnScreen()) return;
    // Shown at once, outside the toolkit's paint cycle: that cycle's own requests (its in-between buffer)
    // would meet a window a host destroyed outside any error trap.
    const paint_error_trap trap;
    wxClientDC dc(this);
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr) return;
    presenter_.present(cr, {r});
    cairo_surface_flush(cairo_get_target(cr));
    if (engine_drew_) note_frame_shown();
}

void CEarthView::note_frame_shown() {
    const bool first = frames_presented_++ == 0;
    if (!first && !engine_drew_into_frame_) return;
    // The frame's size and its place in the top-level window, each time they change: what was drawn where
    // once the window manager and the resize timer are done.
    int x = 0, y = 0;
    GtkWidget* own = m_wxwindow ? m_wxwindow : m_widget;
    if (own) gtk_widget_translate_coordinates(own, gtk_widget_get_toplevel(own), 0, 0, &x, &y);
    const shown_frame now{frame_.width(), frame_.height(), x, y};
    if (!first && now == last_logged_frame_) return;
    last_logged_frame_ = now;
    log_line(std::string(first ? "first " : "") + "frame " + std::to_string(now.width) + "x" +
             std::to_string(now.height) + " at " + std::to_string(now.x) + "," + std::to_string(now.y));
}

void CEarthView::on_paint(wxPaintEvent&) {
    const paint_error_trap trap;
    wxPaintDC dc(this);
    std::vector<media::pixel_rect> areas;
    for (wxRegionIterator it(GetUpdateRegion()); it; ++it) {
        const wxRect r = it.GetRect();
        areas.push_back({r.x, r.y, r.x + r.width, r.y + r.height});
    }
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr) return;
    presenter_.present(cr, areas);
    if (engine_drew_) note_frame_shown();
}
