// Webcam picture windows: one top-level window per webcam, at most ten, each showing the picture stretched
// below a band with its reload and edit buttons, its page link, the picture's time and the download's
// progress; the picture is fetched again at the webcam's frequency, the cached copy first.
#pragma once

#include <wx/frame.h>
#include <wx/image.h>

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "foundation/timer.h"
#include "imaging/image_receiver.h"
#include "imaging/offscreen_image.h"

#include "mv2_win/about_dialog.h"
#include "mv2_win/hyperlink_label.h"
#include "mv2_win/user_rows_window.h"
#include "mv2_win/webcam_form.h"

class CImageFrame;
class wxGauge;
class wxStaticText;

// The open picture windows in order of creation.
const std::vector<CImageFrame*>& owned_windows();
constexpr int max_webcam_windows = 10;
constexpr int webcam_band_height = 32;

// Opens the webcam's window, or brings its open window forward; refuses an eleventh with a notice.
void open_webcam_window(const std::string& wcode);
// Destroys every open picture window (the end of the run).
void close_webcam_windows();
// Shows the webcam's stored title, link, period and picture in its open window, after an edit elsewhere.
void show_edited_webcam(const std::string& wcode);
// Closes the picture windows whose webcam is no longer stored: the user deleted it, or an import replaced it.
void close_windows_of_removed_webcams();
// The notice shown when ten windows are open; replaceable by tests.
std::function<void(const std::string& text)>& webcam_window_notice();

// Seconds between refreshes for a frequency in minutes; below 1 is the continuous refresh, every 10 s.
int refresh_period(int freq);
// The band's text for a picture of time t (Julian day, UTC): its date and time when older than a day, else
// its time of day; empty when the time is unknown.
std::string picture_time_text(double t, double now);

// What the band shows of a download.
struct progress_view {
    bool busy_shown = false;
    bool bar_shown = false;
    std::int64_t bar_max = 100;
    std::int64_t bar_pos = 0;
    bool size_shown = false;
    std::string size_text;
};
// One look at a running download that has received r of n bytes (n 0: length unknown).
void show_progress(progress_view& view, std::int64_t r, std::int64_t n);
// The client size that keeps the picture's proportions below the band after the window took the given
// size: the side that is too long for the other is shortened. A size within a pixel of the proportions is
// kept, so that a correction never takes another. Where that would go below the least size, the narrowest
// size in the proportions at or above the least.
wxSize keep_proportions(const wxSize& client, double aspect, const wxSize& least);

// A picture button of the band, drawn by the program: its faces fill it exactly, so no frame of the
// toolkit's own buttons hides them. A press and release over it sends the ordinary button event.
class CBandButton : public wxWindow {
  public:
    CBandButton(wxWindow* parent, wxWindowID id, const wxRect& at, const wxBitmap& up, const wxBitmap& down,
                const wxBitmap& disabled, const wxString& caption);
    bool Enable(bool enable = true) override;
    bool pressed() const { return pressed_; }
    const wxString& caption() const { return caption_; }

  private:
    void on_paint(wxPaintEvent& event);
    void on_left_down(wxMouseEvent& event);
    void on_left_up(wxMouseEvent& event);
    void on_capture_lost(wxMouseCaptureLostEvent& event);
    void set_pressed(bool pressed);

    wxBitmap up_;
    wxBitmap down_;
    wxBitmap disabled_;
    wxString caption_;
    bool pressed_ = false;
};

class CImageView : public wxWindow {
  public:
    explicit CImageView(wxWindow* parent);
    // Decodes the picture (the format by name); the first picture fits the frame to its size.
    void set_image(std::istream& in, const std::string& format);
    double aspect() const;
    bool sized_ = false;
    const offscreen_image& picture() const { return picture_; }

  private:
    void on_paint(wxPaintEvent& event);
    offscreen_image picture_;
    wxImage image_;
    wxBitmap scaled_;
};

class download_watcher {
  public:
    explicit download_watcher(CImageFrame* frame);
    void start(const std::string& url);
    void tick();
    void stop();

  private:
    timer timer_;
    std::string url_;
    CImageFrame* frame_;
};

