// The daylight animation: while its window is open the sun of the globe's shading leaves the clock and
// stands at the window's date and time, which the user sets, or steps forward every second by a chosen
// span; the window also sets how dark the night side is drawn. Closing it gives the sun back to the clock.
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <ctime>
#include <functional>
#include <string>

#include "foundation/timer.h"

// How the window moves the engine's sun; the defaults reach the earth state, tests replace them.
struct sun_control {
    std::function<void(bool manual)> set_manual;
    std::function<void(double utc_julian_day, bool redraw)> set_time;
    std::function<void(float darkness)> set_darkness;
};
extern sun_control daylight_sun;
void reset_daylight_sun();
// The calendar time the window opens on; tests replace it.
extern std::function<std::time_t()> daylight_now;

// The texts of the window's controls.
struct daylight_controls {
    std::string step;
    int unit = 0;  // 0 weeks, 1 days, 2 hours, 3 minutes; -1 none
    std::string year, month, day, hour, minute;
    bool operator==(const daylight_controls&) const = default;
};

// The window's state without the window: the instant the sun is put at, the step and its unit, the running
// animation and the darkness slider.
class daylight_animation {
  public:
    // Opens on the current local date and time and takes the sun off the clock. shown runs after every
    // animation step (the window shows the new date then).
    explicit daylight_animation(std::function<void()> shown = {});
    ~daylight_animation();
    daylight_animation(const daylight_animation&) = delete;
    daylight_animation& operator=(const daylight_animation&) = delete;

    // Loading direction: the members as control texts (while animating, the date is that of the animation).
    daylight_controls to_controls();
    // Saving direction: reads the controls into the members. An empty text means they were taken; otherwise
    // the message to show, and nothing was changed from the failing field on.
    std::string from_controls(const daylight_controls& c);

    // The start and stop button, the animation step and the update button, after the controls were read.
    void start_stop();
    void tick();
    void update_sun();
    // The darkness slider at position 0 to 100.
    void set_darkness(int position);
    // The slider's start: the stored darkness x 100, truncated.
    static int slider_position();
    // The closing steps: the animation stops, the step and unit are stored, the sun follows the clock again.
    void close();

    bool animating() const { return animating_; }
    int step() const { return step_; }
    int step_unit() const { return step_unit_; }
    std::time_t when() const { return when_; }
    double julian() const { return julian_; }

  private:
    void set_julian_from_when();

    std::time_t when_ = 0;
    double julian_ = 0;
    int step_ = 1;
    int step_unit_ = 2;
    std::string year_, month_, day_, hour_, minute_;
    bool animating_ = false;
    bool closed_ = false;
    std::function<void()> shown_;
    timer timer_;
};

class CDaylightDialog : public wxDialog {
  public:
    // holder: the application's reference to this window, cleared when it closes.
    explicit CDaylightDialog(wxWindow** holder);
    // The program ends when its main window closes; this window goes at the application's exit.
    bool ShouldPreventAppExit() const override { return false; }
    ~CDaylightDialog() override;

    daylight_animation& animation() { return animation_; }
    wxButton* start_button() const { return start_; }
    wxSlider* darkness() const { return darkness_; }
    // The first and second date fields (day and month, or month and day by the metric setting).
    wxTextCtrl* field(int id) const;
    wxTextCtrl* step_box() const { return step_box_; }

    // Control texts in and out, as the button handlers do.
    // The fields, and Start or Stop on the button, as the animation has them.
    void load_controls();
    bool save_controls();

  private:
    void on_close(wxCloseEvent& event);
    void on_slider(wxScrollEvent& event);

    wxWindow** holder_;
    daylight_animation animation_;
    wxButton* start_ = nullptr;
    wxTextCtrl* step_box_ = nullptr;
    wxChoice* unit_box_ = nullptr;
    wxSlider* darkness_ = nullptr;
};
