// Real windows of the shell in this test process: an X server of the tests' own, the toolkit started once,
// the UI loop that timers and the thread pool's completions run on, and a pump that waits on a condition.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/window.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "mv2_win/window_placement.h"
#include "mv2_win/wx_ui_loop.h"
#include "platform/ui_loop/ui_loop.h"
#include "x_session.h"

// The X headers' macros come last, after everything that could use those names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace gui_test {

class in_process_app : public wxApp {
  public:
    bool OnInit() override { return true; }
};

class in_process_toolkit {
  public:
    static in_process_toolkit& get() {
        static in_process_toolkit t;
        return t;
    }
    bool ok() const { return ok_; }
    Display* display() const { return x_.display(); }
    // The tests' X server, for a window manager of a test's own.
    const x_server& server() const { return x_; }

  private:
    in_process_toolkit() {
        if (!x_.ok()) return;
        setenv("DISPLAY", x_.name().c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        wxApp::SetInstance(new in_process_app);
        int argc = 1;
        char name[] = "user_windows_gui_test";
        char* argv[] = {name, nullptr};
        ok_ = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
        if (ok_) set_current_ui_loop(&loop_);
        // Dialogs open where the program opens them.
        if (ok_) install_dialog_placement();
    }
    x_server x_;
    bool ok_ = false;
    wx_ui_loop loop_;
};

// Runs the toolkit's events, timers and idle work until the condition holds; false when time ran out.
inline bool pump_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A window is on screen once it is mapped and has been painted at least once by the server.
inline bool wait_shown(wxWindow* w) {
    return pump_until([w] { return w->IsShownOnScreen(); });
}

// What the window's own X window shows of its client area, in client coordinates (the root window of the
// tests' server does not always hold the pixels of a top-level window).
inline screenshot client_area_shot(wxWindow* w) {
    Display* d = in_process_toolkit::get().display();
    XSync(d, False);
    screenshot shot;
    GdkWindow* gdk = gtk_widget_get_window(static_cast<GtkWidget*>(w->GetHandle()));
    const wxPoint client = w->ClientToScreen(wxPoint(0, 0)) - w->GetScreenPosition();
    const wxSize size = w->GetClientSize();
    XImage* image =
        XGetImage(d, gdk_x11_window_get_xid(gdk), client.x, client.y, static_cast<unsigned>(size.x),
                  static_cast<unsigned>(size.y), AllPlanes, ZPixmap);
    if (!image) return shot;
    shot.width = size.x;
    shot.height = size.y;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            shot.pixels.push_back(static_cast<unsigned>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return shot;
}

}  // namespace gui_test
