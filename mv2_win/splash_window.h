// The splash window of the start-up: a picture with the status line, the copyright text, a version line and
// a detail line, kept above every other window until the globe view exists. Closing it or Escape asks the
// start-up to end.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>

#include <memory>

#include "store/splash_status.h"

class CSplashWindow : public wxFrame {
  public:
    CSplashWindow();

    // Builds and shows the window centred on the screen; false when the picture can't be made.
    bool create();
    // Each shows the change at once when show_now is set (the start-up holds the UI thread, no loop turns);
    // otherwise the turning loop paints it.
    void set_status(const wxString& text, bool show_now = true);
    void set_version(const wxString& text, bool show_now = true);
    void set_detail(const wxString& text, bool show_now = true);
    // The whole window again.
    void repaint(bool show_now = true);

  private:
    void on_paint(wxPaintEvent& event);
    void on_close(wxCloseEvent& event);
    void on_key(wxKeyEvent& event);
    void repaint_now();

    wxString status_text_;
    wxString version_text_;
    wxString detail_text_;
    wxBitmap picture_;
    wxRect status_rect_;
    // The client area the window paints in; it holds the keyboard, which a frame without children never gets
    // from the toolkit.
    wxWindow* canvas_ = nullptr;
};

// The picture of the splash window and the About window, and where it puts its parts: both windows write
// their lines into the band along its bottom, and the About window puts its credits at the right.
namespace splash_picture {
inline const wxSize size{500, 315};
inline const wxPoint globe_centre{150, 170};
inline constexpr int globe_radius = 88;
inline constexpr int wordmark_top = 12;
// Nothing but the dark sky lies below this line.
inline constexpr int text_band_top = 270;
}  // namespace splash_picture

// The picture; the place of the name drawn across its top goes to `wordmark` when given.
wxBitmap make_splash_picture(wxRect* wordmark = nullptr);

// The factory the splash calls of the store use.
std::unique_ptr<splash_window> make_wx_splash_window();