class CImageFrame : public wxFrame, public image_receiver, public user_rows_window {
  public:
    CImageFrame();
    ~CImageFrame() override;
    // The program ends when its main window closes; this window goes at the application's exit.
    bool ShouldPreventAppExit() const override { return false; }

    // Makes the window, its band and its view; the view, or null.
    CImageView* create_window();
    void show_webcam(const std::string& wcode);
    // The user's webcams were replaced: a window whose webcam went with them closes.
    void reload_user_rows() override;
    void refresh();
    // Shows the stored webcam's title and page link, and gives its row (an empty one when it is gone).
    webcam_row show_row();
    void fetch_image(const std::string& url, bool conditional);
    void fetch_if_modified(const std::string& url, const std::string& cache_id);
    void fetch_fresh(const std::string& url, const std::string& cache_id);
    void drop_request(const std::string& url);
    // The request ended and delivered no picture.
    void no_picture_came();
    std::shared_ptr<callback> make_callback(const std::string& url, const std::string& cache_id) override;
    void receive_data(const std::string& url, const std::string& cache_id) override;
    std::string image_link() const;
    // The Reload button's and the edit button's actions.
    void reload();
    void edit();
    // Shows what the watcher found.
    void show(const progress_view& view);

    const std::string& wcode() const { return wcode_; }
    // Stores the window's place under its picture address, when it is shown in its normal state.
    void keep_place();
    int period() const { return period_; }
    double aspect_value() const { return aspect_; }
    const std::string& picture_time() const { return picture_time_; }
    CImageView* view() const { return view_; }
    CBandButton* reload_button() const { return reload_button_; }
    CBandButton* edit_button() const { return edit_button_; }
    CHyperlinkLabel* page_link() const { return page_link_; }
    wxGauge* progress_bar() const { return progress_bar_; }
    wxStaticText* size_text() const { return size_text_; }
    CAnimatedBitmap* busy_indicator() const { return busy_indicator_; }
    const progress_view& progress() const { return progress_; }
    bool refresh_timer_running() const { return refresh_running_; }
    // The first picture has just given the window its size: a window the program placed, and the user has
    // not moved since, is placed again for that size.
    void first_picture_sized();
    // Tells the window manager the picture's proportions below the band, so that a user's resize (a drag of
    // the border) keeps them as it goes.
    void hint_proportions();

  private:
    void create_band();
    // The least client size that keeps the band's controls apart, the link readable and some picture below.
    wxSize least_client_size() const;
    // With no place kept for its picture, the window opens clear of the shown ones.
    void place_first(const std::string& ilink);
    // The label shows the webcam's page address and opens it when clicked.
    void show_page_link(const wxString& address);
    void restart_refresh_timer();
    void on_size(wxSizeEvent& event);
    // The window system tells of a size only once it is taken, so a size that breaks the picture's
    // proportions is corrected afterwards.
    void keep_picture_proportions();
    void note_size_before_picture();
    void on_paint(wxPaintEvent& event);
    void on_close(wxCloseEvent& event);

    CAnimatedBitmap* busy_indicator_ = nullptr;
    wxGauge* progress_bar_ = nullptr;
    wxStaticText* size_text_ = nullptr;
    CImageView* view_ = nullptr;
    std::string wcode_;
    int period_ = 0;
    double aspect_ = 0;
    bool hints_watched_ = false;
    wxSize corrected_from_;  // the last size corrected: when it comes back, the window system kept it
    // The sizes the window had before its first picture sized it. A busy window system may report one of them
    // after that resize; such a report is not the user's and is not corrected.
    std::vector<wxSize> sizes_before_picture_;
    // Where place_first put a window that had no kept place, until its first picture sized it.
    std::optional<wxPoint> placed_at_;
    timer refresh_timer_;
    bool refresh_running_ = false;
    download_watcher watcher_;
    CBandButton* reload_button_ = nullptr;
    CBandButton* edit_button_ = nullptr;
    CHyperlinkLabel* page_link_ = nullptr;
    // The band's text: the picture's time, or why the window has no picture.
    std::string picture_time_;
    wxFont small_font_;
    progress_view progress_;
};
