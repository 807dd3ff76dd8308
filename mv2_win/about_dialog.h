// The About dialog: the program's picture with the version, disclaimer and copyright lines over its lower
// edge, and the box in which the credits roll. Also the small busy indicator that cycles through eight
// pictures while something loads.
#pragma once

#include <wx/dialog.h>
#include <wx/statbmp.h>
#include <wx/timer.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "mv2_win/credits_roll.h"
#include "mv2_win/offscreen_static.h"

// The version line: "misc:version" (or "Version %1%" without it) with the program's version.
std::string about_version_text();

class CCreditsCtrl : public COffscreenStatic {
  public:
    CCreditsCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
    ~CCreditsCtrl() override;
    void start_credits(point size);
    void stop_credits() { roll_.stop(); }
    const credits_roll& roll() const { return roll_; }

  private:
    credits_roll roll_;
};

// One line the About window writes over its picture, and where (client pixels).
struct about_line {
    wxString text;
    wxRect area;
};

// Pixels between the window's left and right edges and the lines written along them.
constexpr int about_text_margin = 8;
// Pixels between the window's lower edge and the bottom line, whose descenders would touch it.
constexpr int about_bottom_margin = 4;

class CAboutDialog : public wxDialog {
  public:
    explicit CAboutDialog(wxWindow* parent);
    ~CAboutDialog() override;
    CCreditsCtrl* credits() const { return credits_; }
    const std::string& version_text() const { return version_text_; }
    const wxBitmap& picture() const { return splash_; }
    // Where the picture carries the program's name.
    const wxRect& wordmark() const { return wordmark_; }
    // The lines of the last paint: disclaimer, version, copyright.
    const std::vector<about_line>& drawn_lines() const { return drawn_lines_; }

  private:
    void on_paint(wxPaintEvent& event);

    std::string version_text_;
    std::string disclaimer_text_;
    wxBitmap splash_;
    wxRect wordmark_;
    std::vector<about_line> drawn_lines_;
    wxFont font_;
    wxRect text_box_;
    bool text_box_set_ = false;
    CCreditsCtrl* credits_ = nullptr;
};

void run_about_dialog(wxWindow* parent);

// Eight 22 x 22 pictures shown in turn, one every 100 ms while animating; each tick starts the next timer,
// so a slow tick delays the next one instead of queueing ticks.
class CAnimatedBitmap : public wxStaticBitmap {
  public:
    CAnimatedBitmap(wxWindow* parent, wxWindowID id, const wxPoint& pos);
    ~CAnimatedBitmap() override;

    void show_first_frame();
    void start_animation();
    void stop_animation();
    int frame_index() const { return frame_index_; }
    bool animating() const { return timer_.IsRunning(); }

  private:
    void on_timer(wxTimerEvent& event);
    void show_frame(int index);

    std::array<wxBitmap, 8> frames_;
    int frame_index_ = 0;
    wxTimer timer_;
};
